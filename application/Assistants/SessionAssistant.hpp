#pragma once

#include "application/Assistants/Assistant.hpp"
#include "core/Contracts/Database/IConnectionFwd.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Assistants {

// A wizard that works on a session of its own, opened in the background (open_sibling() of the
// workspace's connection) when it opens and closed with it, or by the run that took it over: the
// workspace's connection is never used for the wizard's work nor closed.
class SessionAssistant : public Assistant {
public:
    using IConnectionPtr = Verdane::Contracts::Database::IConnectionPtr;
    // `ready` gets the session, or null and the reason it could not be opened.
    using SessionReady = std::function<void(const IConnectionPtr& session, const std::string& error)>;

    SessionAssistant(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, IConnectionPtr connection);
    ~SessionAssistant() override;

    const IConnectionPtr& get_connection() const { return connection_; }
    // Calls `ready` on the main loop once the session is open (at once when it is), unless the
    // wizard is gone by then.
    void with_session(SessionReady ready);
    // The run takes the session over: it closes it at its end.
    IConnectionPtr take_session();

protected:
    // Closes the session (unless a run took it).
    void closing() override;
    // What the session is refused with once a run took it.
    std::string taken_text_;

private:
    void session_opened(IConnectionPtr session, std::string error);

    IConnectionPtr connection_;
    IConnectionPtr session_;
    bool opening_ = false;
    bool session_taken_ = false;
    bool closed_ = false;
    std::string session_error_;
    std::vector<SessionReady> waiting_;
    std::shared_ptr<int> session_alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Assistants
