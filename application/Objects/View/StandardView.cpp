/*
 * Edits a SQL view's SELECT in a code editor, builds the statement that creates or replaces the
 * view, and backs up unsaved text to a file. The view as read stays in loaded_; edited_view lays
 * the Advanced page's choices and the editor's text over a copy of its attributes, and the preview
 * and the save job both start from there. The editor exists from construction, while the Advanced
 * page is added by initialize for MariaDB alone and is null otherwise. A restore asked for before
 * the view is ready waits for the load to end.
 */
#include "application/Objects/View/StandardView.hpp"

#include "application/Editor/CodeView.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Objects/EditorBackup.hpp"
#include "application/Objects/View/ViewPages.hpp"
#include "application/Widgets/ColorTextView.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Helpers/StringHelper.hpp"
#include "core/Model/MetaView.hpp"
#include "core/Transform/ObjectDesign.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "Providers/Contract/ServerSetting.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtkmm/builder.h>
#include <gtkmm/notebook.h>
#include <gtkmm/paned.h>

namespace Tavrin::Objects {

using Verdane::AsyncCallback;
using Verdane::AsyncResult;
using Verdane::AsyncResultPtr;
using Verdane::Foundation::LoggingService;
using Verdane::MetaModel::MetaView;
namespace ViewDesign = Verdane::Transform::ViewDesign;

namespace {

// Completes an asynchronous call through the main loop instead of calling back at once, so a
// caller sees the same order whether the work took time or ended immediately, as in a restore
// without a file. A null callback is ignored.
void finish(AsyncCallback callback, std::any value = {}, std::exception_ptr error = nullptr) {
    if (!callback) return;
    auto result = std::make_shared<AsyncResult>(nullptr);
    result->set_value(std::move(value));
    if (error) result->set_error(error);
    Verdane::Async::post_to_main([callback = std::move(callback), result] { callback(result); });
}

} // namespace

StandardView::StandardView(Contracts::Ide::IApplication* application) : ObjectDesigner(application) {
    auto builder = build_view("/app/ui/Objects/View/view.ui", "standard_view");
    paned_ = builder->get_widget<Gtk::Paned>("paned");
    book_output_ = builder->get_widget<Gtk::Notebook>("book_output");
    editor_ = Gtk::Builder::get_widget_derived<Editor::CodeView>(builder, "editor_definition");
    message_ = Gtk::Builder::get_widget_derived<Widgets::ColorTextView>(builder, "editor_message");
    // Added in the constructor, so the definition page is there on any connection and comes before
    // the pages initialize adds.
    insert_page(*paned_, _("Definition"), "accessories-text-editor-symbolic");
    message_->get_toolbar().set_style(Widgets::Toolbar::preferred_style(get_setting()));
    Helpers::name_widget(GTK_WIDGET(editor_->get_editor()), _("View definition"));
    if (auto setting = get_setting(); setting && setting->get_editor())
        editor_->initialize(setting->get_editor());
    // showing_ tells text put in by show_object from text the user typed; only the latter counts
    // as an edit.
    editor_->signal_changed().connect([this] {
        if (!showing_) edited();
    });
    set_icon_name("tavrin-object-view");
}

StandardView::~StandardView() = default;

void StandardView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                              const std::string& schema, const std::string& object, const std::string& extend) {
    Worksheet::initialize(connection, database, schema, object, extend);
    auto server = connection ? connection->get_server() : nullptr;
    // Done before the provider check, so completion is set up for any server, also where the
    // Advanced page is not offered.
    if (server) editor_->intellisense(get_datahosts(), server->get_uuid(), "");
    if (!server || !Providers::Contract::Provider::is(server->get_provider(), Providers::Contract::Provider::mariadb)) {
        initialize_pages({});
        return;
    }
    advanced_ = Gtk::make_managed<View::ViewAdvancedMariaDB>();
    insert_page(*advanced_, _("Advanced"), "emblem-system-symbolic");
    advanced_->signal_changed().connect([this] { edited(); });
    initialize_pages({advanced_});
}

