/*
 * Implements the pages that edit a database's properties: general settings for MySQL and for
 * PostgreSQL, and the PostgreSQL extensions. Each page builds its widgets from a template, load()
 * shows the attributes of a meta object, and save() writes the widgets' state back into it without
 * running any SQL. On the two general pages quiet_ is raised while the code itself changes
 * widgets, so that only the user's edits mark the page dirty. The MySQL page also fills its lists
 * in the background, counting open fills in busy_ and dropping answers that arrive after the page
 * is gone.
 */
#include "application/Objects/Database/DatabasePages.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IInspectable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Model/MetaObject.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glibmm/binding.h>
#include <gtkmm/builder.h>
#include <gtkmm/columnview.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/switch.h>

namespace Tavrin::Objects {

using Verdane::Contracts::Database::DbMetaType;

namespace {

// Loads a page's template ("page" is its root) into the page.
Glib::RefPtr<Gtk::Builder> build_template(Gtk::Box& page, const char* resource) {
    auto builder = Gtk::Builder::create_from_resource(resource);
    // The page holds the template's root from here on, so the widget pointers the constructors
    // fetch stay valid when the local builder goes away.
    page.append(*builder->get_widget<Gtk::Box>("page"));
    return builder;
}

// The inspector's statement number `line` for a kind ("" when it has none).
std::string support_line(const WorkPage::IConnectionPtr& connection, DbMetaType kind, std::size_t line) {
    auto inspector = connection ? connection->inspector() : nullptr;
    if (!inspector) return {};
    const auto lines = inspector->support(kind);
    return line < lines.size() ? lines[line] : std::string();
}

std::string attribute(const WorkPage::MetaObjectPtr& meta, const std::string& key, const std::string& missing = {}) {
    const auto& attributes = *meta->get_attributes();
    // Looks the key up without adding it, so reading leaves the attributes unchanged. The fallback
    // is for an absent key only: one that is present but empty gives the empty text.
    const auto found = attributes.find(key);
    return found == attributes.end() ? missing : found->second;
}

// Shows a list that could not be read.
void say_failed(Gtk::Widget& widget, const Verdane::AsyncResultPtr& result) {
    try {
        // The value is asked for only because this throws the stored error; the list itself is not
        // used here.
        if (result) result->value<std::vector<std::string>>();
    } catch (const std::exception& e) {
        Dialogs::MessageBox::error(&widget, Glib::ustring::compose(_("Failed to fill combobox data: %1"), e.what()));
    }
}

} // namespace

namespace Choice {

// The cast away from const is needed to get a list that callers may change. The result is null
// when the drop-down's model is not a string list.
Glib::RefPtr<Gtk::StringList> texts(const Gtk::DropDown& choice) {
    return std::dynamic_pointer_cast<Gtk::StringList>(const_cast<Gtk::DropDown&>(choice).get_model());
}

std::string chosen(const Gtk::DropDown& choice) {
    auto list = texts(choice);
    const guint at = choice.get_selected();
    // With nothing selected GTK gives a position beyond any list, so the range test covers that
    // case too and the result is empty.
    return list && at < list->get_n_items() ? list->get_string(at).raw() : std::string();
}

// The first match wins, and without a match the selection stays as it was. A new selection fires
// the change signal, so callers raise quiet_ when it is not the user's doing.
bool choose(Gtk::DropDown& choice, const std::string& text) {
    auto list = texts(choice);
    for (guint i = 0; list && i < list->get_n_items(); ++i)
        if (list->get_string(i).raw() == text) {
            choice.set_selected(i);
            return true;
        }
    return false;
}

// Keeps a loaded value that the list does not offer: it is added at the end and selected, so a
// later save does not lose it.
void choose_or_add(Gtk::DropDown& choice, const std::string& text) {
    if (choose(choice, text)) return;
    if (auto list = texts(choice)) {
        list->append(text);
        choice.set_selected(list->get_n_items() - 1);
    }
}

std::vector<std::string> items(const Gtk::DropDown& choice) {
    std::vector<std::string> out;
    auto list = texts(choice);
    for (guint i = 0; list && i < list->get_n_items(); ++i) out.push_back(list->get_string(i));
    return out;
}

// Climbs from the drop-down to the preferences row around it and uses that row's title as the
// name. A drop-down outside such a row is left as it is.
void name_button(Gtk::DropDown& choice) {
    GtkWidget* row = GTK_WIDGET(choice.gobj());
    while (row && !ADW_IS_PREFERENCES_ROW(row)) row = gtk_widget_get_parent(row);
    if (row) Helpers::make_drop_down_searchable(choice.gobj(), adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)));
}

} // namespace Choice

