#pragma once

#include "application/Dialogs/SelfDeleting.hpp"

#include <gtkmm/window.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class ToggleButton;
} // namespace Gtk
namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}

namespace Tavrin::Builder {

class BuilderView;

// "SQL builder": the visual SELECT builder in a modal window over its parent. OK hands the built
// statement to whoever opened the window, Execute hands it over to be run; both, Cancel, Escape
// and closing the window then destroy it. The window deletes itself: callers create, initialize
// and present it, connect to signal_response() and keep no pointer.
class SqlBuilderDialog : public Gtk::Window {
public:
    // Over `parent`, or over the application's active window without one.
    static SqlBuilderDialog* create(Gtk::Window* parent = nullptr);
    ~SqlBuilderDialog() override;

    // Gives the builder its connection (a null one is refused with a critical log).
    void initialize(const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection);

    // The statement, and whether it is to be run (Execute) or only inserted (OK).
    sigc::signal<void(const std::string&, bool)>& signal_response() { return signal_response_; }

    BuilderView& get_builder_view() const { return *builder_; }
    Gtk::Button& get_ok() const { return *ok_; }
    Gtk::Button& get_execute() const { return *execute_; }
    Gtk::Button& get_cancel() const { return *cancel_; }
    Gtk::ToggleButton& get_statement_toggle() const { return *toggle_; }

private:
    explicit SqlBuilderDialog(Gtk::Window* parent);
    void respond(bool execute);
    // Hides the window and deletes it from the main loop.
    void dismiss();

    BuilderView* builder_ = nullptr;
    Gtk::Button* ok_ = nullptr;
    Gtk::Button* execute_ = nullptr;
    Gtk::Button* cancel_ = nullptr;
    Gtk::ToggleButton* toggle_ = nullptr;
    std::shared_ptr<Verdane::Contracts::Database::IConnection> connection_;
    std::vector<sigc::connection> connections_;
    Dialogs::SelfDeleting deleting_{*this};
    sigc::signal<void(const std::string&, bool)> signal_response_;
};

} // namespace Tavrin::Builder
