/*
 * Implements the page that picks the source file and the page that previews its rows. On the
 * first, a new path or encoding resets the later pages and starts a raw read on a worker; leaving
 * the page writes the choice to the options and builds the reader. The second reads those options,
 * loads the rows on a worker and shares the model between the wizard and the grid. Both guard
 * their answers alike: alive_ tells whether the page still exists, generation_ whether a newer
 * request has overtaken the answer.
 */
#include "application/Assistants/Import/ImportAssistant.hpp"
#include "application/Assistants/Import/ImportPages.hpp"

#include "application/DataGrid/RowListModel.hpp"
#include "application/Dialogs/DialogSupport.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Widgets/PlainTextView.hpp"
#include "core/Foundation/Async.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "services/Tools/ExportRunHost.hpp"

#include <adwaita.h>
#include <giomm/file.h>
#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtkmm/button.h>
#include <gtkmm/columnview.h>
#include <gtkmm/dialog.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/stringlist.h>
#include <gtksourceview/gtksource.h>

#include <cstdlib>
#include <iterator>

namespace Tavrin::Assistants::Import {

namespace {

std::string documents_folder() {
    std::string folder = Glib::get_user_special_dir(Glib::UserDirectory::DOCUMENTS);
    // The special directory is empty when the user has none configured; the home folder serves
    // then.
    return folder.empty() ? Glib::get_home_dir() : folder;
}

std::string error_of(const Verdane::AsyncResultPtr& result) { return Tools::error_text(result->error()); }

// An empty text hides the label, and the get_status methods report a hidden label as "".
void show_status(Gtk::Label& label, const std::string& text) {
    label.set_text(text);
    label.set_visible(!text.empty());
}

// Freeing a preview of a million rows is no work for the main loop.
void release_in_background(DataGrid::TableModelPtr model) {
    if (!model) return;
    // The rows are freed on that thread only if this is the last reference, so callers clear the
    // list model, and the wizard's pointer where it is still set, before they call. The lambda is
    // mutable because reset changes its captured pointer.
    Threads::spawn("Preview release", [model = std::move(model)]() mutable { model.reset(); });
}

// A finished load's rows, taken out of its result so that they are not freed with it.
DataGrid::TableModelPtr take_model(const Verdane::AsyncResultPtr& result) {
    auto model = result->value<DataGrid::TableModelPtr>();
    result->set_value({});
    return model;
}

// The id is the row count as text, parsed by PreviewPage::get_limit.
struct Limit {
    const char* id;
    const char* label;
};
// N_ only marks the labels for translation; the page constructor translates them with _ when it
// fills the list. The order is what set_limit_index counts by.
const Limit limits[] = {{"200", N_("200 rows")}, {"500", N_("500 rows")}, {"1000", N_("1000 rows")},
                        {"5000", N_("5000 rows")}, {"0", N_("All data rows")}};

} // namespace

FormatPage::FormatPage(ImportAssistant& assistant) : BasePage(assistant), wizard_(assistant) {
    title_ = _("Source file");
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Assistants/Import/format.ui");
    append(*builder->get_widget<Gtk::Widget>("root"));
    format_ = builder->get_widget<Gtk::DropDown>("combo_file_format");
    encoding_ = builder->get_widget<Gtk::DropDown>("combo_file_encoding");
    // GTK 4.8 names a drop-down but not the button inside, which is what the keyboard reaches.
    Helpers::name_inner_buttons(GTK_WIDGET(format_->gobj()), _("Data format"));
    Helpers::name_inner_buttons(GTK_WIDGET(encoding_->gobj()), _("File encoding"));
    file_ = ADW_ENTRY_ROW(builder->get_object("entry_row_filepath")->gobj());
    status_ = builder->get_widget<Gtk::Label>("label_status");
    preview_ = Gtk::Builder::get_widget_derived<Widgets::PlainTextView>(builder, "editor_preview");
    preview_->get_view().set_editable(false);
    Helpers::name_widget(GTK_WIDGET(preview_->get_view().gobj()), _("File content preview"));

    std::vector<Glib::ustring> labels;
    for (const auto& format : Tools::import_formats()) labels.push_back(_(format.label));
    format_->set_model(Gtk::StringList::create(labels));
    // Selected before the handler is connected, and equal to the initial chosen_, so setting up
    // the page emits nothing.
    format_->set_selected(0);
    format_->property_selected().signal_changed().connect([this] {
        const guint at = format_->get_selected();
        // With nothing selected GTK reports a position far beyond the list, which the size test
        // catches. chosen_ is the last format announced, so the same one is not announced twice.
        if (at >= Tools::import_formats().size() || at == chosen_) return;
        chosen_ = at;
        // No refresh is needed here: the raw preview depends on the path and the encoding, not on
        // the format.
        signal_format_changed_.emit(get_format());
    });

    std::vector<Glib::ustring> encodings;
    // The list belongs to the caller but the encodings in it do not, so g_slist_free releases just
    // the nodes. Each text from gtk_source_encoding_to_string is a new string and is freed on its
    // own.
    GSList* all = gtk_source_encoding_get_all();
    for (GSList* it = all; it; it = it->next) {
        const auto* encoding = static_cast<const GtkSourceEncoding*>(it->data);
        // charsets_ grows in step with the labels, so an index in the drop-down is also an index
        // into charsets_.
        charsets_.push_back(gtk_source_encoding_get_charset(encoding));
        gchar* text = gtk_source_encoding_to_string(encoding);
        encodings.push_back(text);
        g_free(text);
    }
    g_slist_free(all);
    encoding_->set_model(Gtk::StringList::create(encodings));
    encoding_->set_selected(0);
    encoding_->property_selected().signal_changed().connect([this] {
        wizard_.source_changed();
        refresh();
    });

    // "changed" comes with each edit, so typing a path starts a read per keystroke; generation_
    // lets only the newest one show its result.
    g_signal_connect(file_, "changed", G_CALLBACK(Helpers::guarded<[](GtkEditable*, gpointer self) {
                         auto* page = static_cast<FormatPage*>(self);
                         page->wizard_.source_changed();
                         page->refresh();
                     }>),
                     this);
    builder->get_widget<Gtk::Button>("button_open")->signal_clicked().connect([this] { choose_file(); });
}

// The entry row is a child of the page and goes before it: no signal of it outlives the page.
FormatPage::~FormatPage() = default;

std::string FormatPage::get_format() const {
    const guint at = format_->get_selected();
    return at < Tools::import_formats().size() ? Tools::import_formats()[at].id : std::string();
}

// Selecting the entry runs the handler from the constructor, so a format other than the current
// one is also announced. An unknown id returns false and leaves the selection alone.
bool FormatPage::set_format(const std::string& format) {
    const auto& formats = Tools::import_formats();
    for (guint i = 0; i < formats.size(); ++i)
        if (format == formats[i].id) {
            format_->set_selected(i);
            return true;
        }
    return false;
}

std::string FormatPage::get_file() const { return Dialogs::editable_text(GTK_WIDGET(file_)); }
void FormatPage::set_file(const std::string& path) { Dialogs::set_editable_text(GTK_WIDGET(file_), path); }

std::string FormatPage::get_encoding() const {
    const guint at = encoding_->get_selected();
    return at < charsets_.size() ? charsets_[at] : std::string();
}

// The comparison is exact, case included: "utf-8" does not find "UTF-8".
bool FormatPage::set_encoding(const std::string& charset) {
    for (guint i = 0; i < charsets_.size(); ++i)
        if (charsets_[i] == charset) {
            encoding_->set_selected(i);
            return true;
        }
    return false;
}

std::string FormatPage::get_raw_preview() const { return preview_->get_buffer()->get_text(); }
std::string FormatPage::get_status() const { return status_->get_visible() ? std::string(status_->get_text()) : std::string(); }

void FormatPage::refresh() {
    // Counted up before the test for an empty path, so clearing the path also makes a read still
    // under way stale.
    const unsigned generation = ++generation_;
    // The page loses its completed state at once and regains it only when the newest read
    // succeeds.
    state_ = PageState::Initialized;
    const std::string path = get_file();
    const std::string encoding = get_encoding();
    if (path.empty()) {
        preview_->get_buffer()->set_text("");
        show_status(*status_, "");
        return;
    }
    ++loading_;
    std::weak_ptr<int> alive = alive_;
    // The disk is no work for the main loop; a newer path or encoding makes this answer stale.
    Verdane::Async::run<std::string>(
        std::make_shared<int>(0), [path, encoding] { return Tools::raw_preview(path, encoding); },
        [this, alive, generation](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            // Counted down before the generation test, because a stale answer ends a read too. Two
            // quick edits raise loading_ to 2; the first answer lowers it to 1 and is dropped, the
            // second lowers it to 0 and is shown.
            --loading_;
            if (generation != generation_) return;
            // A failed read shows its reason and leaves the state at Initialized, so the page is
            // not completed.
            if (result->failed()) {
                preview_->get_buffer()->set_text("");
                show_status(*status_, Dialogs::format_text(_("Load file failed: %s"), error_of(result)));
                return;
            }
            preview_->get_buffer()->set_text(result->value<std::string>());
            show_status(*status_, "");
            state_ = PageState::Completed;
        });
}

void FormatPage::choose_file() {
    // GTK does not keep a native dialog alive while it is shown, so the member holds it until the
    // response.
    chooser_ = Gtk::FileChooserNative::create(_("Open file"), wizard_, Gtk::FileChooser::Action::OPEN, _("Open"),
                                              _("_Cancel"));
    chooser_->set_modal(true);
    const std::string format = get_format();
    auto own = Gtk::FileFilter::create();
    own->set_name(format_->get_selected() < Tools::import_formats().size()
                      ? std::string(_(Tools::import_formats()[format_->get_selected()].label))
                      : format);
    // The format's id doubles as the file extension: csv gives "*.csv".
    own->add_pattern("*." + format);
    chooser_->add_filter(own);
    auto all = Gtk::FileFilter::create();
    all->set_name(_("All files"));
    all->add_pattern("*");
    chooser_->add_filter(all);
    chooser_->set_filter(own);
    // The start folder is a convenience; if it cannot be set, the dialog opens without it.
    try {
        chooser_->set_current_folder(Gio::File::create_for_path(documents_folder()));
    } catch (const Glib::Error&) {
    }
    chooser_->signal_response().connect([this](int response) {
        // The path goes into the entry row just as a typed one would. Whatever the response, the
        // dialog is released afterwards, so get_file has to come first.
        if (response == static_cast<int>(Gtk::ResponseType::ACCEPT))
            if (auto file = chooser_->get_file()) set_file(file->get_path());
        chooser_.reset();
    });
    chooser_->show();
}

// The reader and the options are set before the base class completes the page, since the preview
// and the run take FORMAT from these options.
void FormatPage::completion() {
    wizard_.build_extractor(get_format());
    auto& options = assistant_.get_options();
    options["FILENAME"] = get_file();
    options["FORMAT"] = get_format();
    options["ENCODING"] = get_encoding();
    BasePage::completion();
}

PreviewPage::PreviewPage(ImportAssistant& assistant) : BasePage(assistant), wizard_(assistant) {
    title_ = _("Data preview");
    set_margin_top(6);
    auto* group = GTK_WIDGET(adw_preferences_group_new());
    auto* row = ADW_ACTION_ROW(adw_action_row_new());
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), _("Data row limit"));
    std::vector<Glib::ustring> labels;
    for (const auto& limit : limits) labels.push_back(_(limit.label));
    limit_ = Gtk::make_managed<Gtk::DropDown>(labels);
    limit_->set_size_request(200, -1);
    limit_->set_valign(Gtk::Align::CENTER);
    // Index 1 is 500 rows, the same number get_limit falls back to. It is set before the handler
    // is connected.
    limit_->set_selected(1);
    Helpers::name_widget(GTK_WIDGET(limit_->gobj()), _("Data row limit"));
    Helpers::name_inner_buttons(GTK_WIDGET(limit_->gobj()), _("Data row limit"));
    adw_action_row_add_suffix(row, GTK_WIDGET(limit_->gobj()));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), GTK_WIDGET(row));
    append(*Glib::wrap(group));
    limit_->property_selected().signal_changed().connect([this] {
        // A limit chosen before the first show needs no load of its own: initialize reads the
        // selection then.
        if (get_is_initialized()) load();
    });

    status_ = Gtk::make_managed<Gtk::Label>();
    status_->set_halign(Gtk::Align::START);
    status_->set_wrap(true);
    status_->set_selectable(true);
    status_->set_visible(false);
    append(*status_);

    rows_ = DataGrid::SortModel::create();
    grid_ = Gtk::make_managed<Gtk::ColumnView>();
    grid_->set_show_column_separators(true);
    grid_->set_show_row_separators(true);
    grid_->set_reorderable(true);
    grid_->add_css_class("list");
    joining_.set_rows(rows_);
    // The grid sits on the slice of joining_, not on rows_ itself, so the rows it sees can be
    // fewer than those loaded.
    grid_->set_model(Gtk::SingleSelection::create(joining_.get_slice()));
    Helpers::name_widget(GTK_WIDGET(grid_->gobj()), _("Data preview"));
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_has_frame(true);
    scroll->set_vexpand(true);
    scroll->set_hexpand(true);
    scroll->set_child(*grid_);
    append(*scroll);
}