// ---------------------------------------------------------------------------------------------

DatabaseGeneralMySQL::DatabaseGeneralMySQL() {
    auto builder = build_template(*this, "/app/ui/Objects/Database/general_mysql.ui");
    entry_name_ = builder->get_widget<Gtk::Entry>("entry_general_name");
    combo_charset_ = builder->get_widget<Gtk::DropDown>("combo_general_charset");
    combo_collation_ = builder->get_widget<Gtk::DropDown>("combo_general_collation");
    for (auto* choice : {combo_charset_, combo_collation_}) Choice::name_button(*choice);
    entry_name_->signal_changed().connect([this] {
        // quiet_ is a counter, not a flag, so that nested quiet sections work: edits count again
        // only when the outermost one has ended.
        if (quiet_ == 0) make_dirty_and_event();
    });
    combo_charset_->property_selected().signal_changed().connect(
        sigc::mem_fun(*this, &DatabaseGeneralMySQL::charset_changed));
    combo_collation_->property_selected().signal_changed().connect([this] {
        if (quiet_ == 0) make_dirty_and_event();
    });
}

void DatabaseGeneralMySQL::set_new(bool is_new) {
    entry_name_->set_editable(is_new);
    // The name of an existing database cannot be edited, but the entry still takes the focus so
    // that the text can be reached and copied.
    entry_name_->set_can_focus(true);
    entry_name_->set_tooltip_text(is_new ? "" : _("A database keeps its name"));
}

void DatabaseGeneralMySQL::initialize(const IConnectionPtr& connection, const std::string& database,
                                      const std::string& schema, Verdane::AsyncCallback callback) {
    WorkPage::initialize(connection, database, schema, nullptr);
    if (!connection) return;
    busy_ += 2;
    // Both fills get a copy of one_done, so the count they share has to live on the heap.
    // Whichever answer comes second finds it at 0 and finishes the setup.
    auto waiting = std::make_shared<int>(2);
    std::weak_ptr<int> alive = alive_;
    auto one_done = [this, alive, waiting, callback](const Verdane::AsyncResultPtr& result) {
        // Must come first: everything after it uses members, and the page may have been closed
        // while the query ran.
        if (alive.expired()) return;
        --busy_;
        say_failed(*this, result);
        if (--*waiting > 0) return;
        // Filling the lists may have moved the selection, so both go back to their first entry,
        // and the page starts unedited before the caller hears that it is ready.
        ++quiet_;
        combo_charset_->set_selected(0);
        combo_collation_->set_selected(0);
        --quiet_;
        dirty_ = false;
        if (callback) callback(std::make_shared<Verdane::AsyncResult>(nullptr));
    };
    // Covers whatever the two calls change in the lists before they return; the callback raises
    // quiet_ for itself later.
    ++quiet_;
    fill_text_model_with_sql_async(Choice::texts(*combo_charset_), support_line(connection, DbMetaType::Charset, 0), 0,
                                   true, one_done);
    fill_text_model_with_sql_async(Choice::texts(*combo_collation_), support_line(connection, DbMetaType::Collation, 0),
                                   0, true, one_done);
    --quiet_;
}

