#pragma once

#include "application/Objects/ObjectDesigner.hpp"

#include <memory>
#include <string>

namespace Gtk { class Notebook; }
namespace Tavrin::Verdane::MetaModel { class MetaTrigger; }
namespace Tavrin::Widgets { class Toolbar; }

namespace Tavrin::Objects {

class PreviewPage;
namespace Trigger {
class TriggerDefinition;
class TriggerGeneralMariaDB;
}

// The trigger designer ("TavrinObjectsTriggerView", "/app/ui/Objects/Trigger/trigger.ui"):
// creates a trigger (empty object) or changes the one the object names. Pages "General" and
// "Definition" for a MariaDB connection, then "SQL Preview", rebuilt when it is shown.
//
// The designer remembers whether it opened an existing trigger: only that one is replaced (CREATE
// OR REPLACE, under the sql_mode it was read with, keeping its place among the triggers that fire
// with it); a trigger moved to another table is dropped and created, and made again from its
// loaded definition when the new one fails. A new trigger is plain CREATE TRIGGER: a taken name
// fails, and no other trigger is ever dropped for it. Loads and saves run in the background.
class TriggerView : public ObjectDesigner {
public:
    using MetaTriggerPtr = std::shared_ptr<Verdane::MetaModel::MetaTrigger>;

    explicit TriggerView(Contracts::Ide::IApplication* application);
    ~TriggerView() override;

    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;

    // The statements a save would run now.
    std::string make() override;
    // The trigger the pages describe now.
    MetaTriggerPtr edited_trigger();

    bool is_new() const override { return !loaded_; }
    const MetaTriggerPtr& get_loaded() const { return loaded_; }

    Trigger::TriggerGeneralMariaDB* get_general() const { return general_; }
    Trigger::TriggerDefinition* get_definition() const { return definition_; }

protected:
    const SaveTexts& save_texts() const override;
    void take_name(const std::string& name) override;
    Job make_job() override;
    void saved() override;
    std::function<MetaObjectPtr(Verdane::Contracts::Database::IConnection&)> object_reader() const override;
    void show_object(const MetaObjectPtr& object) override;
    void take_object(const MetaObjectPtr& object) override;

private:
    Trigger::TriggerGeneralMariaDB* general_ = nullptr;
    Trigger::TriggerDefinition* definition_ = nullptr;
    MetaTriggerPtr loaded_;
};

} // namespace Tavrin::Objects
