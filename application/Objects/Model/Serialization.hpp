#pragma once

// The model document, "content.json": a version text and every node of a diagram, in drawing
// order, each written by the node itself.

#include "application/Objects/Model/Nodes/Node.hpp"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Model {

class CanvasHost;

// Writes the document save() writes one node at a time, so a caller can spread a large diagram
// over several turns of the main loop and hand the text to a worker.
class DocumentWriter {
public:
    explicit DocumentWriter(unsigned indent = 4);
    ~DocumentWriter();
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;
    void add(const Node& node);
    // The whole text; the writer is spent. Any thread: a caller that wrote on the main loop joins
    // the text on a worker.
    std::string finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

class Serialization {
public:
    static constexpr const char* version = "1.4.2.261130";

    static nlohmann::ordered_json build_json_object(const NodeList& nodes);
    // Writes the document with an indent of 4 spaces, replacing the file whole. Throws
    // Tavrin::Error when the file cannot be written.
    static void save(const NodeList& nodes, const std::string& path);
    // The text save() writes.
    static std::string document_text(const NodeList& nodes);
    // The document with an indent of 2, as the canvas copies nodes.
    static std::string save_as_text(const NodeList& nodes);

    // Reads the file's nodes, placed on `canvas` at their stored positions, and appends them to
    // `nodes` (which is not cleared). Throws Tavrin::Error for a file that cannot be read or
    // parsed, or whose root is no JSON object ("Load and get root object failed."); once the root
    // is accepted, reading cannot fail.
    static void load(NodeList& nodes, CanvasHost* canvas, const std::string& path);
    // The node objects of a document's text, for making the nodes later (any thread). Throws as
    // load() does.
    static std::vector<nlohmann::ordered_json> read_elements(std::string_view text);
    // The same one at a time: `take` gets each node object as soon as it is parsed and may move
    // it away; its memory serves the next one. Throws as load() does, after the objects before
    // the fault were taken.
    static void each_element(std::string_view text, const std::function<void(nlohmann::ordered_json&)>& take);
    // The node one of them describes, placed on `canvas` (main loop).
    static std::shared_ptr<Node> make_node(const nlohmann::ordered_json& element, CanvasHost* canvas);

    // The same from a text; then the nodes read are moved together so that their upper-left
    // corner lands at (x, y), where a coordinate given as 0 leaves that direction as it is.
    static void load_from_text(NodeList& nodes, CanvasHost* canvas, const std::string& text, double x, double y);
};

} // namespace Tavrin::Model
