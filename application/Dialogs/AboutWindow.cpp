/*
 * Builds the about window and the plain-text report of the build that it shows. The same program
 * name, with the edition and any development mark, goes into the title, the version line and the
 * report. Library versions come mostly from header macros, so they tell what the program was
 * compiled against, not what is loaded at run time. The class keeps no state, and the window
 * belongs to GTK once it is presented.
 */
#include "application/Dialogs/AboutWindow.hpp"

#include "application/Contracts/Ide/IApplication.hpp"
#include "Providers/Support/MariaDB/ClientLibrary.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <gtksourceview/gtksource.h>
#include <gtkmm/window.h>
#include <libpanel.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>
#include <openssl/opensslv.h>

namespace Tavrin::Dialogs {

namespace {

constexpr const char* edition = "MariaDB";

std::string os_pretty_name() {
    gchar* name = g_get_os_info(G_OS_INFO_KEY_PRETTY_NAME);
    std::string out = name ? name : "";
    // g_free() accepts null, which is what GLib returns when the system names no such entry; the
    // result is then empty.
    g_free(name);
    return out;
}

// Clang defines __GNUC__ as well, so it has to be tested first or it would be reported as GCC.
std::string compiler() {
#if defined(__clang__)
    return std::string("Clang ") + __clang_version__;
#elif defined(__GNUC__)
    return std::string("GCC ") + __VERSION__;
#else
    return "unknown";
#endif
}

} // namespace

// GLib's list is ordered by preference and ends with null. An entry at any place counts: with
// "en_GB" first and "zh_CN" second the result is true. The list belongs to GLib and is not freed.
bool AboutWindow::prefers_chinese() {
    for (const char* const* name = g_get_language_names(); name && *name; ++name)
        if (g_str_has_prefix(*name, "zh_")) return true;
    return false;
}

std::string AboutWindow::program_name() {
    std::string name = std::string(_("Tavrin")) + " " + edition;
#ifdef TAVRIN_DEVELOPMENT
    name += " (Development)";
#endif
    return name;
}

std::string AboutWindow::system_information(const std::string& version) {
    // The values pass through C variable arguments, so a format must have one conversion for each
    // value: "\tGTK %d.%d.%d\n" takes three, and 4, 12, 1 gives "GTK 4.12.1" after a tab.
    const auto line = [](const char* format, auto... values) {
        gchar* text = g_strdup_printf(format, values...);
        std::string out = text;
        g_free(text);
        return out;
    };
    std::string out = program_name() + " " + version + "\n";
    out += std::string(_("Platform")) + "\n\t" + os_pretty_name() + "\n";
    out += std::string(_("Compiler")) + "\n\t" + compiler() + "\n";
    out += std::string(_("Core libraries")) + "\n";
    out += line("\tGLib %u.%u.%u\n", GLIB_MAJOR_VERSION, GLIB_MINOR_VERSION, GLIB_MICRO_VERSION);
    out += line("\tnlohmann-json %u.%u.%u\n", NLOHMANN_JSON_VERSION_MAJOR, NLOHMANN_JSON_VERSION_MINOR,
                NLOHMANN_JSON_VERSION_PATCH);
    out += line("\tlibsoup %u.%u.%u\n", SOUP_MAJOR_VERSION, SOUP_MINOR_VERSION, SOUP_MICRO_VERSION);
    out += line("\tOpenSSL %u.%u.%u\n", OPENSSL_VERSION_MAJOR, OPENSSL_VERSION_MINOR, OPENSSL_VERSION_PATCH);
    out += line("\tGTK %d.%d.%d\n", GTK_MAJOR_VERSION, GTK_MINOR_VERSION, GTK_MICRO_VERSION);
    out += line("\tlibadwaita %d.%d.%d\n", ADW_MAJOR_VERSION, ADW_MINOR_VERSION, ADW_MICRO_VERSION);
    out += line("\tlibpanel %d.%d.%d\n", PANEL_MAJOR_VERSION, PANEL_MINOR_VERSION, PANEL_MICRO_VERSION);
    out += line("\tGtkSourceView %d.%d.%d\n", GTK_SOURCE_MAJOR_VERSION, GTK_SOURCE_MINOR_VERSION,
                GTK_SOURCE_MICRO_VERSION);
    out += std::string(_("Database libraries")) + "\n\t" + Providers::Support::client_library_version() + "\n";
    return out;
}

void AboutWindow::present(Gtk::Window* parent, const std::string& version, const std::string& site) {
    GtkWidget* about = gtk_about_dialog_new();
    GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(about);
    const std::string name = program_name();
    gtk_window_set_modal(GTK_WINDOW(about), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(about), TRUE);
    gtk_window_set_hide_on_close(GTK_WINDOW(about), FALSE); // closing frees it
    // With no parent the window still opens, but stands on its own.
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(about), parent->gobj());
    gtk_window_set_title(GTK_WINDOW(about), Glib::ustring::compose(_("About %1"), name).c_str());
    gtk_about_dialog_set_program_name(dialog, name.c_str());
    gtk_about_dialog_set_comments(dialog, _("SQL client and admin tool for popular databases"));
    // The dialog copies the strings it is given, so temporaries like this one may end with the
    // statement.
    gtk_about_dialog_set_version(dialog, (name + " " + version).c_str());
    gtk_about_dialog_set_logo_icon_name(dialog, Contracts::Ide::application_id);
    gtk_about_dialog_set_copyright(dialog, _("© The Tavrin developers"));
    // Custom means that the text set below is shown instead of one of GTK's standard licences.
    gtk_about_dialog_set_license_type(dialog, GTK_LICENSE_CUSTOM);
    // The licence text is long paragraphs without line breaks, so it needs wrapping.
    gtk_about_dialog_set_wrap_license(dialog, TRUE);
    std::string licence = _("This program is offered under the terms of its end-user licence agreement. The "
                            "libraries it uses are offered under their own licences.");
    // An empty site leaves out both this sentence and the link below, so no text points to an
    // address that is not there.
    if (!site.empty())
        licence += "\n\n" + Glib::ustring::compose(_("The agreement and the libraries' licences are listed on %1"), site).raw();
    gtk_about_dialog_set_license(dialog, licence.c_str());
    if (!site.empty()) {
        gtk_about_dialog_set_website(dialog, site.c_str());
        gtk_about_dialog_set_website_label(dialog, _("Tavrin official website"));
    }
    gtk_about_dialog_set_system_information(dialog, system_information(version).c_str());
    gtk_window_present(GTK_WINDOW(about));
}

} // namespace Tavrin::Dialogs
