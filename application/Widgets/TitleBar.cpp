/*
 * Builds the tabs for notebook and stack pages, each with an icon, a text and a close button. The
 * create functions check their arguments and the constructors then connect the signals. Both bars
 * only point to their view and container, which must outlive their use here. They differ in
 * closing: removing a notebook page takes the bar with it, while the stack bar stays and reports
 * the removed page. Setters write to the child widgets and then emit the property's name.
 */
#include "application/Widgets/TitleBar.hpp"

#include "application/Contracts/Ide/IWorksheet.hpp"
#include "application/Helpers/ImageCache.hpp"

#include <glib.h>
#include <glib/gi18n-lib.h>

namespace Tavrin::Widgets {

namespace {

// Shared by both bars, so that one set of style rules fits both close buttons.
void style_close_button(Gtk::Button& button) {
    button.set_icon_name("window-close-symbolic");
    button.set_name("close-tab-button");
    button.add_css_class("flat");
    button.add_css_class("image-button");
    button.add_css_class("tab-close-button");
}

} // namespace

BookTitleBar* BookTitleBar::create(Gtk::Notebook* book, Gtk::Widget* view, const std::string& icon,
                                   const std::string& text) {
    // The constructor takes references, so null pointers have to be turned away here.
    if (!book || !view || icon.empty() || text.empty()) {
        g_critical("BookTitleBar: a book, a view, an icon and a text are required");
        return nullptr;
    }
    return Gtk::make_managed<BookTitleBar>(*book, *view, icon, text);
}

BookTitleBar::BookTitleBar(Gtk::Notebook& book, Gtk::Widget& view, const std::string& icon, const std::string& text)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 5), icon_(icon), text_(text), view_(&view), book_(&book) {
    // A view that is not a worksheet gets neither style class, and a worksheet's bar gets its
    // first one with the first change signal.
    if (auto* sheet = dynamic_cast<Contracts::Ide::IWorksheet*>(&view)) {
        sheet->signal_changed().connect([this, sheet] {
            const bool dirty = sheet->get_dirty();
            // The opposite class goes as the new one comes, so the two are not left on the bar
            // together.
            remove_css_class(dirty ? "document-normal" : "document-dirty");
            add_css_class(dirty ? "document-dirty" : "document-normal");
        });
    }
    image_.set_from_icon_name(icon_);
    label_.set_text(text_);
    style_close_button(close_);
    // The button shows only an icon, so assistive technology needs a name given in words.
    gtk_accessible_update_property(GTK_ACCESSIBLE(close_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, _("Close"), -1);
    close_.signal_clicked().connect(sigc::mem_fun(*this, &BookTitleBar::close_page));
    append(image_);
    append(label_);
    append(close_);
}

// Notifies on every call, even when the text is the same.
void BookTitleBar::set_text(const std::string& text) {
    text_ = text;
    label_.set_text(text_);
    signal_property_notify_.emit("text");
}

// Sensitivity is also where get_can_close() reads the answer, so hiding the button alone would not
// be enough.
void BookTitleBar::set_can_close(bool can_close) {
    close_.set_visible(can_close);
    close_.set_sensitive(can_close);
    signal_property_notify_.emit("can-close");
}

void BookTitleBar::close_page() {
    // Looked up at each click, as pages may have moved since; -1 means the view is no longer in
    // the book.
    const int page = book_->page_num(*view_);
    // The bar is the page's tab label: removing the page destroys it, so nothing may follow.
    if (page >= 0) book_->remove_page(page);
}

StackTitleBar* StackTitleBar::create(Gtk::Stack* stack, Gtk::Widget* view, const std::string& icon,
                                     const std::string& text) {
    if (!stack || !view || icon.empty() || text.empty()) {
        g_critical("StackTitleBar: a stack, a view, an icon and a text are required");
        return nullptr;
    }
    return Gtk::make_managed<StackTitleBar>(*stack, *view, icon, text);
}

StackTitleBar::StackTitleBar(Gtk::Stack& stack, Gtk::Widget& view, const std::string& icon, const std::string& text)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 5), icon_(icon), text_(text), inner_(Gtk::Orientation::HORIZONTAL, 5),
      view_(&view), stack_(&stack) {
    // The picture can be null, and the tab then shows its text alone; set_icon() makes the same
    // check.
    picture_ = Helpers::ImageCache::for_widget(*this).get_icon_image(icon_, 16);
    label_.set_text(text_);
    if (picture_) inner_.append(*picture_);
    inner_.append(label_);
    gesture_ = Gtk::GestureClick::create();
    gesture_->signal_pressed().connect([this](int, double, double) { select(); });
    // The gesture sits on the inner box, which does not hold the close button, so a press on that
    // button does not select the page first.
    inner_.add_controller(gesture_);

    style_close_button(close_);
    gtk_accessible_update_property(GTK_ACCESSIBLE(close_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, _("Close"), -1);
    close_.signal_clicked().connect([this] {
        // Held across the removal so that the listeners still get the page.
        GObject* held = G_OBJECT(g_object_ref(view_->gobj()));
        // Removed before the signal, so listeners find the stack already without the page.
        stack_->remove(*view_);
        signal_tab_closed_.emit(*view_);
        // Uses the local pointer rather than view_, so nothing is read from the bar once the
        // listeners have run.
        g_object_unref(held);
    });
    append(inner_);
    append(close_);
}

// The page must still be in the stack when this is called.
void StackTitleBar::select() {
    child_focus(Gtk::DirectionType::UP);
    stack_->set_visible_child(*view_);
}

// Without a picture the name is still stored and notified, but nothing is drawn for it.
void StackTitleBar::set_icon(const std::string& icon) {
    icon_ = icon;
    if (picture_) picture_->set_pixbuf(Helpers::ImageCache::for_widget(*picture_).get_icon_pixbuf(icon_, 16));
    signal_property_notify_.emit("icon");
}

// The title is kept in the label itself, where get_title() reads it back.
void StackTitleBar::set_title(const std::string& title) {
    label_.set_text(title);
    signal_property_notify_.emit("title");
}

} // namespace Tavrin::Widgets
