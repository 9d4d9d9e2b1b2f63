#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>

#include <memory>
#include <string>

namespace Gtk {
class Notebook;
class Paned;
} // namespace Gtk
namespace Tavrin::Editor {
class CodeView;
}
namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}

namespace Tavrin::Builder {

class ExpressionView;
class FromView;
class GroupView;
class HavingView;
class LimitView;
class OrderView;
class SelectView;
class WhereView;
class BuilderView;

// The actions of the clause views' menus, in the group "builder" of the builder view: each works
// on the clause page that is current.
class BuilderActions {
public:
    explicit BuilderActions(BuilderView& view);
    Glib::RefPtr<Gio::SimpleActionGroup> get_group() const { return group_; }

private:
    BuilderView& view_;
    Glib::RefPtr<Gio::SimpleActionGroup> group_;
};

// The visual SELECT builder: one page per clause beside a read-only preview of the statement,
// rebuilt on every edit.
class BuilderView : public Gtk::Box {
public:
    BuilderView();
    ~BuilderView() override;

    void initialize(const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection);
    // The statement: SELECT, then every other clause that has something to write, in SQL order.
    std::string build_statements() const;
    // The current page.
    ExpressionView* get_active() const;

    Gtk::Paned& get_paned() const { return *paned_; }
    Gtk::Notebook& get_book() const { return *book_; }
    Editor::CodeView& get_statement() const { return *statement_; }
    FromView& get_from() const { return *from_; }
    SelectView& get_select() const { return *select_; }
    WhereView& get_where() const { return *where_; }
    GroupView& get_group() const { return *group_; }
    HavingView& get_having() const { return *having_; }
    OrderView& get_order() const { return *order_; }
    LimitView& get_limit() const { return *limit_; }
    BuilderActions& get_actions() const { return *actions_; }

private:
    void switch_page(Gtk::Widget* page);
    void refresh();

    Gtk::Paned* paned_ = nullptr;
    Gtk::Notebook* book_ = nullptr;
    Editor::CodeView* statement_ = nullptr;
    FromView* from_ = nullptr;
    SelectView* select_ = nullptr;
    WhereView* where_ = nullptr;
    GroupView* group_ = nullptr;
    HavingView* having_ = nullptr;
    OrderView* order_ = nullptr;
    LimitView* limit_ = nullptr;
    std::unique_ptr<BuilderActions> actions_;
    std::shared_ptr<Verdane::Contracts::Database::IConnection> connection_;
    sigc::connection switch_;
};

} // namespace Tavrin::Builder
