/*
 * Carries an object designer through building its view, filling its pages, reading the object and
 * saving it. build_view comes first, since the other page methods use its notebook and preview.
 * initialize_pages then starts the pages one after another and ends by reading a named object or
 * by declaring the designer ready. Reads and saves run asynchronously: their completions hold a
 * weak reference to alive_ to learn whether the designer still exists, and compare edits_ with the
 * count taken at the start to learn whether the user has typed meanwhile.
 */
#include "application/Objects/ObjectDesigner.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Dialogs/SmallPrompts.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "application/Helpers/TabUIHelper.hpp"
#include "services/Mixin/IExploration.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IConnection.hpp"

#include <gdkmm/frameclock.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/builder.h>
#include <gtkmm/notebook.h>

namespace Tavrin::Objects {

// Hands the outcome over from a later turn of the main loop, so the caller has returned before its
// callback runs, as with work that really ran. An empty callback is ignored.
void complete_later(Verdane::AsyncCallback callback, std::exception_ptr error) {
    if (!callback) return;
    Verdane::Async::post_to_main([callback = std::move(callback), error] {
        auto result = std::make_shared<Verdane::AsyncResult>(nullptr);
        if (error) result->set_error(error);
        callback(result);
    });
}

// The session is opened for this one piece of work and closed whether it succeeds or throws; an
// exception goes on to the callback in its result. The connection is captured by value, so it
// outlives the caller's copy.
void run_on_ddl_session(const Contracts::Ide::ConnectionPtr& connection,
                        std::function<std::string(Verdane::Contracts::Database::IConnection&)> work,
                        Verdane::AsyncCallback callback) {
    Verdane::Async::run<std::string>(
        nullptr,
        [connection, work = std::move(work)] {
            auto session = Mixin::IExploration::ddl_session(connection);
            try {
                std::string text = work(*session);
                session->close();
                return text;
            } catch (...) {
                session->close();
                throw;
            }
        },
        std::move(callback));
}

// Calls at most one of named and cancelled, and neither once `alive` has expired. An empty answer
// counts as cancelled. The two handlers share `answered`, since a dialog that was answered also
// hides.
void ask_object_name(Gtk::Widget& over, std::weak_ptr<int> alive, const std::string& hint,
                     const std::string& placeholder, const std::string& default_text,
                     std::function<void(const std::string&)> named, std::function<void()> cancelled) {
    auto* dialog = Dialogs::InputDialog::create(Dialogs::MessageBox::parent_of(&over));
    dialog->set_title(_("Tavrin"));
    dialog->initialize(hint, placeholder, default_text);
    auto answered = std::make_shared<bool>(false);
    dialog->signal_response().connect([alive, answered, named, cancelled](const std::string& text) {
        *answered = true;
        if (alive.expired()) return;
        if (text.empty()) cancelled();
        else named(text);
    });
    // Cancel, Escape and the window's close hand on nothing; an answer comes before the window goes.
    dialog->signal_hide().connect([alive, answered, cancelled] {
        // Posted, so cancelled runs after the hide has finished, and an answer given in the same
        // turn has already set the flag.
        Verdane::Async::post_to_main([alive, answered, cancelled] {
            if (*answered || alive.expired()) return;
            *answered = true;
            cancelled();
        });
    });
    dialog->present();
}

// Expires the weak references before the members and base classes are torn down, so a completion
// arriving from then on leaves the designer alone.
ObjectDesigner::~ObjectDesigner() { alive_.reset(); }

// The busy state begun here lasts over the whole chain of pages; initialize_next ends it after the
// last one.
void ObjectDesigner::initialize_pages(std::vector<WorkPage*> pages) {
    begin_busy();
    initialize_next(std::move(pages), 0);
}

// Calls itself from each page's completion, so pages start strictly in order. With three pages,
// next runs 0, 1, 2 and the call with 3 finishes. The page's result is not looked at, so one that
// fails does not stop the rest.
void ObjectDesigner::initialize_next(std::vector<WorkPage*> pages, std::size_t next) {
    if (next < pages.size()) {
        std::weak_ptr<int> alive = alive_;
        pages[next]->initialize(get_connection(), get_database(), get_schema(),
                                [this, alive, pages, next](const Verdane::AsyncResultPtr&) {
                                    if (!alive.expired()) initialize_next(pages, next + 1);
                                });
        return;
    }
    end_busy();
    // Without pages (a provider the designer has none for) nothing is read.
    if (!pages.empty() && names_object()) {
        // read_again sets ready_ and emits the loaded signal itself once the read completes.
        read_again(nullptr);
        return;
    }
    ready_ = true;
    // Clears the mark that filling the pages may have left.
    set_dirty(false);
    signal_loaded_.emit();
}

// Until the pages are ready, or while the object is new, there is nothing to read again and the
// base class handles the call.
void ObjectDesigner::load(Verdane::AsyncCallback callback) {
    if (!ready_ || is_new()) {
        Worksheet::load(std::move(callback));
        return;
    }
    read_again(std::move(callback));
}

void ObjectDesigner::load_finish(const Verdane::AsyncResultPtr& result) { Worksheet::load_finish(result); }

void ObjectDesigner::read_again(Verdane::AsyncCallback callback) {
    auto connection = get_connection();
    if (!connection) return;
    begin_busy();
    // Taken before the read starts; the completion compares it to tell whether its result may
    // replace what the pages show.
    const unsigned edits = edits_;
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<MetaObjectPtr>(
        nullptr, [connection, read = object_reader()] { return read(*connection); },
        [this, alive, callback, edits](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            end_busy();
            try {
                // Throws the read's own error, if there was one, into the handler below.
                auto object = result->value<MetaObjectPtr>();
                if (edits == edits_) {
                    show_object(object);
                    set_dirty(false);
                    refresh_preview();
                } else {
                    // Typed while the read ran (after a save, say): the pages keep it.
                    take_object(object);
                }
                load_error_.clear();
                report_load({});
            } catch (const std::exception& e) {
                load_error_ = e.what();
                report_load(Tools::format_text(_("Failed to dump schema: %s"), load_error_));
            }
            // Reached after a failed read too: the designer becomes usable and the callback gets a
            // result without an error, while the message is kept in load_error_ and passed to
            // report_load.
            ready_ = true;
            signal_loaded_.emit();
            if (callback) callback(std::make_shared<Verdane::AsyncResult>(nullptr));
        });
}

// The preview goes in as the last tab and has to stay there, because it is recognised by position.
// The builder is returned so that the caller can fetch further widgets from it.
Glib::RefPtr<Gtk::Builder> ObjectDesigner::build_view(const char* resource, const char* root_id) {
    auto builder = Widgets::tool_builder(resource);
    auto* root = builder->get_widget<Gtk::Box>(root_id);
    toolbar_ = Gtk::Builder::get_widget_derived<Widgets::Toolbar>(builder, "toolbar");
    book_ = builder->get_widget<Gtk::Notebook>("book_main");
    append(*root);
    toolbar_->set_style(Widgets::Toolbar::preferred_style(get_setting()));
    // Its editor is made when the page first shows: opening a designer builds and lays out one
    // editor fewer, and most are closed without a look at their SQL.
    preview_ = Gtk::make_managed<PreviewPage>(get_editor_setting(), true);
    Helpers::TabUIHelper::insert_page(*book_, *preview_, _("SQL Preview"), "tavrin-file-sql");
    // Only the last tab, the preview, is rebuilt when shown.
    book_->signal_switch_page().connect([this](Gtk::Widget*, guint page) {
        // Page numbers start at 0: of four tabs the preview is number 3, and 3 + 1 equals the
        // count.
        if (static_cast<int>(page) + 1 == book_->get_n_pages()) preview_->update(make());
    });
    return builder;
}

// pages_ counts the inserted pages without the preview, so as a position it puts a new page right
// before the preview: the third page gets position 2 and the preview moves to 3.
void ObjectDesigner::insert_page(Gtk::Widget& page, const char* title, const char* icon) {
    if (pages_ > 0) {
        Helpers::TabUIHelper::insert_page(*book_, page, title, icon, pages_++);
        return;
    }
    // The first page is the one shown. The preview leaves the notebook and comes back behind it:
    // turning the notebook's page before the sheet is in a window upsets the toolkit.
    g_object_ref(preview_->gobj());
    // The notebook drops its reference on removal; the one taken above keeps the preview alive
    // until it is back in.
    book_->remove_page(*preview_);
    Helpers::TabUIHelper::insert_page(*book_, page, title, icon, pages_++);
    Helpers::TabUIHelper::insert_page(*book_, *preview_, _("SQL Preview"), "tavrin-file-sql");
    g_object_unref(preview_->gobj());
}

void ObjectDesigner::insert_page_later(Gtk::Widget& page, const char* title, const char* icon) {
    // Asked before the page is held: the call that finds nothing held connects the handlers, and
    // pages added while some are still held share them.
    const bool first = held_.empty();
    held_.hold(page);
    insert_page(page, title, icon);
    if (!first) return;
    // Before the notebook switches, so the page shows with its content.
    book_->signal_switch_page().connect([this](Gtk::Widget* shown, guint) { held_.reveal(shown); }, false);
    // The frame clock's update comes before the frame's layout: the first two frames lay out the
    // pages in front without these, then one comes back a frame.
    frames_ = 0;
    add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        // Switching tabs may have revealed the remaining pages already. Returning false removes
        // the tick callback.
        if (held_.empty()) return false;
        // Ticks 1 and 2 just wait; the third reveals the first page.
        if (++frames_ < 3) return true;
        held_.reveal(held_.front());
        return !held_.empty();
    });
}

