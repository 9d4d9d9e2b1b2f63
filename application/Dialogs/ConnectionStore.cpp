/*
 * Starts an asynchronous save of the connection store, shows a message box if it fails, then hands
 * the outcome to the caller's callback.
 */
#include "application/Dialogs/ConnectionStore.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "core/Contracts/Setting/ILinkSetting.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/widget.h>

namespace Tavrin::Dialogs {

void save_connections(const std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting>& link, Gtk::Widget* widget,
                      std::function<void(bool saved)> done) {
    if (!link) {
        g_critical("save_connections: no saved-connections store");
        // The callback runs at once here, before the function returns.
        if (done) done(false);
        return;
    }
    // The widget may go before the disk answers; the reference keeps the pointer valid.
    GtkWidget* held = widget ? GTK_WIDGET(g_object_ref(widget->gobj())) : nullptr;
    // The lambda holds its own reference to the store, so the store lives until save_finish has
    // run.
    link->save_async([link, held, done = std::move(done)](const Verdane::AsyncResultPtr& result) {
        const bool saved = link->save_finish(result);
        if (!saved && held)
            Dialogs::MessageBox::error(Glib::wrap(held),
                                       _("Failed to save the connections. Check that the data folder can be "
                                         "written, then try again."));
        // Released only after the message box has used the pointer.
        if (held) g_object_unref(held);
        if (done) done(saved);
    });
}

} // namespace Tavrin::Dialogs
