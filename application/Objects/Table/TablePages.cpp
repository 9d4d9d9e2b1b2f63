/*
 * Implements two pages of the table designer: a list of columns with a details pane under it, and
 * a form of table options. Edits go into the model column at once on ColumnPage, while OptionPage
 * gathers texts in `values_` and writes the edited ones to the table in save. Both fill widgets
 * from code with a guard raised (`showing_`, `quiet_`), so that change handlers take no fill for a
 * user's edit. Widgets and server lists are made when first needed. Lists arrive through callbacks
 * tied to `alive_`, and a serial drops collation lists that a later request has replaced.
 */
#include "application/Objects/Table/TablePages.hpp"

#include "application/DataGrid/GridCell.hpp"
#include "application/Objects/Table/ListCell.hpp"
#include "application/Dialogs/ColumnsDialogs.hpp"
#include "application/Dialogs/TextEditDialog.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Objects/Database/DatabasePages.hpp"
#include "application/Objects/PageRows.hpp"
#include "application/Objects/Table/KeyPages.hpp"

#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IInspectable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/StringHelper.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaTable.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/columnview.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrycompletion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/switch.h>

#include <charconv>

namespace Tavrin::Objects::Table {

using Verdane::Contracts::Database::DbMetaType;
using Verdane::MetaModel::MetaColumn;
using Verdane::MetaModel::MetaTable;

using Helpers::name_widget;

namespace {

// Upper-cases ASCII letters and leaves other bytes alone, whatever the locale, so UTF-8 text stays
// intact.
std::string upper_text(std::string text) {
    for (auto& c : text) c = static_cast<char>(g_ascii_toupper(c));
    return text;
}

// Stores a yes/no property by its name and returns false for a name it does not know. The names
// must agree with get_flag and is_flag: is_flag decides that a property gets a check button, and
// these two serve that button.
bool set_flag(MetaColumn& c, const std::string& property, bool on) {
    if (property == "not-null") c.set_not_null(on);
    else if (property == "is-virtual") c.set_is_virtual(on);
    else if (property == "is-primary-key") c.set_is_primary_key(on);
    else if (property == "is-unsigned") c.set_is_unsigned(on);
    else if (property == "is-fill-zero") c.set_is_fill_zero(on);
    else if (property == "auto-increment") c.set_auto_increment(on);
    else if (property == "update-timestamp") c.set_update_timestamp(on);
    else if (property == "is-generated-always") c.set_is_generated_always(on);
    else if (property == "is-binary") {
        // Binary is the set's _bin collation; the server keeps only that collation.
        c.set_is_binary(on);
        // With the set "latin1", turning binary on gives the collation "latin1_bin". Without a set
        // just the flag is stored. Turning it off clears a collation ending in "_bin" and leaves
        // any other as it is.
        if (on && !c.get_charset().empty()) c.set_collation(c.get_charset() + "_bin");
        else if (!on && c.get_collation().ends_with("_bin")) c.set_collation("");
    } else return false;
    return true;
}

bool get_flag(const MetaColumn& c, const std::string& property) {
    if (property == "not-null") return c.get_not_null();
    if (property == "is-virtual") return c.get_is_virtual();
    if (property == "is-primary-key") return c.get_is_primary_key();
    if (property == "is-unsigned") return c.get_is_unsigned();
    if (property == "is-fill-zero") return c.get_is_fill_zero();
    if (property == "auto-increment") return c.get_auto_increment();
    if (property == "update-timestamp") return c.get_update_timestamp();
    if (property == "is-generated-always") return c.get_is_generated_always();
    // A column loaded with a "_bin" collation counts as binary even when its flag is not set. This
    // is why set_flag has to drop such a collation when binary is turned off.
    if (property == "is-binary") return c.get_is_binary() || c.get_collation().ends_with("_bin");
    return false;
}

bool is_flag(const std::string& property) {
    static const std::set<std::string> flags{"not-null", "is-virtual", "is-primary-key", "is-unsigned",
                                             "is-fill-zero", "auto-increment", "update-timestamp",
                                             "is-generated-always", "is-binary"};
    return flags.count(property) != 0;
}

// Gives a property as the text its editor shows. A zero length, scale or key length becomes an
// empty text, and parse_number reads an empty text back as zero, so the two directions agree. An
// unknown name gives an empty text too.
std::string get_text(const MetaColumn& c, const std::string& property) {
    if (property == "name") return c.get_name();
    if (property == "raw-type") return c.get_raw_type();
    if (property == "length") return c.get_length() ? std::to_string(c.get_length()) : std::string();
    if (property == "scale") return c.get_scale() ? std::to_string(static_cast<unsigned>(c.get_scale())) : std::string();
    if (property == "primary-length") return c.get_primary_length() ? std::to_string(c.get_primary_length()) : std::string();
    if (property == "default-value") return c.get_default_value();
    if (property == "comment") return c.get_comment();
    if (property == "charset") return c.get_charset();
    if (property == "collation") return c.get_collation();
    if (property == "enum-values") return c.get_enum_values();
    if (property == "expression") return c.get_expression();
    if (property == "virtual-type") return c.get_virtual_type();
    return {};
}

// Stores the text of an editor in the column. False means that the text is no value of the
// property, or the name is unknown, and that the column was left unchanged; callers then mark the
// editor instead of marking the page edited.
bool set_text(MetaColumn& c, const std::string& property, const std::string& text) {
    if (property == "length") {
        const auto n = ColumnPage::parse_number(text, std::numeric_limits<std::uint32_t>::max());
        if (!n) return false;
        c.set_length(*n);
    } else if (property == "scale") {
        // The limit is what the one-byte scale can hold: "255" is stored, while "256" is refused
        // here rather than cut to 0 by the cast below.
        const auto n = ColumnPage::parse_number(text, 255);
        if (!n) return false;
        c.set_scale(static_cast<std::uint8_t>(*n));
    } else if (property == "primary-length") {
        const auto n = ColumnPage::parse_number(text, std::numeric_limits<std::uint32_t>::max());
        if (!n) return false;
        c.set_primary_length(*n);
    } else if (property == "name") {
        c.set_name(text);
    } else if (property == "raw-type") {
        // The type is kept stripped and in capitals, so " varchar " becomes "VARCHAR". The text in
        // the column may therefore differ from what was typed.
        c.set_raw_type(upper_text(Verdane::Helpers::StringHelper::strip(text)));
    } else if (property == "default-value") {
        c.set_default_value(text);
    } else if (property == "comment") {
        c.set_comment(text);
    } else if (property == "charset") {
        // A new set takes its own collation (the server's default for it), not the old one.
        if (text != c.get_charset()) c.set_collation("");
        c.set_charset(text);
    } else if (property == "collation") {
        c.set_collation(text);
    } else if (property == "enum-values") {
        c.set_enum_values(text);
    } else if (property == "expression") {
        c.set_expression(text);
    } else if (property == "virtual-type") {
        c.set_virtual_type(upper_text(text));
    } else {
        return false;
    }
    return true;
}

// Which details a column takes (its type, whether it is virtual, whether the table is new).
bool detail_applies(const std::string& property, const MetaColumn& c, bool new_table) {
    // The type is matched by words inside its upper-cased text, so "INT" also finds BIGINT and
    // TINYINT. An empty type matches none of the words, which leaves the details that depend on a
    // type hidden.
    const std::string type = upper_text(c.get_raw_type());
    const auto any = [&](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (type.find(w) != std::string::npos) return true;
        return false;
    };
    const bool numeric = any({"INT", "DECIMAL", "NUMERIC", "FLOAT", "DOUBLE", "REAL", "BIT"});
    const bool text = any({"CHAR", "TEXT", "ENUM", "SET"});
    // BIT counts as numeric above, but takes neither of these two details.
    if (property == "is-unsigned" || property == "is-fill-zero") return numeric && type.find("BIT") == std::string::npos;
    if (property == "auto-increment") return any({"INT", "FLOAT", "DOUBLE"});
    if (property == "update-timestamp") return any({"DATETIME", "TIMESTAMP"});
    if (property == "charset" || property == "collation") return text;
    // Narrower than `text`: ENUM and SET columns take a character set and a collation but get no
    // binary check.
    if (property == "is-binary") return any({"CHAR", "TEXT"});
    if (property == "enum-values") return any({"ENUM", "SET"});
    if (property == "expression" || property == "virtual-type" || property == "is-generated-always")
        return c.get_is_virtual();
    // A generated column takes no default.
    if (property == "default-value") return !c.get_is_virtual();
    // A prefix of the key: only a new table's key is made here (an existing one's is its index).
    if (property == "primary-length") return new_table && c.get_is_primary_key() && any({"CHAR", "TEXT", "BINARY", "BLOB"});
    // Properties without a rule above, such as the type and the comment, suit every column.
    return true;
}

// Properties edited in a drop-down. Code that casts get_detail's result to NameChoice without a
// check relies on this set, so a property taken out of it must also leave fill_lists,
// fill_charsets, refill_collations and choice_picked.
bool is_choice(const std::string& property) {
    static const std::set<std::string> choices{"raw-type", "default-value", "charset", "collation", "virtual-type"};
    return choices.count(property) != 0;
}

// The default list offers the empty string by name: it writes the literal.
const char* const empty_string_text = N_("Empty string");

// Turns the list's entry into the text to store; choice_shown does the reverse. The translated
// words "Empty string" become two quote characters, while the blank entry stays an empty text,
// meaning that no default is given. Both functions must compare against the same translated words.
std::string choice_value(const std::string& property, const std::string& shown) {
    if (property == "default-value" && shown == _(empty_string_text)) return "''";
    return shown;
}

std::string choice_shown(const std::string& property, const std::string& value) {
    if (property == "default-value" && value == "''") return _(empty_string_text);
    return value;
}

// The inspector's statement number `line` for a kind ("" when it has none).
std::string support_line(const WorkPage::IConnectionPtr& connection, DbMetaType kind, std::size_t line) {
    // No connection, no inspector or too short a list of statements all give an empty text.
    // Callers take that as nothing to ask the server and leave their list as it is.
    auto inspector = connection ? connection->inspector() : nullptr;
    if (!inspector) return {};
    const auto lines = inspector->support(kind);
    return line < lines.size() ? lines[line] : std::string();
}

// The statement listing the collations of `charset`, all of them for "".
std::string collation_sql(const WorkPage::IConnectionPtr& connection, const std::string& charset) {
    if (charset.empty()) return support_line(connection, DbMetaType::Collation, 0);
    auto statement = connection ? connection->statement() : nullptr;
    // Quoting follows the connection's statement; when there is none, backslash escapes are
    // assumed. The set's name is passed on with these escapes because it becomes part of the
    // query.
    const auto escapes = statement ? statement->get_escapes() : Verdane::Helpers::Sql::Escapes::backslash;
    return DatabaseGeneralMySQL::collation_query(support_line(connection, DbMetaType::Collation, 1), charset, escapes);
}

// Puts a blank entry first, so that a choice can be cleared, and drops blank texts from the rest,
// so that there is just one such entry. For {"A", "", "B"} the result is "", "A", "B".
std::vector<Glib::ustring> with_empty(const std::vector<std::string>& texts) {
    std::vector<Glib::ustring> out{""};
    for (const auto& t : texts)
        if (!t.empty()) out.emplace_back(t);
    return out;
}

std::vector<Glib::ustring> with_empty(std::vector<Glib::ustring> texts) {
    texts.insert(texts.begin(), "");
    return texts;
}

// Shows `text` in a choice: its entry, or none when the list lacks it.
void show_choice(PageRows::NameChoice& choice, const std::string& text) {
    if (!choice.set_active_id(text)) choice.set_selected(GTK_INVALID_LIST_POSITION);
}

} // namespace

// One property's editor in the details pane. The label is null for a yes/no property, whose check
// button carries the title itself. The grid owns the widgets; these pointers merely refer to them.
struct ColumnPage::Detail {
    std::string property;
    Gtk::Label* label = nullptr;
    Gtk::Widget* editor = nullptr;
};

// What one list cell is tied to while it shows a column. The connections are kept so that they can
// be cut when the cell leaves its row. The column is held weakly, so a cell does not keep a
// removed column alive. `cell` stays null for check buttons.
struct ColumnPage::Bound {
    std::vector<sigc::connection> connections;
    std::weak_ptr<MetaColumn> column;
    std::string property;
    DataGrid::GridCell* cell = nullptr;
};

// Reads a whole decimal number from 0 to `max`; blank text counts as 0. The number must fill the
// stripped text, so "12a" is refused, as are "-5", which an unsigned parse does not accept, and a
// number too large for 64 bits. Callers pass the limit of the field they store into, which makes
// their narrowing casts lossless.
std::optional<std::uint64_t> ColumnPage::parse_number(const std::string& text, std::uint64_t max) {
    const std::string digits = Verdane::Helpers::StringHelper::strip(text);
    if (digits.empty()) return 0;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    if (ec != std::errc() || end != digits.data() + digits.size() || value > max) return std::nullopt;
    return value;
}

ColumnPage::ColumnPage() {
    store_ = Gio::ListStore<MetaItem>::create();
    selection_ = Gtk::MultiSelection::create(store_);
    view_ = Gtk::make_managed<Gtk::ColumnView>(selection_);
    view_->set_show_column_separators(true);
    view_->set_reorderable(false);
    // Noted for the destructor, which must not touch the view once GTK has destroyed it.
    view_->signal_destroy().connect([this] { view_alive_ = false; });
    name_widget(*view_, _("Columns"));
    add_column(_("Name"), "name", 150);
    add_column(_("Type"), "raw-type", 160);
    add_column(_("Length"), "length", 80);
    add_column(_("Scale"), "scale", 80);
    add_column(_("Not null"), "not-null", 80);
    add_column(_("Virtual"), "is-virtual", 70);
    add_column(_("Key"), "is-primary-key", 60);
    add_column(_("Default"), "default-value", 160);
    add_column(_("Comment"), "comment", 200);

    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_child(*view_);
    scroll->set_vexpand(true);
    append(*scroll);
    append(*Gtk::make_managed<Gtk::Separator>());

    // The grid starts empty. build_details puts the editors in when a column is first shown or an
    // editor is asked for.
    details_ = Gtk::make_managed<Gtk::Grid>();
    details_->set_row_spacing(4);
    details_->set_column_spacing(12);
    details_->set_margin(8);
    // A fixed height: details shown or hidden must not resize the list, which would lay out its
    // rows again (a long pause for a wide table).
    auto* details_scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    details_scroll->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    details_scroll->set_child(*details_);
    details_scroll->set_size_request(-1, 150);
    append(*details_scroll);
    selection_->signal_selection_changed().connect([this](guint, guint) { show_details(); });

    attach_context_menu(*view_);
    paint_on_page(*view_);
}

void ColumnPage::build_details() {
    if (details_built_) return;
    // Set before the widgets are made, so that a call coming back here through get_detail does not
    // start a second set.
    details_built_ = true;
    const std::vector<std::pair<std::string, Glib::ustring>> rows{
        {"raw-type", _("Data type")},
        {"default-value", _("Default value")},
        {"comment", _("Comment")},
        {"is-unsigned", _("Unsigned")},
        {"is-fill-zero", _("Zerofill")},
        {"auto-increment", _("Auto increment")},
        {"update-timestamp", _("On update current time")},
        {"charset", _("Character set")},
        {"collation", _("Collation")},
        {"is-binary", _("Binary")},
        {"primary-length", _("Key length")},
        {"enum-values", _("Enum values")},
        {"expression", _("Expression")},
        {"virtual-type", _("Storage")},
        {"is-generated-always", _("Generated always")},
    };
    // Two pairs of columns: the details of a column fit under the list without scrolling.
    int row = 0, side = 0;
    for (const auto& [property, title] : rows) {
        auto detail = std::make_unique<Detail>();
        detail->property = property;
        if (is_flag(property)) {
            auto* check = Gtk::make_managed<Gtk::CheckButton>(title);
            check->signal_toggled().connect([this, check, property = property] {
                auto c = current();
                if (showing_ || !c) return;
                // The yes/no properties of this pane are not among the list's columns, so no list
                // cell has to follow the change.
                set_flag(*c, property, check->get_active());
                make_dirty_and_event();
                // Binary picks the set's _bin collation, or drops it.
                if (property == "is-binary") show_details();
            });
            detail->editor = check;
            check->set_visible(false);
            details_->attach(*check, side + 1, row);
        } else {
            detail->label = Gtk::make_managed<Gtk::Label>(title);
            detail->label->set_xalign(0);
            detail->label->set_visible(false);
            details_->attach(*detail->label, side, row);
            if (is_choice(property)) {
                auto* choice = Gtk::make_managed<PageRows::NameChoice>(title.c_str());
                choice->set_hexpand(true);
                detail->label->set_mnemonic_widget(*choice);
                choice->signal_changed().connect([this, property = property] { choice_picked(property); });
                detail->editor = choice;
            } else {
                auto* entry = Gtk::make_managed<Gtk::Entry>();
                entry->set_hexpand(true);
                name_widget(*entry, title);
                detail->label->set_mnemonic_widget(*entry);
                entry->signal_changed().connect([this, entry, property = property] {
                    auto c = current();
                    // Two cases are not the user's edit of a column: show_details is filling the
                    // entry, or no column is selected.
                    if (showing_ || !c) return;
                    if (set_text(*c, property, entry->get_text())) {
                        entry->remove_css_class("error");
                        refresh_cells(*c);
                        make_dirty_and_event();
                    } else {
                        // The refused text stays in the entry, marked, while the column keeps its
                        // last good value. Showing the details again puts that value back and
                        // clears the mark.
                        entry->add_css_class("error");
                    }
                });
                if (property == "enum-values") wire_enum_values(*entry);
                if (property == "comment") {
                    // A comment may run long: the dialog edits it whole.
                    attach_opener(*entry, [entry] {
                        if (auto* dialog = Dialogs::TextViewDialog::create(entry, _("Comment"))) dialog->present();
                    });
                }
                detail->editor = entry;
            }
            detail->editor->set_visible(false);
            details_->attach(*detail->editor, side + 1, row);
        }
        // `side` is the grid column of the label, 0 or 2, with the editor to the right of it. The
        // first property lands in row 0 at 0, the second in row 0 at 2, the third in row 1 at 0.
        // show_details later moves the visible ones together.
        side = side == 0 ? 2 : 0;
        if (side == 0) ++row;
        detail_rows_.push_back(std::move(detail));
    }
}

ColumnPage::~ColumnPage() {
    // First of all, so that a list still being read from the server finds the page gone and does
    // not call into it.
    alive_.reset();
    // The rows unbind now, while what their handlers use is still here.
    if (view_alive_) view_->set_model({});
    // Taking the model away unbinds the rows, which removes their entries. This loop cuts what is
    // left, as when the view was destroyed before the page.
    for (auto& [item, bound] : bound_)
        for (auto& connection : bound->connections) connection.disconnect();
}

void ColumnPage::initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                            Verdane::AsyncCallback callback) {
    // The base class gets no callback. The caller's runs below, within this call, once the page's
    // own state is reset; without a connection it is not run.
    WorkPage::initialize(connection, database, schema, nullptr);
    if (!connection) return;
    // The choices are filled once the rows are up or a column is shown, whichever comes first: a
    // drop-down's list costs as much as the first rows do.
    lists_filled_ = false;
    if (callback) callback(std::make_shared<Verdane::AsyncResult>(nullptr));
}

