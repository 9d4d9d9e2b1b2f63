#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>

namespace Gtk {
class ColumnView;
class MultiSelection;
} // namespace Gtk
namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}

namespace Tavrin::Builder {

// A tree of the connection's schemas with their tables and views, read in the background, whose
// selected tables and views can be dragged out as quoted names.
class EntityView : public Gtk::Box {
public:
    EntityView();
    ~EntityView() override;

    void initialize(const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection);
    bool is_loading() const { return loading_; }
    // What a drag carries: the selected tables and views as `schema`.`name`, joined by ","; empty
    // when only schemas (or nothing) are selected.
    std::string drag_text() const;

    Gtk::MultiSelection& get_selection() const { return *selection_; }

private:
    Gtk::ColumnView* entities_ = nullptr;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    bool loading_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Builder