// Puts the escaped character set in place of the first %s. With the form "a%sb" the marker is at
// 1, so "a", the escaped name and the rest from 3, "b", are joined. It is not a printf call, so
// other percent signs stay as they are.
std::string DatabaseGeneralMySQL::collation_query(const std::string& form, const std::string& charset,
                                                  Verdane::Helpers::Sql::Escapes escapes) {
    const auto at = form.find("%s");
    if (at == std::string::npos) return form;
    return form.substr(0, at) + Verdane::Helpers::Sql::escape_string(charset, escapes) + form.substr(at + 2);
}

void DatabaseGeneralMySQL::charset_changed() {
    if (quiet_ > 0) return;
    const std::string charset = Choice::chosen(*combo_charset_);
    if (!charset.empty()) {
        // An empty text is not the same as no value: it says that a refill is on its way and no
        // collation is wanted in particular. A save before the answer arrives then writes no
        // collation, instead of one from the old character set.
        pending_collation_ = std::string();
        refill_collations(charset);
    }
    make_dirty_and_event();
}

// Replaces the collation list with the collations of one character set. pending_collation_ must be
// set before the call, since the answer selects that entry and then clears it.
void DatabaseGeneralMySQL::refill_collations(const std::string& charset) {
    auto connection = get_connection();
    const std::string form = support_line(connection, DbMetaType::Collation, 1);
    if (!connection || form.empty()) return;
    auto statement = connection->statement();
    const auto escapes = statement ? statement->get_escapes() : Verdane::Helpers::Sql::Escapes::backslash;
    // Numbers the request. If the user picks one set (1) and then another (2), the answer to 1
    // finds refill_serial_ at 2 and leaves the selection to the later answer.
    const unsigned serial = ++refill_serial_;
    ++busy_;
    std::weak_ptr<int> alive = alive_;
    ++quiet_;
    fill_text_model_with_sql_async(
        Choice::texts(*combo_collation_), collation_query(form, charset, escapes), 0, true,
        [this, alive, serial](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            // Lowered before the serial is compared, because an outdated answer also ends a fill
            // that was counted.
            --busy_;
            say_failed(*this, result);
            if (serial != refill_serial_) return; // a later choice refills again
            ++quiet_;
            // When the wanted collation is not in the new list, the first entry is selected.
            if (!Choice::choose(*combo_collation_, pending_collation_.value_or(""))) combo_collation_->set_selected(0);
            --quiet_;
            // From now on save() reads the drop-down again.
            pending_collation_.reset();
        });
    --quiet_;
}

void DatabaseGeneralMySQL::load(const MetaObjectPtr& meta) {
    if (!meta) {
        g_critical("load: object != NULL");
        return;
    }
    ++quiet_;
    entry_name_->set_text(meta->get_name());
    const std::string charset = attribute(meta, "CHARACTER SET");
    const std::string collation = attribute(meta, "COLLATE");
    // quiet_ is raised, so this selection does not make charset_changed refill the collations;
    // load asks for the refill itself, with the loaded collation to pick.
    Choice::choose(*combo_charset_, charset);
    if (charset.empty()) {
        // Without a character set there is nothing to narrow the list by, so the collation is
        // looked up in the list as it stands.
        Choice::choose(*combo_collation_, collation);
    } else {
        // The set's collations first; the loaded one is picked when they came.
        pending_collation_ = collation;
        refill_collations(charset);
    }
    --quiet_;
    dirty_ = false;
}

void DatabaseGeneralMySQL::save(const MetaObjectPtr& meta) {
    if (!meta) {
        g_critical("save: object != NULL");
        return;
    }
    meta->set_name(entry_name_->get_text());
    auto& attributes = *meta->get_attributes();
    const std::string charset = Choice::chosen(*combo_charset_);
    // While a refill is open the drop-down does not yet show the loaded collation, so the pending
    // text is taken in its place.
    const std::string collation = pending_collation_ ? *pending_collation_ : Choice::chosen(*combo_collation_);
    // The widget's name is the attribute key and has to match the "CHARACTER SET" that load reads;
    // the collation works the same way with "COLLATE". An empty choice leaves the attribute as it
    // was.
    if (!charset.empty()) attributes[combo_charset_->get_name()] = charset;
    if (!collation.empty()) attributes[combo_collation_->get_name()] = collation;
    dirty_ = false;
}

