#pragma once

#include "application/Objects/WorkPage.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <giomm/liststore.h>
#include <glibmm/binding.h>
#include <glibmm/object.h>
#include <glibmm/property.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class ColumnView;
class DropDown;
class StringList;
class Entry;
class MultiSelection;
class SpinButton;
class Switch;
class Widget;
}

namespace Tavrin::Objects {

// A choice list: a drop-down over a list of texts (the text is the value; the first entry of a
// filled list is the empty one). A drop-down measures only what it shows, so a long list costs
// nothing until it opens.
namespace Choice {
Glib::RefPtr<Gtk::StringList> texts(const Gtk::DropDown& choice);
std::string chosen(const Gtk::DropDown& choice);
// False when the list lacks the text (the choice stays as it was).
bool choose(Gtk::DropDown& choice, const std::string& text);
// Adds a text the list lacks first, so that a loaded value is kept when saved.
void choose_or_add(Gtk::DropDown& choice, const std::string& text);
std::vector<std::string> items(const Gtk::DropDown& choice);
// Names the drop-down, its button and its search after the row it stands in (the row names the
// drop-down, not what is inside it) and makes its search reachable (Helpers::make_drop_down_searchable).
void name_button(Gtk::DropDown& choice);
} // namespace Choice

// The pages of the database designer. Each copies values between its widgets and a database
// object: the name is the object's name, every other value an attribute whose key is the
// widget's name in the template (the builder reads it there).

// Name, character set and the collations of the chosen set (MariaDB, MySQL). The name of an
// existing database is read-only: MariaDB renames none. Both lists are read in the background;
// picking a character set reads its collations again (the set's name goes into the inspector's
// statement as a literal in the session's escaping mode) and leaves the collation empty, which is
// the set's own default. An empty choice writes no attribute.
class DatabaseGeneralMySQL : public WorkPage {
public:
    DatabaseGeneralMySQL();
    // Completes once both lists are read.
    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    // A collation loaded while its set's list is read is picked (and saved) once the list came.
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;

    void set_new(bool is_new);
    // A list is being read.
    bool get_busy() const { return busy_ > 0; }
    Gtk::Entry& get_name() const { return *entry_name_; }
    Gtk::DropDown& get_charset() const { return *combo_charset_; }
    Gtk::DropDown& get_collation() const { return *combo_collation_; }

    // The statement listing the collations of `charset`: the inspector's form with the name put in
    // as the inside of a quoted literal.
    static std::string collation_query(const std::string& form, const std::string& charset,
                                       Verdane::Helpers::Sql::Escapes escapes);

private:
    void charset_changed();
    void refill_collations(const std::string& charset);

    Gtk::Entry* entry_name_ = nullptr;
    Gtk::DropDown* combo_charset_ = nullptr;
    Gtk::DropDown* combo_collation_ = nullptr;
    int busy_ = 0;
    int quiet_ = 0; // filling or loading: the widgets' signals are no edits
    unsigned refill_serial_ = 0;
    std::optional<std::string> pending_collation_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The general page of a PostgreSQL database: name, encoding, collation, character
// classification, owner, template, table space, connection limit and two switches. Its lists come
// from the PostgreSQL catalogue, which no driver reads yet: they hold the empty entry, and a
// loaded value is added to its list so that saving keeps it. Save always writes the nine
// attributes.
class DatabaseGeneralPostgreSQL : public WorkPage {
public:
    DatabaseGeneralPostgreSQL();
    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;

    Gtk::Entry& get_name() const { return *entry_name_; }
    Gtk::Entry& get_ctype() const { return *entry_ctype_; }
    Gtk::SpinButton& get_connection_limit() const { return *spin_limit_; }
    Gtk::Switch& get_allow_connections() const { return *switch_allow_; }
    Gtk::Switch& get_is_template() const { return *switch_template_; }
    const std::vector<Gtk::DropDown*>& get_combos() const { return combos_; }

private:
    Gtk::Entry* entry_name_ = nullptr;
    Gtk::Entry* entry_ctype_ = nullptr;
    Gtk::SpinButton* spin_limit_ = nullptr;
    Gtk::Switch* switch_allow_ = nullptr;
    Gtk::Switch* switch_template_ = nullptr;
    std::vector<Gtk::DropDown*> combos_;
    int quiet_ = 0;
};

// One extension version a PostgreSQL server offers, and whether the database has it.
class PostgreSQLExtension : public Glib::Object {
public:
    static Glib::RefPtr<PostgreSQLExtension> create(const std::string& name, const std::string& version);
    const std::string& get_name() const { return name_; }
    const std::string& get_version() const { return version_; }
    bool get_installed() const { return installed_.get_value(); }
    // Notifies "installed" only on a change.
    void set_installed(bool installed);
    Glib::PropertyProxy<bool> property_installed() { return installed_.get_proxy(); }

private:
    PostgreSQLExtension(const std::string& name, const std::string& version);
    std::string name_;
    std::string version_;
    Glib::Property<bool> installed_;
};

// The extensions of a PostgreSQL database: one row per available version, with a switch.
// "EXTENSION" holds the installed rows as "name=version" joined by ",". The rows come from the
// catalogue, which no driver reads yet: add_extension puts them in.
class DatabaseAdvancedPostgreSQL : public WorkPage {
public:
    DatabaseAdvancedPostgreSQL();
    ~DatabaseAdvancedPostgreSQL() override;
    // Marks the first row of each named extension; rows not named keep their state.
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;

    void add_extension(const std::string& name, const std::string& version);
    Glib::RefPtr<Gio::ListStore<PostgreSQLExtension>> get_store() const { return store_; }
    Gtk::ColumnView& get_view() const { return *view_; }

private:
    Glib::RefPtr<Gio::ListStore<PostgreSQLExtension>> store_;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    Gtk::ColumnView* view_ = nullptr;
    bool view_alive_ = true;
    struct Binding {
        Glib::RefPtr<Glib::Binding> binding;
        sigc::connection edited;
    };
    void unbind(Gtk::Switch* toggle);
    std::map<Gtk::Switch*, Binding> bound_;
};

} // namespace Tavrin::Objects
