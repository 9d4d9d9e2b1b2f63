/*
 * Edits the text of one field as a grid of rows and writes it back when the user applies. The
 * shared base turns button clicks into changes of a list store and leaves it to each subclass to
 * parse the field into rows and to join rows into text. Cells write straight into their row
 * object, so results are built from the rows and not from widgets. A dialog comes from create and
 * is then filled by initialize or a load call. If the field is destroyed first, the base drops its
 * pointer and applying just closes the window.
 */
#include "application/Dialogs/ColumnsDialogs.hpp"

#include "application/Contracts/ITextEditable.hpp"
#include "application/Dialogs/DialogSupport.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "core/Contracts/Database/DbMetaType.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Foundation/Sql/ColumnList.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaTable.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/columnview.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/editable.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/stringlist.h>

#include <map>

namespace Tavrin::Dialogs {

namespace List = Verdane::Foundation::Sql;
using Verdane::MetaModel::MetaTable;

namespace {

void name_widget(Gtk::Widget& widget, const Glib::ustring& name) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
}

} // namespace

// Builds D from the shared window description: the builder finds the "dialog" object and hands
// itself, the field and the title to D's constructor, which must take them in that order. A null
// field is logged as critical and gives null.
template <class D>
D* CommonColumnsDialog::make(Glib::ObjectBase* editable, const std::string& title) {
    g_return_val_if_fail(editable != NULL, nullptr);
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Dialogs/columns.ui");
    return Gtk::Builder::get_widget_derived<D>(builder, "dialog", editable, title);
}

CommonColumnsDialog::CommonColumnsDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                                         Glib::ObjectBase* editable, const std::string& title)
    : Gtk::Window(cobject), builder_(builder), editable_(editable) {
    set_title(title);
    // The reference keeps the underlying object from being freed while the dialog is open, but its
    // C++ wrapper can still be destroyed. For that case the watch clears editable_; its dialog
    // pointer is the callback's only way back to this dialog.
    editable_->reference();
    watch_.dialog = this;
    editable_->add_destroy_notify_callback(&watch_, &CommonColumnsDialog::editable_gone);
    if (Gtk::Window* parent = window_for(dynamic_cast<Gtk::Widget*>(editable_))) set_transient_for(*parent);

    rows_ = Gio::ListStore<ColumnsRow>::create();
    selection_ = Gtk::MultiSelection::create(rows_);
    grid_ = builder->get_widget<Gtk::ColumnView>("datagrid");
    grid_->set_model(selection_);
    name_widget(*grid_, title);

    const std::vector<std::pair<const char*, Glib::ustring>> names{{"button_moveup", _("Move up")},
                                                                   {"button_movedown", _("Move down")},
                                                                   {"button_append", _("Append")},
                                                                   {"button_remove", _("Remove")}};
    for (const auto& [id, name] : names) name_widget(button(id), name);
    connections_.push_back(button("button_moveup").signal_clicked().connect([this] { move(-1); }));
    connections_.push_back(button("button_movedown").signal_clicked().connect([this] { move(1); }));
    connections_.push_back(button("button_append").signal_clicked().connect([this] {
        rows_->append(ColumnsRow::create());
        selection_->select_item(rows_->get_n_items() - 1, true);
    }));
    connections_.push_back(button("button_remove").signal_clicked().connect([this] {
        // Walks from the end so that a removal shifts only rows already visited: with rows 1 and 3
        // selected, 3 goes first and 1 keeps its index.
        for (unsigned i = rows_->get_n_items(); i-- > 0;)
            if (selection_->is_selected(i)) rows_->remove(i);
    }));
    connections_.push_back(button("button_cancel").signal_clicked().connect([this] { cancel(); }));
    connections_.push_back(button("button_apply").signal_clicked().connect([this] { apply(); }));
}

CommonColumnsDialog::~CommonColumnsDialog() {
    // Taking the model away first lets the grid unbind its cells while bound_ still exists, as the
    // unbind handlers look into it. Whatever is left there is then cut, along with the button
    // handlers that capture this dialog.
    grid_->set_model({});
    for (auto& [item, c] : bound_) c.disconnect();
    for (auto& c : connections_) c.disconnect();
    if (editable_) {
        editable_->remove_destroy_notify_callback(&watch_);
        editable_->unreference();
    }
}

