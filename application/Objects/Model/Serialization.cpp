#include "application/Objects/Model/Serialization.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Helpers/JsonScan.hpp"
#include "core/Helpers/JsonText.hpp"

#include <glib.h>
#include <glibmm/fileutils.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>

namespace Tavrin::Model {

using Json = nlohmann::ordered_json;

namespace {

// The text build_json_object(nodes).dump(indent) gives, written one node at a time: a large
// diagram's whole tree is never held, and each node's tree reuses the memory of the one before.
// Names from a server need not be valid UTF-8: what is invalid is written as replacement characters.
std::string write_document(const NodeList& nodes, unsigned indent) {
    DocumentWriter writer(indent);
    for (const auto& node : nodes) {
        if (node) writer.add(*node);
    }
    return writer.finish();
}

// The "kind" member, read as the property reader reads every integer (what is no number, or a
// number beyond 64 bits, is 0; wider integers keep their low bits), so the class made for it and
// the kind the node then reads agree.
NodeKind kind_of(const Json& element) {
    const auto member = element.find("kind");
    if (member == element.end()) return NodeKind::unknown;
    std::uint64_t bits = 0;
    if (member->is_number_unsigned()) bits = member->get<std::uint64_t>();
    else if (member->is_number_integer()) bits = static_cast<std::uint64_t>(member->get<std::int64_t>());
    else if (member->is_number_float()) {
        const double value = member->get<double>();
        if (std::isfinite(value) && std::fabs(value) < 9.2e18) bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    } else if (member->is_boolean()) bits = member->get<bool>() ? 1 : 0;
    return NodeKind(static_cast<int>(static_cast<std::uint32_t>(bits)));
}

// Empties a parsed element depth first before it is dropped. The library's own teardown moves every
// value of a container onto a stack of its own before destroying it, which costs more than most
// values do; here a container's values are destroyed where they lie. Containers nested deeper than
// a few levels (never in a model's text, but a text may hold anything) are left to the library,
// which needs no stack of ours.
void release(Json& value, int depth = 0) {
    if (depth > 16) return;
    if (value.is_object()) {
        auto& members = value.get_ref<Json::object_t&>();
        for (auto& member : members) {
            if (member.second.is_structured()) release(member.second, depth + 1);
        }
        members.clear();
    } else if (value.is_array()) {
        auto& items = value.get_ref<Json::array_t&>();
        for (auto& item : items) {
            if (item.is_structured()) release(item, depth + 1);
        }
        items.clear();
    }
}

// The parse events of a document: each element of an array member of the root that is an object
// is built as a tree and handed to `take` as soon as it ends; everything else (the version, other
// members, elements that are no objects) is only stepped over, never built. Unlike a parse with a
// filtering callback, no tree is made of what is left out and no callback runs per value.
class ElementReader {
public:
    // The first `skip` elements are built but not handed over: a reader of the same text before
    // handed them already.
    ElementReader(const std::function<void(Json&)>& take, std::size_t skip = 0) : take_(take), skip_(skip) {}

    bool root_is_object() const { return root_is_object_; }
    // The elements ended so far, skipped ones included.
    std::size_t elements() const { return elements_; }

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const std::string&) { return value(v); }
    bool string(std::string& v) { return value(std::move(v)); }
    bool binary(Json::binary_t& v) { return value(std::move(v)); }

