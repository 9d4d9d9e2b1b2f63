/*
 * Puts one editor's settings behind stateful GIO actions whose states mirror the view. Activating
 * an action runs its handler, which checks the parameter and writes to the view alone; sync() then
 * reads the settings back into the states and emits signal_changed_. Changes made elsewhere reach
 * the same sync() through the notifications connected in the constructor. The view therefore holds
 * the real values, and no handler sets a state itself.
 */
#include "application/Editor/SettingActions.hpp"

#include "application/Editor/CodeView.hpp"

#include <giomm/simpleaction.h>
#include <gtkmm/textview.h>

#include <functional>
#include <type_traits>

namespace Tavrin::Editor {

namespace {

// On false, `out` keeps its value, so callers must leave without using it. A type other than int
// is read as a string.
template <class T>
bool parameter(const Glib::VariantBase& p, T& out) {
    // An activation without a parameter arrives as an empty variant, which has no type to test.
    if (!p.gobj()) return false;
    if constexpr (std::is_same_v<T, int>) {
        if (!p.is_of_type(Glib::VARIANT_TYPE_INT32)) return false;
        out = Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(p).get();
    } else {
        if (!p.is_of_type(Glib::VARIANT_TYPE_STRING)) return false;
        out = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(p).get();
    }
    return true;
}

Glib::VariantBase text(const std::string& value) { return Glib::Variant<Glib::ustring>::create(value); }
Glib::VariantBase number(int value) { return Glib::Variant<int>::create(value); }
Glib::VariantBase flag(bool value) { return Glib::Variant<bool>::create(value); }

// The destructor removes actions by this list, so it must match the names added in the
// constructor. An action left out would stay in the group with a handler that still points here.
const char* const names[] = {"auto-indent", "indent-style", "indent-width", "tabkey-width",
                             "word-wrap",   "line-ending",  "language",     "encoding"};

} // namespace

SettingActions::SettingActions(CodeView& view) : view_(view), group_(Gio::SimpleActionGroup::create()) {
    GtkSourceView* source = view.get_editor();
    // A null `type` makes a boolean toggle without a parameter; otherwise the parameter and the
    // state share that type.
    const auto add = [this](const char* name, const Glib::VariantType* type, const Glib::VariantBase& initial,
                            std::function<void(const Glib::VariantBase&)> handler) {
        auto action = type ? Gio::SimpleAction::create(name, *type, initial)
                           : Gio::SimpleAction::create_bool(name, Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(initial).get());
        // The handler's result is not looked at: sync() also runs after a refused parameter, and
        // the state then shows what the view really has.
        action->signal_activate().connect([this, handler = std::move(handler)](const Glib::VariantBase& p) {
            handler(p);
            sync();
        });
        group_->add_action(action);
    };
    const Glib::VariantType string_type = Glib::VARIANT_TYPE_STRING, int_type = Glib::VARIANT_TYPE_INT32;
    add("auto-indent", nullptr, flag(true), [source](const Glib::VariantBase&) {
        gtk_source_view_set_auto_indent(source, !gtk_source_view_get_auto_indent(source));
    });
    add("indent-style", &string_type, text("tab"), [source](const Glib::VariantBase& p) {
        std::string style;
        if (!parameter(p, style)) return;
        // sync() reports "space" only with indent-on-tab set as well, so without this line
        // choosing "space" could read back as "tab". Styles other than "space" mean tabs.
        gtk_source_view_set_indent_on_tab(source, TRUE);
        gtk_source_view_set_insert_spaces_instead_of_tabs(source, style == "space");
    });
    add("indent-width", &int_type, number(-1), [source](const Glib::VariantBase& p) {
        int width = 0;
        if (!parameter(p, width)) return;
        // Below 1: the same as the tab width.
        if (width < 1) width = static_cast<int>(gtk_source_view_get_tab_width(source));
        // A plain number is stored, not a link to the tab width: with tabs of 4, a parameter of -1
        // stores 4, and a later tab width of 8 leaves the indent at 4.
        gtk_source_view_set_indent_width(source, width);
    });
    add("tabkey-width", &int_type, number(4), [source](const Glib::VariantBase& p) {
        int width = 0;
        // The range test has to come before the cast: as a guint, -1 would be 4294967295.
        if (parameter(p, width) && width >= 1) gtk_source_view_set_tab_width(source, static_cast<guint>(width));
    });
    add("word-wrap", nullptr, flag(false), [source](const Glib::VariantBase&) {
        // Whichever wrap mode is on counts as wrapped, so toggling from GTK_WRAP_WORD goes to
        // none, and the next toggle to GTK_WRAP_WORD_CHAR.
        const bool wrapped = gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(source)) != GTK_WRAP_NONE;
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(source), wrapped ? GTK_WRAP_NONE : GTK_WRAP_WORD_CHAR);
    });
    add("line-ending", &int_type, number(GTK_SOURCE_NEWLINE_TYPE_LF), [this](const Glib::VariantBase& p) {
        int value = 0;
        if (parameter(p, value)) view_.set_line_ending(static_cast<GtkSourceNewlineType>(value));
    });
    add("language", &string_type, text("sql"), [this](const Glib::VariantBase& p) {
        std::string id;
        if (parameter(p, id)) view_.set_language(id);
    });
    add("encoding", &string_type, text("UTF-8"), [this](const Glib::VariantBase& p) {
        std::string charset;
        if (!parameter(p, charset)) return;
        const GtkSourceEncoding* encoding = gtk_source_encoding_get_from_charset(charset.c_str());
        // The lookup gives null for a charset it does not know; UTF-8 is used then.
        view_.set_encoding(encoding ? encoding : gtk_source_encoding_get_utf8());
    });

    // The view's own properties, whoever sets them, and the code view's.
    for (const char* property : {"auto-indent", "indent-on-tab", "insert-spaces-instead-of-tabs", "indent-width",
                                 "tab-width", "wrap-mode"})
        connections_.push_back(view.get_text_view().connect_property_changed(property, [this] { sync(); }));
    connections_.push_back(view.signal_property_notify().connect([this](const std::string& name) {
        if (name == "language" || name == "line-ending" || name == "encoding") sync();
    }));
    // Replaces the initial states above, which are fixed values, with the view's own. It must
    // follow the add() calls, as set_state() skips names not yet in the group.
    sync();
}

