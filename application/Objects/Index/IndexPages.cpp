/*
 * Lets the user edit an index on two form pages. Each page's initialize fills its choices from the
 * connection, load copies a MetaIndex into the widgets, and save writes them back. The choices are
 * picked by id, so initialize comes before load. On the general page every index column is one
 * ColumnEntry holding a piece of column list text, which the three cells of a row parse, change in
 * one part and write again. Filling widgets fires the same handlers as typing does, so load and
 * the end of initialize clear dirty_ last. Background replies check the alive_ token, which the
 * destructors drop.
 */
#include "application/Objects/Index/IndexPages.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Objects/PageRows.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "core/Contracts/Database/DbMetaType.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IInspectable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Sql/ColumnList.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaIndex.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/columnview.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/switch.h>

#include <algorithm>
#include <charconv>
#include <functional>

namespace Tavrin::Objects::Index {

using Verdane::Contracts::Database::DbMetaType;
using Verdane::MetaModel::MetaIndex;
namespace Sql = Verdane::Helpers::Sql;
namespace List = Verdane::Foundation::Sql;
using PageRows::add_row;
using PageRows::combo;

// The new object's first reference is handed to the smart pointer without adding another, so the
// entry is freed with its last holder.
Glib::RefPtr<ColumnEntry> ColumnEntry::create(const std::string& text) {
    auto entry = Glib::make_refptr_for_instance(new ColumnEntry());
    entry->text = text;
    return entry;
}

namespace {

// Which part of an index column a cell edits. add_column is called once for each, and the same
// factory code branches on it.
enum Part { name_part = 0, length_part = 1, order_part = 2 };

void name(Gtk::Widget& widget, const char* label) { Helpers::name_widget(widget.gobj(), label); }

// Null when the object is not an index; load and save then return without changing anything.
const MetaIndex* index_of(const WorkPage::MetaObjectPtr& meta) { return dynamic_cast<const MetaIndex*>(meta.get()); }

std::string active_id(const Gtk::ComboBoxText& box) { return box.get_active_id(); }

// The rows of a form scroll when the window is short, so a designer fits a small screen; shown
// whole when there is room. `fill`: the form takes the page's height (no list below it).
Gtk::ScrolledWindow* form_scroll(GtkWidget* form, bool fill) {
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Asks for the form's full height when there is room. With `fill` off the scroller doesn't
    // expand beyond that, which leaves the remaining height to the column list.
    scroll->set_propagate_natural_height(true);
    scroll->set_vexpand(fill);
    scroll->set_child(*Glib::wrap(form));
    return scroll;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// General page

IndexGeneralMariaDB::IndexGeneralMariaDB() {
    set_orientation(Gtk::Orientation::VERTICAL);
    set_spacing(10);
    set_margin(10);
    GtkWidget* group = adw_preferences_group_new();
    append(*form_scroll(group, false));

    combo_type_ = combo(_("Type"));
    combo_table_ = Gtk::make_managed<PageRows::NameChoice>(_("Table name"));
    add_row(group, _("Type"), combo_type_);
    add_row(group, _("Table name"), combo_table_);

    // The row's own switch decides whether save writes an algorithm or a lock. It starts off, so a
    // new index gets neither.
    GtkWidget* expander = adw_expander_row_new();
    expander_ = ADW_EXPANDER_ROW(expander);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(expander), _("Algorithm or lock option"));
    adw_expander_row_set_show_enable_switch(expander_, TRUE);
    adw_expander_row_set_enable_expansion(expander_, FALSE);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), expander);
    radio_algorithm_ = Gtk::make_managed<Gtk::CheckButton>();
    radio_lock_ = Gtk::make_managed<Gtk::CheckButton>();
    // One group, so choosing one turns the other off and save has a single option to write.
    radio_lock_->set_group(*radio_algorithm_);
    radio_algorithm_->set_active(true);
    name(*radio_algorithm_, _("Algorithm"));
    name(*radio_lock_, _("Lock"));
    combo_algorithm_ = combo(_("Algorithm"));
    combo_lock_ = combo(_("Lock"));
    add_row(expander, _("Algorithm"), combo_algorithm_, radio_algorithm_, true);
    add_row(expander, _("Lock"), combo_lock_, radio_lock_, true);
    // A radio's box can be used just while that radio is on. The signal reports changes only, so
    // the lock box, whose radio starts off, is disabled by hand below.
    radio_algorithm_->property_active().signal_changed().connect(
        [this] { combo_algorithm_->set_sensitive(radio_algorithm_->get_active()); });
    radio_lock_->property_active().signal_changed().connect([this] { combo_lock_->set_sensitive(radio_lock_->get_active()); });
    combo_lock_->set_sensitive(false);
    Helpers::name_row_controls(group);