void ColumnPage::fill_lists() {
    // Runs once per initialize and needs a connection. Without one the flag stays unset, so that a
    // later call can still fill the lists.
    if (lists_filled_ || !get_connection()) return;
    lists_filled_ = true;
    // The guard is put back to what it was instead of being cleared, so that a call made during
    // another fill does not let change handlers loose in the middle of it.
    const bool showing = showing_;
    showing_ = true;
    const auto choice = [this](const char* property) { return static_cast<PageRows::NameChoice*>(get_detail(property)); };
    choice("raw-type")->set_names(with_empty(choices(DbMetaType::ColumnType)));
    choice("default-value")->set_names(with_empty(std::vector<std::string>{_(empty_string_text), "NULL"}));
    choice("virtual-type")->set_names(with_empty(choices(DbMetaType::VirtualType)));
    showing_ = showing;
}

void ColumnPage::fill_charsets() {
    auto connection = get_connection();
    if (charsets_asked_ || !connection) return;
    // Set when the question is sent, not when it is answered, so that selecting other columns
    // meanwhile does not send it again.
    charsets_asked_ = true;
    ++busy_;
    auto* choice = static_cast<PageRows::NameChoice*>(get_detail("charset"));
    PageRows::read_names_async(*this, *choice, support_line(connection, DbMetaType::Charset, 0), 0, alive_,
                               [this, choice](std::vector<Glib::ustring> names, const Verdane::AsyncResultPtr&) {
                                   --busy_;
                                   showing_ = true;
                                   choice->set_names(with_empty(std::move(names)));
                                   // The selection may have moved while the server answered, so
                                   // the column is looked up now. Filling the list is not an edit,
                                   // hence the guard around it.
                                   auto c = current();
                                   show_choice(*choice, c ? c->get_charset() : std::string());
                                   showing_ = false;
                               });
}

