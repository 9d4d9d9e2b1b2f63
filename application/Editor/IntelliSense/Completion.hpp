#pragma once

#include "application/Editor/IntelliSense/CallTip.hpp"
#include "application/Editor/IntelliSense/Context.hpp"
#include "application/Editor/IntelliSense/Providers.hpp"

#include <gtksourceview/gtksource.h>
#include <sigc++/connection.h>

#include <memory>
#include <string>

namespace Tavrin::Editor {
class CodeView;
}

namespace Tavrin::Editor::IntelliSense {

// The completion controller of one code view: owns the database, snippet and hover providers,
// opens the completion list as the user types and shows a call tip after a function name and "(".
// The view creates it disabled, enables or disables it from the "autocompletion" preference and
// binds it to a connection through CodeView::intellisense().
//
// No printable key is taken from the editor: a handler after the buffer's own insertion sees each
// character the user typed (input methods and dead keys included). A word character or a delimiter
// opens the list anew, "(" shows the call tip, "," moves its highlight, ")" hides it. The key
// handler keeps Escape (hides the tip, and still reaches the editor) and Control+Shift+space (opens
// the list). Leaving the editor hides the tip.
//
// The connection's cache fills in the background after it opens: while the cursor stays where a
// list was asked for and no key is pressed, members filed since are offered by asking again.
class Completion {
public:
    explicit Completion(CodeView& view) : view_(view) {}
    ~Completion();
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    // Binds the three providers to the connection (its identifier and provider name) in the
    // registry of completion caches and snippet stores `registry` (borrowed; null: nothing is
    // proposed); may be called again for another connection.
    void initialize(Tavrin::IntelliSense::DataHostManager* registry, const std::string& uuid_conn,
                    const std::string& provider);
    // Enabling an enabled controller, or disabling a disabled one, changes nothing.
    void enable();
    void disable();

    bool get_enabled() const { return enabled_; }
    const std::string& get_uuid_conn() const { return uuid_conn_; }
    const std::string& get_provider() const { return provider_; }
    CodeView& get_view() const { return view_; }

    // Null until the view has its editor.
    CallTip* get_call_tip() const { return call_tip_.get(); }
    Context* get_context() const { return context_.get(); }
    TavrinEditorDatabaseProvider* get_database_provider() const { return database_; }
    TavrinEditorSnippetProvider* get_snippet_provider() const { return snippets_; }
    TavrinEditorReferenceProvider* get_reference_provider() const { return reference_; }

    // Opens the completion list anew (on the next main-loop turn; several requests make one).
    void request_completion();

private:
    // Sets everything up on the view's editor the first time it is needed.
    bool attach();
    void typed(const GtkTextIter* end, gunichar last);
    void open_call_tip(const GtkTextIter* open);
    bool on_key(guint keyval, GdkModifierType state);
    // Blocks GtkSourceView's own opening (and drops its list) unless it is blocked already.
    void block();
    int cursor_offset() const;
    // The cache of the connection filed members: asks again, shortly, if still waiting.
    void on_filed(const std::string& uuid_conn);

    CodeView& view_;
    Tavrin::IntelliSense::DataHostManager* registry_ = nullptr;
    std::string uuid_conn_;
    std::string provider_;
    bool enabled_ = false;

    GtkSourceView* editor_ = nullptr;
    GtkTextBuffer* buffer_ = nullptr;
    TavrinEditorDatabaseProvider* database_ = nullptr;
    TavrinEditorSnippetProvider* snippets_ = nullptr;
    TavrinEditorReferenceProvider* reference_ = nullptr;
    GtkEventController* keys_ = nullptr;
    GtkEventController* focus_ = nullptr;
    std::unique_ptr<CallTip> call_tip_;
    std::unique_ptr<Context> context_;
    std::vector<gulong> buffer_handlers_;
    int user_action_ = 0; // depth of the buffer's user actions: typing, input methods, pastes
    guint request_ = 0;   // the pending completion request
    bool blocked_ = false; // GtkSourceView's own opening is blocked (not while a requested list is open)
    sigc::connection filed_;
    // A list was asked for at waiting_at_ and nothing was typed since, nor a key pressed but a
    // modifier (moving in the list or away ends the waiting).
    bool waiting_ = false;
    int waiting_at_ = -1;
    guint again_ = 0; // the pending request made again
};

} // namespace Tavrin::Editor::IntelliSense
