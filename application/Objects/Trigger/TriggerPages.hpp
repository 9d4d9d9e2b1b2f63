#pragma once

#include "application/Objects/WorkPage.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _AdwExpanderRow AdwExpanderRow;
typedef struct _GtkWidget GtkWidget;
namespace Tavrin::Objects::PageRows { class NameChoice; }
namespace Gtk { class ComboBoxText; }
namespace Tavrin::IntelliSense { class DataHostManager; }

namespace Tavrin::Objects::Trigger {

// The "General" page of a MariaDB trigger: definer, table, fire time, event, and its order among
// the triggers that fire with it (FOLLOWS or PRECEDES another trigger, whose row shows only while
// an order is chosen). Lists are read in the background.
class TriggerGeneralMariaDB : public WorkPage {
public:
    TriggerGeneralMariaDB();
    ~TriggerGeneralMariaDB() override;

    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;

    PageRows::NameChoice& get_definer() const { return *combo_definer_; }
    PageRows::NameChoice& get_table() const { return *combo_table_; }
    Gtk::ComboBoxText& get_fire_time() const { return *combo_time_; }
    Gtk::ComboBoxText& get_fire_event() const { return *combo_event_; }
    Gtk::ComboBoxText& get_order() const { return *combo_order_; }
    PageRows::NameChoice& get_trigger() const { return *combo_trigger_; }
    Gtk::Widget& get_trigger_row() const { return *row_trigger_; }

private:
    PageRows::NameChoice* combo_definer_ = nullptr; // the server's accounts, an empty first
    PageRows::NameChoice* combo_table_ = nullptr;
    Gtk::ComboBoxText* combo_time_ = nullptr;
    Gtk::ComboBoxText* combo_event_ = nullptr;
    Gtk::ComboBoxText* combo_order_ = nullptr;
    PageRows::NameChoice* combo_trigger_ = nullptr;
    Gtk::Widget* row_trigger_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The "Definition" page: the trigger's body in a code view with completion on the connection.
class TriggerDefinition : public WorkPage {
public:
    // `editor`: the preferences its code view follows (null: the defaults); `datahosts`: the
    // completion caches it completes from (borrowed; null: none).
    TriggerDefinition(const EditorSettingPtr& editor, Tavrin::IntelliSense::DataHostManager* datahosts);
    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    void load(const MetaObjectPtr& meta) override;
    // The body is the editor's text without white space at its ends.
    void save(const MetaObjectPtr& meta) override;
    Editor::CodeView& get_editor() const { return *editor_definition_; }

private:
    Editor::CodeView* editor_definition_ = nullptr;
    Tavrin::IntelliSense::DataHostManager* datahosts_ = nullptr;
};

// For pages that let the user switch columns of a trigger's table on and off: one switch row per
// column of `table`, on when the expander's widget name lists that column. The list is names
// separated by commas, each plain or quoted; a column is on only for its whole name (a column
// "id" is off when the list holds only "user_id").
class IMixinTrigger {
public:
    virtual ~IMixinTrigger() = default;

    // Replaces the rows kept in `widgets` by the new ones once the columns are read (in the
    // background); a failed read keeps the old rows, is shown over the expander and completes
    // with the error. `toggled` is called with a row when its switch changes.
    void build_expander_widgets_async(AdwExpanderRow* expander, std::vector<GtkWidget*>& widgets,
                                      const WorkPage::IConnectionPtr& connection, const std::string& database,
                                      const std::string& schema, const std::string& table,
                                      std::function<void(GtkWidget* row)> toggled, Verdane::AsyncCallback callback);
    static void build_expander_widgets_finish(const Verdane::AsyncResultPtr& result);

    // Whether the list of names holds `name` as one whole name.
    static bool lists_name(const std::string& names, const std::string& name);
};

} // namespace Tavrin::Objects::Trigger
