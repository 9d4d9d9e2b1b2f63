#pragma once

#include <functional>
#include <memory>

namespace Tavrin::Verdane::Contracts::Setting { class EditorSetting; }

namespace Tavrin::Editor {

// GtkSourceView pays a one-off set-up the first time a process makes an editor: the language and
// style definitions are read and compiled, the view's classes made and its font loaded, a few
// hundred milliseconds in all. So does the first preference page (a designer's tab, an account
// editor's): its rows' classes and styles, the interface font's glyphs. warm_up() pays both
// ahead, once, in short steps at low priority on the main loop, so opening the first designer,
// worksheet or account editor does not stall. The editor
// preferences (may be null) name the style scheme, the font and whether the overview map is
// shown. `done` runs after the last step (at once when that has already run).
//
// A compiled language is dropped when its last buffer goes, so a small buffer of it is kept
// until release(), which the application calls before gtk_source_finalize().
class SourceWarmUp {
public:
    using Setting = std::shared_ptr<Verdane::Contracts::Setting::EditorSetting>;
    static void warm_up(const Setting& setting, std::function<void()> done = {});
    static bool done();
    static void release();
};

} // namespace Tavrin::Editor