// joining_ was built with a reference to this page, so it is stopped before the members go.
PreviewPage::~PreviewPage() { joining_.stop(); }

void PreviewPage::column_setup_handler(const Glib::RefPtr<Gtk::ListItem>& item, int column, DataGrid::DataType type) {
    IGridable::column_setup_handler(item, column, type);
    // Reported after the base class has set up the cell, so joining_ learns of the cells as they
    // are made.
    joining_.cell_made();
}

void PreviewPage::closing() {
    // A load still running finds its generation outdated and releases its rows instead of filling
    // a page that is closing.
    ++generation_;
    joining_.stop();
    auto model = rows_->get_model();
    rows_->set_model(nullptr);
    // With the list's and the wizard's references gone, the local one is left to carry the rows to
    // the release thread.
    wizard_.set_model(nullptr);
    release_in_background(std::move(model));
}

void PreviewPage::initialize() { load(); }

// Leaves the wizard's model alone, as source_changed has cleared it before calling this. The new
// generation turns a running load stale, though is_loading stays true until its answer arrives.
void PreviewPage::reset() {
    ++generation_;
    state_ = PageState::Original;
    auto model = rows_->get_model();
    rows_->set_model(nullptr);
    release_in_background(std::move(model));
    show_status(*status_, "");
}