    entries_ = Gio::ListStore<ColumnEntry>::create();
    selection_ = Gtk::MultiSelection::create(entries_);
    view_ = Gtk::make_managed<Gtk::ColumnView>(selection_);
    view_->set_show_row_separators(true);
    view_->set_show_column_separators(true);
    name(*view_, _("Index columns"));
    // One list of the table's column names, shared by the combo boxes of all name cells: refilling
    // it updates their choices together. This page owns a reference and gives it up in the
    // destructor.
    names_ = gtk_list_store_new(1, G_TYPE_STRING);
    add_column(_("Name/Expression"), name_part);
    add_column(_("Length"), length_part);
    add_column(_("Sort order"), order_part);
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_child(*view_);
    scroll->set_vexpand(true);
    scroll->set_has_frame(true);
    append(*scroll);

    auto* toolbar = Gtk::make_managed<Widgets::Toolbar>();
    toolbar->append(*Widgets::tool_button("index.move-up", _("Move up"), _("Move selected items up"), "go-up-symbolic"));
    toolbar->append(*Widgets::tool_button("index.move-down", _("Move down"), _("Move selected items down"), "go-down-symbolic"));
    toolbar->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL));
    toolbar->append(*Widgets::tool_button("index.append", _("Append"), _("Append a new item on the end"), "list-add-symbolic"));
    toolbar->append(*Widgets::tool_button("index.delete", _("Delete"), _("Delete selected item"), "edit-delete-symbolic"));
    toolbar->set_size(Gtk::IconSize::LARGE);
    toolbar->set_style(Widgets::ToolbarStyle::Both);
    append(*toolbar);

    // Connected after the widgets are set up, so building the page doesn't mark it as changed. The
    // table box has its own handler, which marks the page and also reads the table's columns.
    for (auto* box : {combo_type_, combo_algorithm_, combo_lock_})
        box->signal_changed().connect([this] { make_dirty_and_event(); });
    combo_table_->signal_changed().connect([this] { table_changed(); });
}

// Dropping the token makes replies still under way return before they use the page. The cell
// handlers are disconnected because the name cells' handlers use the page, and the cells may be
// torn down after its members.
IndexGeneralMariaDB::~IndexGeneralMariaDB() {
    alive_.reset();
    for (auto& [item, connection] : bound_) connection.disconnect();
    if (names_) g_object_unref(names_);
}

