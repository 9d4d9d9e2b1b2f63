#pragma once

#include "Providers/Contract/DBObject.hpp"
#include "application/Contracts/IListActions.hpp"
#include "core/Foundation/Async.hpp"

#include <giomm/liststore.h>
#include <glibmm/object.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gdk { class Clipboard; }
namespace Gtk {
class ColumnView;
class Entry;
}
namespace Gio { class MenuModel; }
namespace Tavrin::Verdane::MetaModel {
class MetaObject;
class MetaTable;
} // namespace Tavrin::Verdane::MetaModel

namespace Tavrin::Objects::Table {

using Providers::Contract::DBObject;

// One row of a designer's list page: a metadata object (column, index, ...).
class MetaItem : public Glib::Object {
public:
    using MetaObjectPtr = std::shared_ptr<Verdane::MetaModel::MetaObject>;
    static Glib::RefPtr<MetaItem> create(MetaObjectPtr meta) { return Glib::make_refptr_for_instance(new MetaItem(std::move(meta))); }
    const MetaObjectPtr& get_meta() const { return meta_; }

protected:
    explicit MetaItem(MetaObjectPtr meta) : Glib::ObjectBase("TavrinObjectsTableMetaItem"), meta_(std::move(meta)) {}

private:
    MetaObjectPtr meta_;
};

// What the designer's list pages share: the page's kind, new rows, clones and the clipboard.
// New, cloned and pasted rows carry the insert mark; on a column page the ordinals that follow
// the change are renumbered. The operations change only the list: the table actions mark the page
// dirty afterwards.
//
// The clipboard form is one JSON object whose one member, named by the kind ("column"), holds the
// rows' JSON forms in row order, indented by two spaces.
class ITablePage : public Contracts::IListActions {
public:
    using MetaObjectPtr = std::shared_ptr<Verdane::MetaModel::MetaObject>;
    ~ITablePage() override;

    virtual DBObject get_meta_type() const = 0;
    virtual Glib::RefPtr<Gio::ListStore<MetaItem>> get_store() const = 0;
    virtual Gtk::ColumnView& get_view() const = 0;
    // The cell widgets a row makes (the view's columns, unless a page packs its cells in one).
    virtual std::size_t cells_per_row() const;
    // Called after rows were added, removed or moved (the page refreshes what depends on order).
    virtual void rows_changed() {}

    // The table a table page loads or saves (`operation`); null, and a critical message, for any
    // other object.
    static std::shared_ptr<Verdane::MetaModel::MetaTable> table_of(const MetaObjectPtr& meta, const char* operation);
    // The menu "menu_common" of "/app/ui/Objects/Table/menu.ui".
    static Glib::RefPtr<Gio::MenuModel> load_context_menu();
    // The row menu on a right click in `view` (made on the first one); it goes with the view.
    static void attach_context_menu(Gtk::ColumnView& view);
    // The list and its inner view paint no background of their own: the notebook's page under
    // them is filled in the same colour already. A wide table's list is most of the window, and the
    // cairo renderer fills each layer whole. Its cells' separators are drawn in one colour.
    static void paint_on_page(Gtk::ColumnView& view);
    // A field edited in a dialog: an edit icon and Ctrl+Return run `open`.
    static void attach_opener(Gtk::Entry& entry, std::function<void()> open);

    virtual void row_new_and_append();
    // After the first selected row; nothing without a selection.
    virtual void row_new_and_insert();
    // Copies of the selected rows after the last selected one, in selection order.
    virtual void row_new_and_clone();

    // The clipboard form of the selected rows.
    std::string rows_to_text() const;
    void rows_copy_to_clipboard(const Glib::RefPtr<Gdk::Clipboard>& clipboard) const;
    void rows_cut_to_clipboard(const Glib::RefPtr<Gdk::Clipboard>& clipboard);
    // Adds the rows of a clipboard text after the last selected row (at the end without a
    // selection). Throws Tavrin::Error for text that is not JSON or holds another kind ("Data type
    // not match"); nothing is added then.
    void rows_paste_text(const std::string& text);
    // The same from the clipboard, read in the background; what fails comes out of the finish.
    void rows_new_and_paste(const Glib::RefPtr<Gdk::Clipboard>& clipboard, Verdane::AsyncCallback callback);
    static void rows_new_and_paste_finish(const Verdane::AsyncResultPtr& result);

