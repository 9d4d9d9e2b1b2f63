/*
 * Builds property pages from UI templates and moves values between their widgets and a bound node.
 * One base class does the work for all node pages: it collects the widgets a template has,
 * connects a handler to each and skips the ids that are absent, so a subclass adds just its
 * template name, its own text fields and a class test. bind stores the node and runs fill, which
 * sets the widgets while filling_ is on; a user's change runs a handler that goes through write,
 * which alters the node, redraws it and emits the edited signal. The diagram page shares the
 * template loading but connects no handlers.
 */
#include "application/Objects/Model/InspectorPages.hpp"

#include "application/Dialogs/ImageChooser.hpp"
#include "application/Dialogs/TextEditDialog.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Helpers/ColorHelper.hpp"
#include "application/Helpers/PropertyTarget.hpp"
#include "application/Objects/Model/ModelHelper.hpp"
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Nodes/Shape.hpp"
#include "application/Objects/Model/Nodes/Simple.hpp"
#include "application/Objects/Model/Styles/Style.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glibmm/regex.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/fontbutton.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/stringlist.h>
#include <pangomm/fontdescription.h>

#include <cmath>

namespace Tavrin::Model {

namespace {

// Every id a template may hold; a page takes those its template has.
const char* const control_ids[] = {
    "object_name", "schema", "left", "top", "width", "height", "padding", "object_opacity", "fill_color",
    "fill_color_button", "font_size", "font_color", "font_color_button", "line_style", "line_color",
    "line_color_button", "line_width", "entity_source", "entity_target", "field_source", "field_target",
    "line_begin_style", "line_end_style", "text", "text_button", "image", "image_button", "notation",
    "show_schema_name", "show_view_relation",
};

// Limits of one spin button, found by its template id: the smallest and largest value, then the
// small and the large increment.
struct Range {
    const char* id;
    double lower, upper, step, page;
};
// A node value outside these limits is shown at the nearest limit, because the adjustment clamps
// it. The node itself keeps its value, since filling writes nothing back.
const Range node_ranges[] = {
    {"left", 0, 500000, 10, 100},   {"top", 0, 500000, 10, 100},    {"width", 0, 500000, 10, 100},
    {"height", 0, 500000, 10, 100}, {"padding", 0, 100, 1, 10},     {"object_opacity", 0, 100, 1, 10},
    {"line_width", 0, 100, 1, 10},
};
// A table of its own, because "width" and "height" are ids here too but run to 100 instead of
// 500000.
const Range diagram_ranges[] = {{"width", 0, 100, 1, 10}, {"height", 0, 100, 1, 10}};

// Depth-first search that starts with the widget itself, so the first text field in child order
// wins; null when the subtree has none.
GtkWidget* find_text(GtkWidget* widget) {
    if (GTK_IS_TEXT(widget)) return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = find_text(child)) return found;
    return nullptr;
}

// libadwaita wraps a row's title when the row is narrow, breaking a name such as "Width(Pages)"
// in two: every row title below `widget` keeps to one line.
void keep_titles_on_one_line(GtkWidget* widget) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        // Both tests are needed: the style class picks titles out of a row's other labels, and the
        // ancestor test leaves titles outside action rows to wrap as before.
        if (GTK_IS_LABEL(child) && gtk_widget_has_css_class(child, "title") &&
            gtk_widget_get_ancestor(child, ADW_TYPE_ACTION_ROW))
            gtk_label_set_wrap(GTK_LABEL(child), FALSE);
        keep_titles_on_one_line(child);
    }
}