// Adds one column of the list. Setup builds the cell's widget, bind fills it from a row and
// connects the handler that writes back, and unbind disconnects that handler, since the list view
// reuses the same widgets for other rows.
void IndexGeneralMariaDB::add_column(const char* title, int part) {
    auto factory = Gtk::SignalListItemFactory::create();
    const Glib::ustring label = title;
    factory->signal_setup().connect([this, part, label](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (part == name_part) {
            GtkWidget* box = gtk_combo_box_new_with_model_and_entry(GTK_TREE_MODEL(names_));
            // Column 0 serves as both text and id, so the active id of a picked choice is the
            // column's name itself.
            gtk_combo_box_set_entry_text_column(GTK_COMBO_BOX(box), 0);
            gtk_combo_box_set_id_column(GTK_COMBO_BOX(box), 0);
            gtk_widget_set_hexpand(box, TRUE);
            Helpers::name_widget(box, label.c_str());
            // Its entry and arrow are what the keyboard reaches.
            Helpers::name_inner_buttons(box, label.c_str());
            Helpers::name_widget(gtk_combo_box_get_child(GTK_COMBO_BOX(box)), label.c_str());
            item->set_child(*Glib::wrap(box));
        } else if (part == length_part) {
            auto* entry = Gtk::make_managed<Gtk::Entry>();
            entry->set_placeholder_text(_("Column length"));
            entry->set_input_purpose(Gtk::InputPurpose::DIGITS);
            entry->set_width_chars(8);
            name(*entry, label.c_str());
            item->set_child(*entry);
        } else {
            auto* box = Gtk::make_managed<Gtk::ComboBoxText>();
            fill_combo_with_type(box->gobj(), DbMetaType::OrderNormal, true);
            name(*box, label.c_str());
            Helpers::name_inner_buttons(GTK_WIDGET(box->gobj()), label.c_str());
            item->set_child(*box);
        }
    });
    // The row's text shown, then the handler that writes this cell's part back into it.
    factory->signal_bind().connect([this, part](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto entry = std::dynamic_pointer_cast<ColumnEntry>(item->get_item());
        if (!entry) return;
        // A row holds one column, so the first parsed one is taken. Text that yields no column
        // falls back to `unnamed`, which keeps a length or order entered before the name.
        const auto parsed = List::parse_column_list(entry->text);
        const List::ListColumn parts = parsed.empty() ? entry->unnamed : parsed.front();
        Glib::RefPtr<ColumnEntry> held = entry;
        // The row's entry with one part changed; an empty row reads as no column.
        const auto rewrite = [held](const std::function<void(List::ListColumn&)>& change) {
            // Parsed anew at each change, because another cell of the row may have changed the
            // text since this one was bound. Say 10 is entered as length in an empty row: the name
            // is empty, so the parts go to `unnamed` and the text stays empty. Once a name is
            // chosen, the parts start from `unnamed`, the text is written with the length 10, and
            // `unnamed` is cleared.
            const auto parsed = List::parse_column_list(held->text);
            List::ListColumn now = parsed.empty() ? held->unnamed : parsed.front();
            change(now);
            held->unnamed = now.name.empty() ? now : List::ListColumn();
            held->text = now.name.empty() ? std::string() : List::write_list_column(now);
        };
        // Connected after the cell shows its value in each branch below; otherwise showing a row
        // would count as an edit and rewrite it.
        sigc::connection connection;
        if (part == name_part) {
            auto* box = dynamic_cast<Gtk::ComboBox*>(item->get_child());
            // The condition also does the selecting: for a plain name set_active_id picks it from
            // the list and returns false if it isn't there. That happens while the column names
            // are still being read, and table_changed binds the rows again when they arrive.
            if (parts.expression || parts.name.empty() || !box->set_active_id(parts.name)) {
                box->unset_active();
                // A name the table lacks is shown quoted, so that reading it back keeps it a name.
                const std::string shown =
                    parts.expression || parts.name.empty() ? parts.name : Sql::quote_identifier(parts.name);
                if (auto* text = box->get_entry()) text->set_text(shown);
            }
            // A choice from the list has an id, while typed text has none and is compared with the
            // table's names first. Length and order stay as they were, as only the name and its
            // expression flag are replaced.
            connection = box->signal_changed().connect([this, box, rewrite] {
                const Glib::ustring typed = box->get_entry() ? box->get_entry()->get_text() : Glib::ustring();
                const std::string id = box->get_active_id();
                const std::string text = typed;
                const auto names = column_names();
                // A column of the table is its name; anything else is read as typed (a quoted name or SQL).
                List::ListColumn chosen;
                if (!id.empty()) chosen.name = id;
                else if (std::find(names.begin(), names.end(), text) != names.end()) chosen.name = text;
                else chosen = List::parse_list_name(text);
                rewrite([&](List::ListColumn& now) {
                    now.name = chosen.name;
                    now.expression = chosen.expression;
                });
            });
        } else if (part == length_part) {
            auto* text = dynamic_cast<Gtk::Entry*>(item->get_child());
            // Zero stands for no prefix length and is shown as an empty field.
            text->set_text(parts.length > 0 ? std::to_string(parts.length) : std::string());
            // The widget may come from another row that had a length marked as wrong.
            text->remove_css_class("error");
            connection = text->signal_changed().connect([text, rewrite] {
                const auto length = List::parse_prefix_length(std::string(text->get_text()));
                // What no prefix can be stays on screen, marked, and the row keeps its last length.
                if (!length) {
                    text->add_css_class("error");
                    return;
                }
                text->remove_css_class("error");
                rewrite([&](List::ListColumn& now) { now.length = *length; });
            });
        } else {
            auto* box = dynamic_cast<Gtk::ComboBoxText*>(item->get_child());
            // An order that is not among the choices shows the first one. The row's text keeps its
            // own order until the user picks another.
            if (!box->set_active_id(parts.order)) box->set_active(0);
            connection = box->signal_changed().connect([box, rewrite] {
                const std::string order = box->get_active_id();
                rewrite([&](List::ListColumn& now) { now.order = order; });
            });
        }
        // Keyed by the list item, which belongs to one cell, so the cells of all three columns can
        // share this map.
        bound_[item->gobj()] = connection;
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        const auto found = bound_.find(item->gobj());
        if (found == bound_.end()) return;
        // Without this the handler would still hold the old row's entry, and showing the next row
        // in this widget would overwrite the old one.
        found->second.disconnect();
        bound_.erase(found);
    });
    auto column = Gtk::ColumnViewColumn::create(title, factory);
    column->set_resizable(true);
    if (part == name_part) column->set_expand(true);
    view_->append_column(column);
}