    bool start_object(std::size_t) {
        if (!open_.empty()) open(place(nullptr), true);
        else if (depth_ == 2 && in_root_array_) open(&element_, true);
        else if (depth_ == 0) root_is_object_ = true;
        ++depth_;
        return true;
    }
    bool end_object() {
        --depth_;
        if (!open_.empty()) {
            // The members move into the object at once, into room made for all of them: a vector
            // of the library's members cannot move its names as it grows, so it would copy every
            // member, values and all (a deep value as deep as it is, on the stack).
            auto& members = members_[open_.size() - 1];
            Json object(Json::value_t::object);
            auto& into = object.get_ref<Json::object_t&>();
            into.reserve(members.size());
            for (auto& [name, value] : members) into.emplace_back(std::move(name), std::move(value));
            members.clear();
            seen_[open_.size() - 1] = 0;
            *open_.back().value = std::move(object);
            open_.pop_back();
            if (open_.empty()) {
                if (elements_++ >= skip_) take_(element_);
                release(element_);
                element_ = Json();
            }
        }
        return true;
    }
    bool start_array(std::size_t) {
        if (!open_.empty()) open(place(Json::value_t::array), false);
        else if (depth_ == 1 && root_is_object_) in_root_array_ = true;
        ++depth_;
        return true;
    }
    bool end_array() {
        --depth_;
        if (!open_.empty()) open_.pop_back();
        else if (depth_ == 1) in_root_array_ = false;
        return true;
    }
    bool key(std::string& name) {
        if (open_.empty()) return true;
        // As the library's own reader: a name given twice keeps its first place and the last value.
        auto& members = members_[open_.size() - 1];
        // Names are nearly always new: one whose mark (from its length and end letters) no name
        // before it in the object had is new without comparing it with each of them.
        std::uint64_t& seen = seen_[open_.size() - 1];
        const std::size_t n = name.size();
        const std::uint64_t mark = std::uint64_t(1)
                                   << ((n * 7 + (n ? unsigned(name.front()) + 3 * unsigned(name.back()) : 0)) & 63);
        const auto found = (seen & mark) == 0 ? members.end()
                                              : std::find_if(members.begin(), members.end(),
                                                             [&](const auto& m) { return m.first == name; });
        seen |= mark;
        member_ = found != members.end() ? &found->second : &members.emplace_back(std::move(name), nullptr).second;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        throw Error("json", e.id, e.what());
    }

private:
    template <class T>
    bool value(T&& v) {
        if (!open_.empty()) place(std::forward<T>(v));
        return true;
    }
    // The new value's place in the innermost open container.
    template <class T>
    Json* place(T&& v) {
        if (!open_.back().object) {
            auto& array = open_.back().value->get_ref<Json::array_t&>();
            array.emplace_back(std::forward<T>(v));
            return &array.back();
        }
        *member_ = Json(std::forward<T>(v));
        return member_;
    }
    void open(Json* value, bool object) {
        open_.push_back(Open{value, object});
        if (object && members_.size() < open_.size()) {
            members_.resize(open_.size());
            seen_.resize(open_.size());
        }
    }

    const std::function<void(Json&)>& take_;
    const std::size_t skip_;
    std::size_t elements_ = 0;
    Json element_;
    struct Open {
        Json* value; // an array, or where an object goes once it ends
        bool object;
    };
    std::vector<Open> open_; // the containers of the element being built, innermost last
    // The members of the objects open at each depth of the element; each keeps its room for the
    // objects after it. A value's place here stays put while it is open: members join only the
    // innermost object.
    std::vector<std::vector<std::pair<std::string, Json>>> members_;
    // For each of them, the marks of the names it has.
    std::vector<std::uint64_t> seen_;
    Json* member_ = nullptr;  // where the value of the member just named goes
    std::size_t depth_ = 0;   // containers open in the document
    bool root_is_object_ = false;
    bool in_root_array_ = false;
};

// Calls `take` with each element of an array member of the root as soon as it is parsed; its tree
// is dropped then, so a large document is never held whole. Elements that are no objects are left
// out. Throws for text that does not parse or whose root is no object.
void parse_elements(std::string_view text, const std::function<void(Json&)>& take) {
    // A new model's content.json is empty: no root, as opposed to text that does not parse.
    bool root_is_object = false;
    if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        ElementReader reader(take);
        // Our own reader takes the text unless it has a fault or a rare form (a number beyond its
        // range, a byte-order mark); then the library reads it again from the start, to the same
        // elements and, on a fault, to its own message. The elements handed over before are not
        // handed over twice.
        if (Verdane::Helpers::scan_json(text, reader) == Verdane::Helpers::JsonScan::done) {
            root_is_object = reader.root_is_object();
        } else {
            ElementReader again(take, reader.elements());
            try {
                Json::sax_parse(text.begin(), text.end(), &again);
            } catch (const Json::exception& e) {
                throw Error("json", e.id, e.what());
            }
            root_is_object = again.root_is_object();
        }
    }
    if (!root_is_object) throw Error(g_quark_to_string(G_FILE_ERROR), G_FILE_ERROR_FAILED, "Load and get root object failed.");
}