void ColumnPage::refill_collations(const std::string& charset) {
    auto connection = get_connection();
    // Remembers which set the list belongs to, so that show_details asks again just when a column
    // with another set is shown.
    collation_set_ = charset;
    if (!connection) return;
    const std::string sql = collation_sql(connection, charset);
    if (sql.empty()) return;
    // Numbers each request. If a second set is picked before the first answer, the counter stands
    // at 2 and the answer carrying 1 is dropped, whichever comes first.
    const unsigned serial = ++collation_serial_;
    ++busy_;
    auto* choice = static_cast<PageRows::NameChoice*>(get_detail("collation"));
    PageRows::read_names_async(*this, *choice, sql, 0, alive_,
                               [this, choice, serial](std::vector<Glib::ustring> names, const Verdane::AsyncResultPtr&) {
                                   // Lowered before the check for a stale answer, because each
                                   // request raised the counter, including those whose answer is
                                   // dropped.
                                   --busy_;
                                   if (serial != collation_serial_) return; // a later set's list is on its way
                                   showing_ = true;
                                   choice->set_names(with_empty(std::move(names)));
                                   auto c = current();
                                   show_choice(*choice, c ? c->get_collation() : std::string());
                                   showing_ = false;
                               });
}

// Handles a pick in any drop-down of the details. It stores the value, brings the list's cells up
// to date and then refreshes what depends on the property: the collations for a character set, the
// whole pane for a type.
void ColumnPage::choice_picked(const std::string& property) {
    auto c = current();
    if (showing_ || !c) return;
    auto* choice = static_cast<PageRows::NameChoice*>(get_detail(property));
    // show_choice leaves nothing selected when the column's value is not in the list. That is no
    // pick, and the column's value must survive it.
    if (choice->get_selected() == GTK_INVALID_LIST_POSITION) return;
    const std::string before = get_text(*c, property);
    const std::string value = choice_value(property, choice->get_active_id());
    if (value == before) return;
    // The result needs no check: the properties edited in a drop-down hold text, and set_text
    // refuses just numbers and unknown names.
    set_text(*c, property, value);
    refresh_cells(*c);
    make_dirty_and_event();
    if (property == "charset") {
        // The new set's collations; none picked, so the server takes the set's own.
        showing_ = true;
        show_choice(*static_cast<PageRows::NameChoice*>(get_detail("collation")), "");
        showing_ = false;
        // set_text has already cleared the old set's collation in the column; this replaces the
        // list offered for it.
        refill_collations(c->get_charset());
    }
    if (property == "raw-type") show_details();
}