// The base gets no callback, since the page is ready only when the table names are in; the
// callback is passed to that last step. Without a connection it returns early and the callback is
// not called.
void IndexGeneralMariaDB::initialize(const IConnectionPtr& connection, const std::string& database,
                                     const std::string& schema, Verdane::AsyncCallback callback) {
    WorkPage::initialize(connection, database, schema, nullptr);
    if (!connection) return;
    fill_combo_with_type(combo_type_->gobj(), DbMetaType::IndexType, true);
    fill_combo_with_type(combo_algorithm_->gobj(), DbMetaType::IndexAlgorithm, true);
    fill_combo_with_type(combo_lock_->gobj(), DbMetaType::IndexLock, true);
    auto statement = connection->statement();
    // Passed to show_tables and then, as that call leaves it, to the filler as the result column
    // to take the names from.
    int column = 0;
    const std::string sql = statement ? statement->show_tables(database, schema, column) : std::string();
    std::weak_ptr<int> alive = alive_;
    PageRows::fill_names_async(*this, *combo_table_, sql, static_cast<unsigned>(column), alive,
                               [this, callback](const Verdane::AsyncResultPtr& result) {
                                   // Putting names into the box can run table_changed, which marks
                                   // the page as changed; the flag is cleared before the caller is
                                   // told.
                                   dirty_ = false;
                                   if (callback) callback(result);
                               });
}