// Captures copies of the names and not the designer, since the reader runs in the background.
std::function<ObjectDesigner::MetaObjectPtr(Verdane::Contracts::Database::IConnection&)> StandardView::object_reader() const {
    const std::string database = get_database(), schema = get_schema(), name = get_object();
    return [database, schema, name](Verdane::Contracts::Database::IConnection& connection) -> MetaObjectPtr {
        return ViewDesign::read_view(connection, database, schema, name);
    };
}

void StandardView::show_object(const MetaObjectPtr& object) {
    loaded_ = std::static_pointer_cast<MetaView>(object);
    // The flag must enclose set_text: the editor's change signal would otherwise mark a view just
    // read as edited.
    showing_ = true;
    editor_->set_text(loaded_->get_definition());
    showing_ = false;
    // The page gets a clone, so loaded_ keeps the state the server gave.
    if (advanced_) advanced_->load(loaded_->clone());
}

// Leaves the editor and the Advanced page alone, unlike show_object, so text typed meanwhile is
// kept.
void StandardView::take_object(const MetaObjectPtr& object) { loaded_ = std::static_pointer_cast<MetaView>(object); }

StandardView::MetaViewPtr StandardView::edited_view() {
    const std::string name = get_object().empty() ? std::string(_("Untitled")) : get_object();
    auto view = std::make_shared<MetaView>(get_database(), get_schema(), name);
    // What the page does not show (a definer this user cannot list) stays as the view had it.
    if (loaded_) *view->get_attributes() = *loaded_->get_attributes();
    // Has to follow the copy of the attributes, because the page overwrites only the keys it has a
    // choice for. If the view was read with a DEFINER and a CHECK and the page shows only a CHECK,
    // the result has the old DEFINER and the page's CHECK. The copy is of the map's contents, so
    // these writes do not reach loaded_.
    if (advanced_) advanced_->save(view);
    view->set_definition(ViewDesign::definition_of(editor_->get_text()));
    return view;
}

// Empty text without a connection, builder or statement.
std::string StandardView::make() {
    auto connection = get_connection();
    auto builder = connection ? connection->builder() : nullptr;
    auto statement = connection ? connection->statement() : nullptr;
    if (!builder || !statement) return {};
    try {
        return ViewDesign::statement(*builder->with_escapes(statement->get_escapes()), loaded_.get(), *edited_view()) + "\n";
    } catch (const Tavrin::Error& e) {
        // The reason takes the statement's place as a SQL comment, so the preview can show it.
        // make_job has no such catch: there the error goes on to its caller.
        return "-- " + e.message() + "\n";
    }
}

const ObjectDesigner::SaveTexts& StandardView::save_texts() const {
    static const SaveTexts texts{_("SQL view name"), _("Input new view name here"), "Failed to save view %d : %s"};
    return texts;
}

void StandardView::take_name(const std::string& name) { set_object(name); }

// The editor and the page are read now, and the job holds only its own objects: typing during the
// save does not change what is written. A null `loaded` makes it a new view.
ObjectDesigner::Job StandardView::make_job() {
    auto edited = edited_view();
    MetaViewPtr loaded = loaded_ ? std::static_pointer_cast<MetaView>(loaded_->clone()) : nullptr;
    return [loaded, edited](Verdane::Contracts::Database::IConnection& session) {
        return ViewDesign::save(session, loaded.get(), *edited);
    };
}

void StandardView::saved() {
    // The view exists now: the next save replaces it. It is not read again: a read finishing
    // after the user went on typing would replace the new text.
    loaded_ = edited_view();
}

Gtk::Widget* StandardView::get_active() const {
    const int page = book_output_->get_current_page();
    // GTK reports -1 when no page is current, and get_nth_page takes a negative number as the last
    // page, hence the test.
    return page < 0 ? nullptr : book_output_->get_nth_page(page);
}

