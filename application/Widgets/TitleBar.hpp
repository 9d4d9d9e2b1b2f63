#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/picture.h>
#include <gtkmm/stack.h>

#include <string>

namespace Tavrin::Widgets {

// The tab label of a notebook page: icon, text and a close button that removes the page. Over a
// worksheet it carries "document-dirty" or "document-normal" after each of the worksheet's
// "changed". The bar is the page's tab label and goes with the page.
class BookTitleBar : public Gtk::Box {
public:
    // Null (with a critical message) without a book, a view, an icon or a text. Managed.
    static BookTitleBar* create(Gtk::Notebook* book, Gtk::Widget* view, const std::string& icon,
                                const std::string& text);
    BookTitleBar(Gtk::Notebook& book, Gtk::Widget& view, const std::string& icon, const std::string& text);

    const std::string& get_text() const { return text_; }
    void set_text(const std::string& text);
    bool get_can_close() const { return close_.get_sensitive(); }
    void set_can_close(bool can_close);

    Gtk::Button& get_close_button() { return close_; }
    Gtk::Widget& get_view() { return *view_; }

    // "text" or "can-close" was written.
    sigc::signal<void(const std::string&)>& signal_property_notify() { return signal_property_notify_; }

private:
    void close_page();

    std::string icon_;
    std::string text_;
    Gtk::Image image_;
    Gtk::Label label_;
    Gtk::Button close_;
    Gtk::Widget* view_;
    Gtk::Notebook* book_;
    sigc::signal<void(const std::string&)> signal_property_notify_;
};

// The tab of a stack page: clicking it shows the page, its close button removes the page and
// reports it with "tab-closed".
class StackTitleBar : public Gtk::Box {
public:
    // Null (with a critical message) without a stack, a view, an icon or a text. Managed.
    static StackTitleBar* create(Gtk::Stack* stack, Gtk::Widget* view, const std::string& icon,
                                 const std::string& text);
    StackTitleBar(Gtk::Stack& stack, Gtk::Widget& view, const std::string& icon, const std::string& text);

    const std::string& get_text() const { return text_; }
    Gtk::Widget& get_view() { return *view_; }
    Gtk::Stack& get_stack() { return *stack_; }
    const std::string& get_icon() const { return icon_; }
    // Stores the name and shows the icon cache's picture for it at 16 pixels; notifies "icon".
    void set_icon(const std::string& icon);
    std::string get_title() const { return label_.get_text(); }
    void set_title(const std::string& title);

    Gtk::Button& get_close_button() { return close_; }
    // Shows the page, as a click on the bar does.
    void select();

    sigc::signal<void(Gtk::Widget&)>& signal_tab_closed() { return signal_tab_closed_; }
    sigc::signal<void(const std::string&)>& signal_property_notify() { return signal_property_notify_; }

private:
    std::string icon_;
    std::string text_;
    Gtk::Picture* picture_ = nullptr;
    Gtk::Label label_;
    Gtk::Box inner_;
    Gtk::Button close_;
    Glib::RefPtr<Gtk::GestureClick> gesture_;
    Gtk::Widget* view_;
    Gtk::Stack* stack_;
    sigc::signal<void(Gtk::Widget&)> signal_tab_closed_;
    sigc::signal<void(const std::string&)> signal_property_notify_;
};

} // namespace Tavrin::Widgets