// Starts a background read of the chosen table's column names into names_. Choices can follow each
// other faster than the replies, so each request takes a serial number and replies are compared
// with the latest.
void IndexGeneralMariaDB::table_changed() {
    make_dirty_and_event();
    auto connection = get_connection();
    auto statement = connection ? connection->statement() : nullptr;
    if (!statement) return;
    int column = 0;
    const std::string table = combo_table_->get_active_id();
    const std::string sql = statement->show_structure(database_, schema_, table, column);
    // Counts requests still under way. Every reply lowers it while the page lives, including
    // failed and outdated ones.
    ++loading_columns_;
    const unsigned serial = ++columns_serial_;
    std::weak_ptr<int> alive = alive_;
    fill_list_store_with_sql_async(names_, sql, static_cast<unsigned>(column), true,
                                   [this, alive, serial](const Verdane::AsyncResultPtr& result) {
                                       // Comes first, as the page itself may be gone when the
                                       // reply arrives.
                                       if (alive.expired()) return;
                                       --loading_columns_;
                                       try {
                                           fill_list_store_with_sql_finish(result);
                                       } catch (const std::exception& e) {
                                           // If table a is chosen (serial 1) and then b (serial
                                           // 2), a failure for a is not shown, as 1 is no longer
                                           // the latest.
                                           if (serial == columns_serial_)
                                               Dialogs::MessageBox::error(
                                                   this, Tools::format_text(_("Failed to load columns: %s."), e.what()));
                                       }
                                       // The cells show their names now that the names are there.
                                       if (serial == columns_serial_) {
                                           const guint n = entries_->get_n_items();
                                           // Reports all n rows as replaced by n rows, though the
                                           // entries are the same objects. The view then binds its
                                           // cells again, and names that were shown as typed text
                                           // can now be selected in the list.
                                           g_list_model_items_changed(G_LIST_MODEL(entries_->gobj()), 0, n, n);
                                       }
                                   });
}

// Reads the names from the shared list, leaving out null and empty ones. Each string fetched from
// the model is a copy that has to be freed, and g_free accepts null.
std::vector<std::string> IndexGeneralMariaDB::column_names() const {
    std::vector<std::string> names;
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(names_), &iter); more;
         more = gtk_tree_model_iter_next(GTK_TREE_MODEL(names_), &iter)) {
        gchar* text = nullptr;
        gtk_tree_model_get(GTK_TREE_MODEL(names_), &iter, 0, &text, -1);
        if (text && *text) names.emplace_back(text);
        g_free(text);
    }
    return names;
}

// In the list's order and including rows still empty, which save filters out.
std::vector<std::string> IndexGeneralMariaDB::entry_texts() const {
    std::vector<std::string> texts;
    for (guint i = 0; i < entries_->get_n_items(); ++i) texts.push_back(entries_->get_item(i)->text);
    return texts;
}

// Choosing the table starts the read of its columns, while the rows below are put in at once.
// Their names are matched to the list when the read ends.
void IndexGeneralMariaDB::load(const MetaObjectPtr& meta) {
    const auto* index = index_of(meta);
    if (!index) return;
    combo_type_->set_active_id(index->get_kind());
    combo_table_->set_active_id(index->get_entity());
    // Turning the switch on matters for a later save, which writes neither option while it is off.
    // If the index has both, the algorithm is the one shown and chosen.
    if (!index->get_algorithm().empty() || !index->get_lock().empty()) {
        adw_expander_row_set_enable_expansion(expander_, TRUE);
        adw_expander_row_set_expanded(expander_, TRUE);
        if (!index->get_algorithm().empty()) {
            combo_algorithm_->set_active_id(index->get_algorithm());
            radio_algorithm_->set_active(true);
        } else {
            combo_lock_->set_active_id(index->get_lock());
            radio_lock_->set_active(true);
        }
    }
    std::vector<Glib::RefPtr<ColumnEntry>> items;
    for (const auto& column : *index->get_columns()) items.push_back(ColumnEntry::create(column));
    // Replaces the former rows in a single change, so loading again doesn't add to them.
    entries_->splice(0, entries_->get_n_items(), items);
    dirty_ = false;
}

// Copies the form into the index. Of algorithm and lock only the chosen one is written, and the
// other's value in the object is not touched.
void IndexGeneralMariaDB::save(const MetaObjectPtr& meta) {
    auto* index = dynamic_cast<MetaIndex*>(meta.get());
    if (!index) return;
    index->set_kind(active_id(*combo_type_));
    index->set_entity(combo_table_->get_active_id());
    if (adw_expander_row_get_enable_expansion(expander_)) {
        if (radio_lock_->get_active()) index->set_lock(active_id(*combo_lock_));
        else if (radio_algorithm_->get_active()) index->set_algorithm(active_id(*combo_algorithm_));
    }
    // Entries left empty name nothing.
    for (const auto& text : entry_texts())
        if (!List::parse_column_list(text).empty()) index->append(text);
    dirty_ = false;
}

