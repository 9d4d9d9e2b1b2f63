#pragma once

#include "application/Objects/Worksheet.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class Notebook;
}
namespace Tavrin::Verdane::Contracts::Database { class IConnection; }
namespace Tavrin::Verdane::MetaModel { class MetaObject; }
namespace Tavrin::Widgets { class Toolbar; }

namespace Tavrin::Objects {

class WorkPage;
class PreviewPage;

// A designer whose pages write one metadata object (a database, a schema) that the connection's
// builder turns into DDL: the pages, then "SQL Preview" as the last tab. An empty object means a
// new one (CREATE); otherwise the statements turn the object read from the server into the edited
// one (ALTER).
//
// Nothing here waits for the server: the pages fill their lists in the background, the object is
// read on a worker, and a save runs on a second session of the server (DDL commits by itself and
// the user may hold a transaction on the worksheet's session), cut by the statement splitter in
// that session's escaping mode, stopping at the first failure. An edit in any page marks the
// worksheet modified; only a save that succeeded with no edit meanwhile clears the mark, and then
// the object is read again.
class ObjectDesigner : public Worksheet {
public:
    using MetaObjectPtr = std::shared_ptr<Verdane::MetaModel::MetaObject>;
    using IConnection = Verdane::Contracts::Database::IConnection;

    ~ObjectDesigner() override;

    void load(Verdane::AsyncCallback callback) override;
    void load_finish(const Verdane::AsyncResultPtr& result) override;
    // Completes with the failure (the caller says it); the sheet keeps its edits and its mark.
    void save(Verdane::AsyncCallback callback) override;
    void save_finish(const Verdane::AsyncResultPtr& result) override;

    // The pages' values as a new object, and the DDL text for them followed by one line break.
    std::string make(MetaObjectPtr* edited = nullptr) const;
    // Shows make's text on the preview page.
    void update_preview();

    bool is_new() const { return get_object().empty(); }
    // Pages filling their lists, a load or a save running.
    virtual bool get_busy() const { return busy_ > 0; }
    Gtk::Notebook& get_book() const { return *book_; }
    PreviewPage& get_preview() const { return *preview_; }
    Gtk::Button& get_save_button() const { return *button_save_; }
    // The designer pages in tab order (the preview not included).
    const std::vector<WorkPage*>& get_pages() const { return pages_; }
    // What the last load read (null for a new object or before the first load).
    const MetaObjectPtr& get_loaded() const { return loaded_; }
    // The last load's error ("" when it succeeded).
    const std::string& get_load_error() const { return load_error_; }
    std::weak_ptr<int> lifetime() const { return alive_; }

    // A load finished, whatever its outcome.
    sigc::signal<void()>& signal_loaded() { return signal_loaded_; }

protected:
    // The object the server has, read on a worker; the text that turns `loaded` (null: none) into
    // `edited`, written for `session`. Both see only their arguments (a save runs them on a worker).
    using Reader = MetaObjectPtr (*)(IConnection& session, const std::string& database, const std::string& schema,
                                     const std::string& object);
    using Writer = std::string (*)(IConnection& session, const MetaObjectPtr& loaded, const MetaObjectPtr& edited);

    // `resource` holds "designer_view" (the root), "toolbar", "button_save" and "book_main".
    ObjectDesigner(const char* resource, const char* icon, Reader reader, Writer writer);

    // Adds a designer page; an edit in it marks the worksheet.
    void add_page(WorkPage* page, const char* title, const char* icon);
    // Adds "SQL Preview" as the last tab, initializes the pages, then loads; call once, after the
    // pages were added.
    void start();
    // An empty object of the kind, named for the worksheet's object ("Untitled" when new).
    virtual MetaObjectPtr new_object() const = 0;
    // A save of a new object succeeded: the sheet becomes the designer of what it made.
    virtual void created(const MetaObjectPtr& edited) = 0;

private:
    void page_changed();
    void start_load(Verdane::AsyncCallback callback);

    Widgets::Toolbar* toolbar_ = nullptr;
    Gtk::Button* button_save_ = nullptr;
    Gtk::Notebook* book_ = nullptr;
    PreviewPage* preview_ = nullptr;
    std::vector<WorkPage*> pages_;
    Reader reader_;
    Writer writer_;
    MetaObjectPtr loaded_;
    std::string load_error_;
    int busy_ = 0;
    int quiet_ = 0;      // loading the pages: their edit signals are no user's edits
    unsigned edits_ = 0; // a save clears the mark only when no edit came while it ran
    sigc::signal<void()> signal_loaded_;
    sigc::connection dirty_watch_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Objects