// Loads the template, puts its page into `box` and collects the controls by id.
std::map<std::string, GtkWidget*> load_template(Gtk::Box& box, const std::string& name) {
    Glib::RefPtr<Gtk::Builder> builder;
    try {
        builder = Gtk::Builder::create_from_resource("/app/ui/Objects/Model/" + name + ".ui");
    } catch (const Glib::Error& e) {
        // g_error ends the program, so the code below can count on a loaded builder and, after the
        // next check, on a page.
        g_error("The inspector page %s cannot be loaded: %s", name.c_str(), e.what());
    }
    auto page = builder->get_object("page");
    if (!page) g_error("The inspector page %s has no page", name.c_str());
    // The box takes the page over here, which keeps its widgets alive after the builder goes at
    // the end of this function. The returned map holds plain pointers without references, good
    // only as long as that widget tree stands.
    box.append(*Glib::wrap(GTK_WIDGET(page->gobj())));
    box.set_size_request(160, -1);
    keep_titles_on_one_line(GTK_WIDGET(page->gobj()));
    std::map<std::string, GtkWidget*> controls;
    for (const char* id : control_ids)
        if (auto object = builder->get_object(id)) controls[id] = GTK_WIDGET(object->gobj());
    // An entry row's text field is what the keyboard reaches; GTK 4.8 leaves it unnamed.
    for (const char* id : {"object_name", "schema"}) {
        auto it = controls.find(id);
        if (it == controls.end()) continue;
        // The row's visible title becomes the name of the field inside it. The cast requires both
        // ids to be preferences rows in each template that has them.
        if (GtkWidget* field = find_text(it->second))
            Helpers::name_widget(field, adw_preferences_row_get_title(ADW_PREFERENCES_ROW(it->second)));
    }
    return controls;
}

void set_ranges(const std::map<std::string, GtkWidget*>& controls, const Range* begin, const Range* end) {
    for (const Range* r = begin; r != end; ++r) {
        auto it = controls.find(r->id);
        // A page without this id, or with another kind of widget under it, is passed over, so one
        // table serves templates with different rows.
        if (it == controls.end() || !GTK_IS_SPIN_BUTTON(it->second)) continue;
        auto* spin = Glib::wrap(GTK_SPIN_BUTTON(it->second));
        // The last argument, the page size, has to be 0: GTK limits the value to upper minus page
        // size, so a page size of 10 would stop "padding" at 90 instead of 100.
        spin->set_adjustment(Gtk::Adjustment::create(0, r->lower, r->upper, r->step, r->page, 0));
        spin->set_digits(0);
    }
}

// The combo row's labels, one per value from 0 on.
void set_labels(GtkWidget* combo, std::string (*label)(int), int count) {
    if (!combo) return;
    std::vector<Glib::ustring> labels;
    // Row position and enum value are the same number: a count of 11 gives the values 0 to 10. The
    // handlers and fill cast between the two directly, so no label may be left out or moved.
    for (int i = 0; i < count; ++i) labels.push_back(label(i));
    auto model = Gtk::StringList::create(labels);
    adw_combo_row_set_model(ADW_COMBO_ROW(combo), G_LIST_MODEL(model->gobj()));
}

// Null when the node is of another class, which callers test before use.
template <class T>
T* as(Node& node) {
    return dynamic_cast<T*>(&node);
}

} // namespace

// A handler of a C signal, kept by the page until it goes.
struct InspectorBase::Hook {
    // Carries a reference of its own, taken in connect_changed and given back in the page's
    // destructor.
    GtkWidget* widget = nullptr;
    std::function<void()> handler;
};

// The order matters: the template supplies the widgets, then ranges and labels are set, and only
// then are handlers connected, so the set-up itself triggers none of them. The page's own text
// fields come last, on top of the common controls.
InspectorBase::InspectorBase(const char* template_name, std::vector<TextField> fields)
    : Gtk::Box(Gtk::Orientation::VERTICAL), fields_(std::move(fields)) {
    controls_ = load_template(*this, template_name);
    set_ranges(controls_, std::begin(node_ranges), std::end(node_ranges));
    set_labels(get_control("line_begin_style"), &ModelHelper::enum_line_edge_style, 11);
    set_labels(get_control("line_end_style"), &ModelHelper::enum_line_edge_style, 11);
    connect_common();
    for (const auto& field : fields_) {
        // The setter and the id are copied into the handler, so it does not depend on the loop
        // variable. The widget's text is read when the signal fires.
        auto set = field.set;
        connect_changed(get_control(field.id), [this, set, id = std::string(field.id)] {
            const std::string text = gtk_editable_get_text(GTK_EDITABLE(get_control(id)));
            write([&](Node& node) { set(node, text); });
        });
    }
}

InspectorBase::~InspectorBase() {
    for (auto& c : connections_) c.disconnect();
    for (auto& hook : hooks_) {
        // The hook's address was the signal's user data, so it finds exactly this handler.
        // Disconnecting comes before the unref, which may free the widget, and before hooks_ frees
        // the hook the signal points to.
        g_signal_handlers_disconnect_by_data(hook->widget, hook.get());
        g_object_unref(hook->widget);
    }
}