// Runs while the field is being destroyed. The cast holds because watch_ is the object registered
// with this callback. Afterwards field_text gives an empty string and apply writes nothing.
void CommonColumnsDialog::editable_gone(sigc::notifiable* watch) {
    static_cast<Watch*>(watch)->dialog->editable_ = nullptr;
}

Gtk::Button& CommonColumnsDialog::button(const char* id) const { return *builder_->get_widget<Gtk::Button>(id); }

void CommonColumnsDialog::initialize(const ConnectionPtr& connection) {
    g_return_if_fail(connection != nullptr);
    connection_ = connection;
}

// Tries the two kinds of field in the same order as apply, so that a field of both kinds is read
// and written through one interface.
std::string CommonColumnsDialog::field_text() const {
    if (auto* entry = dynamic_cast<Gtk::Editable*>(editable_)) return entry->get_text().raw();
    if (auto* field = dynamic_cast<Contracts::ITextEditable*>(editable_)) return field->get_text();
    return "";
}

void CommonColumnsDialog::apply() {
    // The text is built before the field is touched, because setting it may run the owner's change
    // handlers. Closing comes last, since the window deletes itself once closed.
    const std::string text = result_text();
    if (auto* entry = dynamic_cast<Gtk::Editable*>(editable_))
        entry->set_text(text);
    else if (auto* field = dynamic_cast<Contracts::ITextEditable*>(editable_))
        field->set_text(text);
    dismiss();
}

void CommonColumnsDialog::cancel() { dismiss(); }

void CommonColumnsDialog::dismiss() { deleting_.dismiss(); }

// Shifts the selected rows by one place, up for -1 and down for 1. If the leading one is already
// at the edge nothing moves, so the rows keep their distances from one another.
void CommonColumnsDialog::move(int step) {
    std::vector<unsigned> selected;
    for (unsigned i = 0; i < rows_->get_n_items(); ++i)
        if (selection_->is_selected(i)) selected.push_back(i);
    if (selected.empty()) return;
    if (step < 0 && selected.front() == 0) return;
    if (step > 0 && selected.back() + 1 >= rows_->get_n_items()) return;
    // The row in front has to move first. Moving rows 0 and 1 of A, B, C down handles 1 first,
    // giving A, C, B, and then 0, giving C, A, B. In the other order A would pass B and then be
    // picked again at index 1.
    if (step > 0) std::reverse(selected.begin(), selected.end());
    for (unsigned i : selected) {
        auto row = rows_->get_item(i);
        rows_->remove(i);
        rows_->insert(i + step, row);
    }
    // A row taken out and put back is a new item to the selection, so the selection is rebuilt at
    // the new places. Repeated clicks then keep moving the same rows.
    selection_->unselect_all();
    for (unsigned i : selected) selection_->select_item(i + step, false);
}

// Adds a column from two functions: setup makes an empty cell widget, and bind fills it from a row
// and returns the connection that carries edits back. The grid reuses cell widgets for other rows,
// so each connection lives from bind to unbind. Bind functions fill the widget before they
// connect; otherwise showing a row would count as editing it.
void CommonColumnsDialog::add_column(const std::string& title, Setup setup, Bind bind, bool expand, int width) {
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([setup, title = Glib::ustring(title)](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* widget = setup();
        name_widget(*widget, title);
        widget->set_valign(Gtk::Align::CENTER);
        item->set_child(*widget);
    });
    factory->signal_bind().connect([this, bind](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto row = std::dynamic_pointer_cast<ColumnsRow>(item->get_item());
        if (!row || !item->get_child()) return;
        // Each column has its own factory and so its own list items, which makes the item pointer
        // a distinct key per cell. Columns without edits store an empty connection.
        bound_[item->gobj()] = bind(*item->get_child(), row);
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        const auto found = bound_.find(item->gobj());
        if (found == bound_.end()) return;
        // Without this, a reused widget would go on writing into the row it showed before.
        found->second.disconnect();
        bound_.erase(found);
    });
    auto column = Gtk::ColumnViewColumn::create(title, factory);
    column->set_resizable(width < 0);
    column->set_expand(expand);
    if (width > 0) column->set_fixed_width(width);
    grid_->append_column(column);
}

