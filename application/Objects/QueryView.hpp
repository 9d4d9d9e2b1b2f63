#pragma once

#include "application/Contracts/IRecoverable.hpp"
#include "application/Contracts/IViewExecutable.hpp"
#include "application/Objects/Worksheet.hpp"

#include <giomm/menu.h>
#include <giomm/menumodel.h>
#include <gtkmm/filechoosernative.h>
#include <glibmm/ustring.h>

#include <functional>

#include <memory>
#include <string>

typedef struct _GFile GFile;
typedef struct _GFileMonitor GFileMonitor;
namespace Gtk { class Notebook; class Paned; class Widget; }
namespace Tavrin::Widgets { class ColorTextView; class Toolbar; }
namespace Tavrin::Integrate { class AiTransform; }

namespace Tavrin::Objects {

// The SQL worksheet of a workspace: a toolbar, an editor with completion for the connection, and
// below it the results notebook (the message log first, then result grids). Running SQL is the
// executable-view contract's; the worksheet adds the explain menu of its database kind, beautify
// and minify, a bound SQL file (watched for changes by other programs), load and save through
// file dialogs in the connection's "Queries" folder, and the backup of unsaved text into the
// connection's "AutoSave" folder that the workspace layout keeps across restarts.
//
// The page's "modified" flag follows the editor: every change of its text sets it; only a save,
// a load, an accepted reload and a restore clear it.
class QueryView : public Worksheet,
                  public Contracts::IViewExecutable,
                  public Contracts::IRecoverable,
                  public Contracts::Ide::IDataSheet {
public:
    explicit QueryView(Contracts::Ide::IApplication* application);
    ~QueryView() override;

    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;
    // The "query.load" command: offers to keep unsaved text, then opens a file chosen by the user.
    void load(Verdane::AsyncCallback callback) override;
    // save_file; a failure is logged and rethrown by save_finish (the flag stays set).
    void save(Verdane::AsyncCallback callback) override;

    Contracts::Ide::ConnectionPtr get_connection() const override { return Worksheet::get_connection(); }
    Gtk::Paned* get_view_paned() const override { return paned_; }
    Editor::CodeView* get_view_editor() const override { return editor_; }
    Gtk::Notebook* get_book_results() const override { return notebook_; }
    Widgets::ColorTextView* get_view_message() const override { return message_; }
    // The current result tab's grid, or null while the message log is in front.
    DataGrid::DataGridView* get_datagrid() const override;
    // The current page of the results notebook.
    Gtk::Widget* get_active() const;

    // Replaces the editor's whole text (which marks the worksheet modified).
    void set_sql(const std::string& content);
    // Lays the selection (or the whole text) out again through the connection's formatter.
    void beautify();
    void minify();
    // The selected text to the AI service with `model`; its answer runs only once the user confirms it.
    void parse_and_transform(const std::string& model, Verdane::AsyncCallback callback);
    // The cursor as a character offset; an offset past the end places it at the end.
    int get_position() const;
    void set_position(int position);

    const std::string& get_filename() const { return filename_; }
    // Binds the worksheet to a file: the tab takes its base name; an existing file is watched and,
    // while the worksheet holds no unsaved text, loaded.
    void set_filename(const std::string& filename);
    // Binds and watches the file without loading it: the editor already holds its text (or text
    // restored from a backup that must not be replaced).
    void bind_filename(const std::string& filename) { bind_file(filename, false); }
    // Writes the editor into the bound file (nothing when it is unmodified), or into a file the
    // user chooses when there is none. Fails with the write's error or the dialog's dismissal.
    void save_file(Verdane::AsyncCallback callback);
    void save_file_finish(const Verdane::AsyncResultPtr& result);

    void backup(const std::string& auto_save_path, Verdane::AsyncCallback callback) override;
    std::string backup_finish(const Verdane::AsyncResultPtr& result) override;
    void restore(const std::string& filename, bool dirty, Verdane::AsyncCallback callback) override;
    void restore_finish(const Verdane::AsyncResultPtr& result) override;
    // The backup file that holds this worksheet's text ("" for none): the one it was restored
    // from (adopt_backup) until a newer one is written. A backup is written whole to a file beside
    // it, private to the user (0600), and holds the editor's bytes exactly; backup_charset() is
    // their encoding, for restore_charset() before the next restore. A failed backup fails
    // backup_finish and leaves the previous backup named.
    const std::string& get_backup() const { return backup_; }
    const std::string& backup_charset() const { return backup_charset_; }
    void adopt_backup(const std::string& path, const std::string& charset) {
        backup_ = path;
        backup_charset_ = charset;
    }
    // The encoding the next restore reads in ("" or unknown: the editor's own).
    void restore_charset(const std::string& charset);
    // "tavrin-query-MMDDHHMMSS-N.sql": a name no earlier backup of this process used and no file
    // in `folder` has. It looks at the disk: off the main loop.
    static std::string backup_name(const std::string& folder);
    // Whether `name` (a base name) is one backup_name makes.
    static bool is_backup_name(const std::string& name);

    // The connection's "Queries" folder, or "" while the documents folder is unknown.
    std::string queries_folder() const;
    Widgets::Toolbar* get_toolbar() const { return toolbar_; }
    Gtk::Widget* get_explain_button() const { return explain_; }
    // Expires when the worksheet is destroyed (for completions that may outlive it).
    std::weak_ptr<int> lifetime() const { return alive_; }
    // Whether a file is being read into the editor (its completion decides the unsaved state).
    bool is_loading() const { return loads_ > 0; }
    // Whether the bound file is being watched.
    bool is_watching() const { return monitor_ != nullptr; }

private:
    void bind_file(const std::string& filename, bool load);
    void watch();
    void unwatch();
    void on_file_event(GFile* file, GFile* other, int event);
    // Whether the page is where a user sees it: in a frame of a window.
    bool watches_for_user() const;
    // Asks whether the file changed by another program is to be read again.
    void offer_reload();
    // Asks whether to keep the page of a file that is gone; "No" closes it.
    void ask_to_keep(const Glib::ustring& question);
    void ask_about_file(const Glib::ustring& question, const Glib::ustring& detail,
                        std::function<void(bool)> answered);
    void reload_file();
    void load_file();
    // A modal file dialog over the worksheet's window, in the "Queries" folder, SQL files first.
    Glib::RefPtr<Gtk::FileChooserNative> file_dialog(const Glib::ustring& title, Gtk::FileChooser::Action action,
                                                     const Glib::ustring& accept);
    void write_file(const std::string& path, std::function<void(std::exception_ptr)> done);
    // Reads `path` into the editor; `done` gets the failure, or null.
    void read_file(const std::string& path, std::function<void(std::exception_ptr)> done);
    void mark_changed(bool dirty);
    // The editor menu's "OpenAI" section: one entry per model, while the service is configured.
    void refresh_ai_section();
    // Size and modification time of a file, "" when it is missing.
    static std::string stamp_of(const std::string& path);

    Widgets::Toolbar* toolbar_ = nullptr;
    Gtk::Widget* explain_ = nullptr;
    Gtk::Paned* paned_ = nullptr;
    Gtk::Notebook* notebook_ = nullptr;
    Editor::CodeView* editor_ = nullptr;
    Widgets::ColorTextView* message_ = nullptr;
    Glib::RefPtr<Gio::MenuModel> menu_mysql_, menu_mariadb_, menu_postgresql_, menu_query_;
    // The editor's context menu: the source view's own entries, the query menu's and the AI section.
    Glib::RefPtr<Gio::MenuModel> menu_source_;
    Glib::RefPtr<Gio::Menu> menu_editor_;
    // Made at the first transform, kept for the worksheet's life.
    std::unique_ptr<Integrate::AiTransform> transform_;
    sigc::connection network_changed_;
    std::string filename_;
    std::string backup_;
    std::string backup_charset_;
    GFileMonitor* monitor_ = nullptr;
    // How long a deleted file may take to come back before the worksheet asks about it.
    static constexpr unsigned deletion_settle_ms = 300;
    sigc::connection deletion_check_;
    // The bound file as the worksheet last knew it (its own write, a reload, a question answered):
    // late or repeated events about that same state are not a new change.
    std::string known_state_;
    bool asking_ = false;
    int loads_ = 0;
    // What completions that may outlive the worksheet look at.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Objects
