#pragma once

#include "core/Contracts/Database/IConnectionFwd.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "application/Dialogs/DialogSupport.hpp"
#include "application/Dialogs/FileChooser.hpp"
#include "application/Dialogs/SelfDeleting.hpp"

#include <glibmm/refptr.h>
#include <gtkmm/builder.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <functional>
#include <string>
#include <vector>

typedef struct _AdwExpanderRow AdwExpanderRow;
typedef struct _AdwEntryRow AdwEntryRow;
namespace Gtk { class Button; class Label; class ProgressBar; class FileChooserNative; class FileFilter; }
namespace Tavrin::Editor { class CodeView; }

namespace Tavrin::Tools {

// The summary row, the pulsing bar, the message view and the start button of a tool window,
// refreshed from a run's progress record every 100 ms. Each run gets its own record, so a second
// run never sees the counters, the queue or the finished flag of the first. The timer lives no
// longer than the monitor: a window closed mid-run stops touching its widgets while the worker,
// which holds its own references, runs to its end.
class RunMonitor {
public:
    // Takes "label_summary", "widget_progress", "editor_message" and "button_start" from the
    // window's builder and shows zero counters.
    RunMonitor(Gtk::Window& window, const Glib::RefPtr<Gtk::Builder>& builder);
    ~RunMonitor();
    RunMonitor(const RunMonitor&) = delete;
    RunMonitor& operator=(const RunMonitor&) = delete;

    // Shows `progress` from now on and refreshes until the run finished and every queued line is shown.
    void watch(Verdane::Contracts::ThreadProgressPtr progress);
    // Calls `begin` to start the worker of a run, then watches its record; a run that fails to
    // start ends at once with the reason as its message, so the window never stays running.
    void launch(const Verdane::Contracts::ThreadProgressPtr& progress, const std::function<void()>& begin);
    bool is_running() const { return timer_.connected(); }
    // The record of the last run (null before the first); the worker keeps writing it after the
    // window is gone.
    const Verdane::Contracts::ThreadProgressPtr& get_progress() const { return progress_; }
    // Emitted on the tick that saw the run end, after its last lines were shown.
    sigc::signal<void()>& signal_finished() { return signal_finished_; }

    void set_text(const std::string& text);
    void append(const std::string& text);
    // The log as shown, white space included.
    std::string get_text() const;

    // One refresh; returns whether the timer stays.
    bool tick();

private:
    void show_summary(std::uint64_t total, std::uint64_t processed, std::uint64_t error, std::int64_t elapsed);

    Gtk::Window& window_;
    Gtk::Label* summary_ = nullptr;
    Gtk::ProgressBar* bar_ = nullptr;
    Editor::CodeView* messages_ = nullptr;
    Verdane::Contracts::ThreadProgressPtr progress_;
    sigc::connection timer_;
    sigc::signal<void()> signal_finished_;
};

// What both tool windows are made of: the expander with the file row ("entry_row_filepath" with
// the chooser button "button_filepath") and the other option rows ("options"), the run monitor,
// and the "Close" and start buttons. The window deletes itself once closed (by its close button
// or the window manager): it is hidden at once and its C++ object deleted from the main loop.
class ToolWindow : public Gtk::Window {
public:
    using IConnectionPtr = Verdane::Contracts::Database::IConnectionPtr;

    ~ToolWindow() override;

    const IConnectionPtr& get_connection() const { return connection_; }
    std::string get_filepath() const;
    void set_filepath(const std::string& path);

    // Starts a run when the window can; does nothing otherwise.
    virtual void start() = 0;
    bool is_running() const { return monitor_.is_running(); }
    // The progress record of the last run (null before the first).
    const Verdane::Contracts::ThreadProgressPtr& get_progress() const { return monitor_.get_progress(); }
    RunMonitor& get_monitor() { return monitor_; }

protected:
    ToolWindow(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);

    // Whether a run could start now, leaving aside a run already going on.
    virtual bool can_start() const = 0;
    // The file entry changed.
    virtual void file_changed() = 0;
    // The chooser button of the file row.
    virtual void file_button_clicked() = 0;
    // Asks for the file to write (`save`) or read, proposing "<initial>.sql"
    // after the connection's initial database (else `fallback`).
    void ask_for_file(bool save, const std::string& fallback);
    // The same, proposing `proposed_name` (a file name, "" for none).
    void ask_for_file_named(bool save, const std::string& proposed_name);
    // Start and the option rows follow the run: usable between runs, not during one.
    virtual void update_sensitivity();
    // The start message of a window without a connection.
    void show_no_connection();

    IConnectionPtr connection_;
    AdwExpanderRow* expander_ = nullptr;
    AdwEntryRow* filepath_ = nullptr;
    Gtk::Widget* options_ = nullptr;
    Gtk::Button* start_ = nullptr;
    std::vector<sigc::connection> connections_;
    RunMonitor monitor_;

private:
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    Dialogs::SelfDeleting deleting_{*this, {}, false};
};

// The tool windows and the windows around them ask for files and format messages the dialogs' way.
using Dialogs::choose_file;
using Dialogs::format_text;
using Dialogs::script_file_filters;

} // namespace Tavrin::Tools