// ---------------------------------------------------------------------------------------------

DatabaseGeneralPostgreSQL::DatabaseGeneralPostgreSQL() {
    auto builder = build_template(*this, "/app/ui/Objects/Database/general_postgresql.ui");
    entry_name_ = builder->get_widget<Gtk::Entry>("entry_general_name");
    entry_ctype_ = builder->get_widget<Gtk::Entry>("entry_general_ctype");
    spin_limit_ = builder->get_widget<Gtk::SpinButton>("entry_connection_limit");
    switch_allow_ = builder->get_widget<Gtk::Switch>("switch_connection_allow");
    switch_template_ = builder->get_widget<Gtk::Switch>("switch_general_template");
    // Each drop-down's widget name is its attribute key, so load and save can treat all five alike
    // in one loop.
    for (const char* id : {"combo_general_charset", "combo_general_collation", "combo_general_owner",
                           "combo_general_template", "combo_general_tablespace"})
        combos_.push_back(builder->get_widget<Gtk::DropDown>(id));
    for (auto* choice : combos_) Choice::name_button(*choice);
    const auto edited = [this] {
        if (quiet_ == 0) make_dirty_and_event();
    };
    for (auto* entry : {entry_name_, entry_ctype_}) entry->signal_changed().connect(edited);
    spin_limit_->signal_value_changed().connect(edited);
    for (auto* combo : combos_) combo->property_selected().signal_changed().connect(edited);
    for (auto* toggle : {switch_allow_, switch_template_}) toggle->property_active().signal_changed().connect(edited);
}

void DatabaseGeneralPostgreSQL::initialize(const IConnectionPtr& connection, const std::string& database,
                                           const std::string& schema, Verdane::AsyncCallback callback) {
    // The owner, encoding, collation, template and table-space lists come from the PostgreSQL
    // catalogue; until a driver reads it they hold the empty entry only.
    ++quiet_;
    for (auto* combo : combos_) {
        auto list = Choice::texts(*combo);
        // Replaces whatever the list held with a single empty entry, so a second initialize leaves
        // no values from an earlier load.
        list->splice(0, list->get_n_items(), std::vector<Glib::ustring>{""});
        combo->set_selected(0);
    }
    --quiet_;
    WorkPage::initialize(connection, database, schema, std::move(callback));
}

void DatabaseGeneralPostgreSQL::load(const MetaObjectPtr& meta) {
    if (!meta) {
        g_critical("load: object != NULL");
        return;
    }
    ++quiet_;
    entry_name_->set_text(meta->get_name());
    // The lists hold just the empty entry after initialize, so a loaded value is normally added
    // here before it can be selected.
    for (auto* combo : combos_) Choice::choose_or_add(*combo, attribute(meta, combo->get_name()));
    entry_ctype_->set_text(attribute(meta, entry_ctype_->get_name()));
    double limit = -1;
    try {
        // An absent limit reads as "-1", which PostgreSQL takes as no limit. A text that is empty
        // or not a number makes stod throw, and limit keeps the same -1.
        limit = std::stod(attribute(meta, spin_limit_->get_name(), "-1"));
    } catch (const std::exception&) {
    }
    spin_limit_->set_value(limit);
    // Only the exact text "true" turns a switch on; an absent attribute or any other spelling
    // turns it off.
    switch_allow_->set_active(attribute(meta, switch_allow_->get_name(), "false") == "true");
    switch_template_->set_active(attribute(meta, switch_template_->get_name(), "false") == "true");
    --quiet_;
    dirty_ = false;
}