void read_nodes(NodeList& nodes, CanvasHost* canvas, std::string_view text, double x, double y) {
    NodeList read;
    double min_left = std::numeric_limits<double>::infinity(), min_top = std::numeric_limits<double>::infinity();
    const auto read_node = [&](const Json& element) {
        auto node = Serialization::make_node(element, canvas);
        min_left = std::min(min_left, node->get_left());
        min_top = std::min(min_top, node->get_top());
        read.push_back(std::move(node));
    };
    // The nodes join the list only once the whole text has parsed.
    parse_elements(text, read_node);

    if ((x != 0 || y != 0) && !read.empty()) {
        const double to_left = x != 0 ? x : min_left, to_top = y != 0 ? y : min_top;
        for (const auto& node : read) {
            node->set_left(to_left + node->get_left() - min_left);
            node->set_top(to_top + node->get_top() - min_top);
        }
    }
    nodes.insert(nodes.end(), read.begin(), read.end());
}

} // namespace

struct DocumentWriter::State {
    explicit State(unsigned indent)
        : indent(indent), one(indent, ' '), two(2 * indent, ' ') {
        out += "{\n";
        out += one;
        out += "\"version\": \"";
        out += Serialization::version;
        out += "\",\n";
        out += one;
        out += "\"nodes\": [";
    }
    // The text so far: whole pieces, then the one being written. A large document never moves
    // in memory as it grows (a copy of many megabytes stalls the main loop).
    std::vector<std::string> pieces;
    std::string out;
    const unsigned indent;
    const std::string one, two;
    bool first = true;
};

DocumentWriter::DocumentWriter(unsigned indent) : state_(std::make_unique<State>(indent)) {}
DocumentWriter::~DocumentWriter() = default;

void DocumentWriter::add(const Node& node) {
    State& s = *state_;
    s.out += s.first ? "\n" : ",\n";
    s.first = false;
    s.out += s.two;
    Verdane::Helpers::append_json(s.out, node.save(), static_cast<int>(s.indent), 2 * s.indent);
    constexpr std::size_t piece = 1 << 20;
    if (s.out.size() >= piece) {
        s.pieces.push_back(std::move(s.out));
        s.out = std::string();
        s.out.reserve(piece + piece / 2);
    }
}

std::string DocumentWriter::finish() {
    State& s = *state_;
    if (!s.first) {
        s.out += '\n';
        s.out += s.one;
    }
    s.out += "]\n}";
    if (s.pieces.empty()) return std::move(s.out);
    std::size_t size = s.out.size();
    for (const auto& piece : s.pieces) size += piece.size();
    std::string text;
    text.reserve(size);
    for (auto& piece : s.pieces) {
        text += piece;
        piece = std::string();
    }
    text += s.out;
    return text;
}

Json Serialization::build_json_object(const NodeList& nodes) {
    Json document = Json::object();
    document["version"] = version;
    Json& array = document["nodes"] = Json::array();
    for (const auto& node : nodes) {
        if (node) array.push_back(node->save());
    }
    return document;
}

void Serialization::save(const NodeList& nodes, const std::string& path) {
    const std::string text = write_document(nodes, 4);
    try {
        Glib::file_set_contents(path, text);
    } catch (const Glib::Error& e) {
        throw Error(g_quark_to_string(e.domain()), e.code(), e.what());
    }
}

std::string Serialization::document_text(const NodeList& nodes) { return write_document(nodes, 4); }

std::string Serialization::save_as_text(const NodeList& nodes) { return write_document(nodes, 2); }

void Serialization::load(NodeList& nodes, CanvasHost* canvas, const std::string& path) {
    // Parsed where GLib read it: a large document is not copied once more.
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
        Error failure(g_quark_to_string(error->domain), error->code, error->message);
        g_error_free(error);
        throw failure;
    }
    std::unique_ptr<gchar, decltype(&g_free)> owned(contents, &g_free);
    read_nodes(nodes, canvas, std::string_view(contents, length), 0, 0);
}

std::vector<Json> Serialization::read_elements(std::string_view text) {
    std::vector<Json> elements;
    parse_elements(text, [&](Json& element) { elements.push_back(std::move(element)); });
    return elements;
}

void Serialization::each_element(std::string_view text, const std::function<void(Json&)>& take) {
    parse_elements(text, take);
}

std::shared_ptr<Node> Serialization::make_node(const Json& element, CanvasHost* canvas) {
    const NodeKind kind = kind_of(element);
    auto node = factory_model(kind);
    node->initialize(canvas, -1, -1);
    node->load(element);
    node->set_kind(kind);
    return node;
}

void Serialization::load_from_text(NodeList& nodes, CanvasHost* canvas, const std::string& text, double x, double y) {
    read_nodes(nodes, canvas, text, x, y);
}

} // namespace Tavrin::Model
