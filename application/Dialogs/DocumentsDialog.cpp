/*
 * Lets the user tick tables and views of a database and writes a document about them. initialize
 * reads the list on a worker, list_loaded feeds it to the grid in slices, and generate copies the
 * ticks and settings for a second worker. That worker reports through a shared progress object,
 * which a timer reads on the main loop until finished shows the outcome. Answers from a worker may
 * arrive after the window is gone, so their handlers hold a weak reference to alive_ and test it
 * before they touch the dialog.
 */
#include "application/Dialogs/DocumentsDialog.hpp"

#include "application/Dialogs/DialogSupport.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Helpers/ActionHelper.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <adwaita.h>
#include <giomm/file.h>
#include <glib/gi18n-lib.h>
#include <glibmm/convert.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/columnview.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/label.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/signallistitemfactory.h>

namespace Tavrin::Dialogs {

namespace Documents = Verdane::Supports::Data::Documents;
using Verdane::AsyncResultPtr;
using Verdane::Foundation::LoggingService;

namespace {

// Returns the C widget, as the GtkEditable and Adwaita calls below need it. The id must exist in
// the UI file, because the object found is used directly.
GtkWidget* child(const Glib::RefPtr<Gtk::Builder>& builder, const char* id) {
    return GTK_WIDGET(builder->get_object(id)->gobj());
}

std::string type_text(const Documents::DictionaryEntry& entry) { return entry.is_view ? _("View") : _("Table"); }

} // namespace

// The builder makes the window and get_widget_derived runs the constructor on it, so the dialog
// comes back wired up but with an empty list until initialize is called.
DocumentsDialog* DocumentsDialog::create() {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Dialogs/documents.ui");
    return Gtk::Builder::get_widget_derived<DocumentsDialog>(builder, "dialog");
}

// The callback given to deleting_ cancels the token when the window closes, which is how closing
// reaches a running read or generation.
DocumentsDialog::DocumentsDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Window(cobject), builder_(builder), deleting_(*this, [this] { token_.cancel(); }) {
    rows_ = Gio::ListStore<DocumentRow>::create();
    grid_ = builder->get_widget<Gtk::ColumnView>("datagrid");
    selection_ = Gtk::MultiSelection::create(rows_);
    grid_->set_model(selection_);
    build_columns();
    progress_bar_ = builder->get_widget<Gtk::ProgressBar>("progress");
    status_ = builder->get_widget<Gtk::Label>("label_status");
    generate_ = builder->get_widget<Gtk::Button>("button_generate");
    Helpers::name_row_controls(GTK_WIDGET(gobj()));

    // "a" and "n" check all or none; the list keeps every key for itself too.
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the grid sees a key before the focused cell inside it does.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    connections_.push_back(keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            // Combinations such as Ctrl+A are left to the list. Shift is in this mask too, so the
            // upper-case key values below are reached through Caps Lock.
            if (static_cast<guint>(state) & static_cast<guint>(gtk_accelerator_get_default_mod_mask())) return false;
            if (keyval == GDK_KEY_a || keyval == GDK_KEY_A) check_all(true);
            else if (keyval == GDK_KEY_n || keyval == GDK_KEY_N) check_all(false);
            else if (const char* name = gdk_keyval_name(keyval))
                LoggingService::debug("", "Start view key event: %s", std::string(name));
            // The key is not consumed, so the list's own handling follows.
            return false;
        },
        false));
    grid_->add_controller(keys);

    connections_.push_back(builder->get_widget<Gtk::Button>("button_cancel")->signal_clicked().connect([this] { cancel(); }));
    connections_.push_back(generate_->signal_clicked().connect([this] { generate(); }));
    connections_.push_back(
        builder->get_widget<Gtk::Button>("button_filename")->signal_clicked().connect([this] { choose_file(); }));
}

