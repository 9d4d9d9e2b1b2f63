#pragma once

#include "application/Objects/ObjectDesigner.hpp"

#include <vector>

namespace Gtk { class Button; }

namespace Tavrin::Objects {

// A designer whose pages write one metadata object (a database, a schema) that the connection's
// builder turns into DDL, on the designer save of ObjectDesigner. An empty object name means a new
// one (CREATE, named by its pages, so no name question); otherwise the statements turn the object
// read from the server into the edited one (ALTER). The job runs the text cut by the statement
// splitter in its session's escaping mode, stopping at the first failure. A save that succeeded
// with no edit meanwhile reads the object again. The save button is sensitive while the sheet is
// marked.
class MetaDesigner : public ObjectDesigner {
public:
    using IConnection = Verdane::Contracts::Database::IConnection;

    ~MetaDesigner() override;

    // The DDL text for the pages' values, followed by one line break.
    std::string make() override;
    bool is_new() const override { return get_object().empty(); }
    bool needs_name() const override { return false; }

    Gtk::Button& get_save_button() const { return *button_save_; }
    // The designer pages in tab order (the preview not included).
    const std::vector<WorkPage*>& get_pages() const { return pages_; }
    // What the last load read (null for a new object or before the first load).
    const MetaObjectPtr& get_loaded() const { return loaded_; }

protected:
    // The object the server has, read on a worker; the text that turns `loaded` (null: none) into
    // `edited`, written for `session`. Both see only their arguments (a save runs them on a worker).
    using Reader = MetaObjectPtr (*)(IConnection& session, const std::string& database, const std::string& schema,
                                     const std::string& object);
    using Writer = std::string (*)(IConnection& session, const MetaObjectPtr& loaded, const MetaObjectPtr& edited);

    // `resource` holds "designer_view" (the root), "toolbar", "button_save" and "book_main".
    MetaDesigner(Contracts::Ide::IApplication* application, const char* resource, const char* icon, Reader reader, Writer writer, SaveTexts texts);

    // Adds a designer page; an edit in it marks the worksheet.
    void add_page(WorkPage* page, const char* title, const char* icon);
    // Initializes the pages, then loads; call once, after the pages were added.
    void start() { initialize_pages(pages_); }
    // An empty object of the kind, named for the worksheet's object ("Untitled" when new).
    virtual MetaObjectPtr new_object() const = 0;
    // A save of a new object succeeded: the sheet becomes the designer of what it made.
    virtual void created(const MetaObjectPtr& edited) = 0;

    const SaveTexts& save_texts() const override { return texts_; }
    void take_name(const std::string&) override {}
    Job make_job() override;
    void saved() override;
    void saved_unedited() override { read_again(nullptr); }
    std::function<MetaObjectPtr(IConnection&)> object_reader() const override;
    void show_object(const MetaObjectPtr& object) override;
    void take_object(const MetaObjectPtr& object) override { loaded_ = object; }

private:
    MetaObjectPtr edited_object() const;

    Gtk::Button* button_save_ = nullptr;
    std::vector<WorkPage*> pages_;
    Reader reader_;
    Writer writer_;
    SaveTexts texts_;
    MetaObjectPtr loaded_;
    MetaObjectPtr saving_; // what the running save writes
    int quiet_ = 0;        // loading the pages: their edit signals are no user's edits
    sigc::connection dirty_watch_;
};

} // namespace Tavrin::Objects