GtkWidget* InspectorBase::get_control(const std::string& id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void InspectorBase::connect_changed(GtkWidget* widget, std::function<void()> handler) {
    if (!widget) return;
    // Held until the page goes, which may come after its children are taken down.
    auto hook = std::make_unique<Hook>(Hook{GTK_WIDGET(g_object_ref(widget)), std::move(handler)});
    // A combo row has no "changed" signal and reports its choice as a property change; the other
    // widgets passed here are editables and emit "changed" for each alteration of their text.
    const char* signal = ADW_IS_COMBO_ROW(widget) ? "notify::selected" : "changed";
    // The swapped form hands the hook over as the first argument, so one callback fits both
    // signals although their own arguments differ.
    g_signal_connect_swapped(widget, signal, G_CALLBACK(Helpers::guarded<[](Hook* h) { h->handler(); }>),
                             hook.get());
    // Moving the pointer leaves the hook at the same address, so the signal's user data stays
    // valid even when the vector grows.
    hooks_.push_back(std::move(hook));
}

void InspectorBase::write(const std::function<void(Node&)>& apply) {
    // Setting a widget from fill fires the same signals as typing does; filling_ stops that echo
    // here. Before the first bind and after unbind there is no node, and the edit is dropped.
    if (filling_ || !node_) return;
    apply(*node_);
    node_->redraw();
    signal_edited_.emit();
}

// Runs once per page, from the constructor, and covers the controls that several templates may
// have. Widgets are looked up by id and a missing one gets no handler, so this list may be longer
// than what a page shows.
void InspectorBase::connect_common() {
    connect_changed(get_control("object_name"), [this] {
        const std::string text = gtk_editable_get_text(GTK_EDITABLE(get_control("object_name")));
        write([&](Node& node) { node.set_name(text); });
    });

    using Setter = void (*)(Node&, double);
    // Position and size go in as doubles, while the three style numbers are cut to int. Lambdas
    // without captures turn into plain function pointers, which lets the table stay a simple
    // array.
    const std::pair<const char*, Setter> numbers[] = {
        {"left", [](Node& n, double v) { n.set_left(v); }},
        {"top", [](Node& n, double v) { n.set_top(v); }},
        {"width", [](Node& n, double v) { n.set_width(v); }},
        {"height", [](Node& n, double v) { n.set_height(v); }},
        {"padding", [](Node& n, double v) { n.get_style().set_padding(int(v)); }},
        {"object_opacity", [](Node& n, double v) { n.get_style().set_opacity(int(v)); }},
        {"line_width", [](Node& n, double v) { n.get_style().set_line_width(int(v)); }},
    };
    for (const auto& [id, setter] : numbers) {
        GtkWidget* widget = get_control(id);
        if (!widget) continue;
        // The cast requires each id of the table above to be a spin button wherever a template has
        // it.
        auto* spin = Glib::wrap(GTK_SPIN_BUTTON(widget));
        // The connection is kept because the handler captures this and has to be cut when the page
        // goes. setter is captured by copy, as it names part of the loop's pair.
        connections_.push_back(spin->signal_value_changed().connect([this, spin, setter = setter] {
            const double value = spin->get_value();
            write([&](Node& node) { setter(node, value); });
        }));
    }

    using ColorSetter = void (*)(Style&, const Color&);
    const std::pair<const char*, ColorSetter> colors[] = {
        {"fill_color", [](Style& s, const Color& c) { s.set_fill_color(c); }},
        {"font_color", [](Style& s, const Color& c) { s.set_font_color(c); }},
        {"line_color", [](Style& s, const Color& c) { s.set_line_color(c); }},
    };
    for (const auto& [id, setter] : colors) {
        const std::string name = id;
        connect_changed(get_control(name), [this, name, setter = setter] {
            const Color color = Color::from_text(gtk_editable_get_text(GTK_EDITABLE(get_control(name))));
            write([&](Node& node) { setter(node.get_style(), color); });
        });
        // The button's id is the entry's id plus "_button", such as "fill_color_button" for
        // "fill_color". A template with the button must have the entry too, since choose_color
        // uses it without a test.
        if (auto* button = get_control(name + "_button"))
            connections_.push_back(
                Glib::wrap(GTK_BUTTON(button))->signal_clicked().connect([this, name] { choose_color(name); }));
        if (auto* entry = get_control(name))
            connections_.push_back(Glib::wrap(GTK_ENTRY(entry))->signal_icon_press().connect(
                [this, name](Gtk::Entry::IconPosition) { choose_color(name); }));
    }

    if (auto* font = get_control("font_size")) {
        auto* button = Glib::wrap(GTK_FONT_BUTTON(font));
        // "font-set" fires only when the user picks a font, not when fill sets one from code.
        connections_.push_back(button->signal_font_set().connect([this, button] {
            const Pango::FontDescription description(button->get_font());
            // Pango counts sizes in units of 1/1024 point, and the whole-number division drops
            // fractions: 11 points arrive as 11264 and give 11, while 10.5 points arrive as 10752
            // and give 10.
            const int size = description.get_size() / PANGO_SCALE;
            std::string family = description.get_family();
            if (family.empty()) family = "Sans";
            write([&](Node& node) {
                node.get_style().set_font_size(size);
                node.get_style().set_font_name(family);
                // Comes last, once both the size and the family are in the style.
                node.get_style().apply_font();
            });
        }));
    }

    connect_changed(get_control("line_style"), [this] {
        const auto lengths = dash_from_text(gtk_editable_get_text(GTK_EDITABLE(get_control("line_style"))));
        write([&](Node& node) {
            // Works on a copy of the node's dash and replaces just the pattern, so whatever else
            // the dash holds is kept when it is set back.
            LineDash dash = node.get_style().get_line_dash();
            dash.set_pattern(lengths);
            node.get_style().set_line_dash(dash);
        });
    });

    connect_changed(get_control("line_begin_style"), [this] {
        // The selected position is taken as the enum value itself, which holds because set_labels
        // listed the values from 0 without gaps.
        const auto kind = ArrowKind(adw_combo_row_get_selected(ADW_COMBO_ROW(get_control("line_begin_style"))));
        write([&](Node& node) {
            if (auto* line = as<Line>(node)) line->set_arrow_begin(kind);
        });
    });
    connect_changed(get_control("line_end_style"), [this] {
        const auto kind = ArrowKind(adw_combo_row_get_selected(ADW_COMBO_ROW(get_control("line_end_style"))));
        write([&](Node& node) {
            if (auto* line = as<Line>(node)) line->set_arrow_end(kind);
        });
    });

    // Each entry icon's job is also a button: GTK 4.8 gives an icon no keyboard focus.
    const std::pair<const char*, void (InspectorBase::*)(const std::string&)> buttons[] = {
        {"text", &InspectorBase::edit_text},
        {"image", &InspectorBase::choose_image},
    };
    // Both ways in, button and entry icon, end in the same member function, called through the
    // pointer in the table. It receives the entry's id, not the button's, so a template with the
    // button needs the entry as well.
    for (const auto& [id, open] : buttons) {
        const std::string name = id;
        auto run = open;
        if (auto* button = get_control(name + "_button"))
            connections_.push_back(
                Glib::wrap(GTK_BUTTON(button))->signal_clicked().connect([this, name, run] { (this->*run)(name); }));
        if (auto* entry = get_control(name))
            connections_.push_back(Glib::wrap(GTK_ENTRY(entry))->signal_icon_press().connect(
                [this, name, run](Gtk::Entry::IconPosition) { (this->*run)(name); }));
    }
}

// The chooser gets the entry's text property as its target instead of the node. Any new text in
// the entry reaches the node through the entry's "changed" handler, so there is a single path for
// typed and chosen colors.
void InspectorBase::choose_color(const std::string& id) {
    auto* entry = Glib::wrap(GTK_ENTRY(get_control(id)));
    Helpers::ColorHelper::choose_rgba_color(Helpers::PropertyTarget::of(entry, "text"), entry->get_text(), true);
}

void InspectorBase::edit_text(const std::string& id) {
    auto* entry = Glib::wrap(GTK_ENTRY(get_control(id)));
    // create may return null, and then nothing opens.
    if (auto* dialog = Dialogs::TextViewDialog::create(entry, _("Edit text in editor"))) dialog->present();
}

void InspectorBase::choose_image(const std::string& id) {
    Dialogs::ImageChooser::load_image_file(Helpers::PropertyTarget::of(Glib::wrap(GTK_ENTRY(get_control(id))), "text"));
}

void InspectorBase::bind(const NodePtr& node) {
    g_return_if_fail(node != nullptr);
    // Stored before the class test, so write has its target even when the widgets are not filled.
    node_ = node;
    if (!accepts(*node)) return;
    filling_ = true;
    try {
        fill(*node);
    } catch (...) {
        // Without this reset, an exception from fill would leave filling_ on, and write would drop
        // each later edit of the page.
        filling_ = false;
        throw;
    }
    filling_ = false;
}

// The widgets keep the last values they showed; with no node, write ignores changes to them until
// the next bind.
void InspectorBase::unbind() { node_.reset(); }

// Called only from bind, with filling_ on. Each setter skips an id the template lacks, so the same
// sequence serves all node pages.
void InspectorBase::fill(Node& node) {
    const auto set_text = [this](const char* id, const std::string& text) {
        if (auto* w = get_control(id)) gtk_editable_set_text(GTK_EDITABLE(w), text.c_str());
    };
    const auto set_number = [this](const char* id, double value) {
        // Whole numbers, as the rows show them; the node keeps its own value.
        if (auto* w = get_control(id)) gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), std::round(value));
    };
    const Style& style = node.get_style();
    set_text("object_name", node.get_name());
    set_number("left", node.get_left());
    set_number("top", node.get_top());
    set_number("width", node.get_width());
    set_number("height", node.get_height());
    set_number("padding", style.get_padding());
    set_number("object_opacity", style.get_opacity());
    set_number("line_width", style.get_line_width());
    set_text("fill_color", style.get_fill_color().to_text());
    set_text("font_color", style.get_font_color().to_text());
    set_text("line_color", style.get_line_color().to_text());
    set_text("line_style", style.get_line_dash_text());
    // Joins family and size into a Pango font text: "Sans" and 11 give "Sans 11".
    if (auto* font = get_control("font_size"))
        gtk_font_chooser_set_font(GTK_FONT_CHOOSER(font),
                                  (style.get_font_name() + " " + std::to_string(style.get_font_size())).c_str());
    // The arrow rows are set for lines only; the cast to the row position is the reverse of the
    // one in the arrow handlers.
    if (auto* line = as<Line>(node)) {
        if (auto* w = get_control("line_begin_style"))
            adw_combo_row_set_selected(ADW_COMBO_ROW(w), guint(line->get_arrow_begin()));
        if (auto* w = get_control("line_end_style"))
            adw_combo_row_set_selected(ADW_COMBO_ROW(w), guint(line->get_arrow_end()));
    }
    // The getters return an empty string for a node of another class, so such a field is cleared
    // instead of keeping an old text.
    for (const auto& field : fields_) set_text(field.id, field.get(node));
}