// Brings the list's text cells in line with a column changed in the details pane. Rows out of
// sight have no entry in `bound_` and take the new text when they are next bound. A cell being
// edited is passed over, so that typing is not overwritten.
void ColumnPage::refresh_cells(const MetaColumn& column) {
    for (auto& [item, bound] : bound_) {
        auto c = bound->column.lock();
        if (c.get() != &column || !bound->cell || bound->cell->get_editing()) continue;
        const std::string text = get_text(column, bound->property);
        // Setting the text may reach the cell's store handler, which stops there because the text
        // already equals the column's value.
        if (bound->cell->get_text().raw() != text) bound->cell->set_text(text);
    }
}

void ColumnPage::wire_enum_values(Gtk::Entry& entry) {
    // The members are edited one per row in the values dialog.
    attach_opener(entry, [this, &entry] {
        auto* dialog = Dialogs::TypeValuesDialog::create(&entry, _("Values"));
        if (!dialog) return;
        dialog->initialize(get_connection());
        dialog->present();
    });
}

void ColumnPage::add_column(const char* title, const char* property_name, int width) {
    // Copied into a string that the handlers capture by value, since they run long after this
    // call.
    const std::string property = property_name;
    auto factory = Gtk::SignalListItemFactory::create();
    // A label until the cell is edited: GTK builds a few hundred rows at once, so a row costs what
    // its labels cost.
    factory->signal_setup().connect([property, title = Glib::ustring(title)](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (is_flag(property)) {
            auto* check = Gtk::make_managed<Gtk::CheckButton>();
            name_widget(*check, title);
            item->set_child(*check);
        } else {
            item->set_child(*Gtk::make_managed<ListCell>(title));
        }
    });
    // Handlers are connected after the row's values are shown and cut when the row leaves.
    factory->signal_bind().connect([this, property](const Glib::RefPtr<Gtk::ListItem>& item) {
        // The list hands the same items to other rows as it scrolls. Everything tied to a row is
        // therefore set here on each bind and undone on unbind, while setup makes just the empty
        // widget.
        auto row = std::dynamic_pointer_cast<MetaItem>(item->get_item());
        auto column = row ? std::dynamic_pointer_cast<MetaColumn>(row->get_meta()) : nullptr;
        if (!column) return;
        std::weak_ptr<MetaColumn> weak = column;
        // Keyed by the GTK list item, which identifies the cell, not the column: a column shown in
        // nine list columns has nine entries.
        auto& slot = bound_[item->gobj()];
        if (!slot) slot = std::make_unique<Bound>();
        auto& bound = *slot;
        bound.column = weak;
        bound.property = property;
        if (auto* check = dynamic_cast<Gtk::CheckButton*>(item->get_child())) {
            check->set_active(get_flag(*column, property));
            // The key check can be changed just for a new table. This is decided when the row is
            // bound, so set_new_table has to come before the rows are filled.
            check->set_sensitive(property != "is-primary-key" || new_table_);
            bound.connections.push_back(check->signal_toggled().connect([this, check, weak, property] {
                if (auto c = weak.lock()) {
                    set_flag(*c, property, check->get_active());
                    make_dirty_and_event();
                    // The details pane shows the same column, and a flag can change which details
                    // apply: checking "Virtual" brings up the expression and hides the default
                    // value.
                    if (c == current()) show_details();
                }
            }));
        } else if (auto* cell = dynamic_cast<DataGrid::GridCell*>(item->get_child())) {
            bound.cell = cell;
            cell->set_text(get_text(*column, property));
            cell->remove_css_class("error");
            // Each keystroke is stored; text that is no value of the property is marked, not stored.
            const auto store = [this, cell, weak, property] {
                auto c = weak.lock();
                if (!c) return;
                const std::string text = cell->get_text();
                // Equal text is no edit, unless the cell is marked. With a length of 10, typing
                // "10x" is refused and the column keeps 10; when Escape brings "10" back the texts
                // agree, yet the code must go on to remove the mark.
                if (text == get_text(*c, property) && !cell->has_css_class("error")) return;
                if (set_text(*c, property, text)) {
                    cell->remove_css_class("error");
                    make_dirty_and_event();
                    if (c == current()) show_details();
                } else {
                    cell->add_css_class("error");
                }
            };
            bound.connections.push_back(cell->signal_changed().connect(store));
            // Escape puts the text before back: the column follows.
            bound.connections.push_back(cell->signal_editing().connect([cell, store] {
                // Runs when editing ends, not when it begins.
                if (!cell->get_editing()) store();
            }));
        }
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        // What is being typed stays with the row it was typed into.
        if (auto* cell = dynamic_cast<DataGrid::GridCell*>(item->get_child()); cell && cell->get_editing())
            cell->stop_editing(true);
        // The handlers are cut after the edit above has ended, so that `store` still runs for the
        // final text. Cutting them first would lose it, and leaving them would tie the reused cell
        // to the old column.
        const auto found = bound_.find(item->gobj());
        if (found == bound_.end()) return;
        for (auto& connection : found->second->connections) connection.disconnect();
        bound_.erase(found);
    });
    auto column = Gtk::ColumnViewColumn::create(title, factory);
    column->set_resizable(true);
    // Fixed widths: the view measures no cell for them, which it would do for every row it built.
    column->set_fixed_width(width);
    column->set_expand(property == "comment");
    view_->append_column(column);
}

