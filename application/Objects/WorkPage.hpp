#pragma once

#include "application/Contracts/IMetaLoader.hpp"
#include "core/Foundation/AsyncFwd.hpp"

#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Database { class IConnection; }
namespace Tavrin::Verdane::MetaModel { class MetaObject; }
namespace Tavrin::Editor { class CodeView; }
namespace Tavrin::Verdane::Contracts::Setting { class EditorSetting; }

namespace Tavrin::Objects {

// One tab of an object designer: copies values between its widgets and a metadata object
// (load fills the widgets, save writes them back), keeps its own dirty flag and emits "changed" on
// every edit so the designer can mark itself modified and rebuild its DDL preview.
//
// Every edit handler of a page calls make_dirty_and_event(); load and save end with the flag
// cleared. An override of initialize keeps the connection, database and schema and clears the
// flag (the base initialize does it) before it completes.
//
// A page fills its choice lists through the metadata-loader contract on its connection; lists read
// from the server use the _async fills, so the main loop never waits for them.
class WorkPage : public Contracts::IMetaLoader, public Gtk::Box {
public:
    using IConnectionPtr = std::shared_ptr<Verdane::Contracts::Database::IConnection>;
    // The editor preferences a page's code view follows (its designer's; null: the defaults).
    using EditorSettingPtr = std::shared_ptr<Verdane::Contracts::Setting::EditorSetting>;
    using MetaObjectPtr = std::shared_ptr<Verdane::MetaModel::MetaObject>;

    WorkPage();
    ~WorkPage() override;

    // Keeps the connection (not owned), database and schema, clears the flag; completes on the
    // main loop. A null connection changes nothing and never completes.
    virtual void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                            Verdane::AsyncCallback callback);
    virtual void initialize_finish(const Verdane::AsyncResultPtr& result);
    // Default: clears the flag. Null is refused.
    virtual void load(const MetaObjectPtr& meta);
    virtual void save(const MetaObjectPtr& meta);
    virtual bool get_dirty() const { return dirty_; }

    // Sets the flag and emits "changed".
    void make_dirty_and_event();

    IConnectionPtr get_connection() const override { return connection_.lock(); }
    const std::string& get_database() const { return database_; }
    const std::string& get_schema() const { return schema_; }

    sigc::signal<void()>& signal_changed() { return signal_changed_; }
    // More of what the page shows is in: a read came back, or widgets made after its first frame
    // joined (a page that does neither never emits).
    sigc::signal<void()>& signal_filled() { return signal_filled_; }

protected:
    // Appends the root "page" of `resource` to `page` and gives its code view `editor_id`.
    static Editor::CodeView* build_editor_page(Gtk::Box& page, const char* resource, const char* editor_id);

    bool dirty_ = false;
    std::string database_;
    std::string schema_;
    std::weak_ptr<Verdane::Contracts::Database::IConnection> connection_;

private:
    sigc::signal<void()> signal_changed_;
    sigc::signal<void()> signal_filled_;
};

// The editor of an object's comment ("/app/ui/page_comment.ui"). With `when_shown` its code view is
// made when the page first shows (or is first asked for), so a designer opens without building it;
// until then the page is not in the accessibility tree.
class CommentPage : public WorkPage {
public:
    explicit CommentPage(bool when_shown = false);
    // The editor's text becomes the comment, and back; white space around it is dropped. A load
    // emits "changed" and leaves the page clean.
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;
    Editor::CodeView& get_editor();

private:
    std::string text_; // the comment while no editor is made
    Editor::CodeView* editor_comment_ = nullptr;
    bool filling_ = false;
};

// DDL text handed over by its designer ("/app/ui/page_preview.ui"); typing into it marks nothing.
// With `when_shown` its code view is made when the page first shows or is first asked for.
class PreviewPage : public WorkPage {
public:
    explicit PreviewPage(EditorSettingPtr editor, bool when_shown = false);
    // Replaces the whole text.
    void update(const std::string& text);
    Editor::CodeView& get_editor() const;

private:
    std::string text_; // the text while no editor is made
    mutable Editor::CodeView* editor_preview_ = nullptr;
    EditorSettingPtr editor_setting_;
};

} // namespace Tavrin::Objects
