#include "application/Editor/IntelliSense/Completion.hpp"

#include "application/Editor/CodeView.hpp"
#include "application/Editor/IntelliSense/Proposal.hpp"
#include "application/Editor/IntelliSense/Words.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "services/IntelliSense/DataHostManager.hpp"

#include <cstring>

namespace Tavrin::Editor::IntelliSense {

namespace {

// What the user types arrives a character (or an input method's short commit) at a time; pastes
// and larger inserts open nothing.
constexpr glong typed_length = 8;

// A cache fills in runs of members: asking again at most this often keeps the list from flickering.
constexpr guint again_delay_ms = 150;

} // namespace

bool Completion::attach() {
    if (editor_) return true;
    editor_ = view_.get_editor();
    if (!editor_) return false;
    g_object_ref(editor_); // until the controller has taken everything off it
    buffer_ = gtk_text_view_get_buffer(GTK_TEXT_VIEW(editor_));
    gtk_source_view_set_enable_snippets(editor_, TRUE);
    GtkSourceCompletion* completion = gtk_source_view_get_completion(editor_);
    g_object_set(completion, "page-size", 24u, "show-icons", TRUE, "select-on-show", TRUE,
                 "remember-info-visibility", TRUE, nullptr);
    // The list opens from what was typed (below); GtkSourceView's own opening would keep the
    // proposals of the first populate, cut by its limit, and only filter them. Blocking also
    // drops the list that is open: a request lifts the block (the list it opens must stay) and the
    // next insertion puts it back, so each typed character populates anew.
    gtk_source_completion_block_interactive(completion);
    blocked_ = true;

    database_ = database_provider_new();
    snippets_ = snippet_provider_new();
    reference_ = reference_provider_new();
    call_tip_ = std::make_unique<CallTip>(editor_);
    context_ = std::make_unique<Context>();

    keys_ = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys_, GTK_PHASE_CAPTURE);
    g_signal_connect(keys_, "key-pressed",
                     G_CALLBACK(Helpers::guarded<([](GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType state,
                                    Completion* self) -> gboolean {
                         // A modifier alone (Shift before "_") is part of typing, not a move away.
                         GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys));
                         if (!event || !gdk_key_event_is_modifier(event)) self->waiting_ = false;
                         return self->on_key(keyval, state);
                     })>),
                     this);
    gtk_widget_add_controller(GTK_WIDGET(editor_), keys_);
    focus_ = gtk_event_controller_focus_new();
    g_signal_connect(focus_, "leave", G_CALLBACK(Helpers::guarded<([](GtkEventControllerFocus*, Completion* self) {
                         self->waiting_ = false;
                         self->call_tip_->hide_calltip();
                     })>),
                     this);
    gtk_widget_add_controller(GTK_WIDGET(editor_), focus_);

    buffer_handlers_.push_back(g_signal_connect_swapped(
        buffer_, "begin-user-action", G_CALLBACK(Helpers::guarded<([](Completion* self) { ++self->user_action_; })>), this));
    buffer_handlers_.push_back(g_signal_connect_swapped(
        buffer_, "end-user-action", G_CALLBACK(Helpers::guarded<([](Completion* self) { --self->user_action_; })>), this));
    buffer_handlers_.push_back(g_signal_connect_swapped(
        buffer_, "insert-text", G_CALLBACK(Helpers::guarded<([](Completion* self) { self->block(); })>), this));
    buffer_handlers_.push_back(g_signal_connect_after(
        buffer_, "insert-text",
        G_CALLBACK(Helpers::guarded<([](GtkTextBuffer* buffer, GtkTextIter* end, const char* text, int length, Completion* self) {
            if (!self->enabled_ || self->user_action_ == 0 || length <= 0) return;
            if (ProposalList::activating(buffer)) return; // the chosen proposal going in
            if (g_utf8_strlen(text, length) > typed_length || memchr(text, '\n', static_cast<std::size_t>(length)))
                return;
            // Only what went in at the cursor: an edit elsewhere (a replace) is not typing.
            GtkTextIter cursor;
            gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
            if (!gtk_text_iter_equal(&cursor, end)) return;
            const char* last = g_utf8_find_prev_char(text, text + length);
            self->typed(end, last ? g_utf8_get_char(last) : 0);
        })>),
        this));
    return true;
}

Completion::~Completion() {
    filed_.disconnect();
    if (request_) g_source_remove(request_);
    if (again_) g_source_remove(again_);
    if (!editor_) return;
    disable();
    for (gulong id : buffer_handlers_) g_signal_handler_disconnect(buffer_, id);
    gtk_widget_remove_controller(GTK_WIDGET(editor_), keys_);
    gtk_widget_remove_controller(GTK_WIDGET(editor_), focus_);
    call_tip_.reset();
    g_object_unref(database_);
    g_object_unref(snippets_);
    g_object_unref(reference_);
    g_object_unref(editor_);
}