// The column the details pane shows and edits: the first of the selected positions, or null with
// nothing selected. With several rows selected, an edit in the pane changes that one column.
std::shared_ptr<MetaColumn> ColumnPage::current() const {
    auto positions = selected_positions();
    if (positions.empty()) return nullptr;
    return std::dynamic_pointer_cast<MetaColumn>(store_->get_item(positions.front())->get_meta());
}

// Makes the details if need be, so the editor of a known property is there even before a column is
// selected. A property without a detail, such as "name" or "length", gives null.
Gtk::Widget* ColumnPage::get_detail(const std::string& property) {
    build_details();
    for (const auto& d : detail_rows_)
        if (d->property == property) return d->editor;
    return nullptr;
}

namespace {
// Moves a child of `grid` to a cell, leaving it where it is when it is there already.
void place(Gtk::Grid& grid, Gtk::Widget& child, int column, int row) {
    // The child's grid position is changed in place. Removing and attaching it again would
    // unparent the widget, and it could lose the keyboard focus.
    auto* layout = GTK_GRID_LAYOUT_CHILD(
        gtk_layout_manager_get_layout_child(gtk_widget_get_layout_manager(GTK_WIDGET(grid.gobj())), child.gobj()));
    if (gtk_grid_layout_child_get_column(layout) != column) gtk_grid_layout_child_set_column(layout, column);
    if (gtk_grid_layout_child_get_row(layout) != row) gtk_grid_layout_child_set_row(layout, row);
}
} // namespace

// Fits the pane to the current column in three steps: show the details that apply and fill them,
// close the gaps between them, then ask the server for lists still lacking. It runs on each change
// of selection and after edits that alter which details apply, so work already done is skipped.
void ColumnPage::show_details() {
    auto c = current();
    // No column shown: the details, made or not, are all hidden.
    if (!c && !details_built_) return;
    build_details();
    // Done before the guard is raised and before the values are shown, because a choice can select
    // just what its list holds.
    if (c) fill_lists();
    showing_ = true;
    for (const auto& d : detail_rows_) {
        const bool shown = c && detail_applies(d->property, *c, new_table_);
        d->editor->set_visible(shown);
        if (d->label) d->label->set_visible(shown);
        if (!c) continue;
        if (auto* check = dynamic_cast<Gtk::CheckButton*>(d->editor)) {
            check->set_active(get_flag(*c, d->property));
        } else if (auto* choice = dynamic_cast<PageRows::NameChoice*>(d->editor)) {
            show_choice(*choice, choice_shown(d->property, get_text(*c, d->property)));
        } else if (auto* entry = dynamic_cast<Gtk::Entry*>(d->editor)) {
            const std::string text = get_text(*c, d->property);
            // Equal text is left alone. This method also runs while the user types, and setting
            // the text again would move the cursor.
            if (entry->get_text().raw() != text) entry->set_text(text);
            entry->remove_css_class("error");
        }
    }
    // Shown details fill the two pairs of columns in order, so hidden ones leave no holes.
    int slot = 0;
    for (const auto& d : detail_rows_) {
        // Asks for the widget's own visible flag, set in the loop above, which holds even while
        // the page itself is not on screen.
        if (!d->editor->get_visible()) continue;
        // Two details per row: slot 0 goes to row 0 at column 0, slot 1 to row 0 at column 2, slot
        // 3 to row 1 at column 2.
        const int row = slot / 2, side = slot % 2 * 2;
        if (d->label) place(*details_, *d->label, side, row);
        place(*details_, *d->editor, side + 1, row);
        ++slot;
    }
    showing_ = false;
    // The server's lists are read when a column first needs them; the collations follow the
    // shown column's set.
    if (c && get_connection() && detail_applies("collation", *c, new_table_)) {
        fill_charsets();
        if (c->get_charset() != collation_set_) refill_collations(c->get_charset());
    }
}

