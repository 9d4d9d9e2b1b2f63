#pragma once

#include "Providers/Contract/ServerSetting.hpp"
#include "application/Assistants/Assistant.hpp"
#include "core/Contracts/Database/IConnectionFwd.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

typedef struct _AdwComboRow AdwComboRow;
typedef struct _GtkStringList GtkStringList;
namespace Gtk { class Button; class Label; }

namespace Tavrin::Assistants::Transform {

class TransformAssistant;

// "Connections": a source and a target saved connection, each with a database and a schema. A
// choice opens a connection of the wizard's own in the background (never with the completion
// collector) and lists its databases and schemas in the background; a completion for a choice
// that is no longer current is dropped (and what it opened closed). Next writes the six keys and
// the default switches, then prepares the job on a worker and moves on once it is ready; a
// failure is shown and the page stays.
class ConnectionPage : public BasePage {
public:
    enum class Side { Source = 0, Target = 1 };

    explicit ConnectionPage(TransformAssistant& wizard);
    ~ConnectionPage() override;

    void initialize() override;
    void completion_async(std::function<void(bool proceed)> proceed) override;
    // The wizard goes: the rows' changes (also those of their disposal) do nothing from now on.
    void closing() override;

    // What a side offers and shows.
    std::vector<std::string> connection_titles(Side side) const;
    std::vector<std::string> databases(Side side) const;
    std::vector<std::string> schemas(Side side) const;
    std::string selected_connection(Side side) const;
    std::string selected_database(Side side) const;
    std::string selected_schema(Side side) const;
    // The information values: type, name, host, port, version (markup).
    std::string information(Side side, int row) const;
    // The user's choices, as the rows make them (the first entry of that text).
    bool choose_connection(Side side, const std::string& title);
    bool choose_database(Side side, const std::string& name);
    bool choose_schema(Side side, const std::string& name);
    // "Switch source and target".
    void switch_sides();
    // Opens and lists are still under way.
    bool is_busy() const;
    Gtk::Button& get_options_button() const { return *options_; }
    Gtk::Button& get_load_button() const { return *load_; }

private:
    struct SideState {
        AdwComboRow* connection = nullptr;
        AdwComboRow* database = nullptr;
        AdwComboRow* schema = nullptr;
        GtkStringList* connections = nullptr;
        GtkStringList* database_list = nullptr;
        GtkStringList* schema_list = nullptr;
        std::vector<Providers::Contract::ServerSettingPtr> records;
        std::array<Gtk::Label*, 5> labels{};
        unsigned opening = 0;  // generation of the open for the current choice
        unsigned listing = 0;  // generation of the database list
        unsigned schema_listing = 0;
        int pending = 0;
        bool quiet = false;    // selection changes made by the page itself
    };
    using IConnectionPtr = Verdane::Contracts::Database::IConnectionPtr;

    SideState& side(Side s) { return sides_[static_cast<int>(s)]; }
    const SideState& side(Side s) const { return sides_[static_cast<int>(s)]; }
    IConnectionPtr connection_of(Side s) const;
    void set_connection_of(Side s, const IConnectionPtr& connection);
    std::string key(Side s, const char* item) const;

    void fill_connections(Side s, const std::vector<Providers::Contract::ServerSettingPtr>& records);
    void select_quietly(AdwComboRow* combo, SideState& state, unsigned index);
    bool choose(Side s, AdwComboRow* combo, GtkStringList* list, const std::string& text,
                void (ConnectionPage::*chosen)(Side));
    void connection_chosen(Side s);
    void opened(Side s, const IConnectionPtr& connection);
    void list_databases(Side s);
    // Puts a list read from the server into its row and selects what the map names, else the
    // first; false when the list is empty.
    bool take_list(Side s, AdwComboRow* combo, GtkStringList* list, const std::vector<std::string>& names,
                   const char* item);
    void database_chosen(Side s);
    void schema_chosen(Side s);
    void profile_loaded();
    void fill_targets_like_source();
    void show_labels(Side s, const IConnectionPtr& connection);

    TransformAssistant& wizard_;
    std::array<SideState, 2> sides_;
    bool closed_ = false;
    Gtk::Button* options_ = nullptr;
    Gtk::Button* load_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Assistants::Transform
