#include "application/Helpers/ColorHelper.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include "application/Helpers/PropertyTarget.hpp"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Tavrin::Helpers {

namespace {

// A channel times `scale`, truncated toward zero, as printf's %02x shows an int. Channels are kept
// in single precision, where 29 / 100 reads back as 28.99999...: the small allowance lets every
// text read back write the same text.
unsigned scaled(double channel, double scale) {
    return static_cast<unsigned>(static_cast<int>(channel * scale + 1e-3));
}

std::string hex_color(unsigned r, unsigned g, unsigned b) {
    char text[32];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
    return text;
}

std::string trim(const std::string& text) {
    const char* blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void on_color_response(GtkDialog* dialog, int response, gpointer data) {
    if (response == GTK_RESPONSE_OK) {
        auto* target = static_cast<PropertyTarget*>(data);
        GdkRGBA chosen;
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &chosen);
        const bool alpha = gtk_color_chooser_get_use_alpha(GTK_COLOR_CHOOSER(dialog));
        std::string text = ColorHelper::color_text_from_rgba(Gdk::RGBA(&chosen, true), alpha);
        for (char& c : text) c = g_ascii_toupper(c);
        target->assign(text);
    }
    gtk_window_destroy(GTK_WINDOW(dialog));
}

void open_color_chooser(PropertyTarget target, const std::string& start_text, bool use_alpha) {
    GtkWidget* dialog = gtk_color_chooser_dialog_new(_("Choose color"), target.parent ? target.parent->gobj() : nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    g_object_set(dialog, "show-editor", FALSE, nullptr);
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(dialog), use_alpha);
    const Gdk::RGBA start = ColorHelper::rgba_from_color_text(start_text);
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), start.gobj());
    g_signal_connect_data(dialog, "response", G_CALLBACK(guarded<on_color_response>), new PropertyTarget(std::move(target)),
                          [](gpointer data, GClosure*) { delete static_cast<PropertyTarget*>(data); },
                          GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace

std::string ColorHelper::rgba_to_rgb(const Gdk::RGBA& color) {
    const auto byte = [](double channel) -> unsigned {
        if (channel > 1) return 255;
        if (channel < 0) return 0;
        return scaled(channel, 255);
    };
    return hex_color(byte(color.get_red()), byte(color.get_green()), byte(color.get_blue()));
}

double ColorHelper::rgba_to_double(std::uint8_t channel) { return static_cast<double>(static_cast<float>(channel) / 255.0f); }

int ColorHelper::double_to_rgba(double channel) { return static_cast<int>(std::round(channel * 255)); }

std::string ColorHelper::color_text_from_rgba(const Gdk::RGBA& color, bool with_alpha) {
    std::string text = hex_color(scaled(color.get_red(), 255), scaled(color.get_green(), 255), scaled(color.get_blue(), 255));
    if (with_alpha) {
        char alpha[16];
        std::snprintf(alpha, sizeof alpha, "%02x", scaled(color.get_alpha(), 100));
        text += alpha;
    }
    return text;
}

Gdk::RGBA ColorHelper::rgba_from_color_text(const std::string& text) {
    std::string color = trim(text);
    std::string alpha;
    if (color.size() > 7) {
        alpha = color.substr(7);
        color.resize(7);
    }
    GdkRGBA parsed{0, 0, 0, 1};
    if (!gdk_rgba_parse(&parsed, color.c_str())) parsed = GdkRGBA{0, 0, 0, 1};
    parsed.alpha = alpha.empty() ? 1.0f : static_cast<float>(std::strtoll(alpha.c_str(), nullptr, 16) / 100.0);
    return Gdk::RGBA(&parsed, true);
}

void ColorHelper::choose_rgba_color(Glib::ObjectBase* target, const std::string& property, const std::string& start_text,
                                    bool use_alpha) {
    open_color_chooser(PropertyTarget::of(target, property), start_text, use_alpha);
}

void ColorHelper::choose_rgba_color(const std::shared_ptr<PropertyObject>& target, const std::string& property,
                                    const std::string& start_text, bool use_alpha, Gtk::Widget* parent) {
    open_color_chooser(PropertyTarget::of(target, property, parent), start_text, use_alpha);
}

void ColorHelper::choose_rgba_color(PropertyTarget target, const std::string& start_text, bool use_alpha) {
    open_color_chooser(std::move(target), start_text, use_alpha);
}

} // namespace Tavrin::Helpers