    // Every row operation first takes in the rows still waiting to be shown (fill_rows).
    void rows_move_up() override;
    void rows_move_down() override;
    void rows_delete() override;
    void rows_select_all() override;
    void rows_select_inverse() override;

    // Puts `rows` in the store in place of what it held. An object the store shows already keeps
    // its item, and where it stands in both lists its row is left alone (GTK keeps its widgets):
    // a reload that changed one row of a thousand replaces that one. The others come as many as
    // fit in fill_budget at once and the next ones so per turn of the main loop, since GTK builds
    // the widgets of the first couple of hundred rows as they arrive (and tears down those of the
    // rows they replace, so the old rows go as the new ones come, a slice at a time). Rows past
    // those go in together, and so does the rest of a fill that replaces nothing when it is at
    // most half of what a turn added. A fill into an empty list in sight takes the rows that fill
    // the view in its first turn, whatever their cost, and when the rest is more than twice what
    // the turn has room for after them, no more: the frame that shows a full view comes sooner, and
    // the rows below come with the next turns. A short list (at most fill_whole_cells cells) comes
    // whole in that first turn, however long it takes on a busy machine.
    void fill_rows(const std::vector<MetaObjectPtr>& rows);
    // The rows still waiting go in now (before a row operation).
    void flush_rows();
    // Every row in order, those still waiting included (for a save, which leaves the list alone).
    std::vector<MetaObjectPtr> all_rows() const;
    bool get_filling() const { return pending_at_ < pending_.size() || stale_ > 0; }
    // The first rows of a turn, which measure the cost of one.
    static constexpr unsigned fill_slice = 4;
    // Main-thread time a turn spends adding rows.
    static constexpr std::chrono::milliseconds fill_budget{8};
    static constexpr unsigned fill_widget_rows = 240;
    // GTK builds every row of a short list at once, so its rows below the view cost less than a
    // second turn, which waits for the frames after the first (a table's 64 indexes came in one
    // frame or in three, by how fast the machine was at the moment).
    static constexpr unsigned fill_whole_cells = 400;

    // A new empty object of a kind the pages list, or null.
    static MetaObjectPtr new_object(DBObject kind);
    // Sets the ordinals from `from` on: the row there keeps its own, the next ones count on.
    void renumber_from(unsigned from);

protected:
    std::vector<unsigned> selected_positions() const;
    // Gone with the page: a clipboard read that outlives it adds nothing.
    std::shared_ptr<int> page_alive_ = std::make_shared<int>(0);
    void insert_row(unsigned position, const MetaObjectPtr& meta);

private:
    // Adds waiting rows, each in place of an old one while any is left, until `budget` is spent
    // (at least fill_slice of them); with `first_screen`, those that fill the view at least.
    void fill_for(std::chrono::milliseconds budget = fill_budget, bool first_screen = false);
    // How many rows fill the view, from the rows it holds and its height without them (0: unknown).
    std::size_t rows_in_sight(int header) const;
    // The waiting rows from ..< to as the store's items, made for those that have none yet.
    std::vector<Glib::RefPtr<MetaItem>> pending_items(std::size_t from, std::size_t to);

    // While filling the store holds from_ rows that stay, the pending_at_ rows placed so far, then
    // stale_ rows of what it held before, then the rows that stay at its end. A waiting row's item
    // is null until it is made (pending_items).
    std::vector<Glib::RefPtr<MetaItem>> pending_;
    std::vector<MetaObjectPtr> pending_rows_;
    std::size_t from_ = 0;
    std::size_t pending_at_ = 0;
    std::size_t stale_ = 0;
    sigc::connection filling_;
    unsigned fill_serial_ = 0; // a frame's turn of an older fill takes nothing
};

} // namespace Tavrin::Objects::Table
