#include "application/Objects/Model/Serialization.hpp"

#include "Providers/Contract/Error.hpp"

#include <glib.h>
#include <glibmm/fileutils.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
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

// Calls `take` with each element of an array member of the root as soon as it is parsed; its tree
// is dropped then, so a large document is never held whole. Elements that are no objects are left
// out. Throws for text that does not parse or whose root is no object.
void parse_elements(std::string_view text, const std::function<void(Json&)>& take) {
    bool root_is_object = false;
    bool in_root_array = false;
    const auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        if (depth == 0 && event == Event::object_start) root_is_object = true;
        if (depth == 1 && root_is_object && event == Event::array_start) in_root_array = true;
        if (depth == 1 && event == Event::array_end) in_root_array = false;
        if (depth == 2 && in_root_array && event == Event::object_end) {
            take(parsed);
            return false;
        }
        return true;
    };
    Json root;
    try {
        // A new model's content.json is empty: no root, as opposed to text that does not parse.
        if (text.find_first_not_of(" \t\r\n") != std::string_view::npos)
            root = Json::parse(text.begin(), text.end(), callback);
    } catch (const Json::exception& e) {
        throw Error("json", e.id, e.what());
    }
    if (!root.is_object()) throw Error(g_quark_to_string(G_FILE_ERROR), G_FILE_ERROR_FAILED, "Load and get root object failed.");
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
        : writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ', Json::error_handler_t::replace),
          indent(indent), one(indent, ' '), two(2 * indent, ' ') {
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
    nlohmann::detail::serializer<Json> writer;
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
    s.writer.dump(node.save(), true, false, s.indent, 2 * s.indent);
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