// Handlers that capture this must stop before the members they use are destroyed. Taking the model
// off the grid here makes the cells unbind while checks_ still exists; left to the base class,
// that would happen after the map was gone.
DocumentsDialog::~DocumentsDialog() {
    token_.cancel();
    timer_.disconnect();
    slices_.disconnect();
    for (auto& c : connections_) c.disconnect();
    grid_->set_model({});
}

void DocumentsDialog::build_columns() {
    // Describes a column: a missing text function makes it the check column, and a negative width
    // makes it take the free space.
    struct Column {
        const char* title;
        int width;
        std::function<std::string(const DocumentRow&)> text; // none: the check
    };
    // N_ only marks the titles for translation; they are looked up with _ when the column is
    // created below.
    const std::vector<Column> columns{
        {N_("Selection"), 80, {}},
        {N_("Type"), 80, [](const DocumentRow& row) { return type_text(row.entry); }},
        {N_("Schema"), 80, [](const DocumentRow& row) { return row.entry.schema; }},
        {N_("Name"), -1, [](const DocumentRow& row) { return row.entry.name; }},
    };
    for (const auto& column : columns) {
        auto factory = Gtk::SignalListItemFactory::create();
        const bool check = !column.text;
        factory->signal_setup().connect([check](const Glib::RefPtr<Gtk::ListItem>& item) {
            Gtk::Widget* widget = nullptr;
            if (check) {
                widget = Gtk::make_managed<Gtk::CheckButton>();
                widget->set_halign(Gtk::Align::CENTER);
            } else {
                auto* label = Gtk::make_managed<Gtk::Label>();
                label->set_xalign(0);
                label->set_ellipsize(Pango::EllipsizeMode::END);
                widget = label;
            }
            widget->set_valign(Gtk::Align::CENTER);
            item->set_child(*widget);
        });
        if (check) {
            factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
                auto row = std::dynamic_pointer_cast<DocumentRow>(item->get_item());
                auto* box = dynamic_cast<Gtk::CheckButton*>(item->get_child());
                if (!row || !box) return;
                // Maps a row to the check box that shows it now, so check_all can redraw it. Cells
                // are recycled, so an entry lasts only from bind to unbind.
                checks_[row.get()] = box;
                // Done before the row is attached to the box: if this raises the toggled signal,
                // the handler finds no row and writes nothing.
                box->set_active(row->checked);
                const std::string name = row->entry.schema + "." + row->entry.name;
                Helpers::name_widget(GTK_WIDGET(box->gobj()), name.c_str());
                // The toggle writes the row that is bound at the time.
                box->set_data("tavrin-document-row", row.get());
            });
            factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
                auto row = std::dynamic_pointer_cast<DocumentRow>(item->get_item());
                auto* box = dynamic_cast<Gtk::CheckButton*>(item->get_child());
                // A recycled box must not write to the row it showed before.
                if (box) box->set_data("tavrin-document-row", nullptr);
                if (row) {
                    const auto found = checks_.find(row.get());
                    // The row may already be bound to another box when this one unbinds, so the
                    // entry goes only if it still names this box.
                    if (found != checks_.end() && found->second == box) checks_.erase(found);
                }
            });
            // Handlers run in the order they were connected, so the check box made by the first
            // setup handler is already the item's child. Connecting at setup rather than at bind
            // gives a box one toggled handler however often it is reused.
            factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
                auto* box = dynamic_cast<Gtk::CheckButton*>(item->get_child());
                if (!box) return;
                box->signal_toggled().connect([box] {
                    if (auto* row = static_cast<DocumentRow*>(box->get_data("tavrin-document-row")))
                        row->checked = box->get_active();
                });
            });
        } else {
            // The text function is copied because the columns vector ends with this method while
            // the factory lives on.
            factory->signal_bind().connect([text = column.text](const Glib::RefPtr<Gtk::ListItem>& item) {
                auto row = std::dynamic_pointer_cast<DocumentRow>(item->get_item());
                if (auto* label = dynamic_cast<Gtk::Label*>(item->get_child()); row && label) label->set_text(text(*row));
            });
        }
        auto view_column = Gtk::ColumnViewColumn::create(_(column.title), factory);
        view_column->set_resizable(true);
        // Name, with width -1, expands; the other columns get a fixed width of 80.
        view_column->set_expand(column.width < 0);
        if (column.width > 0) view_column->set_fixed_width(column.width);
        grid_->append_column(view_column);
    }
}