void DatabaseGeneralPostgreSQL::save(const MetaObjectPtr& meta) {
    if (!meta) {
        g_critical("save: object != NULL");
        return;
    }
    meta->set_name(entry_name_->get_text());
    auto& attributes = *meta->get_attributes();
    // Empty choices are written too, unlike on the MySQL page, so clearing a field also clears its
    // attribute.
    for (auto* combo : combos_) attributes[combo->get_name()] = Choice::chosen(*combo);
    attributes[entry_ctype_->get_name()] = entry_ctype_->get_text();
    attributes[spin_limit_->get_name()] = std::to_string(spin_limit_->get_value_as_int());
    attributes[switch_allow_->get_name()] = switch_allow_->get_active() ? "true" : "false";
    attributes[switch_template_->get_name()] = switch_template_->get_active() ? "true" : "false";
    dirty_ = false;
}

// ---------------------------------------------------------------------------------------------

PostgreSQLExtension::PostgreSQLExtension(const std::string& name, const std::string& version)
    : Glib::ObjectBase("TavrinObjectsPostgreSQLExtension"), name_(name), version_(version),
      installed_(*this, "installed", false) {}

Glib::RefPtr<PostgreSQLExtension> PostgreSQLExtension::create(const std::string& name, const std::string& version) {
    // The new object's first reference passes to the returned pointer, so none is left over to
    // release by hand.
    return Glib::make_refptr_for_instance(new PostgreSQLExtension(name, version));
}

void PostgreSQLExtension::set_installed(bool installed) {
    // Setting the property notifies the bound switch, which marks the page as edited. An unchanged
    // value is skipped so that nothing is marked without need.
    if (installed_.get_value() != installed) installed_.set_value(installed);
}

DatabaseAdvancedPostgreSQL::DatabaseAdvancedPostgreSQL() {
    auto builder = build_template(*this, "/app/ui/Objects/Database/advanced_postgresql.ui");
    view_ = builder->get_widget<Gtk::ColumnView>("view_extensions");
    store_ = Gio::ListStore<PostgreSQLExtension>::create();
    selection_ = Gtk::MultiSelection::create(store_);
    view_->set_model(selection_);
    // GTK may destroy the view before the page's destructor runs; the flag tells the destructor
    // whether the view can still be used.
    view_->signal_destroy().connect([this] { view_alive_ = false; });

    // Builds both text columns. With name set the cell has an icon before the label, without it
    // the label wraps. The flag is captured by value because the handlers run long after the
    // constructor has returned.
    const auto text_column = [this](const char* title, bool name) {
        auto factory = Gtk::SignalListItemFactory::create();
        factory->signal_setup().connect([name](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            if (name) {
                auto* icon = Gtk::make_managed<Gtk::Image>();
                icon->set_from_icon_name("tavrin-feature-extension");
                icon->set_pixel_size(32);
                box->append(*icon);
            }
            auto* label = Gtk::make_managed<Gtk::Label>();
            label->set_xalign(0);
            if (!name) {
                label->set_wrap(true);
                label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
            }
            box->append(*label);
            item->set_child(*box);
        });
        factory->signal_bind().connect([name](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto row = std::dynamic_pointer_cast<PostgreSQLExtension>(item->get_item());
            // The label is the box's last child with or without the icon, so the setup handler
            // must go on appending it last.
            auto* label = dynamic_cast<Gtk::Label*>(item->get_child()->get_last_child());
            if (row && label) label->set_text(name ? row->get_name() : row->get_version());
        });
        auto column = Gtk::ColumnViewColumn::create(_(title), factory);
        column->set_resizable(true);
        column->set_expand(true);
        if (name) column->set_fixed_width(150);
        view_->append_column(column);
    };
    text_column(N_("Extension"), true);
    text_column(N_("Version"), false);

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* toggle = Gtk::make_managed<Gtk::Switch>();
        toggle->set_halign(Gtk::Align::CENTER);
        toggle->set_valign(Gtk::Align::CENTER);
        toggle->set_hexpand(false);
        // The switch has no text of its own, so a screen reader gets the column's title as its
        // label.
        gtk_accessible_update_property(GTK_ACCESSIBLE(toggle->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, _("Installed"), -1);
        item->set_child(*toggle);
    });
    // The switch follows its row both ways while bound; an edit marks the page.
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto row = std::dynamic_pointer_cast<PostgreSQLExtension>(item->get_item());
        auto* toggle = dynamic_cast<Gtk::Switch*>(item->get_child());
        if (!row || !toggle) return;
        // The list reuses its switches for other rows, so a leftover binding is removed first;
        // otherwise one switch would drive two rows.
        unbind(toggle);
        Binding bound;
        bound.binding = Glib::Binding::bind_property(row->property_installed(), toggle->property_active(),
                                                     Glib::Binding::Flags::SYNC_CREATE | Glib::Binding::Flags::BIDIRECTIONAL);
        // Connected after the binding has copied the row's state into the switch, so that merely
        // scrolling a row into view does not mark the page as edited.
        bound.edited = toggle->property_active().signal_changed().connect([this] { make_dirty_and_event(); });
        bound_[toggle] = std::move(bound);
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        unbind(dynamic_cast<Gtk::Switch*>(item->get_child()));
    });
    auto column = Gtk::ColumnViewColumn::create(_("Installed"), factory);
    column->set_resizable(false);
    column->set_expand(false);
    view_->append_column(column);
}

