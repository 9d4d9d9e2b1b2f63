#pragma once

#include "application/Contracts/Ide/IWorksheet.hpp"

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>

typedef struct _PanelWidget PanelWidget;
namespace Gtk { class Label; }
namespace Tavrin::Editor { class CodeView; }
namespace Tavrin::Contracts::Ide { class IApplication; }
namespace Tavrin::IntelliSense { class DataHostManager; }
namespace Tavrin::Verdane::Contracts::Setting { class IUserSetting; class EditorSetting; }

namespace Tavrin::Objects {

// The base of every page of a workspace's dock (query, table data, explorer, designers, …). The
// dock page itself is a libpanel panel widget that the worksheet owns as its parent: the
// worksheet is that panel's child, and the panel is what frames hold, raise and close. The
// panel's "modified" flag is the worksheet's unsaved-changes flag.
//
// Subclasses call the base initialize first; they replace load and save when they have something
// to load or save, and then clear the flag (and, after a save, emit "changed") themselves. An edit
// sets the flag with set_dirty(true) and emits "changed".
//
// The panel is floating until a frame takes it; a worksheet never placed in a frame is released
// with release_unplaced().
//
// A worksheet is handed the application by the workspace that builds it (null in a window of its
// own, as in tests): it takes the preferences and the documents folder from there.
class Worksheet : public Gtk::Box, public Contracts::Ide::IWorksheet {
public:
    explicit Worksheet(Contracts::Ide::IApplication* application);
    ~Worksheet() override;
    Worksheet(const Worksheet&) = delete;
    Worksheet& operator=(const Worksheet&) = delete;

    // The worksheet a dock page shows, or null for a page that is no worksheet.
    static Worksheet* from_panel(PanelWidget* panel);
    // Null once the dock page is gone.
    PanelWidget* get_panel() const { return panel_; }
    // Whether the page stands in a frame (false once it was closed).
    bool is_placed() const;
    void release_unplaced();

    // Keeps the connection (without owning it) and the names; the status message is composed
    // here once: "database.", "schema." when it differs from the database, then the object.
    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;
    // Default load: clears the flag. Default save: clears the flag and emits "changed".
    void load(Verdane::AsyncCallback callback) override;
    void load_finish(const Verdane::AsyncResultPtr& result) override;
    void save(Verdane::AsyncCallback callback) override;
    void save_finish(const Verdane::AsyncResultPtr& result) override;

    Contracts::Ide::ConnectionPtr get_connection() const override { return connection_.lock(); }
    std::string get_database() const override { return database_; }
    void set_database(const std::string& value) override;
    std::string get_schema() const override { return schema_; }
    void set_schema(const std::string& value) override;
    std::string get_object() const override { return object_; }
    // Always stores, retitles the page and notifies, even for the same name.
    void set_object(const std::string& value) override;
    std::string get_extend() const override { return extend_; }
    void set_extend(const std::string& value) override;
    std::string get_message() const override { return message_; }
    bool get_dirty() const override;
    // The SQL editor of a worksheet that edits SQL (the status bar and the editor actions work on
    // it); null for the others.
    virtual Editor::CodeView* get_view_editor() const { return nullptr; }

    // The application the worksheet was handed (borrowed; null when none).
    Contracts::Ide::IApplication* get_application() const { return application_; }
    // The application's preferences store; null without an application or a store.
    std::shared_ptr<Verdane::Contracts::Setting::IUserSetting> get_setting() const;
    // Its editor part (font, tabs, …), which the worksheet's code views follow; null when none.
    std::shared_ptr<Verdane::Contracts::Setting::EditorSetting> get_editor_setting() const;
    // The application's completion caches and snippet stores, which its code views complete from
    // (borrowed; null without an application).
    IntelliSense::DataHostManager* get_datahosts() const;
    // The connection's folder below the application's documents folder ("" without a connection,
    // an application or a documents folder).
    std::string get_folder() const;

    // The tab's title and icon, kept by the dock page.
    std::string get_title() const;
    void set_title(const std::string& title);
    std::string get_icon_name() const;
    void set_icon_name(const std::string& icon);

    // A page the layout brought back at start-up: the first read of its object tells a failure
    // (the object dropped since) in the page only, never in an alert that takes the focus from
    // whatever the user turned to meanwhile.
    void set_restored(bool restored) { restored_ = restored; }
    bool get_restored() const { return restored_; }
    // The failure of the last read of the worksheet's object, shown above the page ("" when that
    // read succeeded or none failed yet).
    std::string get_load_notice() const;

    // "database", "schema", "object", "extend", "dirty", "message" were written.
    sigc::signal<void(const std::string&)>& signal_property_notify() { return signal_property_notify_; }

protected:
    // Sets or clears the dock page's "modified" flag (notifies "dirty" on a change).
    void set_dirty(bool dirty);
    // Calls `follow` with the dirty state now and at each change (a designer's Save follows it).
    // The connection is the caller's to end in its destructor, before what `follow` touches goes.
    sigc::connection follow_dirty(std::function<void(bool)> follow);
    // How a read of the object ended: `failure` "" takes the notice away; a failure shows it above
    // the page and, unless the page was restored and this is its first read, in an alert too.
    void report_load(const std::string& failure);
    // Notifies "message" (the status bar shows it).
    void set_message(const std::string& message) {
        message_ = message;
        signal_property_notify_.emit("message");
    }

    std::string object_;
    std::string message_;

private:
    Contracts::Ide::IApplication* application_;
    PanelWidget* panel_ = nullptr;
    Gtk::Label* notice_ = nullptr;
    bool restored_ = false;
    std::weak_ptr<Verdane::Contracts::Database::IConnection> connection_;
    std::string database_;
    std::string schema_;
    std::string extend_;
    sigc::signal<void(const std::string&)> signal_property_notify_;
};

} // namespace Tavrin::Objects
