#pragma once

// Model files written and read as the program does, for tests of what reaches the disk.

#include "application/Objects/Model/ModelArchive.hpp"
#include "application/Objects/Model/Diagram.hpp"
#include "application/Objects/Model/Serialization.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <initializer_list>
#include <string>

namespace Tavrin::TestSupport {

// A model file with a node of each kind, side by side.
inline void write_model(const std::filesystem::path& file, std::initializer_list<Model::NodeKind> kinds) {
    Model::Diagram diagram;
    double x = 40;
    for (Model::NodeKind kind : kinds) {
        diagram.create_node(kind, x, 40);
        x += 250;
    }
    auto archive = Model::ModelArchive::create(file.string());
    archive->prepare();
    archive->save(*diagram.get_nodes());
    archive->close();
}

// The kinds of the nodes a model file holds, in order, each followed by a space.
inline std::string kinds_in(const std::filesystem::path& file) {
    auto archive = Model::ModelArchive::create(file.string());
    std::string out;
    try {
        archive->prepare();
        for (const auto& element : Model::Serialization::read_elements(archive->load()))
            out += Model::kind_to_string(Model::NodeKind(element.value("kind", 0))) + " ";
    } catch (const std::exception& e) {
        out = std::string("unreadable: ") + e.what();
    }
    archive->close();
    return out;
}

} // namespace Tavrin::TestSupport