void Completion::initialize(Tavrin::IntelliSense::DataHostManager* registry, const std::string& uuid_conn,
                            const std::string& provider) {
    registry_ = registry;
    uuid_conn_ = uuid_conn;
    provider_ = provider;
    filed_.disconnect();
    if (registry) filed_ = registry->signal_filed().connect([this](const std::string& uuid) { on_filed(uuid); });
    if (!attach()) return;
    database_provider_initialize(database_, registry, uuid_conn);
    snippet_provider_initialize(snippets_, registry, uuid_conn, provider);
    reference_provider_initialize(reference_, registry, uuid_conn);
}

void Completion::enable() {
    if (enabled_ || !attach()) return;
    enabled_ = true;
    GtkSourceCompletion* completion = gtk_source_view_get_completion(editor_);
    gtk_source_completion_add_provider(completion, GTK_SOURCE_COMPLETION_PROVIDER(database_));
    gtk_source_completion_add_provider(completion, GTK_SOURCE_COMPLETION_PROVIDER(snippets_));
    gtk_source_hover_add_provider(gtk_source_view_get_hover(editor_), GTK_SOURCE_HOVER_PROVIDER(reference_));
}

void Completion::disable() {
    if (!enabled_) return;
    enabled_ = false;
    call_tip_->hide_calltip();
    block();
    GtkSourceCompletion* completion = gtk_source_view_get_completion(editor_);
    gtk_source_completion_hide(completion);
    gtk_source_completion_remove_provider(completion, GTK_SOURCE_COMPLETION_PROVIDER(database_));
    gtk_source_completion_remove_provider(completion, GTK_SOURCE_COMPLETION_PROVIDER(snippets_));
    gtk_source_hover_remove_provider(gtk_source_view_get_hover(editor_), GTK_SOURCE_HOVER_PROVIDER(reference_));
}

void Completion::request_completion() {
    if (!enabled_ || request_) return;
    request_ = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        Helpers::guarded<([](gpointer data) -> gboolean {
            auto* self = static_cast<Completion*>(data);
            self->request_ = 0;
            if (!self->enabled_) return G_SOURCE_REMOVE;
            // Blocking the interactive opening blocks this request too: lifted until the next
            // insertion, since blocking again would drop the list this opens.
            GtkSourceCompletion* completion = gtk_source_view_get_completion(self->editor_);
            if (self->blocked_) {
                gtk_source_completion_unblock_interactive(completion);
                self->blocked_ = false;
            }
            self->waiting_ = true;
            self->waiting_at_ = self->cursor_offset();
            gtk_source_completion_show(completion);
            return G_SOURCE_REMOVE;
        })>,
        this, nullptr);
}

void Completion::block() {
    waiting_ = false;
    if (blocked_ || !editor_) return;
    blocked_ = true;
    gtk_source_completion_block_interactive(gtk_source_view_get_completion(editor_));
}

int Completion::cursor_offset() const {
    GtkTextIter cursor;
    gtk_text_buffer_get_iter_at_mark(buffer_, &cursor, gtk_text_buffer_get_insert(buffer_));
    return gtk_text_iter_get_offset(&cursor);
}

void Completion::on_filed(const std::string& uuid_conn) {
    if (uuid_conn != uuid_conn_ || !waiting_ || again_) return;
    again_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, again_delay_ms,
        Helpers::guarded<([](gpointer data) -> gboolean {
            auto* self = static_cast<Completion*>(data);
            self->again_ = 0;
            // Only where it was asked for, in the editor that has the keyboard.
            if (self->enabled_ && self->waiting_ && self->cursor_offset() == self->waiting_at_ &&
                gtk_widget_has_focus(GTK_WIDGET(self->editor_))) {
                // Shown again for the same word, the list would only filter what it has: blocking
                // drops it, and the request lifts the block.
                self->block();
                self->request_completion();
            }
            return G_SOURCE_REMOVE;
        })>,
        this, nullptr);
}

void Completion::typed(const GtkTextIter* end, gunichar last) {
    switch (last) {
    case '(': {
        GtkTextIter open = *end;
        gtk_text_iter_backward_char(&open);
        open_call_tip(&open);
        return;
    }
    case ',': call_tip_->update_calltip(); return;
    case ')': call_tip_->hide_calltip(); return;
    default: break;
    }
    if (g_unichar_isprint(last) || Words::is_word_delimiter(last)) request_completion();
}

void Completion::open_call_tip(const GtkTextIter* open) {
    const std::string signature = Words::lookup_signature(registry_, uuid_conn_, Words::function_word_before(open));
    if (!signature.empty()) call_tip_->show_calltip(signature);
}

bool Completion::on_key(guint keyval, GdkModifierType state) {
    if (!enabled_) return false;
    const auto modifiers = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
    if (keyval == GDK_KEY_Escape) {
        call_tip_->hide_calltip();
        return false;
    }
    if (keyval == GDK_KEY_space && modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) {
        request_completion();
        return true;
    }
    return false;
}

} // namespace Tavrin::Editor::IntelliSense
