#pragma once

#include <string>

namespace Tavrin::Editor {
class CodeView;
}

namespace Tavrin::Editor::IntelliSense {

// The completion controller of one code view. The view creates it disabled, enables or disables it
// from the "autocompletion" preference and binds it to a connection through
// CodeView::intellisense(). It offers no proposals yet: its providers come with the completion
// member cache.
class Completion {
public:
    explicit Completion(CodeView& view) : view_(view) {}
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    void initialize(const std::string& uuid_conn, const std::string& provider);
    // Enabling an enabled controller, or disabling a disabled one, changes nothing.
    void enable();
    void disable();

    bool get_enabled() const { return enabled_; }
    const std::string& get_uuid_conn() const { return uuid_conn_; }
    const std::string& get_provider() const { return provider_; }
    CodeView& get_view() const { return view_; }

private:
    CodeView& view_;
    std::string uuid_conn_;
    std::string provider_;
    bool enabled_ = false;
};

} // namespace Tavrin::Editor::IntelliSense
