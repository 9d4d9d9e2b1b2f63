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
    // connection leaves the window without one.
    void initialize(IConnectionPtr connection, const std::string& database, const std::string& schema);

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
    std::string database_, schema_;
    Gtk::Label* context_ = nullptr;
    Gtk::ComboBoxText* encoding_ = nullptr;
    Gtk::Switch* continue_ = nullptr;
    std::shared_ptr<Tools::ExecutorRunHost> host_;
};

} // namespace Tavrin
