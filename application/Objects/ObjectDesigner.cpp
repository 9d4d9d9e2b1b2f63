#include "application/Objects/ObjectDesigner.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/TabUIHelper.hpp"
#include "application/Mixin/IExploration.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Helpers/ServiceHelper.hpp"
#include "core/Model/MetaObject.hpp"
#include "core/Transform/TableDesign.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/notebook.h>

namespace Tavrin::Objects {

ObjectDesigner::ObjectDesigner(const char* resource, const char* icon, Reader reader, Writer writer)
    : reader_(reader), writer_(writer) {
    auto builder = Gtk::Builder::create_from_resource(resource);
    auto* root = builder->get_widget<Gtk::Box>("designer_view");
    toolbar_ = Gtk::Builder::get_widget_derived<Widgets::Toolbar>(builder, "toolbar");
    button_save_ = builder->get_widget<Gtk::Button>("button_save");
    book_ = builder->get_widget<Gtk::Notebook>("book_main");
    append(*root);

    bool minor_text = true;
    auto setting = Verdane::Helpers::ServiceHelper::setting();
    if (setting && setting->get_general()) minor_text = setting->get_general()->get_toolbar_minor_text();
    toolbar_->set_style(minor_text ? Widgets::ToolbarStyle::Both : Widgets::ToolbarStyle::Icon);

    // Appended after the pages (start): the first tab a notebook gets is its current one.
    preview_ = Gtk::make_managed<PreviewPage>();
    book_->signal_switch_page().connect([this](Gtk::Widget* page, guint) {
        if (page == preview_) update_preview();
    });

    button_save_->set_sensitive(false);
    dirty_watch_ = signal_property_notify().connect([this](const std::string& name) {
        if (name == "dirty") button_save_->set_sensitive(get_dirty());
    });
    set_icon_name(icon);
}

ObjectDesigner::~ObjectDesigner() {
    dirty_watch_.disconnect();
    alive_.reset();
}

void ObjectDesigner::add_page(WorkPage* page, const char* title, const char* icon) {
    book_->append_page(*page, *Helpers::TabUIHelper::create_tab_widget(_(title), icon));
    pages_.push_back(page);
    page->signal_changed().connect(sigc::mem_fun(*this, &ObjectDesigner::page_changed));
}

void ObjectDesigner::page_changed() {
    if (quiet_ > 0) return;
    ++edits_;
    set_dirty(true);
}

void ObjectDesigner::start() {
    book_->append_page(*preview_, *Helpers::TabUIHelper::create_tab_widget(_("SQL Preview"), "tavrin-file-sql"));
    auto connection = get_connection();
    if (!connection) return;
    // The lists first: a load picks its values among them.
    ++busy_;
    auto waiting = std::make_shared<std::size_t>(pages_.size() + 1);
    std::weak_ptr<int> alive = alive_;
    auto one_done = [this, alive, waiting] {
        if (alive.expired() || --*waiting > 0) return;
        --busy_;
        if (!is_new()) start_load(nullptr);
    };
    for (auto* page : pages_)
        page->initialize(connection, get_database(), get_schema(),
                         [one_done](const Verdane::AsyncResultPtr&) { one_done(); });
    one_done();
}

void ObjectDesigner::load(Verdane::AsyncCallback callback) {
    if (is_new()) {
        Worksheet::load(std::move(callback));
        return;
    }
    start_load(std::move(callback));
}

void ObjectDesigner::load_finish(const Verdane::AsyncResultPtr& result) { Worksheet::load_finish(result); }

void ObjectDesigner::start_load(Verdane::AsyncCallback callback) {
    auto connection = get_connection();
    if (!connection) return;
    ++busy_;
    const std::string database = get_database(), schema = get_schema(), object = get_object();
    const Reader reader = reader_;
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<MetaObjectPtr>(
        nullptr, [connection, reader, database, schema, object] { return reader(*connection, database, schema, object); },
        [this, alive, callback](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            --busy_;
            try {
                loaded_ = result->value<MetaObjectPtr>();
                ++quiet_;
                for (auto* page : pages_) page->load(loaded_);
                --quiet_;
                load_error_.clear();
                set_dirty(false);
                if (book_->get_nth_page(book_->get_current_page()) == preview_) update_preview();
            } catch (const std::exception& e) {
                load_error_ = e.what();
                Dialogs::MessageBox::error(this, Tools::format_text(_("Failed to dump schema: %s"), load_error_));
            }
            signal_loaded_.emit();
            if (callback) callback(std::make_shared<Verdane::AsyncResult>(nullptr));
        });
}

std::string ObjectDesigner::make(MetaObjectPtr* edited) const {
    auto object = new_object();
    for (auto* page : pages_) page->save(object);
    if (edited) *edited = object;
    auto connection = get_connection();
    // Without pages nothing was designed: there is nothing to write.
    if (!connection || pages_.empty()) return "\n";
    try {
        // The builder writes text without asking the server.
        return writer_(*connection, is_new() ? nullptr : loaded_, object) + "\n";
    } catch (const std::exception& e) {
        return std::string("-- ") + e.what() + "\n";
    }
}

void ObjectDesigner::update_preview() { preview_->update(make()); }

void ObjectDesigner::save(Verdane::AsyncCallback callback) {
    const auto fail = [callback](const std::string& message) {
        if (!callback) return;
        Verdane::Async::post_to_main([callback, message] {
            auto result = std::make_shared<Verdane::AsyncResult>(nullptr);
            result->set_error(std::make_exception_ptr(Error("Designer", -1, message)));
            callback(result);
        });
    };
    auto connection = get_connection();
    if (!connection) return fail(_("The worksheet has no connection."));
    // An existing object is changed from what was read of it, never from a guess.
    if (!is_new() && !loaded_) return fail(_("The object was not read from the server: nothing was saved."));
    MetaObjectPtr edited;
    make(&edited);
    auto loaded = is_new() ? nullptr : loaded_;
    const Writer writer = writer_;
    const unsigned edits = edits_;
    ++busy_;
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<std::string>(
        nullptr,
        [connection, writer, loaded, edited, designed = !pages_.empty()] {
            auto session = Mixin::IExploration::ddl_session(connection);
            try {
                // Literals as the session that runs them reads them.
                const std::string text = designed ? writer(*session, loaded, edited) : std::string();
                Verdane::Transform::TableDesign::run_script(*session, text);
                session->close();
                return text;
            } catch (...) {
                session->close();
                throw;
            }
        },
        [this, alive, callback, edits, edited](const Verdane::AsyncResultPtr& result) {
            if (!alive.expired()) {
                --busy_;
                bool saved = false;
                try {
                    result->value<std::string>();
                    saved = true;
                } catch (...) {
                }
                if (saved) {
                    // A sheet without pages made nothing to design afterwards.
                    if (is_new() && !pages_.empty()) created(edited);
                    signal_changed().emit();
                    if (edits == edits_) {
                        set_dirty(false);
                        start_load(nullptr);
                    }
                }
            }
            if (callback) callback(result);
        });
}

void ObjectDesigner::save_finish(const Verdane::AsyncResultPtr& result) {
    if (result) result->value<std::string>();
}

} // namespace Tavrin::Objects
