/*
 * Shows a byte cell as a picture by switching a stack between three named pages: "picture",
 * "missing" and "loading". The widgets are built once, on first use, and one paintable is kept for
 * the viewer's life. Each update reads the bound cell, turns to "missing" when there are no bytes
 * to decode, and otherwise shows "loading" until the asynchronous load calls back. That callback
 * uses this viewer directly, so leaving a picture or destroying the viewer first cancels what is
 * pending.
 */
#include "application/DataGrid/Viewers/ImageViewer.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ValueBinary.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

namespace Tavrin::DataGrid {

using Providers::Contract::Bytes;
using Providers::Contract::ValueBinary;

ImageViewer::ImageViewer() : CellViewerBase("image") {}

// A decode still running must not reach this viewer once it is gone.
ImageViewer::~ImageViewer() {
    // Null when the viewer was never initialized.
    if (paintable_) paintable_->cancel_pending();
}

void ImageViewer::initialize() {
    if (initialized_) return;
    paintable_ = Widgets::AnimationPaintable::create();
    stack_ = Gtk::make_managed<Gtk::Stack>();
    stack_->set_hexpand(true);
    stack_->set_vexpand(true);

    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_hexpand(true);
    scroll->set_vexpand(true);
    picture_ = Gtk::make_managed<Gtk::Picture>();
    picture_->set_paintable(paintable_);
    picture_->set_can_shrink(true);
    // Together with can-shrink, a picture is only ever made smaller: 1600x800 in a page 400 wide
    // becomes 400x200, while a 32x32 icon keeps its size.
    gtk_picture_set_content_fit(picture_->gobj(), GTK_CONTENT_FIT_SCALE_DOWN);
    picture_->set_alternative_text(_("Cell picture"));
    scroll->set_child(*picture_);
    // The page names are also what get_showing() returns, so they must match those used in
    // set_visible_child().
    stack_->add(*scroll, "picture");

    auto* missing = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    missing->set_valign(Gtk::Align::CENTER);
    missing_ = Gtk::make_managed<Gtk::Image>();
    missing_->set_from_icon_name("image-missing-symbolic");
    missing_->set_pixel_size(64);
    missing_->add_css_class("dim-label");
    message_ = Gtk::make_managed<Gtk::Label>();
    message_->set_wrap(true);
    message_->set_justify(Gtk::Justification::CENTER);
    message_->set_selectable(true);
    message_->add_css_class("dim-label");
    missing->append(*missing_);
    missing->append(*message_);
    stack_->add(*missing, "missing");

    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_spinning(true);
    spinner->set_size_request(32, 32);
    spinner->set_halign(Gtk::Align::CENTER);
    spinner->set_valign(Gtk::Align::CENTER);
    stack_->add(*spinner, "loading");

    stack_->set_visible_child("missing");
    append(*stack_);
    install_drop_target();
    initialized_ = true;
}

std::string ImageViewer::get_showing() const { return stack_ ? stack_->get_visible_child_name() : ""; }
std::string ImageViewer::get_message() const { return message_ ? message_->get_text() : ""; }

void ImageViewer::show_missing(const std::string& message) {
    // Without this, a decode begun for the previous cell could end later and replace this page
    // with its picture.
    paintable_->cancel_pending();
    message_->set_text(message);
    message_->set_visible(!message.empty());
    stack_->set_visible_child("missing");
}

void ImageViewer::update_view_content() {
    if (!initialized_) initialize();
    const auto value = row_ ? row_->get_value_at(column_) : nullptr;
    const auto binary = std::dynamic_pointer_cast<ValueBinary>(value);
    // The cast of a null pointer is null too, so a missing row, a missing value and a value of
    // another type all end here.
    if (!binary) return show_missing("");
    auto bytes = binary->get_itsvalue();
    if (!bytes || bytes->empty()) return show_missing("");
    // Set before the load starts, so that the callback's page is the last one chosen.
    stack_->set_visible_child("loading");
    // The destructor stops a decode still running, so this viewer is there when it ends.
    paintable_->load_bytes_async(std::move(bytes), [this](std::exception_ptr error) {
        if (!error) {
            stack_->set_visible_child("picture");
            return;
        }
        // An exception_ptr can be read only by throwing it again.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            char* text = g_strdup_printf(_("The data is not a picture that can be shown: %s"), e.what());
            show_missing(text);
            // show_missing() has taken its own std::string by now, so the C string can go.
            g_free(text);
        }
    });
}

void ImageViewer::import_async(const std::string& filename, Verdane::AsyncCallback callback) {
    // Bytes that are no picture are kept as they are too (the page then says it cannot show them).
    import_kind(filename, std::move(callback),
                [](const ValueObjectPtr& v) { return std::dynamic_pointer_cast<ValueBinary>(v) != nullptr; },
                [] { return std::make_shared<ValueBinary>(); });
}

} // namespace Tavrin::DataGrid
