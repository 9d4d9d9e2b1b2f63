#pragma once

#include "application/Tools/ToolWindow.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Gtk { class ComboBoxText; class Label; class Switch; }

namespace Tavrin {

namespace Tools { class ExecutorRunHost; }

// "Execute SQL file": runs a script file, in the encoding the user picks, on one connection through
// an ExecutorRunHost on its own thread, after showing the beginning of the file.
//
// The window deletes itself once closed; a run in progress goes on to its end with its own
// references. Without a connection it cannot start.
class Executor : public Tools::ToolWindow {
public:
    // How much of the file the preview shows, at most.
    static constexpr std::size_t preview_size = 512;

    // Loads "/app/ui/executor.ui".
    static Executor* create();
    Executor(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~Executor() override;

    // Keeps the connection and the names the user sees (the script runs in `database`). A null
    // connection leaves the window without one. The databases the user can see are listed in the
    // background, so that another can be chosen before the run.
    void initialize(IConnectionPtr connection, const std::string& database, const std::string& schema);
    // Where the script runs: the database it was opened for, or the one chosen since.
    const std::string& get_database() const { return database_; }
    // Chooses a listed database (or the one given, while the list loads); false when not listed.
    bool set_database(const std::string& database);
    // The databases the list offers, and whether it is still being read.
    const std::vector<std::string>& get_databases() const { return listed_; }
    bool get_databases_loading() const { return databases_loading_; }

    // "SQL file: <path>" and "Context: Database: <database>, Schema: <schema>".
    void update_expander_title();
    // The charset name of the chosen encoding ("UTF-8" when none is chosen).
    std::string get_encoding() const;
    // Chooses the encoding with this charset name; false when the list has none.
    bool set_encoding(const std::string& charset);
    std::vector<std::string> get_encodings() const;
    bool get_continue_on_error() const;

    // Shows the first bytes of the file in the chosen encoding.
    void preview();
    // Needs a connection and an existing file.
    void start() override;

    // The text of the first `bytes` of a file in `charset`, as UTF-8. A character cut by the end
    // of the bytes shows as nothing; bytes invalid in the charset throw Glib::ConvertError with
    // their offset in the message.
    static std::string preview_text(const std::string& bytes, const std::string& charset);

protected:
    bool can_start() const override;
    void file_changed() override;
    void file_button_clicked() override;

private:
    void show_context();
    void load_databases();
    void list_databases(const std::vector<std::string>& names);

    std::string database_, schema_;
    bool databases_loading_ = false;
    // Which list read is the latest: an older one that answers late is ignored.
    unsigned databases_request_ = 0;
    std::vector<std::string> listed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Gtk::Label* context_ = nullptr;
    Gtk::ComboBoxText* databases_ = nullptr;
    Gtk::ComboBoxText* encoding_ = nullptr;
    Gtk::Switch* continue_ = nullptr;
    std::shared_ptr<Tools::ExecutorRunHost> host_;
};

} // namespace Tavrin
