#include "application/Widgets/ColorTextView.hpp"

#include "application/Widgets/Toolbar.hpp"
#include "core/Helpers/DateTimeHelper.hpp"

#include <glib.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/texttagtable.h>

namespace Tavrin::Widgets {

using Verdane::Helpers::DateTimeHelper;

ColorTextView::ColorTextView() : Gtk::Box(Gtk::Orientation::VERTICAL) { build(); }

ColorTextView::ColorTextView(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>&) : Gtk::Box(cobject) {
    set_orientation(Gtk::Orientation::VERTICAL);
    build();
}

ColorTextView::~ColorTextView() = default;

void ColorTextView::build() {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Widgets/color_text_view.ui");
    editor_message_ = builder->get_widget<Gtk::TextView>("editor_message");
    toolbar_ = Gtk::Builder::get_widget_derived<Toolbar>(builder, "toolbar");
    button_clear_ = builder->get_widget<Gtk::Button>("button_clear");
    button_wrap_ = builder->get_widget<Gtk::ToggleButton>("button_wrap");
    auto* scrolled = builder->get_widget<Gtk::ScrolledWindow>("scrolled");
    append(*scrolled);
    append(*toolbar_);
    toolbar_->set_icon_size(Gtk::IconSize::NORMAL);
    toolbar_->set_toolbar_style(ToolbarStyle::Icon);

    button_clear_->signal_clicked().connect(sigc::mem_fun(*this, &ColorTextView::button_clear_clicked_handler));
    button_wrap_->signal_toggled().connect(sigc::mem_fun(*this, &ColorTextView::linewrap_changed_handler));

    // One tag per colour; a line's text is inserted as it is, never read as markup.
    auto buffer = editor_message_->get_buffer();
    for (const char* color : {"red", "blue", "green", "black"}) {
        auto tag = buffer->create_tag(color);
        tag->property_foreground() = color;
    }
    vadjustment_ = scrolled->get_vadjustment();
}

void ColorTextView::scroll_to_end() {
    frames_ = 0;
    stable_frames_ = 0;
    if (!tick_id_) tick_id_ = editor_message_->add_tick_callback(sigc::mem_fun(*this, &ColorTextView::on_tick));
}

bool ColorTextView::on_tick(const Glib::RefPtr<Gdk::FrameClock>&) {
    // The text view lays out new lines a little at a time, and each step may move the end
    // further down: keep at it until the end has stayed put for a few frames.
    const double upper = vadjustment_->get_upper();
    const double target = upper - vadjustment_->get_page_size();
    if (vadjustment_->get_value() < target) {
        vadjustment_->set_value(target);
        stable_frames_ = 0;
    } else if (upper == last_upper_) {
        ++stable_frames_;
    } else {
        stable_frames_ = 0;
    }
    last_upper_ = upper;
    if (stable_frames_ >= 3 || ++frames_ > 240) {
        tick_id_ = 0;
        return false;
    }
    return true;
}

void ColorTextView::append_colored_text(LogLevel level, const std::string& message) {
    const std::string stamp = DateTimeHelper::datetime_as_string_ms("%H:%M:%S", "%03lli");
    // A server text in another encoding must not make the buffer refuse the whole line.
    gchar* valid = g_utf8_make_valid(message.data(), static_cast<gssize>(message.size()));
    const std::string line = stamp + "   " + valid + "\n";
    g_free(valid);

    auto buffer = editor_message_->get_buffer();
    buffer->insert_with_tag(buffer->end(), line, Verdane::Contracts::Log::to_color(level));
    scroll_to_end();
}

void ColorTextView::button_clear_clicked_handler() { editor_message_->get_buffer()->set_text(""); }

void ColorTextView::linewrap_changed_handler() {
    editor_message_->set_wrap_mode(button_wrap_->get_active() ? Gtk::WrapMode::WORD : Gtk::WrapMode::NONE);
}

} // namespace Tavrin::Widgets
