#pragma once

#include "application/Objects/Worksheet.hpp"

#include <array>

namespace Gtk { class FlowBox; }

namespace Tavrin::Objects {

// A page of large tiles, one per data tool; a click on a tile activates its "tools" action.
class ToolsView : public Worksheet {
public:
    struct Tile {
        const char* title;
        const char* action; // in the "tools" group
        const char* icon;
    };
    static const std::array<Tile, 5>& tiles();

    explicit ToolsView(Contracts::Ide::IApplication* application);
    // Builds the tiles again (one set however often it runs), selects and focuses the first.
    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;

    // The tile box of the selected tile, or null.
    Gtk::Widget* active_eventbox() const;
    Gtk::FlowBox& get_flow() const { return *flow_; }
    // What a click on the tile does: selects it and activates its action.
    void activate_tile(Gtk::Widget& tile);

private:
    Gtk::FlowBox* flow_ = nullptr;
};

} // namespace Tavrin::Objects