// Taking the model away makes the view unbind its rows. The loop then removes the bindings that
// remain, which is also what happens when the view is already gone.
DatabaseAdvancedPostgreSQL::~DatabaseAdvancedPostgreSQL() {
    // The rows unbind now, while what their handlers use is still here.
    if (view_alive_) view_->set_model({});
    while (!bound_.empty()) unbind(bound_.begin()->first);
}

// A switch without an entry, or a null one, is ignored, so both the bind and the unbind handler
// can call this freely. The edit signal is cut before the binding, so undoing the binding cannot
// mark the page.
void DatabaseAdvancedPostgreSQL::unbind(Gtk::Switch* toggle) {
    const auto found = bound_.find(toggle);
    if (found == bound_.end()) return;
    found->second.edited.disconnect();
    if (found->second.binding) found->second.binding->unbind();
    bound_.erase(found);
}

// A new row starts as not installed. Rows have to be added before load(), which only marks
// extensions already in the store.
void DatabaseAdvancedPostgreSQL::add_extension(const std::string& name, const std::string& version) {
    store_->append(PostgreSQLExtension::create(name, version));
}

void DatabaseAdvancedPostgreSQL::load(const MetaObjectPtr& meta) {
    if (!meta) {
        g_critical("load: object != NULL");
        return;
    }
    // Reads entries of the form name=version separated by commas. "a=1.0,b=2" gives "a=1.0" up to
    // the comma at 5, then "b=2" from 6. Only the part before "=" is compared, and a name that is
    // not in the store is passed over.
    const std::string text = attribute(meta, "EXTENSION");
    std::size_t from = 0;
    while (from <= text.size() && !text.empty()) {
        const std::size_t comma = text.find(',', from);
        const std::string entry = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const std::string name = entry.substr(0, entry.find('='));
        for (unsigned i = 0; i < store_->get_n_items(); ++i)
            if (store_->get_item(i)->get_name() == name) {
                store_->get_item(i)->set_installed(true);
                break;
            }
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    // Marking rows may have set dirty_ through their bound switches, so it is cleared last.
    dirty_ = false;
}

void DatabaseAdvancedPostgreSQL::save(const MetaObjectPtr& meta) {
    if (!meta) {
        g_critical("save: object != NULL");
        return;
    }
    // Writes the form that load reads: installed rows a with 1.0 and b with 2 give "a=1.0,b=2".
    // With none installed the attribute is set to an empty text, not removed.
    std::string text;
    for (unsigned i = 0; i < store_->get_n_items(); ++i) {
        auto row = store_->get_item(i);
        if (!row->get_installed()) continue;
        if (!text.empty()) text += ",";
        text += row->get_name() + "=" + row->get_version();
    }
    (*meta->get_attributes())["EXTENSION"] = text;
    dirty_ = false;
}

} // namespace Tavrin::Objects
