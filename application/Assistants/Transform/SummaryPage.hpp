#pragma once

#include "application/Assistants/Assistant.hpp"
#include "core/Transform/ITransform.hpp"

#include <giomm/liststore.h>

#include <memory>
#include <string>
#include <vector>

namespace Gtk { class ColumnView; }

namespace Tavrin::Assistants::Transform {

class TransformAssistant;

// "Summary" of a data transfer: every object the map ticks (Type, Source, Target, Mode) in key
// order, "Save profile", "Save profile as" and "Options". Target is the database and name the run
// writes. Next asks once, Cancel first, when the run will drop target objects or empty target
// tables that hold rows, naming each.
class SummaryPage : public BasePage {
public:
    struct Row {
        std::string type;
        std::string source;
        std::string target;
        std::string mode;
        bool operator==(const Row&) const = default;
    };
    // The rows for a map, in key order.
    static std::vector<Row> rows_of(const Verdane::Transform::OptionMap::Map& map);
    // The tables and views the run writes, as "database.name", and whether each is a table.
    struct Written {
        std::string database;
        std::string name;
        bool table = true;
    };
    static std::vector<Written> written_by(const Verdane::Transform::OptionMap::Map& map);

    explicit SummaryPage(TransformAssistant& wizard);
    ~SummaryPage() override;

    void initialize() override;
    void shown() override;
    void completion_async(std::function<void(bool proceed)> proceed) override;

    void refresh();
    const std::vector<Row>& get_rows() const { return rows_; }
    Gtk::ColumnView& get_grid() const { return *view_; }
    // The question Next asked last ("" for none).
    const std::string& get_question() const { return question_; }

private:
    class RowItem;
    TransformAssistant& wizard_;
    Gtk::ColumnView* view_ = nullptr;
    Glib::RefPtr<Gio::ListStore<RowItem>> store_;
    std::vector<Row> rows_;
    std::string question_;
    bool asking_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Assistants::Transform
