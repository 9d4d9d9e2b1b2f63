/*
 * Fills GtkSourceView's hover popup with a call tip. From the hovered position it searches back
 * for the opening parenthesis, takes the function name before it, looks up the signature through
 * the registry and turns it into markup using the argument text typed so far. The same routine
 * serves the synchronous and the asynchronous entry point. The last markup built stays in the
 * object so that it can be read without the popup.
 */
#include "application/Editor/IntelliSense/Providers.hpp"
#include "application/Editor/IntelliSense/Words.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

namespace Ed = Tavrin::Editor::IntelliSense;

// The strings are pointers because GObject runs no constructors on this memory; init makes them
// and finalize deletes them. The registry is borrowed and so is not released.
struct _TavrinEditorReferenceProvider {
    GObject parent_instance;
    Tavrin::IntelliSense::DataHostManager* registry; // borrowed
    std::string* uuid;
    std::string* markup; // shown last
};

// Apart from the other providers' vfuncs of the same names.
namespace ReferenceProviderLocal {
namespace {

// The signature of the call around the hovered position; nothing is shown without one.
gboolean populate(GtkSourceHoverProvider* provider, GtkSourceHoverContext* context, GtkSourceHoverDisplay* display,
                  GError**) {
    auto* self = TAVRIN_EDITOR_REFERENCE_PROVIDER(provider);
    if (!context || !display) {
        g_critical("populate: context != NULL && display != NULL");
        return FALSE;
    }
    GtkTextIter at, open;
    // TRUE with nothing appended means a hover handled without content, not an error. This return
    // and the one for a missing "(" leave the markup of an earlier hover in place.
    if (!gtk_source_hover_context_get_iter(context, &at)) return TRUE;
    gtk_text_buffer_get_start_iter(gtk_text_iter_get_buffer(&at), &open);
    // This call gets the address of `open`, and the lines below read it afterwards, so the
    // parenthesis check and the name lookup have to follow it. For "f(a, b" the check needs `open`
    // on the "(", and the name is then sought before it.
    const std::string argument = Ed::Words::argument_text_before(&at, &open);
    if (gtk_text_iter_get_char(&open) != '(') return TRUE;
    const std::string signature =
        Ed::Words::lookup_signature(self->registry, *self->uuid, Ed::Words::function_word_before(&open));
    *self->markup = signature.empty() ? std::string() : Ed::Words::call_tip_markup(signature, argument);
    // An unknown function ends here with the stored markup emptied, so the text of an earlier call
    // is not reported for this one.
    if (self->markup->empty()) return TRUE;
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_widget_add_css_class(label, "calltip");
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_LEFT);
    gtk_label_set_xalign(GTK_LABEL(label), 0.05f);
    gtk_label_set_markup(GTK_LABEL(label), self->markup->c_str());
    // A new label has a floating reference, which its parent takes over, so there is nothing to
    // release here.
    gtk_source_hover_display_append(display, label);
    return TRUE;
}

// The lookup runs to its end within this call, whether or not the cancellable has fired; the task
// carries the result to populate_finish().
void populate_async(GtkSourceHoverProvider* provider, GtkSourceHoverContext* context, GtkSourceHoverDisplay* display,
                    GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) {
    GTask* task = g_task_new(provider, cancellable, callback, user_data);
    g_task_return_boolean(task, populate(provider, context, display, nullptr));
    g_object_unref(task);
}

gboolean populate_finish(GtkSourceHoverProvider*, GAsyncResult* result, GError** error) {
    return g_task_propagate_boolean(G_TASK(result), error);
}

void provider_iface_init(GtkSourceHoverProviderInterface* iface) {
    iface->populate = Tavrin::Helpers::guarded<populate>;
    iface->populate_async = Tavrin::Helpers::guarded<populate_async>;
    iface->populate_finish = Tavrin::Helpers::guarded<populate_finish>;
}

} // namespace
} // namespace ReferenceProviderLocal

G_DEFINE_FINAL_TYPE_WITH_CODE(TavrinEditorReferenceProvider, tavrin_editor_reference_provider, G_TYPE_OBJECT,
                              G_IMPLEMENT_INTERFACE(GTK_SOURCE_TYPE_HOVER_PROVIDER, ReferenceProviderLocal::provider_iface_init))

static void tavrin_editor_reference_provider_finalize(GObject* object) {
    auto* self = TAVRIN_EDITOR_REFERENCE_PROVIDER(object);
    delete self->uuid;
    delete self->markup;
    G_OBJECT_CLASS(tavrin_editor_reference_provider_parent_class)->finalize(object);
}

static void tavrin_editor_reference_provider_class_init(TavrinEditorReferenceProviderClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = tavrin_editor_reference_provider_finalize;
}

static void tavrin_editor_reference_provider_init(TavrinEditorReferenceProvider* self) {
    self->uuid = new std::string();
    self->markup = new std::string();
}

namespace Tavrin::Editor::IntelliSense {

TavrinEditorReferenceProvider* reference_provider_new() {
    return TAVRIN_EDITOR_REFERENCE_PROVIDER(g_object_new(TAVRIN_TYPE_EDITOR_REFERENCE_PROVIDER, nullptr));
}

// A popup already showing is not touched; the next hover uses the new registry and identifier.
void reference_provider_initialize(TavrinEditorReferenceProvider* self, Tavrin::IntelliSense::DataHostManager* registry,
                                   const std::string& uuid_conn) {
    self->registry = registry;
    *self->uuid = uuid_conn;
}

// Returns a copy, so the caller's text is unaffected when a later hover overwrites the stored one.
std::string reference_provider_get_markup(TavrinEditorReferenceProvider* self) { return *self->markup; }

} // namespace Tavrin::Editor::IntelliSense