// ---------------------------------------------------------------------------------------------
// Advanced page

IndexAdvancedMariaDB::IndexAdvancedMariaDB() {
    set_orientation(Gtk::Orientation::VERTICAL);
    set_margin(10);
    GtkWidget* group = adw_preferences_group_new();
    append(*form_scroll(group, true));
    combo_block_ = combo(_("Key block size"));
    combo_method_ = combo(_("Index method"));
    combo_parser_ = combo(_("Parser name"));
    text_comment_ = Gtk::make_managed<Gtk::Entry>();
    text_comment_->set_placeholder_text(_("Index comment"));
    text_comment_->set_valign(Gtk::Align::CENTER);
    text_comment_->set_hexpand(true);
    name(*text_comment_, _("Comment"));
    switch_cluster_ = Gtk::make_managed<Gtk::Switch>();
    switch_cluster_->set_valign(Gtk::Align::CENTER);
    name(*switch_cluster_, _("Clustering"));
    switch_ignored_ = Gtk::make_managed<Gtk::Switch>();
    switch_ignored_->set_valign(Gtk::Align::CENTER);
    name(*switch_ignored_, _("Ignored by the optimizer"));
    // The order is that of the Option enum, because get_option turns a radio's position into an
    // Option. A row added or moved here needs the same change there.
    const std::vector<std::pair<const char*, Gtk::Widget*>> rows = {
        {N_("Key block size"), combo_block_}, {N_("Index method"), combo_method_},
        {N_("Parser name"), combo_parser_},   {N_("Comment"), text_comment_},
        {N_("Clustering"), switch_cluster_},  {N_("Ignored by the optimizer"), switch_ignored_},
    };
    for (const auto& [title, value] : rows) {
        auto* radio = Gtk::make_managed<Gtk::CheckButton>();
        // Later radios join the first one's group, so at most one option is on at a time.
        if (!radios_.empty()) radio->set_group(*radios_.front());
        name(*radio, _(title));
        radios_.push_back(radio);
        add_row(group, _(title), value, radio);
        // Disabled until its radio is turned on; the first radio is chosen after the loop, so one
        // value can be edited from the start.
        value->set_sensitive(false);
        radio->property_active().signal_changed().connect([radio, value] { value->set_sensitive(radio->get_active()); });
    }
    radios_.front()->set_active(true);
    combo_block_->set_sensitive(true);
    for (auto* box : {combo_block_, combo_method_, combo_parser_})
        box->signal_changed().connect([this] { make_dirty_and_event(); });
    text_comment_->signal_changed().connect([this] { make_dirty_and_event(); });
    for (auto* flag : {switch_cluster_, switch_ignored_})
        flag->property_active().signal_changed().connect([this] { make_dirty_and_event(); });
}

IndexAdvancedMariaDB::~IndexAdvancedMariaDB() { alive_.reset(); }

// The key block sizes and methods are filled directly, and the parser names come from a query when
// the connection's inspector supplies one. Without a connection it returns early and the callback
// is not called.
void IndexAdvancedMariaDB::initialize(const IConnectionPtr& connection, const std::string& database,
                                      const std::string& schema, Verdane::AsyncCallback callback) {
    WorkPage::initialize(connection, database, schema, nullptr);
    if (!connection) return;
    fill_combo_with_type(combo_block_->gobj(), DbMetaType::IndexKeyBlockSize, false);
    fill_combo_with_type(combo_method_->gobj(), DbMetaType::IndexMethod, false);
    auto inspector = connection->inspector();
    const auto lines = inspector ? inspector->support(DbMetaType::IndexParser) : std::vector<std::string>();
    std::weak_ptr<int> alive = alive_;
    // Shared by both ways of finishing below. The token is checked first, then the flag set by
    // filling the boxes is cleared before the caller is told.
    const auto done = [this, alive, callback](const Verdane::AsyncResultPtr& result) {
        if (alive.expired()) return;
        dirty_ = false;
        if (callback) callback(result);
    };
    // With no query for parsers there is no background step to end with, so the base's initialize
    // is called again, this time with the completion.
    if (lines.empty()) {
        WorkPage::initialize(connection, database, schema, done);
        return;
    }
    fill_combo_with_sql_async(combo_parser_->gobj(), lines.front(), 0, false, done);
}

