#pragma once

#include "application/Assistants/Assistant.hpp"
#include "services/Tools/ExportRunHost.hpp"

#include <giomm/liststore.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _AdwComboRow AdwComboRow;
namespace Gtk { class ColumnView; class Label; class Stack; class Switch; }

namespace Tavrin::Assistants::Export {

class ExportAssistant;

// A page's list while it is read: a spinner, the list, a note when there is nothing, or the reason
// it could not be read.
class ListStates {
public:
    ListStates(Gtk::Box& page, Gtk::Widget& list);
    void loading(const std::string& text);
    void list();
    void note(const std::string& text);
    std::string get_state() const;
    std::string get_note() const;

private:
    Gtk::Stack* stack_ = nullptr;
    Gtk::Label* loading_ = nullptr;
    Gtk::Label* note_ = nullptr;
};

// "Select tables": the tables and views of the wizard's schema, read in the background on the
// wizard's session; each switched on with the file it goes to (its name made one path component,
// in the chosen folder, with the format's extension). Completed while a row is on.
class TablesPage : public BasePage {
public:
    class ObjectRow;

    TablesPage(ExportAssistant& assistant);
    ~TablesPage() override;

    void initialize() override;
    void completion() override;

    bool is_loading() const { return loading_; }
    const Glib::RefPtr<Gio::ListStore<ObjectRow>>& get_rows() const { return rows_; }
    // Switches the row of this object; false when there is none.
    bool set_chosen(const std::string& name, bool state);
    bool is_chosen(const std::string& name) const;
    // Types a path into the object's row.
    void set_file(const std::string& name, const std::string& file);
    std::string get_file(const std::string& name) const;
    // The switched-on objects and their files, as the last Next wrote them.
    const std::vector<std::pair<std::string, std::string>>& get_chosen() const { return chosen_; }
    // The file an object goes to when no path was typed.
    std::string default_path(const std::string& name) const;
    ListStates& get_states() { return *states_; }

private:
    void toggle(const Glib::RefPtr<ObjectRow>& row, bool state);
    Glib::RefPtr<ObjectRow> find(const std::string& name) const;

    ExportAssistant& wizard_;
    Glib::RefPtr<Gio::ListStore<ObjectRow>> rows_;
    Gtk::ColumnView* view_ = nullptr;
    std::unique_ptr<ListStates> states_;
    std::vector<std::pair<std::string, std::string>> chosen_;
    bool loading_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// "Mapping columns": for one chosen object at a time, which columns go to its file and under which
// title. Columns are read in the background the first time an object is shown; the list of objects
// follows "Select tables" each time the page shows.
class ColumnsPage : public BasePage {
public:
    class ColumnRow;

    ColumnsPage(ExportAssistant& assistant);
    ~ColumnsPage() override;

    void initialize() override;
    void shown() override;
    void completion() override;

    // The objects the "Selected table" row offers.
    std::vector<std::string> get_objects() const;
    // Shows this object's columns (reading them first when needed).
    void show_object(const std::string& name);
    const std::string& get_shown() const { return shown_; }
    bool is_loading() const { return loading_ > 0; }
    // The rows the list shows.
    guint get_row_count() const;
    // On the shown object.
    void set_column(const std::string& source, bool state);
    void set_title_of(const std::string& source, const std::string& title);
    void set_all(bool state);
    // The object's chosen columns and titles; empty for an object never shown here (every column).
    std::vector<std::pair<std::string, std::string>> get_columns(const std::string& name) const;
    ListStates& get_states() { return *states_; }

private:
    void refresh_objects();
    void fill(const std::vector<Glib::RefPtr<ColumnRow>>& rows);

    ExportAssistant& wizard_;
    AdwComboRow* combo_ = nullptr;
    Gtk::Switch* all_ = nullptr;
    sigc::connection all_changed_;
    Gtk::ColumnView* view_ = nullptr;
    std::unique_ptr<ListStates> states_;
    Glib::RefPtr<Gio::ListStore<ColumnRow>> rows_;
    std::vector<std::string> objects_;
    std::map<std::string, std::vector<Glib::RefPtr<ColumnRow>>> mappings_;
    std::string shown_;
    int loading_ = 0;
    bool refreshing_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Assistants::Export