// The rows may have changed under the selection, so the pane is fitted to whichever column is
// current now.
void ColumnPage::rows_changed() { show_details(); }

// Stores the flag and refreshes nothing. Rows already bound keep the key check as it was, and the
// pane follows at the next show_details.
void ColumnPage::set_new_table(bool is_new) { new_table_ = is_new; }

void ColumnPage::load(const MetaObjectPtr& meta) {
    auto table = ITablePage::table_of(meta, "load");
    if (!table) return;
    std::vector<MetaObjectPtr> rows;
    rows.reserve(table->get_columns()->size());
    for (const auto& column : *table->get_columns()) {
        // The loaded name: a new one is a rename of this column.
        if (column->get_original().empty()) column->set_original(column->get_name());
        // The page works on the table's own column objects, not on copies, so edits reach them
        // before save. What save adds is the order and which columns belong to the table.
        rows.push_back(column);
    }
    fill_rows(rows);
    show_details();
    // Cleared last, so that nothing done while filling leaves a freshly loaded page marked as
    // edited.
    dirty_ = false;
}

// Writes the rows back as a new column list in the order shown. Ordinals start at 1 and have no
// gaps: with the second of three rows deleted, the others get 1 and 2. A deleted column leaves the
// table by not being in the new list.
void ColumnPage::save(const MetaObjectPtr& meta) {
    auto table = ITablePage::table_of(meta, "save");
    if (!table) return;
    auto columns = std::make_shared<Verdane::MetaModel::MetaList<MetaColumn>>();
    std::uint16_t ordinal = 0;
    for (const auto& row : all_rows()) {
        auto column = std::dynamic_pointer_cast<MetaColumn>(row);
        if (!column) continue;
        column->set_ordinal(++ordinal);
        columns->push_back(column);
    }
    table->set_columns(columns);
    dirty_ = false;
}

// ---- options

namespace {

enum class OptionKind { Text, Choice, Switch };

// Describes one row of the options form. `key` names the option in the table's options and is also
// the key of the page's maps. `title` is marked for translation here and translated when the row
// is built.
struct OptionRow {
    const char* key;
    const char* title;
    OptionKind kind = OptionKind::Text;
    // A choice's list: the dialect's list of this kind, or these names; the server's lists are
    // read by initialize.
    DbMetaType list = DbMetaType::None;
    std::vector<const char*> names = {};
};

// The one list that decides which options exist and in what order they appear. The keys, the
// initial values and the form are all derived from it, and load and save go by those keys. The
// choices without a list here (engine, character set, collation) are filled by fill_server_lists.
const std::vector<OptionRow>& option_rows() {
    using K = OptionKind;
    static const std::vector<const char*> zero_one{"0", "1", "DEFAULT"};
    static const std::vector<OptionRow> rows{
        {"ENGINE", N_("Engine"), K::Choice},
        {"TABLESPACE", N_("Table space")},
        {"STORAGE", N_("Storage"), K::Choice, DbMetaType::TableStorage},
        {"UNION", N_("Union")},
        {"INSERT_METHOD", N_("Insert method"), K::Choice, DbMetaType::None, {"NO", "FIRST", "LAST"}},
        {"CHARACTER SET", N_("Character set"), K::Choice},
        {"COLLATE", N_("Collation"), K::Choice},
        {"AUTO_INCREMENT", N_("Auto Increment")},
        {"CHECKSUM", N_("Checksum"), K::Switch},
        {"ROW_FORMAT", N_("Row format"), K::Choice, DbMetaType::RowFormat},
        {"AVG_ROW_LENGTH", N_("Avg row length")},
        {"MAX_ROWS", N_("Max rows")},
        {"MIN_ROWS", N_("Min rows")},
        {"KEY_BLOCK_SIZE", N_("Primary key block size")},
        {"PACK_KEYS", N_("Pack keys"), K::Choice, DbMetaType::None, zero_one},
        {"DELAY_KEY_WRITE", N_("Delay key write"), K::Switch},
        {"DATA DIRECTORY", N_("Data directory")},
        {"INDEX DIRECTORY", N_("Index directory")},
        {"STATS_PERSISTENT", N_("Stats persistent"), K::Choice, DbMetaType::None, zero_one},
        {"STATS_AUTO_RECALC", N_("Stats auto recalc"), K::Choice, DbMetaType::None, zero_one},
        {"STATS_SAMPLE_PAGES", N_("Stats sample pages")},
        {"COMPRESSION", N_("Compression"), K::Choice, DbMetaType::Compression},
        {"ENCRYPTION", N_("Encryption"), K::Choice, DbMetaType::None, {"Y", "N"}},
    };
    return rows;
}

// The rows (besides the engine's own) each engine takes; any other engine shows them all.
const std::map<std::string, std::set<std::string>>& engine_rows() {
    static const std::set<std::string> plain{"TABLESPACE", "STORAGE", "CHARACTER SET", "COLLATE", "ROW_FORMAT",
                                             "AVG_ROW_LENGTH", "MAX_ROWS", "MIN_ROWS", "KEY_BLOCK_SIZE"};
    // Takes the base set by value, so adding an engine's own options leaves `plain` unchanged for
    // the others.
    const auto with = [](std::set<std::string> base, std::initializer_list<const char*> more) {
        for (const char* k : more) base.insert(k);
        return base;
    };
    static const std::map<std::string, std::set<std::string>> rows{
        {"ARCHIVE", plain},
        {"BLACKHOLE", plain},
        {"CSV", plain},
        {"MEMORY", plain},
        {"PERFORMANCE_SCHEMA", plain},
        {"INNODB", with(plain, {"AUTO_INCREMENT", "DATA DIRECTORY", "INDEX DIRECTORY", "STATS_PERSISTENT",
                                "STATS_AUTO_RECALC", "STATS_SAMPLE_PAGES", "COMPRESSION", "ENCRYPTION"})},
        {"MRG_MYISAM", with(plain, {"UNION", "INSERT_METHOD"})},
        {"MYISAM", with(plain, {"AUTO_INCREMENT", "CHECKSUM", "PACK_KEYS", "DELAY_KEY_WRITE", "DATA DIRECTORY",
                                "INDEX DIRECTORY"})},
    };
    return rows;
}

// A switch shows a value that turns the option on.
bool is_on(const std::string& value) {
    // " off " and "0" show as off, "1" and "yes" as on. DEFAULT and an empty value count as off,
    // because neither turns the option on.
    const std::string v = upper_text(Verdane::Helpers::StringHelper::strip(value));
    return !v.empty() && v != "0" && v != "NO" && v != "OFF" && v != "FALSE" && v != "DEFAULT";
}

} // namespace

