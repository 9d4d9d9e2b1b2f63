#pragma once

#include <gtkmm/box.h>

#include <string>

namespace Tavrin::Editor { class CodeView; }

namespace Tavrin::Builder {

// A statement in a small code view (it scrolls its text): 200 pixels wide at least, without line
// numbers.
class StatementView : public Gtk::Box {
public:
    StatementView();

    Editor::CodeView& get_editor() const { return *editor_; }

private:
    Editor::CodeView* editor_ = nullptr;
};

} // namespace Tavrin::Builder
