#pragma once

#include "core/Foundation/AsyncFwd.hpp"

#include <glibmm/ustring.h>

#include <vector>

namespace Gtk { class Widget; class Window; }

namespace Tavrin::Dialogs {

// The one way windows tell the user about a failure or a notice, or ask a question. Every alert is
// modal over the window that holds `widget` (unparented when the widget is in no window). Texts are
// shown exactly as given: never as markup, never as a format.
class MessageBox {
public:
    static void error(Gtk::Widget* widget, const Glib::ustring& text);
    // A short heading that says what failed ("Could not open the connection") over the details,
    // often the server's own message.
    static void error(Gtk::Widget* widget, const Glib::ustring& heading, const Glib::ustring& body);
    static void warning(Gtk::Widget* widget, const Glib::ustring& text);
    static void information(Gtk::Widget* widget, const Glib::ustring& text);

    // Buttons in display order; the first is what Escape, closing and Enter choose, so callers put
    // the harmless choice first. The completion runs on the main loop once the user answered.
    static void ask_confirm(Gtk::Widget* widget, const Glib::ustring& text, const Glib::ustring& text_markup,
                            const std::vector<Glib::ustring>& buttons, Verdane::AsyncCallback callback);
    // The chosen button's index, or -1 when the alert failed.
    static int ask_confirm_finish(const Verdane::AsyncResultPtr& result);

    // Two buttons: cancel at 0, OK at 1. Enter and Escape both answer cancel.
    static void ask_proceed(Gtk::Widget* widget, const Glib::ustring& text, const Glib::ustring& button_cancel,
                            const Glib::ustring& button_ok, Verdane::AsyncCallback callback);
    static int ask_proceed_finish(const Verdane::AsyncResultPtr& result);

    // The window an alert for `widget` is placed over, or null.
    static Gtk::Window* parent_of(Gtk::Widget* widget);
};

} // namespace Tavrin::Dialogs