// A hidden preview is left as it is, since switching to it rebuilds it.
void ObjectDesigner::refresh_preview() {
    if (book_->get_current_page() + 1 == book_->get_n_pages()) preview_->update(make());
}

// Has to be called for each change by the user: a running read or save knows of the change only
// through edits_.
void ObjectDesigner::edited() {
    ++edits_;
    set_dirty(true);
    signal_changed().emit();
}

// An object that needs a name is asked for one first. Giving up reaches the callback as an Error
// with the code save_cancelled, which save_and_report recognises.
void ObjectDesigner::save(Verdane::AsyncCallback callback) {
    if (!needs_name()) {
        run(std::move(callback));
        return;
    }
    const auto& texts = save_texts();
    ask_object_name(
        *this, alive_, texts.hint, texts.placeholder, "",
        [this, callback](const std::string& name) { save_as(name, callback); },
        [callback] {
            complete_later(callback, std::make_exception_ptr(Error("Designer", save_cancelled,
                                                                  _("The object was not named: nothing was saved."))));
        });
}

// The name is taken before run, which makes the job.
void ObjectDesigner::save_as(const std::string& name, Verdane::AsyncCallback callback) {
    take_name(name);
    run(std::move(callback));
}

// Failures before the work starts, such as a missing connection or an exception from make_job,
// reach the callback the same way as failures of the work itself.
void ObjectDesigner::run(Verdane::AsyncCallback callback) {
    auto connection = get_connection();
    Job job;
    try {
        if (!connection) throw Error("Designer", -1, _("The worksheet has no connection."));
        job = make_job();
    } catch (...) {
        complete_later(std::move(callback), std::current_exception());
        return;
    }
    ++busy_;
    // Counted after the job was made, so later edits, which the job does not contain, show up as a
    // difference.
    const unsigned edits = edits_;
    std::weak_ptr<int> alive = alive_;
    run_on_ddl_session(connection, std::move(job), [this, alive, callback, edits](const Verdane::AsyncResultPtr& result) {
        // A destroyed designer skips its own bookkeeping, but the callback below still gets the
        // result.
        if (!alive.expired()) {
            --busy_;
            bool ok = false;
            try {
                // Called just to see whether it throws; the error itself stays in the result for
                // the callback.
                result->value<std::string>();
                ok = true;
            } catch (...) {
            }
            if (ok) {
                saved();
                // If edits_ was 4 at the start and is 5 now, the save counts but the designer
                // stays dirty.
                if (edits == edits_) {
                    set_dirty(false);
                    saved_unedited();
                }
                signal_changed().emit();
            }
            // Emitted after failed saves as well, so listeners must not take it for success.
            signal_saved_.emit();
        }
        if (callback) callback(result);
    });
}

