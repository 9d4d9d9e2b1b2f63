#pragma once

#include "application/DataGrid/Viewers/CellViewerBase.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace Tavrin::Editor { class CodeView; }
namespace Tavrin::Verdane::Contracts::Setting { class EditorSetting; }

namespace Tavrin::DataGrid {

// The "text" page: any cell as text in a code view, highlighted by a language guessed from the
// text or chosen from the "Language" menu. A text cell is edited in place: the exact text (white
// space at either end included) becomes the cell's text as the user types. Other cells are shown
// read-only. Imports a file's bytes exactly into a text or NULL cell.
class TextViewer : public CellViewerBase {
public:
    // Byte values longer than this show only their beginning (the rest is elided).
    static constexpr std::size_t shown_bytes_limit = 256 * 1024;

    TextViewer();
    ~TextViewer() override;

    // The editor preferences the code view follows once it is made (none: the view's defaults).
    void set_editor_setting(std::shared_ptr<Verdane::Contracts::Setting::EditorSetting> editor);
    void initialize() override;
    void import_async(const std::string& filename, Verdane::AsyncCallback callback) override;
    void set_editable(bool editable) override;

    // The code view's exact text.
    std::string get_text() const;
    // Shows a text without taking it into the cell, and highlights it by the guess.
    void set_text(const std::string& text);
    // The language id ("xml", "html", "css", "json", "text") that fits the current text.
    std::string guess_language() const;
    static std::string guess_language(const std::string& text);

    Editor::CodeView* get_view() const { return view_; }
    const Glib::RefPtr<Gio::SimpleActionGroup>& get_actions() const { return actions_; }

protected:
    void update_view_content() override;

private:
    void buffer_changed();
    void update_editable();

    std::shared_ptr<Verdane::Contracts::Setting::EditorSetting> editor_;
    Editor::CodeView* view_ = nullptr;
    GtkTextBuffer* buffer_ = nullptr; // held
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    bool listening_ = false;
    // The cell's value object made by the first keystroke of a binding, updated by the next ones.
    ValueObjectPtr typed_;
    bool text_cell_ = false;
};

} // namespace Tavrin::DataGrid
