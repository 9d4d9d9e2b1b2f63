/*
 * Builds modal libadwaita alerts, either plain notices with a single close button or questions
 * whose answer arrives asynchronously. Both kinds start from make_alert and return once the window
 * is presented. For a question, the button's position is its response id; on_response turns that
 * id back into a number, wraps it in an AsyncResult and posts the caller's callback to the main
 * loop. The caller then passes that result to the matching finish method to read the number.
 */
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/WindowOf.hpp"
#include "core/Foundation/Async.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

namespace Tavrin::Dialogs {

namespace {

// A null parent is allowed and gives an alert that is transient for no window.
GtkWidget* make_alert(Gtk::Window* parent, const Glib::ustring& heading, const Glib::ustring& body) {
    GtkWidget* dialog = adw_message_dialog_new(parent ? parent->gobj() : nullptr, nullptr, nullptr);
    auto* d = ADW_MESSAGE_DIALOG(dialog);
    // Plain text: a '%', '<' or '&' in an error message is shown as it is.
    adw_message_dialog_set_heading_use_markup(d, FALSE);
    adw_message_dialog_set_body_use_markup(d, FALSE);
    adw_message_dialog_set_heading(d, heading.c_str());
    // An empty body is left unset, so the alert shows its heading alone.
    if (!body.empty()) adw_message_dialog_set_body(d, body.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    return dialog;
}

void notice(Gtk::Widget* widget, const Glib::ustring& text, const Glib::ustring& body = {}) {
    if (!widget) {
        g_critical("MessageBox: widget != NULL");
        return;
    }
    GtkWidget* dialog = make_alert(MessageBox::parent_of(widget), text, body);
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "close", _("_Close"));
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "close");
    // Closing the alert or pressing Escape reports the same response as the button; no handler is
    // connected, so the alert just goes away.
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "close");
    gtk_window_present(GTK_WINDOW(dialog));
}

// State of one open question, owned by the signal connection made in ask and deleted when that
// connection is destroyed.
struct Question {
    Verdane::AsyncCallback callback;
    bool answered = false;
};

void on_response(AdwMessageDialog*, const char* response, gpointer data) {
    auto* q = static_cast<Question*>(data);
    // A second response from the same dialog is dropped, so the callback is posted at most once.
    if (q->answered) return;
    q->answered = true;
    int index = -1;
    try {
        // Ids are the decimal indexes given out by ask, so "1" yields 1. An id that does not start
        // with a number, such as libadwaita's default "close", throws and yields -1.
        index = std::stoi(response);
    } catch (...) {
        index = -1;
    }
    auto result = std::make_shared<Verdane::AsyncResult>(nullptr);
    result->set_value(std::any(index));
    // Moved out of the question because the posted lambda runs later, when the question may
    // already be deleted.
    auto callback = std::move(q->callback);
    // Answered from the main loop, as every completion is, after the dialog has gone.
    Verdane::Async::post_to_main([callback, result] {
        if (callback) callback(result);
    });
}

void ask(Gtk::Widget* widget, const Glib::ustring& text, const Glib::ustring& detail,
         const std::vector<Glib::ustring>& buttons, Verdane::AsyncCallback callback) {
    GtkWidget* dialog = make_alert(MessageBox::parent_of(widget), text, detail);
    auto* d = ADW_MESSAGE_DIALOG(dialog);
    for (size_t i = 0; i < buttons.size(); ++i)
        adw_message_dialog_add_response(d, std::to_string(i).c_str(), buttons[i].c_str());
    if (!buttons.empty()) {
        // The ids are strings, so "0" names the first button. With no buttons there is no such
        // response, and neither default is set.
        adw_message_dialog_set_default_response(d, "0");
        adw_message_dialog_set_close_response(d, "0");
    }
    auto* q = new Question{std::move(callback)};
    g_signal_connect_data(dialog, "response", G_CALLBACK(Helpers::guarded<on_response>), q,
                          [](gpointer data, GClosure*) { delete static_cast<Question*>(data); },
                          GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

// Reads the int stored by on_response. A null result, an error carried by the result or a value of
// another type all come back as -1.
int finish(const Verdane::AsyncResultPtr& result) {
    if (!result) return -1;
    try {
        return result->value<int>();
    } catch (...) {
        return -1;
    }
}

} // namespace

Gtk::Window* MessageBox::parent_of(Gtk::Widget* widget) { return Helpers::window_of(widget); }

void MessageBox::error(Gtk::Widget* widget, const Glib::ustring& text) { notice(widget, text); }
void MessageBox::error(Gtk::Widget* widget, const Glib::ustring& heading, const Glib::ustring& body) {
    notice(widget, heading, body);
}
void MessageBox::warning(Gtk::Widget* widget, const Glib::ustring& text) { notice(widget, text); }
void MessageBox::information(Gtk::Widget* widget, const Glib::ustring& text) { notice(widget, text); }

void MessageBox::ask_confirm(Gtk::Widget* widget, const Glib::ustring& text, const Glib::ustring& text_markup,
                             const std::vector<Glib::ustring>& buttons, Verdane::AsyncCallback callback) {
    // Without a widget no alert is shown and the callback is not called, so a caller must not wait
    // for an answer in that case.
    if (!widget) {
        g_critical("MessageBox::ask_confirm: widget != NULL");
        return;
    }
    ask(widget, text, text_markup, buttons, std::move(callback));
}

int MessageBox::ask_confirm_finish(const Verdane::AsyncResultPtr& result) { return finish(result); }

void MessageBox::ask_proceed(Gtk::Widget* widget, const Glib::ustring& text, const Glib::ustring& button_cancel,
                             const Glib::ustring& button_ok, Verdane::AsyncCallback callback) {
    if (!widget) {
        g_critical("MessageBox::ask_proceed: widget != NULL");
        return;
    }
    // The order of the list fixes the answers: cancel is 0 and OK is 1.
    ask(widget, text, {}, {button_cancel, button_ok}, std::move(callback));
}

int MessageBox::ask_proceed_finish(const Verdane::AsyncResultPtr& result) { return finish(result); }

} // namespace Tavrin::Dialogs