int StandardView::get_position() const { return editor_->get_cursor_offset(); }

void StandardView::set_position(int position) {
    editor_->set_cursor_offset(position);
    signal_property_notify().emit("position");
}

void StandardView::toggle_output() { book_output_->set_visible(!book_output_->get_visible()); }

// Writes the editor's present text to a file in the background and completes with the file's path,
// which backup_finish returns.
void StandardView::backup(const std::string& auto_save_path, AsyncCallback callback) {
    std::string charset;
    // Text and encoding are taken together at the call (get_bytes fills `charset`), so later
    // typing cannot alter the bytes being written.
    auto bytes = std::make_shared<const std::string>(editor_->get_bytes(charset));
    std::weak_ptr<int> alive = alive_;
    EditorBackup::write_async(auto_save_path, "view", bytes,
                              [this, alive, charset, callback](const std::string& path, std::exception_ptr error) {
        // The view may be closed before the write ends; `this` must not be used after that, and
        // the callback is then not called.
        if (alive.expired()) return;
        // A failure fails the layout's save, which keeps the last backup and asks at close.
        if (error) {
            finish(callback, {}, error);
            return;
        }
        // Adopted only after a successful write, so after a failure backup_ still names the
        // previous file.
        adopt_backup(path, charset);
        finish(callback, path);
    });
}

// The type asked for must match what backup stored, a std::string; a null result gives an empty
// path.
std::string StandardView::backup_finish(const AsyncResultPtr& result) {
    return result ? result->value<std::string>() : std::string();
}

// Records the path and encoding even when the encoding is empty. The editor's own encoding changes
// only for a charset GtkSourceView knows: for an empty or unknown one it stays.
void StandardView::adopt_backup(const std::string& path, const std::string& charset) {
    backup_ = path;
    backup_charset_ = charset;
    if (charset.empty()) return;
    if (const GtkSourceEncoding* encoding = gtk_source_encoding_get_from_charset(charset.c_str()))
        editor_->set_encoding(encoding);
}

// Restores at once when the view is ready, otherwise once, after the next loaded signal.
void StandardView::restore(const std::string& filename, bool dirty, AsyncCallback callback) {
    if (get_ready()) {
        restore_now(filename, dirty, std::move(callback));
        return;
    }
    // The view's definition read from the server would replace the restored text.
    auto once = std::make_shared<sigc::connection>();
    *once = signal_loaded().connect([this, once, filename, dirty, callback] {
        // Without this each later load would put the old backup over the text again. The
        // connection sits in a shared pointer because the handler has to hold it before connect
        // has returned it.
        once->disconnect();
        restore_now(filename, dirty, callback);
    });
}

void StandardView::restore_now(const std::string& filename, bool dirty, AsyncCallback callback) {
    // Used after the text is in place, not before: loading fires the editor's change signal, and
    // the caller's `dirty` has to be the last word.
    const auto take_flag = [this, dirty] {
        set_dirty(dirty);
        signal_changed().emit();
    };
    // With no file to read, the text stays as it is, but the flag is still set and the callback
    // still completes.
    if (filename.empty() || !g_file_test(filename.c_str(), G_FILE_TEST_EXISTS)) {
        take_flag();
        finish(std::move(callback));
        return;
    }
    std::weak_ptr<int> alive = alive_;
    editor_->load_async(filename, [this, alive, take_flag, callback](const AsyncResultPtr& result) {
        if (alive.expired()) return;
        try {
            // Throws when the read failed, which skips take_flag; the failure is logged and the
            // callback runs in both cases.
            Editor::CodeView::load_finish(result);
            take_flag();
        } catch (const std::exception& e) {
            LoggingService::error("", "Failed to open cached file: %s", std::string(e.what()));
        }
        finish(callback);
    });
}

void StandardView::restore_finish(const AsyncResultPtr& result) {
    if (result) result->value<void>();
}

} // namespace Tavrin::Objects
