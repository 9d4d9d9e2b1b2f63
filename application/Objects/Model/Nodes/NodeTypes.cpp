/*
 * Translates the diagram's enumerations into fixed nicks and translated labels, and stacking
 * commands into z-index values. The functions are free and keep no state. Nicks come from arrays
 * indexed by the enumeration's number, and a number is checked against the range before it is used
 * as an index, because an enumeration can hold values it has no name for.
 */
#include "application/Objects/Model/Nodes/NodeTypes.hpp"

#include <glib.h>
#include <glib/gi18n-lib.h>

#include <array>
#include <climits>

namespace Tavrin::Model {

namespace {

// The position is the NodeKind number, so the order must follow the enumeration. An entry too many
// does not compile, but one too few leaves a null pointer at the end, from which no string may be
// built.
constexpr std::array<const char*, node_kind_count> kind_nicks = {
    "unknown", "table",     "view",      "relation", "note",     "image",   "layer",
    "text",    "horizontal", "vertical", "curve",    "rectangle", "ellipse", "user",
    "database", "server",   "cloud",     "desktop",  "mobile",   "trigger", "bubble",
};

template <std::size_t N>
std::string nick_of(const std::array<const char*, N>& nicks, int value) {
    // The sign is tested before the cast: -1 as an unsigned index would become a huge number.
    if (value < 0 || value >= static_cast<int>(N)) return {};
    return nicks[static_cast<std::size_t>(value)];
}

// Zero counts as not known, so factory_cursor answers "diagram" for it and not the nick "unknown".
bool is_known(NodeKind kind) { return int(kind) >= 1 && int(kind) < node_kind_count; }

} // namespace

std::string LinePoint::to_string() const {
    // The largest double printed without an exponent has 309 digits; the extra 320 characters
    // leave room for them, a sign and the terminator.
    char a[G_ASCII_DTOSTR_BUF_SIZE + 320];
    char b[G_ASCII_DTOSTR_BUF_SIZE + 320];
    // Rounds to whole pixels: the point (12.6, -3.2) gives "13,-3".
    g_ascii_formatd(a, sizeof a, "%.0f", x);
    g_ascii_formatd(b, sizeof b, "%.0f", y);
    std::string text = a;
    text += ',';
    text += b;
    return text;
}

std::string kind_to_string(NodeKind kind) { return is_known(kind) ? kind_nicks[int(kind)] : kind_nicks[0]; }

std::string factory_cursor(NodeKind kind) {
    std::string name = "tavrin-model-";
    name += is_known(kind) ? kind_nicks[int(kind)] : "diagram";
    return name;
}

std::string to_string(NodeZOrder order) {
    static constexpr std::array<const char*, 5> nicks = {"top", "up", "ground", "down", "bottom"};
    return nick_of(nicks, int(order));
}

std::string to_string(SizeDirection direction) {
    static constexpr std::array<const char*, 10> nicks = {"unknown", "top-left", "top",         "top-right", "right",
                                                          "bottom-right", "bottom", "bottom-left", "left", "move"};
    return nick_of(nicks, int(direction));
}

std::string to_string(ArrowKind arrow) {
    static constexpr std::array<const char*, 11> nicks = {"open",     "solid",    "solid-filled", "diamond",
                                                          "diamond-filled", "oval", "oval-filled", "zero-one",
                                                          "one-one",  "zero-many", "one-many"};
    return nick_of(nicks, int(arrow));
}

std::string to_string(Notation notation) {
    static constexpr std::array<const char*, 3> nicks = {"crowfoot", "idef1x", "uml"};
    return nick_of(nicks, int(notation));
}

std::string get_enum_notation_name(int value) {
    // Each label is a literal inside _() so that xgettext can collect it, and it is looked up at
    // each call, in the language then in force.
    switch (value) {
    case 0: return _("Crow's foot");
    case 1: return _("IDEF1X");
    case 2: return _("UML");
    default: return {};
    }
}

std::string get_enum_arrow_name(int value) {
    switch (value) {
    case 0: return _("Open");
    case 1: return _("Solid");
    case 2: return _("Solid filled with color");
    case 3: return _("Diamond");
    case 4: return _("Diamond filled with color");
    case 5: return _("Oval");
    case 6: return _("Oval filled with color");
    case 7: return _("Minimum zero, maximum one");
    case 8: return _("Minimum one, maximum one");
    case 9: return _("Minimum zero, maximum many");
    case 10: return _("Minimum one, maximum many");
    default: return {};
    }
}

int stacked_zindex(int zindex, NodeZOrder order) {
    switch (order) {
    // Top, ground and bottom are fixed levels that ignore the old index and the other nodes: "up"
    // on a node at 99 gives 100.
    case NodeZOrder::top: return 99;
    // Adding one to INT_MAX would be signed overflow, which is undefined.
    case NodeZOrder::up: return zindex == INT_MAX ? zindex : zindex + 1;
    case NodeZOrder::ground: return 50;
    case NodeZOrder::down: return zindex == INT_MIN ? zindex : zindex - 1;
    case NodeZOrder::bottom: return 0;
    }
    // Reached only for a number outside the five commands; the index stays as it was.
    return zindex;
}

} // namespace Tavrin::Model