void PreviewPage::set_limit_index(guint index) { limit_->set_selected(index); }

std::int32_t PreviewPage::get_limit() const {
    const guint at = limit_->get_selected();
    // Index 2 gives atoi("1000"), so 1000; index 4 gives 0, the entry for all rows. With no
    // selection the position is out of range and 500 applies.
    return at < std::size(limits) ? std::atoi(limits[at].id) : 500;
}

std::string PreviewPage::get_status() const { return status_->get_visible() ? std::string(status_->get_text()) : std::string(); }
guint PreviewPage::get_row_count() const { return rows_->get_n_items(); }

void PreviewPage::load() {
    const unsigned generation = ++generation_;
    state_ = PageState::Initialized;
    // Withdrawn before the new read, so if that fails the wizard holds no model and
    // ProcessPage::begin refuses to run on old rows.
    wizard_.set_model(nullptr);
    {
        auto model = rows_->get_model();
        rows_->set_model(nullptr);
        release_in_background(std::move(model));
    }
    // A copy, not a reference: the worker reads it while the pages may go on changing the wizard's
    // map.
    auto options = assistant_.get_options();
    const auto it = options.find("FORMAT");
    const std::string format = it == options.end() ? std::string() : it->second;
    const std::int32_t limit = get_limit();
    show_status(*status_, _("Reading the file…"));
    ++loading_;
    std::weak_ptr<int> alive = alive_;
    // The first argument is where ask_replace passes its session; a file read has none, so a
    // throwaway object takes the place.
    Verdane::Async::run<DataGrid::TableModelPtr>(
        std::make_shared<int>(0), [format, options, limit] { return Tools::load_preview(format, options, limit); },
        [this, alive, generation](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            --loading_;
            // An overtaken load may still bring many rows, so they go to the release thread rather
            // than being freed here with the result.
            if (generation != generation_) {
                // A newer request or another file.
                if (!result->failed()) release_in_background(take_model(result));
                return;
            }
            if (result->failed()) {
                show_status(*status_, Dialogs::format_text(_("The file could not be read: %s"), error_of(result)));
                return;
            }
            auto model = take_model(result);
            // The test looks at the columns: without them make_grid has nothing to build.
            if (!model || model->get_columns().empty()) {
                show_status(*status_, _("The file holds no rows to import."));
                return;
            }
            wizard_.set_model(model);
            // The view is given the rows a few a frame: all at once, it would make the cells of
            // some two hundred rows in one go.
            joining_.stop();
            // The slice is emptied before rows_ receives the model, so the grid does not see all
            // the rows at once. The columns are made in between, and start then lets the rows in,
            // given the column count because a row needs a cell for each column.
            joining_.get_slice()->set_size(0);
            make_grid(model);
            set_shown_model(model);
            rows_->set_model(model);
            joining_.start(static_cast<unsigned>(model->get_columns().size()));
            show_status(*status_, "");
            // Set last, once the wizard has the model and the grid its columns and rows.
            state_ = PageState::Completed;
        });
}

} // namespace Tavrin::Assistants::Import
