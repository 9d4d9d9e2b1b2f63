#pragma once

#include "application/Objects/Worksheet.hpp"
#include "application/Widgets/HeldPages.hpp"
#include "core/Foundation/AsyncFwd.hpp"

#include <glibmm/refptr.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Builder;
class Notebook;
}
namespace Tavrin::Verdane::Contracts::Database { class IConnection; }
namespace Tavrin::Verdane::MetaModel { class MetaObject; }
namespace Tavrin::Widgets { class Toolbar; }

namespace Tavrin::Objects {

// Completes `callback` on the main loop (never inside the caller) with `error`, or with success.
void complete_later(Verdane::AsyncCallback callback, std::exception_ptr error);

// Runs `work` on a worker over a second session of the connection's server, which it closes
// afterwards: DDL commits by itself, and the user may hold a transaction on the worksheet's own
// session. Completes on the main loop with what `work` returned (or its error).
void run_on_ddl_session(const Contracts::Ide::ConnectionPtr& connection,
                        std::function<std::string(Verdane::Contracts::Database::IConnection&)> work,
                        Verdane::AsyncCallback callback);

// Asks for a new object's name over `over` ("Tavrin" window, `hint` above the entry). `named` gets
// a non-empty answer; Cancel, Escape, closing or an empty answer call `cancelled` instead. Neither
// is called once `alive` expired.
void ask_object_name(Gtk::Widget& over, std::weak_ptr<int> alive, const std::string& hint,
                     const std::string& placeholder, const std::string& default_text,
                     std::function<void(const std::string&)> named, std::function<void()> cancelled);

// The save of a designer of one named object (index, trigger; routines and views next):
// 1. a new object without a name asks for one (the designer's hint and placeholder); Cancel or an
//    empty answer saves nothing and completes with `save_cancelled`;
// 2. the designer makes its save job on the main loop from what its pages show;
// 3. the job runs in the background on a second session (run_on_ddl_session);
// 4. success: the designer learns that the object is saved, the dirty mark is cleared (unless the
//    user edited meanwhile) and "changed" is emitted; a failure keeps the mark and completes with
//    the server's error, which save_and_report shows once as the failure text with its code and
//    message.
class PreviewPage;
class WorkPage;

class ObjectDesigner : public Worksheet {
public:
    using Job = std::function<std::string(Verdane::Contracts::Database::IConnection&)>;
    static constexpr int save_cancelled = 1;

    struct SaveTexts {
        const char* hint;        // the name question's label (translated)
        const char* placeholder; // its entry's placeholder (translated)
        const char* failure;     // "... %d : %s" with the code and the message (not translated)
    };

    using MetaObjectPtr = std::shared_ptr<Verdane::MetaModel::MetaObject>;

    explicit ObjectDesigner(Contracts::Ide::IApplication* application) : Worksheet(application) {}
    ~ObjectDesigner() override;

    // Loads again an object that exists; a new one just clears the mark.
    void load(Verdane::AsyncCallback callback) override;
    void load_finish(const Verdane::AsyncResultPtr& result) override;
    // The pages are set up and the object (if any) was read.
    bool get_ready() const { return ready_; }
    // The last read's error ("" when it succeeded).
    const std::string& get_load_error() const { return load_error_; }

    void save(Verdane::AsyncCallback callback) override;
    void save_finish(const Verdane::AsyncResultPtr& result) override;
    // The save without the name question (a new object's name given).
    void save_as(const std::string& name, Verdane::AsyncCallback callback);
    // The save from the designer's action: a failure is shown over the designer.
    void save_and_report();
    // The failure text filled with the error's code and message.
    std::string failure_text(const std::exception_ptr& error) const;

    std::weak_ptr<int> lifetime() const { return alive_; }
    // A load or a save is running (a designer adds what its pages still fill).
    virtual bool get_busy() const { return busy_ > 0; }
    // The statements a save would run now (the preview's text).
    virtual std::string make() = 0;

    Gtk::Notebook& get_book() const { return *book_; }
    PreviewPage& get_preview() const { return *preview_; }

    // Whether the object exists on the server (opened from it, or saved).
    virtual bool is_new() const = 0;
    // A save asks for the name first (a new object not named yet).
    virtual bool needs_name() const { return is_new() && get_object().empty(); }

    // A save ended (whatever its outcome); a load ended.
    sigc::signal<void()>& signal_saved() { return signal_saved_; }
    sigc::signal<void()>& signal_loaded() { return signal_loaded_; }

protected:
    // Builds the view from `resource` (root `root_id`, children "toolbar" and "book_main") with the
    // "SQL Preview" tab last, rebuilt from make() whenever it is shown. The builder, for the
    // designer's own widgets of the view.
    Glib::RefPtr<Gtk::Builder> build_view(const char* resource, const char* root_id);
    // Puts the designer's pages before the preview, the first one in front.
    void insert_page(Gtk::Widget& page, const char* title, const char* icon);
    // The same for a page behind the first whose content the first frames leave out (a notebook
    // lays out every page): it shows a frame of its own after those, or at once when its tab is
    // picked first.
    void insert_page_later(Gtk::Widget& page, const char* title, const char* icon);
    // The preview, when it is in front, shows make() again.
    void refresh_preview();

    virtual const SaveTexts& save_texts() const = 0;
    // A new object's name, answered to the question.
    virtual void take_name(const std::string& name) = 0;
    // The work of one save, made from the pages now; it runs on a worker and may not touch them.
    virtual Job make_job() = 0;
    // The object is on the server as the job left it.
    virtual void saved() = 0;
    // After saved(): nothing was edited while the save ran, so the mark is cleared and the pages
    // may show the object again.
    virtual void saved_unedited() {}

    // Initialises the pages one after the other on the worksheet's connection, then reads the
    // object when it exists (opened with a name), else marks the designer ready.
    void initialize_pages(std::vector<WorkPage*> pages);
    // Whether the worksheet names an existing object to read.
    virtual bool names_object() const { return !get_object().empty(); }
    // What reads the object; made on the main loop, it runs on a worker and may not touch the designer.
    virtual std::function<MetaObjectPtr(Verdane::Contracts::Database::IConnection&)> object_reader() const = 0;
    // The pages show the object just read.
    virtual void show_object(const MetaObjectPtr& object) = 0;
    // The object just read is what the next save starts from, but the user edited the pages while
    // it was read: they keep what they hold.
    virtual void take_object(const MetaObjectPtr& object) = 0;
    // Reads the object again and shows it (unless the user edited meanwhile: see take_object); a
    // failure shows "Failed to dump schema: %s".
    void read_again(Verdane::AsyncCallback callback);

    // For designers: an edit by the user (marks the sheet and counts, so that a save that was
    // running then does not clear the mark).
    void edited();
    void begin_busy() { ++busy_; }
    void end_busy() { --busy_; }

    Widgets::Toolbar* toolbar_ = nullptr;
    Gtk::Notebook* book_ = nullptr;
    PreviewPage* preview_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    sigc::signal<void()> signal_saved_;
    sigc::signal<void()> signal_loaded_;

private:
    void run(Verdane::AsyncCallback callback);

    void initialize_next(std::vector<WorkPage*> pages, std::size_t next);

    Widgets::HeldPages held_; // by insert_page_later
    int frames_ = 0;

    int busy_ = 0;
    unsigned edits_ = 0;
    int pages_ = 0;
    bool ready_ = false;
    std::string load_error_;
};

} // namespace Tavrin::Objects
