/*
 * Keeps a designer tab's connection, names and dirty flag, and builds two tabs around a code view:
 * an editable comment and a DDL preview. Both make their view in get_editor(), either at
 * construction or when the page is first mapped, and hold their text in text_ until then, so load,
 * save and update each have a path with and without a view. Edits to the comment reach the
 * designer through make_dirty_and_event(). The preview connects no change handler, so its text
 * flows one way, from update() to the view.
 */
#include "application/Objects/WorkPage.hpp"

#include "application/Editor/CodeView.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Helpers/StringHelper.hpp"
#include "core/Model/MetaObject.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/builder.h>

namespace Tavrin::Objects {

// Loads a page's template and appends its root to the page, before the builder (which would
// take the root with it) goes.
Editor::CodeView* WorkPage::build_editor_page(Gtk::Box& page, const char* resource, const char* editor_id) {
    auto builder = Gtk::Builder::create_from_resource(resource);
    auto* root = builder->get_widget<Gtk::Box>("page");
    auto* editor = Gtk::Builder::get_widget_derived<Editor::CodeView>(builder, editor_id);
    page.append(*root);
    return editor;
}

WorkPage::WorkPage() : Gtk::Box(Gtk::Orientation::VERTICAL) {
    set_hexpand(true);
    set_vexpand(true);
}

WorkPage::~WorkPage() = default;

void WorkPage::initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                          Verdane::AsyncCallback callback) {
    if (!connection) {
        g_critical("initialize: conn != NULL");
        return;
    }
    connection_ = connection;
    database_ = database;
    schema_ = schema;
    dirty_ = false;
    if (!callback) return;
    auto result = std::make_shared<Verdane::AsyncResult>(nullptr);
    // Posted rather than called here, so the callback runs from the main loop, after the fields
    // above are set. The closure holds the callback and the result, not the page.
    Verdane::Async::post_to_main([callback = std::move(callback), result] { callback(result); });
}

void WorkPage::initialize_finish(const Verdane::AsyncResultPtr& result) {
    if (result) result->value<void>();
}

void WorkPage::load(const MetaObjectPtr& meta) {
    if (!meta) {
        g_critical("load: object != NULL");
        return;
    }
    dirty_ = false;
}

void WorkPage::save(const MetaObjectPtr& meta) {
    if (!meta) {
        g_critical("save: object != NULL");
        return;
    }
    dirty_ = false;
}

void WorkPage::make_dirty_and_event() {
    dirty_ = true;
    signal_changed_.emit();
}

CommentPage::CommentPage(bool when_shown) {
    if (when_shown)
        signal_map().connect([this] { get_editor(); });
    else
        get_editor();
}

Editor::CodeView& CommentPage::get_editor() {
    // The map signal can fire many times; from the second call on, the view already made is
    // returned.
    if (editor_comment_) return *editor_comment_;
    editor_comment_ = build_editor_page(*this, "/app/ui/page_comment.ui", "editor_comment");
    Helpers::name_widget(GTK_WIDGET(editor_comment_->get_editor()), _("Comment"));
    filling_ = true;
    editor_comment_->set_text(text_);
    filling_ = false;
    // Connected after the seed text is in, so a change emitted while that text is set is not taken
    // for an edit.
    editor_comment_->signal_changed().connect([this] {
        if (!filling_) make_dirty_and_event();
    });
    return *editor_comment_;
}

void CommentPage::load(const MetaObjectPtr& meta) {
    if (!meta) {
        g_critical("load: object != NULL");
        return;
    }
    text_ = meta->get_comment();
    // A load tells its listeners as typing does (they follow the page), then leaves it clean.
    if (editor_comment_) editor_comment_->set_text(text_);
    else make_dirty_and_event();
    // Must come last: both branches above can raise the flag, the first through the change
    // handler.
    dirty_ = false;
}

void CommentPage::save(const MetaObjectPtr& meta) {
    if (!meta) {
        g_critical("save: object != NULL");
        return;
    }
    // Once the view exists, edits live only there and text_ still holds the last loaded comment.
    // Without a view, a loaded "  note " is written back as "note".
    meta->set_comment(editor_comment_ ? editor_comment_->get_text() : Verdane::Helpers::StringHelper::strip(text_));
    dirty_ = false;
}

PreviewPage::PreviewPage(EditorSettingPtr editor, bool when_shown) : editor_setting_(std::move(editor)) {
    if (when_shown)
        signal_map().connect([this] { get_editor(); });
    else
        get_editor();
}

Editor::CodeView& PreviewPage::get_editor() const {
    if (editor_preview_) return *editor_preview_;
    // Making the view appends a child to the page, which a const getter can do only through this
    // cast.
    auto& page = const_cast<PreviewPage&>(*this);
    editor_preview_ = build_editor_page(page, "/app/ui/page_preview.ui", "editor_preview");
    if (editor_setting_) editor_preview_->initialize(editor_setting_);
    if (!text_.empty()) editor_preview_->set_text(text_);
    return *editor_preview_;
}

void PreviewPage::update(const std::string& text) {
    // text_ is read once, when the view is made, so later updates must go to the view itself.
    if (editor_preview_) editor_preview_->set_text(text);
    else text_ = text;
}

} // namespace Tavrin::Objects