// Rethrows the error of a failed save; a null result passes as success.
void ObjectDesigner::save_finish(const Verdane::AsyncResultPtr& result) {
    if (result) result->value<std::string>();
}

std::string ObjectDesigner::failure_text(const std::exception_ptr& error) const {
    int code = -1;
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const Tavrin::Error& e) {
        code = e.code();
        message = e.message();
    } catch (...) {
        message = Helpers::ErrorBoundary::describe(std::current_exception());
    }
    // The format comes from save_texts and must take an int and then a string, in that order.
    // Errors of other types are shown with the code -1.
    gchar* text = g_strdup_printf(save_texts().failure, code, message.c_str());
    std::string out = text;
    g_free(text);
    return out;
}

void ObjectDesigner::save_and_report() {
    std::weak_ptr<int> alive = alive_;
    save([this, alive](const Verdane::AsyncResultPtr& result) {
        if (alive.expired()) return;
        try {
            save_finish(result);
        } catch (const Tavrin::Error& e) {
            // The user gave up naming the object, so there is nothing to report.
            if (e.domain() == "Designer" && e.code() == save_cancelled) return;
            Dialogs::MessageBox::error(this, failure_text(std::current_exception()));
        } catch (...) {
            Dialogs::MessageBox::error(this, failure_text(std::current_exception()));
        }
    });
}

} // namespace Tavrin::Objects
