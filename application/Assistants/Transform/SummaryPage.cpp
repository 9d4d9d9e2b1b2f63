/*
 * Turns a snapshot of the option map into the list of what a data transfer writes, and asks for
 * confirmation before the wizard moves on if target objects would be dropped or emptied. Keys of
 * the form "<kind>|<name>|MODE" drive both the rows and the question, and both take target names
 * from the same helpers, so they agree. refresh() rebuilds the rows. completion_async() looks up
 * the target's tables on a worker, sorts the written objects into dropped or emptied, and reports
 * through proceed. asking_ spans that whole wait, the dialog included, and alive_ lets late
 * callbacks notice that the page is gone.
 */
#include "application/Assistants/Transform/SummaryPage.hpp"

#include "application/Assistants/Transform/OptionsDialog.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/columnview.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>

#include <algorithm>
#include <optional>
#include <set>

namespace Tavrin::Assistants::Transform {

namespace Keys = Verdane::Transform::OptionKeys;
using Map = Verdane::Transform::OptionMap::Map;

// A Gio::ListStore holds only GObjects, so each Row is wrapped in one. The row is const: a change
// is shown by replacing the item, as refresh() does.
class SummaryPage::RowItem : public Glib::Object {
public:
    static Glib::RefPtr<RowItem> create(Row row) { return Glib::make_refptr_for_instance(new RowItem(std::move(row))); }
    const Row row;

private:
    explicit RowItem(Row r) : Glib::ObjectBase(typeid(RowItem)), row(std::move(r)) {}
};

namespace {

// The three parts of an object's key; object_key() joins them again with another word to reach the
// object's other settings.
struct ObjectKey {
    std::string kind;
    std::string name;
    std::string word;
};

// "<kind>|<name>|<word>"; a name may hold "|" itself.
std::optional<ObjectKey> split_key(const std::string& key) {
    // General options live in the same map but describe no object.
    if (key.rfind("OPTION|", 0) == 0) return std::nullopt;
    const auto first = key.find('|');
    const auto last = key.rfind('|');
    // No separator at all, or a single one as in "table|MODE", leaves no room for a name.
    if (first == std::string::npos || last == first) return std::nullopt;
    // The outermost separators count: "table|a|b|MODE" has them at 5 and 9, so the name is the 3
    // characters from 6, "a|b".
    return ObjectKey{key.substr(0, first), key.substr(first + 1, last - first - 1), key.substr(last + 1)};
}

// A missing key reads as "", so callers treat unset and empty alike.
std::string value(const Map& map, const std::string& key) { return Keys::value_or(map, key, ""); }

std::string object_key(const ObjectKey& k, const char* word) { return k.kind + "|" + k.name + "|" + word; }

// Where a schema's objects go, as the run decides: its own NAME in advanced mode, else the
// target database, else its own name.
std::string schema_target(const Map& map, const std::string& schema) {
    const std::string base = "schema|" + schema + "|";
    // Advanced mode with an empty NAME falls through to the target database. With NAME "n" and
    // target database "d", the result is "n" when MODE is true and "d" otherwise.
    if (Keys::is_true(map, base + "MODE"))
        if (auto own = value(map, base + "NAME"); !own.empty()) return own;
    if (auto target = value(map, Keys::make(Keys::option, Keys::target, Keys::database)); !target.empty())
        return target;
    return schema;
}

// The database the objects of the source database go to.
std::string objects_target(const Map& map) {
    const std::string source = value(map, Keys::make(Keys::option, Keys::source, Keys::database));
    // Presence decides here, not the value: an entry for the source database is used even when its
    // MODE is not true.
    if (map.count("schema|" + source + "|MODE")) return schema_target(map, source);
    // Otherwise the first schema entry in the map's order decides for all objects.
    for (const auto& [key, text] : map)
        if (auto k = split_key(key); k && k->kind == "schema" && k->word == "MODE") return schema_target(map, k->name);
    // With no schema entry at all this comes down to the target database, else the source's own
    // name.
    return schema_target(map, source);
}

// The name an object is written under: its NAME counts only in advanced mode.
std::string object_name(const Map& map, const ObjectKey& k) {
    if (Keys::is_true(map, object_key(k, "MODE")))
        if (auto own = value(map, object_key(k, "NAME")); !own.empty()) return own;
    return k.name;
}

// At most `limit` lines of names, then how many more.
std::string name_lines(const std::vector<std::string>& names, std::size_t limit = 40) {
    std::string out;
    // With 42 names and the limit of 40, this writes 40 lines and the block below adds one saying
    // 2 more.
    for (std::size_t i = 0; i < names.size() && i < limit; ++i) out += "  " + names[i] + "\n";
    if (names.size() > limit) {
        gchar* more = g_strdup_printf(_("  … and %zu more\n"), names.size() - limit);
        out += more;
        g_free(more);
    }
    return out;
}

} // namespace

std::vector<SummaryPage::Row> SummaryPage::rows_of(const Map& map) {
    std::vector<Row> rows;
    const std::string into = objects_target(map);
    for (const auto& [key, text] : map) {
        auto k = split_key(key);
        // The MODE key is what puts an object in the list, whatever its value. NAME, FIELDS and
        // RECORDS only refine that row, and without this test each would add a row of its own.
        if (!k || k->word != "MODE") continue;
        Row row{k->kind, k->name, "", ""};
        if (k->kind == "database") {
            row.target = value(map, Keys::make(Keys::option, Keys::target, Keys::database));
        } else if (k->kind == "schema") {
            row.target = schema_target(map, k->name);
        } else {
            // For example, a table "a" in advanced mode with NAME "b" and objects going to "d"
            // shows "d.b"; in automatic mode it shows "d.a".
            row.target = into + "." + object_name(map, *k);
        }
        if (text != "true") {
            row.mode = _("Automatic");
        } else {
            // Both settings are optional: a missing key stands for all fields or all rows, and a
            // present one is shown as its text.
            const auto fields = map.find(object_key(*k, "FIELDS"));
            const auto records = map.find(object_key(*k, "RECORDS"));
            row.mode = Tools::format_text(_("Advanced(%s, %s)"), fields == map.end() ? _("All fields") : fields->second,
                               records == map.end() ? _("All rows") : records->second);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<SummaryPage::Written> SummaryPage::written_by(const Map& map) {
    std::vector<Written> out;
    const std::string into = objects_target(map);
    for (const auto& [key, text] : map) {
        auto k = split_key(key);
        // Other kinds appear in the summary but never in the question, which is built from this
        // list.
        if (!k || k->word != "MODE" || (k->kind != "table" && k->kind != "view")) continue;
        // The flag keeps views apart, since only tables can end up among the emptied objects.
        out.push_back({into, object_name(map, *k), k->kind == "table"});
    }
    return out;
}

SummaryPage::SummaryPage(TransformAssistant& wizard) : BasePage(wizard), wizard_(wizard) {
    title_ = _("Summary");
    set_spacing(5);
    store_ = Gio::ListStore<RowItem>::create();
    // The selection model wraps the store, so a splice in refresh() reaches the view without
    // further calls.
    view_ = Gtk::make_managed<Gtk::ColumnView>(Gtk::MultiSelection::create(store_));
    view_->set_show_column_separators(true);
    view_->set_show_row_separators(true);
    view_->set_enable_rubberband(false);
    view_->set_reorderable(true);
    view_->add_css_class("list");
    Helpers::name_widget(GTK_WIDGET(view_->gobj()), _("Summary"));
    // Builds one text column; the member pointer selects which field of Row it shows, so the four
    // columns share this code.
    const auto column = [this](const char* title, std::string Row::*field) {
        auto factory = Gtk::SignalListItemFactory::create();
        factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto* label = Gtk::make_managed<Gtk::Label>();
            label->set_xalign(0);
            // Object names are shown literally: "<" or "&" in a name must not be parsed as markup.
            label->set_use_markup(false);
            label->set_ellipsize(Pango::EllipsizeMode::END);
            item->set_child(*label);
        });
        // Labels are recycled while scrolling, so the text is set at each bind. The member pointer
        // is captured by value because the handler outlives this call.
        factory->signal_bind().connect([field](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto row = std::dynamic_pointer_cast<RowItem>(item->get_item());
            dynamic_cast<Gtk::Label*>(item->get_child())->set_text(row ? row->row.*field : std::string());
        });
        auto c = Gtk::ColumnViewColumn::create(title, factory);
        c->set_resizable(true);
        c->set_expand(true);
        view_->append_column(c);
    };
    column(_("Type"), &Row::type);
    column(_("Source"), &Row::source);
    column(_("Target"), &Row::target);
    column(_("Mode"), &Row::mode);
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_min_content_height(160);
    scroll->set_vexpand(true);
    scroll->set_has_frame(true);
    scroll->set_child(*view_);
    append(*scroll);

    auto* toolbar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    toolbar->add_css_class("toolbar");
    toolbar->set_valign(Gtk::Align::END);
    auto* save = Widgets::tool_button(nullptr, _("Save profile"), _("Save profile to file"), "document-save-symbolic");
    save->signal_clicked().connect([this] { wizard_.save(); });
    auto* save_as =
        Widgets::tool_button(nullptr, _("Save profile as"), _("Save profile to file"), "document-save-as-symbolic");
    save_as->signal_clicked().connect([this] { wizard_.save_prompt(); });
    auto* options = Widgets::tool_button(nullptr, _("Options"), _("Customize options"), "emblem-system-symbolic");
    options->signal_clicked().connect([this] { OptionsDialog::create(wizard_)->present(); });
    for (auto* button : {save, save_as, options}) {
        button->set_has_frame(false);
        toolbar->append(*button);
    }
    append(*toolbar);
}

SummaryPage::~SummaryPage() { alive_.reset(); }

void SummaryPage::initialize() {
    refresh();
    // The page needs no input of its own, so it is complete at once; the confirmation belongs to
    // completion_async().
    state_ = PageState::Completed;
}

void SummaryPage::shown() {
    // The map can change while other pages are open, so the rows are read again on each visit.
    if (get_is_initialized()) refresh();
}

void SummaryPage::refresh() {
    rows_ = rows_of(wizard_.get_option_map()->snapshot());
    std::vector<Glib::RefPtr<RowItem>> items;
    for (const auto& row : rows_) items.push_back(RowItem::create(row));
    // One splice swaps the whole content, so the view sees a single change instead of one per row.
    store_->splice(0, store_->get_n_items(), items);
}

void SummaryPage::completion_async(std::function<void(bool proceed)> proceed) {
    // A second Next during the lookup or the open dialog is refused and leaves the first one
    // running.
    if (asking_) {
        proceed(false);
        return;
    }
    // The question is built from this one snapshot, so later edits to the map don't alter it
    // halfway.
    const auto map = wizard_.get_option_map()->snapshot();
    const auto written = written_by(map);
    const bool drops = Keys::is_true(map, Keys::make(Keys::option, Keys::result, Keys::drop_object));
    auto target = wizard_.get_server_target();
    question_.clear();
    // With nothing to write, or no target connection to query, no question is asked and question_
    // stays empty.
    if (written.empty() || !target) {
        BasePage::completion();
        proceed(true);
        return;
    }
    // Which of the tables to write stand on the target already: those are emptied first.
    std::set<std::string> databases;
    // The set merges duplicates, so each database is queried once however many tables go to it.
    for (const auto& w : written) databases.insert(w.database);
    asking_ = true;
    set_cursor("wait");
    const std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<std::set<std::pair<std::string, std::string>>>(
        target,
        [target, databases] {
            std::set<std::pair<std::string, std::string>> found;
            auto statement = target->statement();
            // The database name goes into a string literal, so it is quoted by the escape rule of
            // the connection's statement; backslash escapes are assumed when there is no
            // statement.
            const auto escapes = statement ? statement->get_escapes() : Verdane::Helpers::Sql::Escapes::backslash;
            for (const auto& database : databases) {
                // BASE TABLE leaves views out, so a view on the target never counts as a table to
                // be emptied.
                auto model = target->execute_as_model(
                    "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_TYPE = 'BASE TABLE' AND TABLE_SCHEMA = " +
                    Verdane::Helpers::Sql::quote_string(database, escapes) + ";");
                for (std::size_t i = 0; model && i < model->get_n_items(); ++i)
                    if (auto v = model->get_value_at(0, static_cast<int>(i))) found.emplace(database, v->to_string());
            }
            return found;
        },
        [this, alive, proceed, written, drops](const Verdane::AsyncResultPtr& result) {
            // The page is gone: neither its members nor proceed may be used any more.
            if (alive.expired()) return;
            set_cursor("default");
            std::set<std::pair<std::string, std::string>> existing;
            try {
                // A failed lookup surfaces here as an exception. Without the list the question
                // can't be asked, so the step is refused, and clearing asking_ lets Next be tried
                // again.
                existing = result->value<std::set<std::pair<std::string, std::string>>>();
            } catch (const std::exception& e) {
                asking_ = false;
                Dialogs::MessageBox::error(this, _("Could not read the target's tables"), e.what());
                proceed(false);
                return;
            }
            std::vector<std::string> dropped, emptied;
            for (const auto& w : written) {
                const std::string name = w.database + "." + w.name;
                // With dropping on, every written object is listed, views included, whether or not
                // it exists on the target. With it off, only tables found there are: for table d.a
                // and view d.v with d.a present, just d.a.
                if (drops) dropped.push_back(name);
                else if (w.table && existing.count({w.database, w.name})) emptied.push_back(name);
            }
            if (dropped.empty() && emptied.empty()) {
                // asking_ is released on every path that calls proceed from here on; otherwise
                // later attempts would all be refused.
                asking_ = false;
                BasePage::completion();
                proceed(true);
                return;
            }
            if (!dropped.empty()) {
                question_ += _("“Drop target objects before create” is on: the run drops these target objects first:");
                question_ += "\n" + name_lines(dropped);
            }
            if (!emptied.empty()) {
                if (!question_.empty()) question_ += "\n";
                question_ += _("The run empties these target tables before it copies rows into them:");
                question_ += "\n" + name_lines(emptied);
            }
            Dialogs::MessageBox::ask_confirm(
                this, _("Start the transfer?"), question_, {_("Cancel"), _("Start")},
                [this, alive, proceed](const Verdane::AsyncResultPtr& r) {
                    if (alive.expired()) return;
                    asking_ = false;
                    // The answer is the button's index in the list above: 0 is Cancel and 1 is
                    // Start. Any result other than 1 keeps the wizard on this page's step.
                    const bool go = Dialogs::MessageBox::ask_confirm_finish(r) == 1;
                    // The base completion runs only after a yes, and before proceed, in the same
                    // order as on the paths without a question.
                    if (go) BasePage::completion();
                    proceed(go);
                });
        });
}

} // namespace Tavrin::Assistants::Transform
