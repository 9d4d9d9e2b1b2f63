#pragma once

#include <gtksourceview/gtksource.h>

#include <string>

namespace Tavrin::Editor::IntelliSense {

// The parameter list of the function whose "(" was just typed, shown in a popover over the
// cursor, the current argument in red and underlined. The popover never takes the keyboard focus
// and does not close by itself: the controller hides it.
class CallTip {
public:
    explicit CallTip(GtkSourceView* editor);
    ~CallTip();
    CallTip(const CallTip&) = delete;
    CallTip& operator=(const CallTip&) = delete;

    // Shows the signature at the cursor, the argument the cursor is in highlighted.
    void show_calltip(const std::string& signature);
    // When shown: placed at the cursor again, the highlight recomputed; otherwise nothing.
    void update_calltip();
    void hide_calltip();

    bool get_visible() const;
    const std::string& get_signature() const { return signature_; }
    std::string get_markup() const;
    GtkWidget* get_popover() const { return popover_; }

private:
    void refresh();

    GtkSourceView* editor_;
    GtkWidget* popover_;
    GtkWidget* label_;
    std::string signature_;
};

} // namespace Tavrin::Editor::IntelliSense