std::vector<double> InspectorBase::dash_from_text(const std::string& text) {
    std::vector<double> lengths;
    // Compiled once and kept for later calls. The first branch captures digits as "data"; the
    // second consumes a word without capturing. In "dash 4, 2" the matches are "dash ", "4, " and
    // "2", which gives 4 and 2.
    static const auto pattern = Glib::Regex::create(R"(\s*(?<data>\d+)[\s,]*|\s*\w+[\s,]*)",
                                                    Glib::Regex::CompileFlags::CASELESS | Glib::Regex::CompileFlags::MULTILINE);
    std::string s = text;
    const auto first = s.find_first_not_of(" \t\r\n\v\f");
    // Trims both ends; a text of blanks alone becomes empty, because npos must not reach substr.
    // For "  4 2 " the first kept character is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters
    // remain.
    s = first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(" \t\r\n\v\f") - first + 1);
    // A named variable, because the match info refers to this text while it steps from match to
    // match.
    const Glib::ustring subject(s);
    Glib::MatchInfo match;
    try {
        for (pattern->match(subject, match); match.matches(); match.next()) {
            const Glib::ustring digits = match.fetch_named("data");
            // A match of the word branch has no "data" and comes back empty, so it adds no length.
            if (!digits.empty()) lengths.push_back(g_ascii_strtod(digits.c_str(), nullptr));
        }
    } catch (const Glib::Error& e) {
        // A regex error ends the search with a warning, and the lengths found up to then are still
        // returned.
        g_warning("Line style failed: %s", e.what());
    }
    return lengths;
}