SettingActions::~SettingActions() {
    // The connected lambdas hold `this`, and destroying a sigc::connection does not disconnect it.
    for (auto& c : connections_) c.disconnect();
    // A group still inserted somewhere no longer reaches this view.
    for (const char* name : names) group_->remove_action(name);
}

void SettingActions::activate(const std::string& name, const Glib::VariantBase& parameter) {
    group_->activate_action(name, parameter);
}

Glib::VariantBase SettingActions::state(const std::string& name) const {
    auto action = group_->lookup_action(name);
    return action ? action->get_state_variant() : Glib::VariantBase();
}

// Sets the state directly instead of activating the action, so no handler runs and nothing is
// written back to the view.
void SettingActions::set_state(const char* name, const Glib::VariantBase& state) {
    if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(group_->lookup_action(name))) action->set_state(state);
}

void SettingActions::sync() {
    GtkSourceView* source = view_.get_editor();
    set_state("auto-indent", flag(gtk_source_view_get_auto_indent(source)));
    // Both properties are needed: with spaces on but indent-on-tab off, the style shown is "tab".
    const bool spaces = gtk_source_view_get_indent_on_tab(source) && gtk_source_view_get_insert_spaces_instead_of_tabs(source);
    set_state("indent-style", text(spaces ? "space" : "tab"));
    set_state("indent-width", number(gtk_source_view_get_indent_width(source)));
    set_state("tabkey-width", number(static_cast<int>(gtk_source_view_get_tab_width(source))));
    set_state("word-wrap", flag(gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(source)) != GTK_WRAP_NONE));
    set_state("line-ending", number(view_.get_line_ending()));
    set_state("language", text(view_.get_language_id()));
    set_state("encoding", text(gtk_source_encoding_get_charset(view_.get_encoding())));
    // Comes last, so that listeners find all the states up to date. It is emitted even when no
    // state differs.
    signal_changed_.emit();
}

} // namespace Tavrin::Editor