void DocumentsDialog::initialize(const ConnectionPtr& connection, const std::string& database) {
    g_return_if_fail(connection != nullptr);
    connection_ = connection;
    const auto server = connection->get_server();
    // A given name wins, then the server's initial database; with neither, the name stays empty.
    database_ = !database.empty() ? database : server ? server->get_initial() : std::string();
    set_editable_text(child(builder_, "entry_row_title"), database_);
    set_editable_text(child(builder_, "entry_row_version"), "1.0");
    gchar* description = g_strdup_printf(_("%s schema document"), database_.c_str());
    set_editable_text(child(builder_, "entry_row_description"), description);
    g_free(description);

    // Blocks generate until the last slice of rows has joined the list.
    loading_ = true;
    grid_->set_sensitive(false);
    status_->set_text(_("Reading the tables and views…"));
    std::weak_ptr<int> alive = alive_;
    const std::string name = database_;
    // The worker gets the connection and the name by value and does not touch the dialog; the
    // second function takes its result back to the widgets.
    Verdane::Async::run<std::vector<Entry>>(
        connection,
        [connection, name] { return Documents::list_dictionary_objects(*connection, name); },
        [this, alive](const AsyncResultPtr& result) {
            // Tested before any member is used, since this may point to a deleted dialog.
            if (alive.expired()) return;
            try {
                list_loaded(result->value<std::vector<Entry>>());
            } catch (const std::exception& e) {
                // No slices will follow a failed read, so the loading state has to end here.
                loading_ = false;
                grid_->set_sensitive(true);
                status_->set_text("");
                MessageBox::error(this, _("The tables and views could not be read"), e.what());
            }
        },
        token_);
}

void DocumentsDialog::list_loaded(std::vector<Entry> entries) {
    // A slice of rows a turn of the loop: each new row gets its cells made at once.
    auto pending = std::make_shared<std::vector<Entry>>(std::move(entries));
    // Shared because the lambda's captures are constant: a plain counter could not advance from
    // one call to the next.
    auto next = std::make_shared<std::size_t>(0);
    // Sensitive while it is still empty: a change of sensitivity restyles every row it shows.
    grid_->set_sensitive(true);
    status_->set_text("");
    slices_.disconnect();
    // Returning true asks for another turn. With 45 entries the turns add 20, 20 and 5 rows, and
    // the third ends the source; an empty list ends after one turn.
    slices_ = Glib::signal_idle().connect([this, pending, next] {
        constexpr std::size_t slice = 20;
        std::vector<Glib::RefPtr<DocumentRow>> rows;
        for (; *next < pending->size() && rows.size() < slice; ++*next)
            rows.push_back(DocumentRow::create(std::move((*pending)[*next])));
        // Appends the whole slice in one step, so the view gets one change notice instead of one
        // for each row.
        rows_->splice(rows_->get_n_items(), 0, rows);
        if (*next < pending->size()) return true;
        loading_ = false;
        return false;
    });
}

void DocumentsDialog::check_all(bool checked) {
    // Writes the rows themselves, so those scrolled out of view are covered; they show the new
    // state when they are bound again.
    for (unsigned i = 0; i < rows_->get_n_items(); ++i) rows_->get_item(i)->checked = checked;
    // Only the rows on screen have a check box to redraw.
    for (auto& [row, box] : checks_) box->set_active(checked);
}

// Returns copies in list order, which a worker can hold without reference to the rows.
std::vector<DocumentsDialog::Entry> DocumentsDialog::checked_entries() const {
    std::vector<Entry> out;
    for (unsigned i = 0; i < rows_->get_n_items(); ++i)
        if (const auto row = rows_->get_item(i); row->checked) out.push_back(row->entry);
    return out;
}