namespace {

// Makes a text field out of a getter and a setter of one node class. T is deduced from both member
// pointers, so they must belong to the same class. On a node of another class the getter gives an
// empty text and the setter does nothing.
template <class T>
InspectorBase::TextField text_of(const char* id, const std::string& (T::*get)() const,
                                 void (T::*set)(const std::string&)) {
    return {id,
            [get](Node& node) {
                auto* object = dynamic_cast<T*>(&node);
                return object ? (object->*get)() : std::string();
            },
            [set](Node& node, const std::string& text) {
                if (auto* object = dynamic_cast<T*>(&node)) (object->*set)(text);
            }};
}

} // namespace

// The schema is the one field added here; name, position, size and style come from the base class,
// as on the other node pages.
EntityInspector::EntityInspector() : InspectorBase("entity", {text_of("schema", &Entity::get_schema, &Entity::set_schema)}) {}
bool EntityInspector::accepts(const Node& node) const { return dynamic_cast<const Entity*>(&node); }

// The ids are those of the template's entries. Each pair of accessors is written out in full, so
// an id matched with the wrong pair would still compile.
RelationInspector::RelationInspector()
    : InspectorBase("relation", {
                                    text_of("schema", &Model::Relation::get_schema, &Model::Relation::set_schema),
                                    text_of("entity_source", &Model::Relation::get_entity_source, &Model::Relation::set_entity_source),
                                    text_of("entity_target", &Model::Relation::get_entity_target, &Model::Relation::set_entity_target),
                                    text_of("field_source", &Model::Relation::get_field_source, &Model::Relation::set_field_source),
                                    text_of("field_target", &Model::Relation::get_field_target, &Model::Relation::set_field_target),
                                }) {}
