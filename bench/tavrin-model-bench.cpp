// A model document of many tables and relations, written and read back as the model file does,
// without a display (text is laid out with the cairo font map).
//
//   tavrin-model-bench build TABLES RELATIONS
//
// Builds TABLES tables of 20 columns and RELATIONS relations, saves content.json to a temporary
// folder and loads it again. Prints "nodes <n>", "json_bytes <n>", "serialize_ms <n>",
// "parse_ms <n>", "peak_bytes <n>", "serialize_cpu_ms <n>" and "parse_cpu_ms <n>", one per line, then a target line per timing, then where
// the time goes: "tree_ms" (the whole JSON tree), "text_ms" (its text), "json_parse_ms" (the parse alone).

#include "application/Objects/Model/CanvasHost.hpp"
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Serialization.hpp"
#include "bench/BenchSupport.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaTable.hpp"

#include <glib/gstdio.h>
#include <nlohmann/json.hpp>
#include <gtkmm/init.h>
#include <pango/pangocairo.h>
#include <pangomm/context.h>
#include <pangomm/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace Tavrin::Model;
namespace Meta = Tavrin::Verdane::MetaModel;

namespace {

class BenchCanvas : public CanvasHost {
public:
    BenchCanvas() : context_(Glib::wrap(pango_font_map_create_context(pango_cairo_font_map_get_default()))) {}
    Glib::RefPtr<Pango::Context> get_pango_context() const override { return context_; }

private:
    Glib::RefPtr<Pango::Context> context_;
};

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "build") {
        std::fprintf(stderr, "usage: %s build TABLES RELATIONS\n", argv[0]);
        return 2;
    }
    const int tables = std::atoi(argv[2]);
    const int relations = std::atoi(argv[3]);
    Pango::init();
    Gtk::init_gtkmm_internals();
    BenchCanvas canvas;

    NodeList nodes;
    for (int t = 0; t < tables; ++t) {
        auto table = std::static_pointer_cast<Table>(factory_model(NodeKind::table));
        table->initialize(&canvas, (t % 25) * 260.0, (t / 25) * 300.0);
        const std::string name = "table_" + std::to_string(t);
        table->set_name(name);
        table->set_schema("shop");
        auto meta = std::make_shared<Meta::MetaTable>("shop", "shop", name);
        for (int c = 0; c < 20; ++c) {
            auto column = meta->new_column("column_" + std::to_string(c), Tavrin::Providers::Contract::DataType::String);
            column->set_raw_type("varchar(" + std::to_string(10 + c) + ")");
            column->set_length(10 + c);
            column->set_comment("the column " + std::to_string(c));
            column->set_is_primary_key(c == 0);
        }
        table->set_meta(meta);
        nodes.push_back(table);
    }
    for (int r = 0; r < relations; ++r) {
        auto relation = std::static_pointer_cast<Relation>(factory_model(NodeKind::relation));
        relation->initialize(&canvas, r * 3.0, r * 2.0);
        relation->set_entity_source("table_" + std::to_string(r % (tables ? tables : 1)));
        relation->set_entity_target("table_" + std::to_string((r * 7) % (tables ? tables : 1)));
        relation->set_field_source("column_1");
        relation->set_field_target("column_0");
        relation->append_point(r * 3.0 + 100, r * 2.0);
        relation->append_point(r * 3.0 + 100, r * 2.0 + 80);
        nodes.push_back(relation);
    }

    gchar* folder = g_dir_make_tmp("tavrin-model-bench-XXXXXX", nullptr);
    const std::string path = std::string(folder) + "/content.json";

    // Wall time, and the process's processor time, which a machine busy with other work inflates less.
    auto start = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
    Serialization::save(nodes, path);
    const double serialize_ms = ms_since(start);
    const double serialize_cpu_ms = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC;

    NodeList loaded;
    start = std::chrono::steady_clock::now();
    cpu = std::clock();
    Serialization::load(loaded, &canvas, path);
    const double parse_ms = ms_since(start);
    const double parse_cpu_ms = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC;

    GStatBuf info;
    const long long size = g_stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    g_remove(path.c_str());
    g_rmdir(folder);
    g_free(folder);

    std::printf("nodes %zu\njson_bytes %lld\nserialize_ms %.1f\nparse_ms %.1f\npeak_bytes %lld\n", loaded.size(), size,
                serialize_ms, parse_ms, Tavrin::Bench::peak_resident_bytes());
    std::printf("serialize_cpu_ms %.1f\nparse_cpu_ms %.1f\n", serialize_cpu_ms, parse_cpu_ms);
    std::printf("serialize time (ms): %.1f (target <= 300)\nparse time (ms): %.1f (target <= 300)\n", serialize_ms,
                parse_ms);

    // Where the time goes: the JSON tree, its text, and the parse alone.
    start = std::chrono::steady_clock::now();
    const nlohmann::ordered_json tree = Serialization::build_json_object(nodes);
    const double tree_ms = ms_since(start);
    start = std::chrono::steady_clock::now();
    const std::string text = tree.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    const double text_ms = ms_since(start);
    start = std::chrono::steady_clock::now();
    const auto parsed = nlohmann::ordered_json::parse(text);
    const double json_parse_ms = ms_since(start);
    std::printf("tree_ms %.1f\ntext_ms %.1f\njson_parse_ms %.1f\n", tree_ms, text_ms, json_parse_ms);

    return loaded.size() == nodes.size() ? 0 : 1;
}
