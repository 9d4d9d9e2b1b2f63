#pragma once

#include "application/Objects/ObjectDesigner.hpp"

#include <memory>
#include <string>

namespace Gtk {
class Button;
class ColumnView;
class Notebook;
}
namespace Tavrin::Verdane::MetaModel { class MetaIndex; }
namespace Tavrin::Widgets { class Toolbar; }

namespace Tavrin::Objects {

class PreviewPage;
namespace Index {
class IIndexGeneral;
class IndexAdvancedMariaDB;
class IndexGeneralMariaDB;
}

// The index designer ("TavrinObjectsIndexView", "/app/ui/Objects/Index/index.ui"): creates an
// index (object and extend empty) or changes the one named by extend on the table named by
// object. Pages "General" and "Advanced" for a MariaDB connection, then "SQL Preview", rebuilt
// when it is shown.
//
// An existing index is replaced by one ALTER TABLE that drops it and adds the new one (the server
// does both or neither); the edited index starts from the loaded one, so options the Advanced page
// does not show, or was not touched for, stay. A new index is plain CREATE INDEX: a taken name
// fails. Once saved, it is the existing index (object its table, extend its name). Loads and saves
// run in the background.
class IndexView : public ObjectDesigner {
public:
    using MetaIndexPtr = std::shared_ptr<Verdane::MetaModel::MetaIndex>;

    explicit IndexView(Contracts::Ide::IApplication* application);
    ~IndexView() override;

    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;

    // The statements a save would run now.
    std::string make() override;
    // The index the pages describe now.
    MetaIndexPtr edited_index();

    bool is_new() const override { return !loaded_; }
    bool needs_name() const override { return !loaded_ && name_.empty(); }
    // The index's name ("" for a new one not named yet).
    const std::string& get_name() const { return name_; }

    Gtk::ColumnView* get_columns() const;
    Index::IIndexGeneral* get_general_page() const;
    Index::IndexGeneralMariaDB* get_general() const { return general_; }
    Index::IndexAdvancedMariaDB* get_advanced() const { return advanced_; }

protected:
    const SaveTexts& save_texts() const override;
    void take_name(const std::string& name) override;
    Job make_job() override;
    void saved() override;
    bool names_object() const override { return !get_object().empty() && !get_extend().empty(); }
    std::function<MetaObjectPtr(Verdane::Contracts::Database::IConnection&)> object_reader() const override;
    void show_object(const MetaObjectPtr& object) override;
    void take_object(const MetaObjectPtr& object) override;

private:
    Index::IndexGeneralMariaDB* general_ = nullptr;
    Index::IndexAdvancedMariaDB* advanced_ = nullptr;
    MetaIndexPtr loaded_;
    std::string name_;
    bool advanced_touched_ = false;
};

} // namespace Tavrin::Objects