// ---- column chooser

SelectableColumnsDialog* SelectableColumnsDialog::create(Glib::ObjectBase* editable, const std::string& title) {
    return make<SelectableColumnsDialog>(editable, title);
}

SelectableColumnsDialog::SelectableColumnsDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                                                 Glib::ObjectBase* editable, const std::string& title)
    : CommonColumnsDialog(cobject, builder, editable, title) {
    // The rows stand for names loaded from elsewhere, so the user may tick and reorder them but
    // neither add nor remove any.
    button("button_append").set_visible(false);
    button("button_remove").set_visible(false);
    add_column(
        _("Selection"), [] { return Gtk::make_managed<Gtk::CheckButton>(); },
        [](Gtk::Widget& widget, const Glib::RefPtr<ColumnsRow>& row) {
            auto& check = dynamic_cast<Gtk::CheckButton&>(widget);
            check.set_active(row->selected);
            name_widget(check, row->name);
            return check.signal_toggled().connect([&check, row] { row->selected = check.get_active(); });
        },
        false, 80);
    add_column(
        _("Column"),
        [] {
            auto* label = Gtk::make_managed<Gtk::Label>();
            label->set_xalign(0);
            return label;
        },
        [](Gtk::Widget& widget, const Glib::RefPtr<ColumnsRow>& row) {
            dynamic_cast<Gtk::Label&>(widget).set_text(row->name);
            return sigc::connection();
        });
}

// Replaces all rows and then ticks those named in the field's current text. An empty list leaves
// an empty grid.
void SelectableColumnsDialog::load_with_names(const std::vector<std::string>& names) {
    std::vector<Glib::RefPtr<ColumnsRow>> rows;
    for (const auto& name : names) {
        auto row = ColumnsRow::create();
        row->name = name;
        rows.push_back(row);
    }
    rows_->splice(0, rows_->get_n_items(), rows);
    select_columns();
}

void SelectableColumnsDialog::load_with_table(const std::shared_ptr<MetaTable>& table) {
    std::vector<std::string> names;
    if (table)
        for (const auto& column : *table->get_columns())
            if (column) names.push_back(column->get_name());
    load_with_names(names);
}

void SelectableColumnsDialog::load_with_sql(const ConnectionPtr& connection, const std::string& sql, unsigned column,
                                            std::function<void()> done) {
    connection_ = connection;
    auto texts = Gtk::StringList::create({});
    // The callback may run after the dialog is deleted, so it tests this token before it touches a
    // member; in that case done is not called either. After a failed query done still runs, with
    // the grid empty.
    std::weak_ptr<int> alive = alive_;
    fill_text_model_with_sql_async(
        texts, sql, column, false, [this, alive, texts, done](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            std::vector<std::string> names;
            try {
                fill_text_model_with_sql_finish(result);
                for (unsigned i = 0; i < texts->get_n_items(); ++i) names.push_back(texts->get_string(i).raw());
            } catch (const std::exception& e) {
                Verdane::Foundation::LoggingService::error("", "query data failed: %s.", std::string(e.what()));
            }
            load_with_names(names);
            if (done) done();
        });
}

void SelectableColumnsDialog::select_columns() {
    const auto names = List::column_names(field_text());
    for (unsigned i = 0; i < rows_->get_n_items(); ++i) {
        auto row = rows_->get_item(i);
        // The comparison is exact. A name in the field that matches no row gets none, and so is
        // missing from the text written later.
        row->selected = std::find(names.begin(), names.end(), row->name) != names.end();
    }
    // The checks show the new state.
    rows_->splice(0, rows_->get_n_items(), [&] {
        // The flags are plain members that announce no change, so the same row objects are put
        // back to make the grid bind its cells again. The copy is complete before splice starts,
        // because arguments are evaluated first.
        std::vector<Glib::RefPtr<ColumnsRow>> all;
        for (unsigned i = 0; i < rows_->get_n_items(); ++i) all.push_back(rows_->get_item(i));
        return all;
    }());
}