const std::vector<std::string>& OptionPage::option_keys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const auto& row : option_rows()) out.push_back(row.key);
        return out;
    }();
    return keys;
}

OptionPage::OptionPage() : tablespaces_(KeyListPage::make_choice_store()) {
    // Each key gets a value from the start, so load and get_value work before a single widget has
    // been made. The form itself is built when the page is first mapped.
    for (const auto& option : option_rows()) values_[option.key] = "";
    scroll_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll_->set_vexpand(true);
    append(*scroll_);
    signal_map().connect(sigc::mem_fun(*this, &OptionPage::build));
}

void OptionPage::build() { build_rows(option_rows().size()); }

// Makes up to `count` more rows and returns true once the form is complete, so it can be built in
// portions. The 23 options with a count of 10 take three calls, which end at 10, 20 and 23 rows.
// `rows_made_` keeps the place between calls.
bool OptionPage::build_rows(std::size_t count) {
    if (built_) return true;
    if (!grid_) {
        grid_ = Gtk::make_managed<Gtk::Grid>();
        grid_->set_row_spacing(4);
        grid_->set_column_spacing(12);
        grid_->set_margin(12);
        scroll_->set_child(*grid_);
    }
    const auto& options = option_rows();
    for (const std::size_t end = std::min(options.size(), rows_made_ + count); rows_made_ < end; ++rows_made_) {
        const auto& option = options[rows_made_];
        const int row = static_cast<int>(rows_made_);
        const std::string key = option.key;
        const Glib::ustring title = _(option.title);
        auto* label = Gtk::make_managed<Gtk::Label>(title);
        label->set_xalign(0);
        Gtk::Widget* editor = nullptr;
        switch (option.kind) {
        case OptionKind::Text: {
            auto* entry = Gtk::make_managed<Gtk::Entry>();
            entry->set_hexpand(true);
            name_widget(*entry, title);
            entry->signal_changed().connect([this, entry, key] {
                // Raised while code fills the widgets; then the text is already in `values_` and
                // is not an edit.
                if (quiet_ > 0) return;
                values_[key] = entry->get_text();
                edited(key);
            });
            editor = entry;
            break;
        }
        case OptionKind::Choice: {
            auto* choice = Gtk::make_managed<PageRows::NameChoice>(title.c_str());
            choice->set_hexpand(true);
            std::vector<std::string> names(option.names.begin(), option.names.end());
            // Filled before the handler is connected, so these first names cause no edit. Choices
            // that take the dialect's or the server's list have just the blank entry for now.
            choice->set_names(with_empty(names));
            choice->signal_changed().connect([this, choice, key] {
                if (quiet_ > 0 || choice->get_selected() == GTK_INVALID_LIST_POSITION) return;
                values_[key] = choice->get_active_id();
                edited(key);
            });
            editor = choice;
            break;
        }
        case OptionKind::Switch: {
            auto* toggle = Gtk::make_managed<Gtk::Switch>();
            toggle->set_halign(Gtk::Align::START);
            name_widget(*toggle, title);
            toggle->property_active().signal_changed().connect([this, toggle, key] {
                if (quiet_ > 0) return;
                // A switch stores "1" or "0" once it is moved. Until then a loaded value such as
                // "ON" stays in `values_` as it was.
                values_[key] = toggle->get_active() ? "1" : "0";
                edited(key);
            });
            editor = toggle;
            break;
        }
        }
        label->set_mnemonic_widget(*editor);
        grid_->attach(*label, 0, row);
        grid_->attach(*editor, 1, row);
        editors_[key] = editor;
        rows_[key] = {label, editor};
    }
    if (rows_made_ < options.size()) return false;
    // Must be set before the lines below: show_value and engine_changed do nothing until it is,
    // and set_value calls build, which returns at once when it is set. The values loaded before
    // the form existed reach their widgets here.
    built_ = true;
    if (get_connection()) fill_dialect_lists();
    for (const auto& option : options) show_value(option.key);
    engine_changed();
    return true;
}

void OptionPage::initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                            Verdane::AsyncCallback callback) {
    WorkPage::initialize(connection, database, schema, nullptr);
    if (!connection) return;
    // If the form is not built yet, build_rows fills these lists when it finishes. They need the
    // editors to exist, as fill_dialect_lists looks them up with at(), which throws for a missing
    // key.
    if (built_) fill_dialect_lists();
    // The server's lists are read when the page first shows.
    if (get_mapped()) fill_server_lists();
    else signal_map().connect(sigc::mem_fun(*this, &OptionPage::fill_server_lists));
    if (callback) callback(std::make_shared<Verdane::AsyncResult>(nullptr));
}

void OptionPage::fill_dialect_lists() {
    for (const auto& option : option_rows()) {
        if (option.list == DbMetaType::None) continue;
        // A counter rather than a flag, so that guarded fills can nest and handlers stay quiet
        // until the outermost one ends.
        ++quiet_;
        static_cast<PageRows::NameChoice*>(editors_.at(option.key))->set_names(with_empty(choices(option.list)));
        --quiet_;
        // Replacing the names can lose the selection, so the stored value is shown again.
        show_value(option.key);
    }
}

// Asks the server for its lists once per page. It may be connected to the map signal and so run
// each time the page is shown; `lists_asked_` stops the repeats, and without a connection the flag
// stays unset for a later try.
void OptionPage::fill_server_lists() {
    auto connection = get_connection();
    if (lists_asked_ || !connection) return;
    // The lookups below need the editors, and this may run before the form has been built.
    build();
    lists_asked_ = true;
    fill_choice("ENGINE", support_line(connection, DbMetaType::TableEngine, 0));
    fill_choice("CHARACTER SET", support_line(connection, DbMetaType::Charset, 0));
    fill_choice("COLLATE", collation_sql(connection, values_["CHARACTER SET"]));
    // The schema's table spaces, offered as the name is typed (any name may be); the schema's
    // name goes into the query as the body of a string literal.
    auto completion = Gtk::EntryCompletion::create();
    completion->set_model(tablespaces_);
    completion->set_text_column(KeyListPage::choice_column());
    completion->set_minimum_key_length(0);
    static_cast<Gtk::Entry*>(editors_.at("TABLESPACE"))->set_completion(completion);
    const std::string form = support_line(connection, DbMetaType::TableTablespace, 0);
    auto statement = connection->statement();
    // Without a statement for the table spaces the entry stays a plain one, with a completion that
    // offers nothing.
    if (form.empty() || !statement) return;
    ++busy_;
    std::weak_ptr<int> alive = alive_;
    fill_list_store_with_sql_async(
        tablespaces_->gobj(), DatabaseGeneralMySQL::collation_query(form, get_schema(), statement->get_escapes()), 0,
        true, [this, alive](const Verdane::AsyncResultPtr& result) {
            // Comes before the counter is touched, since `busy_` belongs to the page and may be
            // gone with it.
            if (alive.expired()) return;
            --busy_;
            try {
                fill_list_store_with_sql_finish(result);
            } catch (const std::exception& e) {
                // A server without the list offers none; the name is still typed.
                g_message("table spaces: %s", e.what());
            }
        });
}

