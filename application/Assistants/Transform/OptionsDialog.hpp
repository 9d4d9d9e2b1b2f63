#pragma once

#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Dialogs/SelfDeleting.hpp"

#include <gtkmm/window.h>

#include <string>
#include <vector>

namespace Gtk { class Switch; }

namespace Tavrin::Assistants::Transform {

// "Options": the run switches of the wizard's mode ("OPTION|RESULT|<name>", "true"/"false"). A
// row is offered only when both connections' dialects support it. Switches open with their stored
// values; a group's switch turns its options on or off when the user flips it. "Ok" writes them
// all, "Cancel" nothing. Deletes itself when closed; keep no pointer to it.
class OptionsDialog : public Gtk::Window {
public:
    // A row of a mode's table: "GROUP:<name>:<has switch>" or an option name, its default, its label.
    struct Candidate {
        const char* key;
        const char* fallback;
        const char* label;
    };
    static const std::vector<Candidate>& candidates(TransformMode mode);

    static OptionsDialog* create(TransformAssistant& wizard);
    OptionsDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, TransformAssistant& wizard);

    // Writes the mode's defaults unless the map holds a switch already.
    static void make_options_as_default(TransformAssistant& wizard);

    // The switches in table order; each is named (widget name) after its group or option.
    const std::vector<Gtk::Switch*>& get_switches() const { return switches_; }
    void save();
    void cancel();

private:
    TransformAssistant& wizard_;
    std::vector<Gtk::Switch*> switches_;
    Dialogs::SelfDeleting deleting_{*this};
};

} // namespace Tavrin::Assistants::Transform