// The order follows the rows and not the field: with rows id, name, age and a field listing age,
// id, the result has id before age.
std::string SelectableColumnsDialog::result_text() const {
    std::vector<List::ListColumn> ticked;
    for (unsigned i = 0; i < rows_->get_n_items(); ++i)
        if (auto row = rows_->get_item(i); row->selected) ticked.push_back({row->name, 0, "", false});
    return List::write_column_list(ticked);
}

// ---- ENUM / SET members

TypeValuesDialog* TypeValuesDialog::create(Glib::ObjectBase* editable, const std::string& title) {
    return make<TypeValuesDialog>(editable, title);
}

TypeValuesDialog::TypeValuesDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                                   Glib::ObjectBase* editable, const std::string& title)
    : CommonColumnsDialog(cobject, builder, editable, title) {
    add_column(
        _("Value"),
        [] {
            auto* entry = Gtk::make_managed<Gtk::Entry>();
            entry->set_hexpand(true);
            return entry;
        },
        [](Gtk::Widget& widget, const Glib::RefPtr<ColumnsRow>& row) {
            auto& entry = dynamic_cast<Gtk::Entry&>(widget);
            entry.set_text(row->name);
            // Kept as typed: blanks may belong to a member.
            return entry.signal_changed().connect([&entry, row] { row->name = entry.get_text(); });
        });
}

void TypeValuesDialog::initialize(const ConnectionPtr& connection) {
    // Null is accepted and keeps the connection already stored, because the rows come from the
    // field's text alone.
    if (connection) connection_ = connection;
    std::vector<Glib::RefPtr<ColumnsRow>> rows;
    for (const auto& member : List::parse_members(field_text())) {
        auto row = ColumnsRow::create();
        row->name = member;
        row->loaded = true;
        rows.push_back(row);
    }
    // A blank row gives the user somewhere to type. It is not marked as loaded, so it adds no
    // member if left empty.
    if (rows.empty()) rows.push_back(ColumnsRow::create());
    rows_->splice(0, rows_->get_n_items(), rows);
}

std::string TypeValuesDialog::result_text() const {
    std::vector<std::string> members;
    for (unsigned i = 0; i < rows_->get_n_items(); ++i) {
        auto row = rows_->get_item(i);
        // A field holding 'a','' gives two loaded rows, and both are written back, while an empty
        // row from Append is skipped. Clearing a loaded row therefore writes an empty member;
        // Remove is the way to drop it.
        if (!row->name.empty() || row->loaded) members.push_back(row->name);
    }
    return List::write_members(members);
}

// ---- index columns

MariaDBColumnsDialog* MariaDBColumnsDialog::create(Glib::ObjectBase* editable, const std::string& title) {
    return make<MariaDBColumnsDialog>(editable, title);
}