void OptionPage::fill_choice(const std::string& key, const std::string& sql) {
    if (sql.empty()) return;
    auto* choice = static_cast<PageRows::NameChoice*>(editors_.at(key));
    // Collations can be asked for again while an answer is still due, on a change of character set
    // or on load, so they carry a number and a late answer is dropped. The engines and character
    // sets are asked for once and need none.
    const unsigned serial = key == "COLLATE" ? ++collation_serial_ : 0;
    ++busy_;
    PageRows::read_names_async(*this, *choice, sql, 0, alive_,
                               [this, choice, key, serial](std::vector<Glib::ustring> names, const Verdane::AsyncResultPtr&) {
                                   --busy_;
                                   if (key == "COLLATE" && serial != collation_serial_) return;
                                   ++quiet_;
                                   choice->set_names(with_empty(std::move(names)));
                                   --quiet_;
                                   // Shows the value as it is now, which may have changed since
                                   // the request. If the server's list lacks it, set_value adds
                                   // it.
                                   show_value(key);
                               });
}

// Builds the whole form if need be, hence the const_cast in a const method. An unknown key gives
// null.
Gtk::Widget* OptionPage::get_widget(const std::string& key) const {
    const_cast<OptionPage*>(this)->build();
    const auto found = editors_.find(key);
    return found != editors_.end() ? found->second : nullptr;
}

// Reads the stored text, not the widget, so it works before the form is built. The text is as
// typed; save strips it.
std::string OptionPage::get_value(const std::string& key) const {
    const auto found = values_.find(key);
    return found != values_.end() ? found->second : std::string();
}

// Sets the widget, not `values_`. Called directly, a change goes through the widget's handler,
// which stores the value and marks the option edited. Called from show_value, with the handlers
// quiet, it merely displays what is stored already.
void OptionPage::set_value(const std::string& key, const std::string& value) {
    build();
    auto* editor = get_widget(key);
    if (auto* entry = dynamic_cast<Gtk::Entry*>(editor)) {
        if (entry->get_text().raw() != value) entry->set_text(value);
    } else if (auto* choice = dynamic_cast<PageRows::NameChoice*>(editor)) {
        // A value the list lacks joins it, so that what the table has shows.
        if (!choice->set_active_id(value)) {
            choice->get_names()->append(value);
            choice->set_selected(choice->get_names()->get_n_items() - 1);
        }
    } else if (auto* toggle = dynamic_cast<Gtk::Switch*>(editor)) {
        // Switches have two states, so different texts can look alike: "1" and "ON" both show as
        // on. The stored text is kept unless the user moves the switch.
        toggle->set_active(is_on(value));
    }
}

void OptionPage::show_value(const std::string& key) {
    if (!built_) return;
    ++quiet_;
    set_value(key, get_value(key));
    --quiet_;
}

void OptionPage::edited(const std::string& key) {
    // Remembers which options the user touched; save writes just these. The handlers call this
    // after storing the new value, which the code below depends on.
    edited_.insert(key);
    if (key == "CHARACTER SET") {
        // The set's own collation: the old one belongs to another set.
        values_["COLLATE"] = "";
        // Marked as edited as well, so that save removes the old set's collation from the options.
        // Clearing the value alone would leave it there.
        edited_.insert("COLLATE");
        show_value("COLLATE");
        if (auto connection = get_connection(); connection && lists_asked_)
            fill_choice("COLLATE", collation_sql(connection, values_[key]));
    }
    if (key == "ENGINE") engine_changed();
    make_dirty_and_event();
}

bool OptionPage::is_shown(const std::string& key) const {
    if (key == "ENGINE") return true;
    const auto& rows = engine_rows();
    // Engine names are compared stripped and in capitals, so "InnoDB" finds the "INNODB" entry,
    // which leaves out CHECKSUM among others. An empty or unknown engine finds no entry and shows
    // the options for any engine.
    const auto found = rows.find(upper_text(Verdane::Helpers::StringHelper::strip(get_value("ENGINE"))));
    return found == rows.end() || found->second.count(key) != 0;
}

void OptionPage::engine_changed() {
    if (!built_) return;
    for (const auto& [key, widgets] : rows_) {
        // A row with a value stays in sight whatever the engine.
        const bool shown = is_shown(key) || !get_value(key).empty();
        for (auto* w : widgets) w->set_visible(shown);
    }
}

// Takes over the table's options and forgets earlier edits. An option the table lacks is reset to
// an empty text, so nothing stays from a table loaded before. Before the form is built just the
// values are stored, and build_rows shows them later.
void OptionPage::load(const MetaObjectPtr& meta) {
    auto table = ITablePage::table_of(meta, "load");
    if (!table) return;
    const auto& options = *table->get_options();
    // Kept from before the loop replaces the values, to tell below whether the collation list
    // still suits the set.
    const std::string charset_before = get_value("CHARACTER SET");
    for (const auto& key : option_keys()) {
        const auto found = options.find(key);
        values_[key] = found != options.end() ? found->second : std::string();
        show_value(key);
    }
    // From here on `edited_` holds just what the user changes after this load.
    edited_.clear();
    engine_changed();
    // The collations of the table's own set.
    if (auto connection = get_connection(); connection && lists_asked_ && get_value("CHARACTER SET") != charset_before)
        fill_choice("COLLATE", collation_sql(connection, get_value("CHARACTER SET")));
    dirty_ = false;
}

// Writes just the edited options, so the others keep their exact text, and options the form does
// not know are left alone.
void OptionPage::save(const MetaObjectPtr& meta) {
    auto table = ITablePage::table_of(meta, "save");
    if (!table) return;
    auto& options = *table->get_options();
    for (const auto& key : edited_) {
        const std::string text = Verdane::Helpers::StringHelper::strip(get_value(key));
        // An option cleared by the user is removed rather than stored as an empty text. A switch
        // turned off is not removed: its value is "0", which is stored.
        if (text.empty()) options.erase(key);
        else options[key] = text;
    }
    dirty_ = false;
}

} // namespace Tavrin::Objects::Table
