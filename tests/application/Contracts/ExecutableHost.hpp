/*
 * Provides a real window in which tests run SQL through the shared execution contract and then
 * read back what the user would see. Running puts the text into the editor, starts the inherited
 * execution and turns the main loop until the completion arrives. The outcome is afterwards read
 * from the widgets themselves: messages from the log's text buffer, and results from the notebook
 * pages behind it. Signals of the contract also keep the Run button in step and collect the
 * executed statements in order.
 */
#pragma once

// Shared by the tests of what views do with the SQL they run.
#include "application/Contracts/IViewExecutable.hpp"
#include "application/DataGrid/DataGridView.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Widgets/ColorTextView.hpp"
#include "application/Widgets/TitleBar.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/paned.h>
#include <gtkmm/window.h>

#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace Tavrin::TestSupport {

using Verdane::AsyncResultPtr;

// The smallest view that runs SQL: a Run button over an editor and, below it, the notebook whose
// page 0 is the message log (hidden until the first result or failure).
class ExecutableHost : public Tavrin::Contracts::IViewExecutable {
public:
    // Builds the widget tree first and connects the signals last, since the handlers use the
    // button created here. The accessors hand out these same widgets, so the inherited code works
    // on what the window shows.
    explicit ExecutableHost(IConnectionPtr connection) : connection_(std::move(connection)) {
        // A toplevel window has no parent to own it, so this object does and deletes it in the
        // destructor. The managed children belong to their containers and go with the window.
        window_ = new Gtk::Window();
        window_->set_default_size(900, 600);
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        run_ = Gtk::make_managed<Gtk::Button>("Run");
        run_->set_halign(Gtk::Align::START);
        box->append(*run_);
        paned_ = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::VERTICAL);
        paned_->set_vexpand(true);
        paned_->set_position(160);
        editor_ = Gtk::make_managed<Tavrin::Editor::CodeView>();
        book_ = Gtk::make_managed<Gtk::Notebook>();
        message_ = Gtk::make_managed<Tavrin::Widgets::ColorTextView>();
        // The log has to be appended before any result, because tabs() relies on it being page 0.
        book_->append_page(*message_, *Gtk::make_managed<Gtk::Label>("Message"));
        book_->set_visible(false);
        paned_->set_start_child(*editor_);
        paned_->set_end_child(*book_);
        box->append(*paned_);
        window_->set_child(*box);

        // A click passes no completion, so a test that clicks must watch the widgets or signals to
        // learn when the run is over.
        run_->signal_clicked().connect([this] { parse_and_execute_sql(nullptr); });
        // The button is insensitive for as long as a run lasts, so a second click cannot start
        // another one.
        signal_running_changed().connect([this](bool running) { run_->set_sensitive(!running); });
        signal_command_executed().connect([this](const std::string& sql) { executed.push_back(sql); });
    }
    ~ExecutableHost() override { delete window_; }

    IConnectionPtr get_connection() const override { return connection_; }
    Gtk::Paned* get_view_paned() const override { return paned_; }
    Tavrin::Editor::CodeView* get_view_editor() const override { return editor_; }
    Gtk::Notebook* get_book_results() const override { return book_; }
    Tavrin::Widgets::ColorTextView* get_view_message() const override { return message_; }

    Gtk::Window& window() { return *window_; }
    Gtk::Button& run_button() { return *run_; }

    // Starts `start` with a completion and waits for it.
    bool finish(const std::function<void(Tavrin::Verdane::AsyncCallback)>& start) {
        bool done = false;
        start([&done](const AsyncResultPtr&) { done = true; });
        return Tavrin::TestSupport::run_main_loop_until([&] { return done; }, std::chrono::seconds(30));
    }
    // Replaces the whole editor text before running, so nothing of an earlier run is executed
    // again.
    bool run(const std::string& text) {
        editor_->set_text(text);
        return finish([this](auto cb) { parse_and_execute_sql(std::move(cb)); });
    }

    // The messages of the log without their time stamps; a line of a time cost ends in "T".
    std::vector<std::string> messages() const {
        const std::string text = Tavrin::TestSupport::buffer_text(message_->get_editor_message().get_buffer()->gobj());
        static const std::regex stamp(R"(\d\d:\d\d:\d\d\.\d{3}   )");
        static const std::regex cost(R"(time cost: (\d+[HMS] )*\d+ms$)");
        std::vector<std::string> out;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            // The last line may lack a line break; it then ends where the text ends, and the step
            // past it finishes the loop.
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            std::smatch m;
            // The stamp counts only at the very start of a line, so a time inside a statement does
            // not begin a new message.
            if (std::regex_search(line, m, stamp, std::regex_constants::match_continuous))
                out.push_back(line.substr(m.length()));
            else if (!out.empty())
                out.back() += "\n" + line; // a statement written over several lines
            start = end + 1;
        }
        // Durations are replaced only after the lines are joined, so the pattern sees each message
        // whole and matches a cost at its end.
        for (auto& message : out) message = std::regex_replace(message, cost, "time cost: T");
        return out;
    }

    // What a test compares for one result page. The defaulted equality takes in every field, so an
    // expected list can be checked against tabs() in one step.
    struct Tab {
        std::string title;
        std::size_t rows;
        std::size_t columns;
        std::string first_cell;
        bool operator==(const Tab&) const = default;
    };
    std::vector<Tab> tabs() const {
        std::vector<Tab> out;
        // Counting starts at 1 because page 0 is the message log.
        for (int i = 1; i < book_->get_n_pages(); ++i) {
            auto* page = book_->get_nth_page(i);
            auto* grid = dynamic_cast<Tavrin::DataGrid::DataGridView*>(page);
            auto* bar = dynamic_cast<Tavrin::Widgets::BookTitleBar*>(book_->get_tab_label(*page));
            // A page that is no grid, or has another kind of label, still yields an entry. The
            // list thus keeps the number and order of the pages, and the comparison fails with a
            // readable title.
            if (!grid || !bar) {
                out.push_back({"not a result tab", 0, 0, ""});
                continue;
            }
            const auto& model = grid->get_model();
            // The first cell can be null, so the pointer is tested before its text is taken.
            auto first = model->get_value_at(0, 0);
            out.push_back({bar->get_text(), model->get_n_items(), model->get_columns().size(),
                           first ? first->to_string() : ""});
        }
        return out;
    }

    std::vector<std::string> executed;

private:
    IConnectionPtr connection_;
    Gtk::Window* window_ = nullptr;
    Gtk::Button* run_ = nullptr;
    Gtk::Paned* paned_ = nullptr;
    Tavrin::Editor::CodeView* editor_ = nullptr;
    Gtk::Notebook* book_ = nullptr;
    Tavrin::Widgets::ColorTextView* message_ = nullptr;
};

// Being in the same namespace as the host, this is found by the test framework, which then prints
// a mismatching tab in readable form instead of as raw bytes.
inline std::ostream& operator<<(std::ostream& out, const ExecutableHost::Tab& t) {
    return out << "{" << t.title << ", " << t.rows << " rows, " << t.columns << " columns, " << t.first_cell << "}";
}

} // namespace Tavrin::TestSupport