MariaDBColumnsDialog::MariaDBColumnsDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                                           Glib::ObjectBase* editable, const std::string& title)
    : CommonColumnsDialog(cobject, builder, editable, title) {
    // Each combo copies the names at the moment its cell is set up, while the drop-downs share
    // orders_ and follow later changes to it.
    names_ = Gtk::StringList::create({});
    orders_ = Gtk::StringList::create({"", "ASC", "DESC"});
    add_column(
        _("Name"),
        [this] {
            auto* combo = Gtk::make_managed<Gtk::ComboBoxText>(true);
            for (unsigned i = 0; i < names_->get_n_items(); ++i) combo->append(names_->get_string(i));
            // The keyboard reaches the entry and the arrow, not the combo's own name.
            Helpers::name_widget(GTK_WIDGET(combo->get_entry()->gobj()), _("Name"));
            Helpers::name_inner_buttons(GTK_WIDGET(combo->gobj()), _("Name"));
            return combo;
        },
        [](Gtk::Widget& widget, const Glib::RefPtr<ColumnsRow>& row) {
            auto& combo = dynamic_cast<Gtk::ComboBoxText&>(widget);
            auto* entry = combo.get_entry();
            entry->set_text(row->name);
            return entry->signal_changed().connect([entry, row] {
                row->name = entry->get_text();
                // An expression edited stays one while it still reads as one; a name stays a name.
                row->expression = row->expression && List::parse_list_name(row->name).expression;
            });
        });
    add_column(
        _("Length"),
        [] {
            auto* spin = Gtk::make_managed<Gtk::SpinButton>(
                Gtk::Adjustment::create(0, 0, List::max_prefix_length, 1, 10, 0), 10, 0);
            spin->set_numeric(true);
            return spin;
        },
        [](Gtk::Widget& widget, const Glib::RefPtr<ColumnsRow>& row) {
            auto& spin = dynamic_cast<Gtk::SpinButton&>(widget);
            // The spin button limits the value to its range before the handler is connected. With
            // a limit of 3072, a stored 5000 shows as 3072 while row->length stays 5000 until the
            // user edits it, so result_text applies the limit again.
            spin.set_value(static_cast<double>(row->length));
            return spin.signal_value_changed().connect(
                [&spin, row] { row->length = static_cast<std::int64_t>(spin.get_value_as_int()); });
        });
    add_column(
        _("Order"),
        [this] {
            auto* drop = Gtk::make_managed<Gtk::DropDown>(orders_, nullptr);
            Helpers::name_inner_buttons(GTK_WIDGET(drop->gobj()), _("Order"));
            return drop;
        },
        [this](Gtk::Widget& widget, const Glib::RefPtr<ColumnsRow>& row) {
            auto& drop = dynamic_cast<Gtk::DropDown&>(widget);
            // An order missing from the list shows as the first, empty choice, but row->order
            // keeps its text unless the user picks another.
            guint at = 0;
            for (guint i = 0; i < orders_->get_n_items(); ++i)
                if (orders_->get_string(i).raw() == row->order) at = i;
            drop.set_selected(at);
            return drop.property_selected().signal_changed().connect([this, &drop, row] {
                const guint i = drop.get_selected();
                row->order = i < orders_->get_n_items() ? orders_->get_string(i).raw() : std::string();
            });
        });
}

void MariaDBColumnsDialog::initialize(const ConnectionPtr& connection) {
    CommonColumnsDialog::initialize(connection);
    // Without a connection, or without a list from it, the choices set in the constructor stay.
    // The empty entry goes in front because index 0 stands for no order: a list of ASC and DESC
    // becomes "", ASC, DESC.
    if (!connection_) return;
    // The dialect's orders, when it has a list of them.
    auto orders = choices(Verdane::Contracts::Database::DbMetaType::OrderNormal);
    if (orders.empty()) return;
    orders.insert(orders.begin(), "");
    std::vector<Glib::ustring> texts(orders.begin(), orders.end());
    orders_->splice(0, orders_->get_n_items(), texts);
}

void MariaDBColumnsDialog::load_table(const std::shared_ptr<MetaTable>& table) {
    g_return_if_fail(table != nullptr);
    // The names go in before the rows, because the combos made for the rows copy them at setup. A
    // null table has been refused above, and the field is then not read.
    for (const auto& column : *table->get_columns())
        if (column) names_->append(column->get_name());
    std::vector<Glib::RefPtr<ColumnsRow>> rows;
    for (const auto& entry : List::parse_column_list(field_text())) {
        auto row = ColumnsRow::create();
        row->name = entry.name;
        row->length = entry.length;
        row->order = entry.order;
        row->expression = entry.expression;
        rows.push_back(row);
    }
    if (rows.empty()) rows.push_back(ColumnsRow::create());
    rows_->splice(0, rows_->get_n_items(), rows);
}

std::string MariaDBColumnsDialog::result_text() const {
    std::vector<List::ListColumn> columns;
    for (unsigned i = 0; i < rows_->get_n_items(); ++i) {
        auto row = rows_->get_item(i);
        // Brings the value into range before it is narrowed to 32 unsigned bits; -1 would
        // otherwise turn into 4294967295.
        const auto length = std::clamp<std::int64_t>(row->length, 0, List::max_prefix_length);
        columns.push_back({row->name, static_cast<std::uint32_t>(length), row->order, row->expression});
    }
    return List::write_column_list(columns);
}

} // namespace Tavrin::Dialogs
