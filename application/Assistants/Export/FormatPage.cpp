/*
 * Settles how and where an export is written: the format with its target folder, and whether a
 * column becomes a node or an attribute. Both pages are complete once built and hand their choice
 * on in completion(), which writes it into the assistant's shared option map. A change of format
 * goes through the one handler on the drop-down, so a user's pick and set_format() meet the same
 * check, and the accepted index is kept in chosen_. A position in the drop-down is an index into
 * export_formats(), so the two must keep the same order.
 */
#include "application/Assistants/Export/FormatPage.hpp"

#include "application/Dialogs/DialogSupport.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "services/Tools/ExportFormats.hpp"

#include <adwaita.h>
#include <giomm/file.h>
#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/stringobject.h>

namespace Tavrin::Assistants::Export {

namespace {

// The user's Documents folder, else the home folder.
std::string documents_folder() {
    std::string folder = Glib::get_user_special_dir(Glib::UserDirectory::DOCUMENTS);
    return folder.empty() ? Glib::get_home_dir() : folder;
}

// A drop-down whose items can be shown insensitive: those without a writer.
Glib::RefPtr<Gtk::SignalListItemFactory> format_factory() {
    // Setup makes the label and bind fills it. Cells are reused for other rows, so bind sets the
    // text and the flags each time, for usable and unusable formats alike.
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_xalign(0);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        item->set_child(*label);
    });
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* label = dynamic_cast<Gtk::Label*>(item->get_child());
        const auto& formats = Tools::export_formats();
        const guint at = item->get_position();
        if (!label || at >= formats.size()) return;
        const bool usable = formats[at].factory != nullptr;
        label->set_text(_(formats[at].label));
        label->set_sensitive(usable);
        item->set_activatable(usable);
        item->set_selectable(usable);
    });
    return factory;
}

} // namespace

FormatPage::FormatPage(Assistant& assistant) : BasePage(assistant) {
    title_ = _("Format & folder");
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Assistants/Export/format.ui");
    append(*builder->get_widget<Gtk::Widget>("root"));
    drop_ = builder->get_widget<Gtk::DropDown>("drop_format");
    folder_ = ADW_ENTRY_ROW(builder->get_object("entry_folder")->gobj());
    std::vector<Glib::ustring> labels;
    for (const auto& format : Tools::export_formats()) labels.push_back(_(format.label));
    drop_->set_model(Gtk::StringList::create(labels));
    drop_->set_factory(format_factory());
    // Set before the handler below is connected, so the preset sends no signal; it matches
    // chosen_, which starts at 0.
    drop_->set_selected(0);
    // GTK 4.8 names a drop-down but not the button inside, which is what the keyboard reaches.
    Helpers::name_inner_buttons(GTK_WIDGET(drop_->gobj()), _("Data format"));
    drop_->property_selected().signal_changed().connect([this] {
        const guint at = drop_->get_selected();
        const auto& formats = Tools::export_formats();
        // A position past the table stands for no selection. With chosen_ at 0 and a pick of 3
        // that has no writer, the drop-down goes back to 0; that calls this handler again, and the
        // inner call ends at the comparison with chosen_.
        if (at >= formats.size() || !formats[at].factory) {
            // Not a format that can be written yet: the choice stays.
            drop_->set_selected(chosen_);
            return;
        }
        if (at == chosen_) return;
        // Stored before the signal goes out, so a listener that calls get_format() gets the new
        // key.
        chosen_ = at;
        signal_format_changed_.emit(formats[at].id);
    });
    set_folder(documents_folder());
    builder->get_widget<Gtk::Button>("button_folder")->signal_clicked().connect([this] { choose_folder(); });
    // The defaults are always accepted.
    state_ = PageState::Completed;
}

FormatPage::~FormatPage() = default;

std::string FormatPage::get_format() const { return Tools::export_formats()[chosen_].id; }

// Moves the drop-down and leaves the rest to its handler, which runs inside set_selected(): on
// return chosen_ is updated and the signal sent. The current format gives true without a signal,
// an unknown key false.
bool FormatPage::set_format(const std::string& format) {
    const auto& formats = Tools::export_formats();
    for (guint i = 0; i < formats.size(); ++i)
        if (format == formats[i].id) {
            if (!formats[i].factory) return false;
            drop_->set_selected(i);
            return true;
        }
    return false;
}

std::string FormatPage::get_folder() const { return Dialogs::editable_text(GTK_WIDGET(folder_)); }
void FormatPage::set_folder(const std::string& folder) { Dialogs::set_editable_text(GTK_WIDGET(folder_), folder); }

// FILENAME carries the folder, not a file: TablesPage::default_path() joins an object's file name
// to it.
void FormatPage::completion() {
    auto& options = assistant_.get_options();
    options["FORMAT"] = get_format();
    options["FILENAME"] = get_folder();
    BasePage::completion();
}

void FormatPage::choose_folder() {
    // The native chooser is not a widget in the page's tree, so the member holds the reference
    // that keeps it alive until the response.
    chooser_ = Gtk::FileChooserNative::create(_("Open folder"), assistant_, Gtk::FileChooser::Action::SELECT_FOLDER,
                                              _("Select folder"), _("_Cancel"));
    chooser_->set_modal(true);
    const std::string current = get_folder();
    // With an emptied entry the chooser starts at the preset folder; the entry itself stays empty
    // unless a folder is accepted.
    auto start = Gio::File::create_for_path(current.empty() ? documents_folder() : current);
    try {
        chooser_->set_current_folder(start);
    } catch (const Glib::Error&) {
        // A folder that is not there: the chooser starts where it likes.
    }
    chooser_->signal_response().connect([this](int response) {
        if (response == static_cast<int>(Gtk::ResponseType::ACCEPT))
            if (auto file = chooser_->get_file()) set_folder(file->get_path());
        chooser_.reset();
    });
    chooser_->show();
}

XmlOptionsPage::XmlOptionsPage(Assistant& assistant) : BasePage(assistant) {
    title_ = _("XML option");
    auto* group = GTK_WIDGET(adw_preferences_group_new());
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(group), _("XML storage property"));
    auto* row = ADW_ACTION_ROW(adw_action_row_new());
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), _("Choose storage format"));
    adw_action_row_set_icon_name(row, "applications-system-symbolic");
    // The order counts: completion() takes position 1 as attribute and anything else, also no
    // selection, as node.
    drop_ = Gtk::make_managed<Gtk::DropDown>(
        std::vector<Glib::ustring>{_("Export column as node"), _("Export column as attribute")});
    drop_->set_size_request(200, -1);
    drop_->set_valign(Gtk::Align::CENTER);
    Helpers::name_widget(GTK_WIDGET(drop_->gobj()), _("Choose storage format"));
    Helpers::name_inner_buttons(GTK_WIDGET(drop_->gobj()), _("Choose storage format"));
    adw_action_row_add_suffix(row, GTK_WIDGET(drop_->gobj()));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), GTK_WIDGET(row));
    gtk_widget_set_margin_top(group, 6);
    append(*Glib::wrap(group));
    state_ = PageState::Completed;
}

void XmlOptionsPage::completion() {
    assistant_.get_options()["STORAGE"] = drop_->get_selected() == 1 ? "attribute" : "node";
    BasePage::completion();
}

} // namespace Tavrin::Assistants::Export