bool RelationInspector::accepts(const Node& node) const { return dynamic_cast<const Model::Relation*>(&node); }

// Has no text field of its own: the common controls of the base class are enough.
ShapeInspector::ShapeInspector() : InspectorBase("shape", {}) {}
bool ShapeInspector::accepts(const Node& node) const { return dynamic_cast<const Shape*>(&node); }

// The entry holds the file name as text, so a name typed in and one set from elsewhere both arrive
// through the same setter.
ImageInspector::ImageInspector()
    : InspectorBase("image", {text_of("image", &Image::get_filename, &Image::set_filename)}) {}
bool ImageInspector::accepts(const Node& node) const { return dynamic_cast<const Image*>(&node); }

NoteInspector::NoteInspector() : InspectorBase("note", {text_of("text", &Note::get_text, &Note::set_text)}) {}
bool NoteInspector::accepts(const Node& node) const { return dynamic_cast<const Note*>(&node); }

// The arrow rows need no field here, as the base class connects and fills them wherever the
// template has them.
LineInspector::LineInspector() : InspectorBase("line", {}) {}
bool LineInspector::accepts(const Node& node) const { return dynamic_cast<const Line*>(&node); }

LayerInspector::LayerInspector() : InspectorBase("layer", {}) {}
bool LayerInspector::accepts(const Node& node) const { return dynamic_cast<const Layer*>(&node); }

// Shares the id "text" with the note page but binds it to another class's accessors; the button
// that opens the editor is connected by the base class for both.
TextInspector::TextInspector() : InspectorBase("text", {text_of("text", &Text::get_text, &Text::set_text)}) {}
bool TextInspector::accepts(const Node& node) const { return dynamic_cast<const Text*>(&node); }

DiagramInspector::DiagramInspector() : Gtk::Box(Gtk::Orientation::VERTICAL) {
    controls_ = load_template(*this, "diagram");
    set_ranges(controls_, std::begin(diagram_ranges), std::end(diagram_ranges));
    // Three labels, for the values 0 to 2.
    set_labels(get_control("notation"), &ModelHelper::enum_notation_type, 3);
    // Nothing of the diagram stands behind these rows yet.
    for (const auto& [id, widget] : controls_) gtk_widget_set_sensitive(widget, FALSE);
}

// Null for an id the template does not have, as on the node pages, so callers have to test the
// result.
GtkWidget* DiagramInspector::get_control(const std::string& id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

} // namespace Tavrin::Model
