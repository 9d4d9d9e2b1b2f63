/*
 * Gives a wizard a database session of its own, opened as a sibling of the workspace's connection.
 * The constructor starts the opening, with_session() queues callers until session_opened() answers
 * them, and later callers are answered through the main loop. take_session() hands the session to
 * a run, after which neither closing() nor the destructor closes it. Callbacks hold a weak pointer
 * to session_alive_ and leave the wizard alone once it has expired.
 */
#include "application/Assistants/SessionAssistant.hpp"

#include "core/Contracts/Database/IConnection.hpp"
#include "core/Foundation/Async.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Assistants {

namespace {

// Closing a session waits for the server: not on the main loop.
void close_in_background(SessionAssistant::IConnectionPtr session) {
    if (!session) return;
    // The captured copy keeps the session alive until close() returns; a failure is dropped
    // because nobody waits for the outcome.
    Threads::spawn("Wizard session", [session] {
        try {
            session->close();
        } catch (...) {
        }
    });
}

} // namespace

SessionAssistant::SessionAssistant(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                                   IConnectionPtr connection)
    : Assistant(cobject, builder), connection_(std::move(connection)) {
    taken_text_ = _("The session is in use by the run.");
    if (!connection_) {
        session_error_ = _("The workspace has no connection.");
        return;
    }
    // A session of the wizard's own, so its work never waits for the workspace's statements nor
    // they for it.
    opening_ = true;
    std::weak_ptr<int> alive = session_alive_;
    Verdane::Async::run<IConnectionPtr>(
        connection_, [connection = connection_] { return connection->open_sibling(); },
        [this, alive](const Verdane::AsyncResultPtr& result) {
            IConnectionPtr session;
            std::string error;
            try {
                session = result->value<IConnectionPtr>();
            } catch (const std::exception& e) {
                error = e.what();
            } catch (...) {
                error = _("unknown error");
            }
            // With the wizard gone nobody owns the new session, so it is closed here and `this` is
            // not touched.
            if (alive.expired()) {
                close_in_background(session);
                return;
            }
            session_opened(std::move(session), std::move(error));
        });
}

SessionAssistant::~SessionAssistant() {
    session_alive_.reset();
    // closing() sets session_taken_ too, so a wizard closed before its destruction does not close
    // the session twice.
    if (!session_taken_) close_in_background(std::move(session_));
}

void SessionAssistant::session_opened(IConnectionPtr session, std::string error) {
    opening_ = false;
    if (closed_) {
        close_in_background(std::move(session));
        return;
    }
    session_ = std::move(session);
    session_error_ = session_ ? std::string() : error;
    // A callback may call with_session() again or destroy the wizard, so the loop walks a local
    // list and tests the marker before each call.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    std::weak_ptr<int> alive = session_alive_;
    for (auto& ready : waiting) {
        if (alive.expired()) return;
        ready(session_, session_error_);
    }
}

void SessionAssistant::with_session(SessionReady ready) {
    if (opening_) {
        waiting_.push_back(std::move(ready));
        return;
    }
    // Never inside the caller: the answer comes from the main loop as it would after opening.
    std::weak_ptr<int> alive = session_alive_;
    // The state is read when the posted call runs, so a session taken in between is answered with
    // taken_text_.
    Verdane::Async::post_to_main([this, alive, ready = std::move(ready)] {
        if (alive.expired() || closed_) return;
        if (session_taken_) ready(nullptr, taken_text_);
        else ready(session_, session_ ? std::string() : session_error_);
    });
}

SessionAssistant::IConnectionPtr SessionAssistant::take_session() {
    session_taken_ = true;
    return std::move(session_);
}

// A session still being opened is not here yet; session_opened() sees closed_ and closes it on
// arrival.
void SessionAssistant::closing() {
    closed_ = true;
    waiting_.clear();
    if (!session_taken_) close_in_background(std::move(session_));
    session_.reset();
    session_taken_ = true;
}

} // namespace Tavrin::Assistants