// The position of the active radio is the option's number: the third one gives 2, the parser. With
// none active the answer is the key block size.
IndexAdvancedMariaDB::Option IndexAdvancedMariaDB::get_option() const {
    for (std::size_t i = 0; i < radios_.size(); ++i)
        if (radios_[i]->get_active()) return static_cast<Option>(i);
    return Option::block;
}

// Fills the value widgets from the index and chooses a radio for what it finds. An index with both
// a parser and a comment shows both values with the comment chosen, as that is set later.
void IndexAdvancedMariaDB::load(const MetaObjectPtr& meta) {
    const auto* index = index_of(meta);
    if (!index) return;
    const auto& attributes = *index->get_attributes();
    // A missing attribute reads as an empty string, and the lookup adds no entry to the map.
    const auto attribute = [&](const char* key) {
        const auto found = attributes.find(key);
        return found == attributes.end() ? std::string() : found->second;
    };
    // Each option the index has is shown; the last one found stays chosen.
    if (index->get_key_block_size()) {
        combo_block_->set_active_id(std::to_string(index->get_key_block_size()));
        get_radio(Option::block).set_active(true);
    }
    if (const std::string method = attribute("USING"); !method.empty()) {
        combo_method_->set_active_id(method);
        get_radio(Option::method).set_active(true);
    }
    if (!index->get_parser().empty()) {
        combo_parser_->set_active_id(index->get_parser());
        get_radio(Option::parser).set_active(true);
    }
    if (!index->get_comment().empty()) {
        text_comment_->set_text(index->get_comment());
        get_radio(Option::comment).set_active(true);
    }
    // Reads the form that save writes: "CLUSTERING = YES" turns the switch on, while "CLUSTERING =
    // NO" leaves it off but still chooses this option.
    if (index->get_with().find("CLUSTERING") != std::string::npos) {
        switch_cluster_->set_active(index->get_with().find("YES") != std::string::npos);
        get_radio(Option::cluster).set_active(true);
    }
    // The attribute's presence counts, whatever its value; save accordingly erases it when the
    // switch is off.
    if (attributes.count("IGNORED")) {
        switch_ignored_->set_active(true);
        get_radio(Option::ignored).set_active(true);
    }
    dirty_ = false;
}

// Writes the chosen option alone. Values of the other options already in the index stay as they
// are.
void IndexAdvancedMariaDB::save(const MetaObjectPtr& meta) {
    auto* index = dynamic_cast<MetaIndex*>(meta.get());
    if (!index) return;
    auto& attributes = *index->get_attributes();
    switch (get_option()) {
    case Option::block: {
        const std::string text = combo_block_->get_active_id();
        std::uint64_t size = 0;
        // Reads the leading digits: "1024" gives 1024. Empty text, or a number too large for 64
        // bits, leaves the size at 0, which load treats as not set.
        std::from_chars(text.data(), text.data() + text.size(), size);
        index->set_key_block_size(size);
        break;
    }
    case Option::method:
        // An empty choice removes the attribute instead of storing an empty method name.
        if (const std::string method = combo_method_->get_active_id(); method.empty()) attributes.erase("USING");
        else attributes["USING"] = method;
        break;
    case Option::parser: index->set_parser(combo_parser_->get_active_id()); break;
    case Option::comment: index->set_comment(text_comment_->get_text()); break;
    // Replaces the index's whole WITH text, and writes NO explicitly when the switch is off.
    case Option::cluster: index->set_with(std::string("CLUSTERING = ") + (switch_cluster_->get_active() ? "YES" : "NO")); break;
    case Option::ignored:
        if (switch_ignored_->get_active()) attributes["IGNORED"] = "YES";
        else attributes.erase("IGNORED");
        break;
    }
    dirty_ = false;
}

} // namespace Tavrin::Objects::Index
