#pragma once

// For start-page and connection-editor tests: the saved-connections store in a private folder,
// and a window whose "starter" actions only note what they were asked.

#include "application/TApplication.hpp"
#include "core/Contracts/Setting/ILinkSetting.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Helpers/ServiceHelper.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TempDir.hpp"

#include <giomm/simpleaction.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/variant.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Tavrin::TestSupport {

// The process's saved-connections store, read from `file` (which need not exist).
inline std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting> link_store(const std::filesystem::path& file) {
    static bool registered = [&file] {
        register_service_classes();
        // What the views log goes to a private folder beside the store.
        Verdane::Foundation::LoggingService::initialize("org.gnome.Tavrin", Verdane::Contracts::Log::LogLevel::PLAIN,
                                                       (file.parent_path() / "logs").string(), 1048576);
        return true;
    }();
    (void)registered;
    auto link = Verdane::Helpers::ServiceHelper::link();
    link->load(file.string());
    return link;
}

// Each activation of a "starter" action as "name" or "name(parameter)".
struct RecordingStarterActions {
    std::vector<std::string> seen;
    Glib::RefPtr<Gio::SimpleActionGroup> group;

    RecordingStarterActions() {
        init_gtk();
        group = Gio::SimpleActionGroup::create();
        for (const char* name : {"open", "edit", "clone", "delete"})
            group->add_action(name, [this, name] { seen.emplace_back(name); });
        auto with_text = Gio::SimpleAction::create("new", Glib::VARIANT_TYPE_STRING);
        with_text->signal_activate().connect([this](const Glib::VariantBase& p) {
            seen.push_back("new(" + Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(p).get() + ")");
        });
        group->add_action(with_text);
    }
    void insert_into(Gtk::Widget& widget) { widget.insert_action_group("starter", group); }
};

inline void settle(int ms = 50) {
    run_main_loop_until([] { return false; }, std::chrono::milliseconds(ms));
}

// The visible alert, once one shows within `wait`, or null.
inline AdwMessageDialog* visible_alert(std::chrono::milliseconds wait) {
    AdwMessageDialog* d = nullptr;
    run_main_loop_until(
        [&] {
            d = ADW_MESSAGE_DIALOG(visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG));
            return d != nullptr;
        },
        wait);
    return d;
}

// The first visible alert's heading, once one shows up (empty when none did).
inline std::string alert_heading(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    AdwMessageDialog* d = visible_alert(wait);
    return d ? adw_message_dialog_get_heading(d) : "";
}

// The body of the visible alert, or "" when none shows within `wait`.
inline std::string alert_body(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    AdwMessageDialog* d = visible_alert(wait);
    const char* body = d ? adw_message_dialog_get_body(d) : nullptr;
    return body ? body : "";
}

inline void close_alerts() {
    while (auto* d = visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG)) {
        gtk_window_close(d);
        settle(20);
    }
}

} // namespace Tavrin::TestSupport