// The values are positional: title, version, description, organization, website. They must stay in
// the order Configuration expects.
Verdane::Contracts::Data::Configuration DocumentsDialog::configuration() const {
    return {editable_text(child(builder_, "entry_row_title")), editable_text(child(builder_, "entry_row_version")),
            editable_text(child(builder_, "entry_row_description")),
            editable_text(child(builder_, "entry_row_organization")),
            editable_text(child(builder_, "entry_row_website"))};
}

std::string DocumentsDialog::get_filename() const { return editable_text(child(builder_, "entry_row_filename")); }

void DocumentsDialog::set_filename(const std::string& path) { set_editable_text(child(builder_, "entry_row_filename"), path); }

void DocumentsDialog::set_format(unsigned format) {
    adw_combo_row_set_selected(ADW_COMBO_ROW(child(builder_, "combo_row_format")), format);
}

// The first entry of the file type row gives ".html", any other ".md".
std::string DocumentsDialog::suffix() const {
    return adw_combo_row_get_selected(ADW_COMBO_ROW(child(builder_, "combo_row_format"))) != 0 ? ".md" : ".html";
}

// The comparison is case-sensitive and knows only the current file type. With HTML chosen "report"
// becomes "report.html" and "report.html" stays; with Markdown chosen the latter becomes
// "report.html.md". The size test comes first so that the subtraction cannot wrap on a short path.
std::string DocumentsDialog::with_suffix(const std::string& path) const {
    const std::string end = suffix();
    if (path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0) return path;
    return path + end;
}

void DocumentsDialog::choose_file() {
    auto dialog = Gtk::FileChooserNative::create(_("Save file"), *this, Gtk::FileChooser::Action::SAVE, _("Save"),
                                                 _("Cancel"));
    dialog->set_modal(true);
    const std::string end = suffix();
    auto format = Gtk::FileFilter::create();
    auto* combo = ADW_COMBO_ROW(child(builder_, "combo_row_format"));
    // The filter is named after the text shown in the file type row.
    if (auto* item = adw_combo_row_get_selected_item(combo); GTK_IS_STRING_OBJECT(item))
        format->set_name(gtk_string_object_get_string(GTK_STRING_OBJECT(item)));
    format->add_pattern("*" + end);
    auto all = Gtk::FileFilter::create();
    all->set_name(_("All files"));
    all->add_pattern("*");
    dialog->add_filter(format);
    dialog->add_filter(all);
    dialog->set_filter(format);
    // The special directory may be unset or missing on disk; the chooser then picks its own
    // starting folder.
    if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
        documents && Glib::file_test(documents, Glib::FileTest::IS_DIR))
        dialog->set_current_folder(Gio::File::create_for_path(documents));
    dialog->set_current_name(database_ + end);
    std::weak_ptr<int> alive = alive_;
    // The chooser holds itself until it answered.
    auto holder = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(dialog);
    dialog->signal_response().connect([this, alive, holder](int response) {
        auto chosen = *holder;
        // Breaks the cycle from a later turn of the loop, so the chooser is not destroyed while
        // its own response signal is running.
        Verdane::Async::post_to_main([holder] { holder->reset(); });
        if (alive.expired() || response != Gtk::ResponseType::ACCEPT) return;
        // A file without a local path, such as one on some remote locations, is passed over.
        if (auto file = chosen->get_file(); file && !file->get_path().empty()) set_filename(with_suffix(file->get_path()));
    });
    dialog->show();
}

// Switches the window between its two states: the progress bar takes the place of the status text
// during a run.
void DocumentsDialog::set_busy(bool busy) {
    generating_ = busy;
    // The checks stay as they are: a run has its own copy of them.
    generate_->set_sensitive(!busy);
    progress_bar_->set_visible(busy);
    status_->set_visible(!busy);
    // Disconnected in both directions, so a repeated call cannot leave two timers running.
    timer_.disconnect();
    if (busy)
        timer_ = Glib::signal_timeout().connect(
            [this] {
                show_progress();
                return true;
            },
            100);
}

