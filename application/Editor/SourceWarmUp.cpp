#include "application/Editor/SourceWarmUp.hpp"

#include "application/Editor/CodeView.hpp"
#include "application/Widgets/PageWarmUp.hpp"
#include "core/Contracts/Setting/EditorSetting.hpp"
#include "core/Helpers/StringHelper.hpp"

#include <glibmm/main.h>
#include <gtksourceview/gtksource.h>

#include <string>
#include <vector>

namespace Tavrin::Editor {

namespace {

// Keywords, a literal, a comment and a quoted name: each kind of context the SQL language has.
constexpr const char* sample = "SELECT `a b`, 'x\\'y', 0x1F, 1.5e3 FROM t WHERE c = @v; -- note\n"
                               "/* block */ CREATE TABLE n (id INT NOT NULL DEFAULT 0) COMMENT \"q\";\n";

struct State {
    SourceWarmUp::Setting setting;
    std::vector<std::function<void()>> waiting;
    GtkSourceLanguage* language = nullptr;
    GtkSourceStyleScheme* scheme = nullptr;
    GtkSourceBuffer* keeper = nullptr;
    CodeView* view = nullptr; // made by one step, its font drawn by the next
    int step = 0;
    bool started = false;
    bool done = false;
};

State& state() {
    static State s;
    return s;
}

std::string scheme_id(const State& s) {
    return s.setting ? Verdane::Helpers::StringHelper::strip(s.setting->get_style_scheme()) : std::string();
}

// One step a turn, each a few tens of milliseconds at most; false once all have run.
bool run_step(State& s) {
    if (s.step < 0) return false;
    switch (s.step++) {
    case 0: // The language definitions' index and the SQL language.
        gtk_source_init();
        s.language = gtk_source_language_manager_get_language(gtk_source_language_manager_get_default(), "sql");
        return true;
    case 1: { // The style schemes, and the one the preferences name.
        GtkSourceStyleSchemeManager* schemes = gtk_source_style_scheme_manager_get_default();
        const std::string id = scheme_id(s);
        if (!id.empty()) s.scheme = gtk_source_style_scheme_manager_get_scheme(schemes, id.c_str());
        if (!s.scheme) s.scheme = gtk_source_style_scheme_manager_get_scheme(schemes, "Adwaita");
        return true;
    }
    case 2: { // The language compiled and run once over each kind of context.
        s.keeper = gtk_source_buffer_new(nullptr);
        if (s.scheme) gtk_source_buffer_set_style_scheme(s.keeper, s.scheme);
        gtk_source_buffer_set_language(s.keeper, s.language);
        gtk_text_buffer_set_text(GTK_TEXT_BUFFER(s.keeper), sample, -1);
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(GTK_TEXT_BUFFER(s.keeper), &start, &end);
        gtk_source_buffer_ensure_highlight(s.keeper, &start, &end);
        return true;
    }
    case 3: // Our editor as a whole: its template, the view's classes, gutter, search and completion.
        s.view = new CodeView();
        if (s.setting) s.view->initialize(s.setting);
        return true;
    case 4: { // The editor's font found, shaped and drawn once.
        // In the editor's own context: its font as its style gives it, and the font options the
        // toolkit draws with (each makes fonts of its own, whose glyphs are loaded again).
        PangoContext* context = gtk_widget_create_pango_context(GTK_WIDGET(s.view->get_editor()));
        delete s.view;
        s.view = nullptr;
        // Every printable ASCII character (statements are mostly made of them), and again in
        // bold: the style schemes draw types and statements in bold, a face of its own to load.
        std::string line = sample;
        for (char c = ' '; c <= '~'; ++c) line += c;
        Widgets::PageWarmUp::draw_text(context, line);
        g_object_unref(context);
        return true;
    }
    case 5: // The overview map's own font set-up, only where the preferences show maps.
        if (s.setting && s.setting->get_overview_map()) g_object_unref(g_object_ref_sink(gtk_source_map_new()));
        return true;
    case 6: // The preference pages the designers, account editors and assistants are made of.
        Widgets::PageWarmUp::make_page();
        return true;
    case 7: // The interface font's glyphs, regular and bold.
        Widgets::PageWarmUp::draw_interface_glyphs();
        return false;
    default:
        return false;
    }
}

void finish(State& s) {
    s.done = true;
    auto waiting = std::move(s.waiting);
    for (auto& done : waiting)
        if (done) done();
}

} // namespace

void SourceWarmUp::warm_up(const Setting& setting, std::function<void()> done) {
    State& s = state();
    if (s.done) {
        if (done) done();
        return;
    }
    s.waiting.push_back(std::move(done));
    if (s.started) return;
    s.started = true;
    s.setting = setting;
    // Low priority: drawing and input go first, one step per turn of the loop.
    Glib::signal_idle().connect(
        [] {
            State& state_now = state();
            if (run_step(state_now)) return true;
            finish(state_now);
            return false;
        },
        Glib::PRIORITY_LOW);
}

bool SourceWarmUp::done() { return state().done; }

void SourceWarmUp::release() {
    State& s = state();
    s.step = -1; // a step still waiting does nothing
    if (s.keeper) g_object_unref(s.keeper);
    s.keeper = nullptr;
    delete s.view;
    s.view = nullptr;
    s.setting.reset();
}

} // namespace Tavrin::Editor
