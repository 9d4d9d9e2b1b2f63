#pragma once

#include "application/Contracts/IMetaLoader.hpp"

#include <giomm/liststore.h>
#include <glibmm/object.h>
#include <gtkmm/builder.h>
#include "application/Dialogs/SelfDeleting.hpp"

#include <gtkmm/window.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class ColumnView;
class ListItem;
class MultiSelection;
class StringList;
class Widget;
} // namespace Gtk
namespace Tavrin::Verdane::MetaModel {
class MetaTable;
}

namespace Tavrin::Dialogs {

// One row of a column-list dialog.
class ColumnsRow : public Glib::Object {
public:
    static Glib::RefPtr<ColumnsRow> create() { return Glib::make_refptr_for_instance(new ColumnsRow()); }
    bool selected = false;
    std::string name;
    std::int64_t length = 0;
    std::string order;
    bool expression = false; // name is SQL written as it is (an index entry such as "(a + b)")
    bool loaded = false; // read from the field (an empty member typed there stays)

protected:
    ColumnsRow() : Glib::ObjectBase("TavrinDialogsColumnsRow") {}
};

// A modal window that edits the text of one field (a Gtk::Editable or a Contracts::ITextEditable)
// as a list of rows: move up, move down, append, remove, Cancel and OK
// ("/app/ui/Dialogs/columns.ui"). Only OK writes the field, whose own change notification tells
// its owner; Cancel, Escape and closing the window write nothing. The window deletes itself once
// closed: callers create and present it and keep no pointer.
class CommonColumnsDialog : public Gtk::Window, public Contracts::IMetaLoader {
public:
    ~CommonColumnsDialog() override;

    virtual void initialize(const ConnectionPtr& connection);
    ConnectionPtr get_connection() const override { return connection_; }

    Gtk::ColumnView& get_grid() const { return *grid_; }
    Glib::RefPtr<Gio::ListStore<ColumnsRow>> get_rows() const { return rows_; }
    Glib::RefPtr<Gtk::MultiSelection> get_selection() const { return selection_; }
    Glib::ObjectBase* get_editable() const { return editable_; }
    // OK and Cancel, for tests.
    void apply();
    void cancel();

protected:
    CommonColumnsDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Glib::ObjectBase* editable,
                        const std::string& title);
    template <class D>
    static D* make(Glib::ObjectBase* editable, const std::string& title);

    // The field's text; "" for a field of neither kind.
    std::string field_text() const;
    // The text OK writes.
    virtual std::string result_text() const = 0;

    using Setup = std::function<Gtk::Widget*()>;
    using Bind = std::function<sigc::connection(Gtk::Widget&, const Glib::RefPtr<ColumnsRow>&)>;
    void add_column(const std::string& title, Setup setup, Bind bind, bool expand = true, int width = -1);
    Gtk::Button& button(const char* id) const;

    ConnectionPtr connection_;
    Glib::RefPtr<Gio::ListStore<ColumnsRow>> rows_;

private:
    void dismiss();
    void move(int step);
    struct Watch : sigc::notifiable {
        CommonColumnsDialog* dialog = nullptr;
    };
    static void editable_gone(sigc::notifiable* watch);

    Glib::RefPtr<Gtk::Builder> builder_;
    Glib::ObjectBase* editable_ = nullptr;
    Watch watch_;
    Gtk::ColumnView* grid_ = nullptr;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    std::map<void*, sigc::connection> bound_;
    std::vector<sigc::connection> connections_;
    SelfDeleting deleting_{*this};
};

// Ticks columns of a table: a check and a name per row. Rows named in the field's list are ticked;
// OK writes the ticked names, in row order, as a quoted list ("`a`, `b`").
class SelectableColumnsDialog : public CommonColumnsDialog {
public:
    // Null, with a critical log, without a field.
    static SelectableColumnsDialog* create(Glib::ObjectBase* editable, const std::string& title);
    SelectableColumnsDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                            Glib::ObjectBase* editable, const std::string& title);

    void load_with_names(const std::vector<std::string>& names);
    void load_with_table(const std::shared_ptr<Verdane::MetaModel::MetaTable>& table);
    // The names from a column of a query's rows, read in the background; a failed query is logged
    // and lists nothing. `done` (may be empty) runs once the rows are in.
    void load_with_sql(const ConnectionPtr& connection, const std::string& sql, unsigned column,
                       std::function<void()> done = {});

protected:
    std::string result_text() const override;

private:
    void select_columns();
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The members of an ENUM or SET type, one per row. The field holds them as string literals
// ('a','it''s'); OK writes each row's value as a literal again, in the server's backslash form.
// Empty rows added here are left out; an empty member read from the field stays.
class TypeValuesDialog : public CommonColumnsDialog {
public:
    static TypeValuesDialog* create(Glib::ObjectBase* editable, const std::string& title);
    TypeValuesDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Glib::ObjectBase* editable,
                     const std::string& title);
    void initialize(const ConnectionPtr& connection) override;

protected:
    std::string result_text() const override;
};

// The column list of an index: name, prefix length (0 to 3072) and order per row. OK writes
// `name`(n) ASC|DESC entries joined by ", "; rows without a name are left out.
class MariaDBColumnsDialog : public CommonColumnsDialog {
public:
    static MariaDBColumnsDialog* create(Glib::ObjectBase* editable, const std::string& title);
    MariaDBColumnsDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Glib::ObjectBase* editable,
                         const std::string& title);
    void initialize(const ConnectionPtr& connection) override;
    // Offers the table's column names and reads the field's list into rows.
    void load_table(const std::shared_ptr<Verdane::MetaModel::MetaTable>& table);

protected:
    std::string result_text() const override;

private:
    Glib::RefPtr<Gtk::StringList> names_;
    Glib::RefPtr<Gtk::StringList> orders_;
};

} // namespace Tavrin::Dialogs