void DocumentsDialog::show_progress() {
    if (!progress_) return;
    std::uint64_t total = 0, processed = 0;
    std::string message;
    {
        // The worker writes these fields under the same mutex. They are only copied here and the
        // widgets are updated after the lock is released, so drawing does not hold the worker up.
        std::lock_guard lock(progress_->mutex);
        total = progress_->total;
        processed = progress_->processed;
        // The latest step is the one that runs.
        if (!progress_->messages.empty()) message = progress_->messages.back();
        progress_->messages.clear();
    }
    // The total is 0 until the worker has set it, which would divide by zero; later 3 of 12 gives
    // 0.25.
    if (total) progress_bar_->set_fraction(static_cast<double>(processed) / static_cast<double>(total));
    // Without a new message the bar keeps the text of the last step.
    if (!message.empty()) progress_bar_->set_text(message);
}

void DocumentsDialog::generate() {
    // Refuses a second run, a run on a half-filled list and a run before initialize.
    if (generating_ || loading_ || !connection_) return;
    const std::string filename = get_filename();
    // Stripping serves this test only; the path is used as it was entered.
    if (Dialogs::stripped(filename).empty()) {
        MessageBox::error(this, _("The document was not generated"), _("Choose the file to write first."));
        return;
    }
    const auto format = adw_combo_row_get_selected(ADW_COMBO_ROW(child(builder_, "combo_row_format"))) == 1
                            ? Documents::DictionaryFormat::markdown
                            : Documents::DictionaryFormat::html;
    // A new object for each run, so nothing from an earlier run shows in the bar.
    progress_ = Verdane::Contracts::ThreadProgress::create();
    progress_bar_->set_fraction(0);
    progress_bar_->set_text(_("Starting…"));
    set_busy(true);
    std::weak_ptr<int> alive = alive_;
    // The ticks and settings are read from the widgets while the captures are built, on the main
    // thread. The worker sees only those copies, so later changes in the window do not affect the
    // run.
    Verdane::Async::run<void>(
        connection_,
        [connection = connection_, database = database_, entries = checked_entries(), format, filename,
         settings = configuration(), progress = progress_] {
            Documents::generate_dictionary(*connection, database, entries, format, filename, settings, progress);
        },
        [this, alive, filename](const AsyncResultPtr& result) {
            if (alive.expired()) return;
            finished(result, filename);
        },
        token_);
}

void DocumentsDialog::finished(const AsyncResultPtr& result, const std::string& filename) {
    // Comes first: it stops the timer and shows the status label again, which the texts below
    // need.
    set_busy(false);
    try {
        // Raises the worker's exception if the run failed.
        result->value<void>();
    } catch (const std::exception& e) {
        status_->set_text(_("The document was not generated."));
        MessageBox::error(this, _("The document was not generated"), e.what());
        return;
    }
    status_->set_text(_("Document written."));
    std::weak_ptr<int> alive = alive_;
    MessageBox::ask_confirm(this, _("do you want to open it?"), _("Generate document successfully"), {_("No"), _("Yes")},
                            [filename, alive](const AsyncResultPtr& answer) {
                                // Index 1 is "Yes" in the button list above; any other answer
                                // leaves the file closed.
                                if (MessageBox::ask_confirm_finish(answer) != 1) return;
                                try {
                                    // Needs only the copied file name, so it works even if the
                                    // dialog has gone by the time of the answer.
                                    Helpers::ActionHelper::open_with_default_app(Glib::filename_to_uri(filename));
                                } catch (const Glib::Error& e) {
                                    LoggingService::warning("", "Cannot open %s: %s", filename, std::string(e.what()));
                                }
                            });
}

void DocumentsDialog::cancel() {
    // Asks running work to stop before the window is dismissed.
    token_.cancel();
    deleting_.dismiss();
}

} // namespace Tavrin::Dialogs
