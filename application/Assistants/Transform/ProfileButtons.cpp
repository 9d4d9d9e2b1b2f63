/*
 * Builds the two save buttons and connects them to the wizard, so that pages can share them.
 */
#include "application/Assistants/Transform/ProfileButtons.hpp"

#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Widgets/Toolbar.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>

namespace Tavrin::Assistants::Transform {

void append_profile_buttons(Gtk::Box& toolbar, TransformAssistant& wizard) {
    auto* save = Widgets::tool_button(nullptr, _("Save profile"), _("Save profile to file"), "document-save-symbolic");
    // The handlers hold a plain reference, so the wizard must outlive the toolbar the buttons are
    // appended to.
    save->signal_clicked().connect([&wizard] { wizard.save(); });
    auto* save_as =
        Widgets::tool_button(nullptr, _("Save profile as"), _("Save profile to file"), "document-save-as-symbolic");
    save_as->signal_clicked().connect([&wizard] { wizard.save_prompt(); });
    toolbar.append(*save);
    toolbar.append(*save_as);
}

} // namespace Tavrin::Assistants::Transform
