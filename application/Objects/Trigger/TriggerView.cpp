/*
 * Edits one MariaDB trigger through two pages and turns what they show into SQL. An object read
 * from the server is kept in loaded_ and handed to the pages as copies; edited_trigger then
 * gathers the pages into a fresh trigger. The preview text and the save job are both built from
 * that pair, and a null loaded_ marks the trigger as new. The pages exist only once initialize has
 * run on a MariaDB connection, so the methods that use them test for null.
 */
#include "application/Objects/Trigger/TriggerView.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Objects/Trigger/TriggerPages.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Model/MetaTrigger.hpp"
#include "core/Transform/ObjectDesign.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Objects {

using Verdane::MetaModel::MetaTrigger;
namespace TriggerDesign = Verdane::Transform::TriggerDesign;

TriggerView::TriggerView(Contracts::Ide::IApplication* application) : ObjectDesigner(application) {
    build_view("/app/ui/Objects/Trigger/trigger.ui", "trigger_view");
    set_icon_name("tavrin-object-trigger");
}

TriggerView::~TriggerView() = default;

void TriggerView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                             const std::string& schema, const std::string& object, const std::string& extend) {
    Worksheet::initialize(connection, database, schema, object, extend);
    auto server = connection ? connection->get_server() : nullptr;
    // Without a MariaDB server no page is made: general_ and definition_ stay null, and the base
    // is given an empty list of pages.
    if (!server || !Providers::Contract::Provider::is(server->get_provider(), Providers::Contract::Provider::mariadb)) {
        initialize_pages({});
        return;
    }
    general_ = Gtk::make_managed<Trigger::TriggerGeneralMariaDB>();
    definition_ = Gtk::make_managed<Trigger::TriggerDefinition>(get_editor_setting(), get_datahosts());
    insert_page(*general_, _("General"), "emblem-system-symbolic");
    insert_page(*definition_, _("Definition"), "accessories-text-editor-symbolic");
    general_->signal_changed().connect([this] { edited(); });
    definition_->signal_changed().connect([this] { edited(); });
    initialize_pages({general_, definition_});
}

// The three names are copied into the closure, which so never touches the designer while it runs
// in the background; the connection to read on is passed in.
std::function<ObjectDesigner::MetaObjectPtr(Verdane::Contracts::Database::IConnection&)> TriggerView::object_reader() const {
    const std::string database = get_database(), schema = get_schema(), name = get_object();
    return [database, schema, name](Verdane::Contracts::Database::IConnection& connection) -> MetaObjectPtr {
        return TriggerDesign::read_trigger(connection, database, schema, name);
    };
}

// Replaces only the object to compare with: the pages are not filled, so what the user has typed
// stays. show_object is the one that fills them.
void TriggerView::take_object(const MetaObjectPtr& object) { loaded_ = std::static_pointer_cast<MetaTrigger>(object); }

void TriggerView::show_object(const MetaObjectPtr& object) {
    loaded_ = std::static_pointer_cast<MetaTrigger>(object);
    // The pages get copies: nothing they do reaches the loaded trigger.
    if (general_) general_->load(loaded_->clone());
    if (definition_) definition_->load(loaded_->clone());
}

// Built from scratch on each call, so callers may keep the result while the user goes on editing.
// With no object name yet it is called "Untitled" (translated), until take_name stores a real one.
TriggerView::MetaTriggerPtr TriggerView::edited_trigger() {
    const std::string name = get_object().empty() ? std::string(_("Untitled")) : get_object();
    auto trigger = std::make_shared<MetaTrigger>(get_database(), get_schema(), name);
    if (general_) general_->save(trigger);
    if (definition_) definition_->save(trigger);
    // A definer the accounts list does not show (one this user cannot list) stays as it was.
    if (loaded_ && trigger->get_definer().empty()) trigger->set_definer(loaded_->get_definer());
    return trigger;
}

// Empty text when there is no connection, builder or statement. Unlike make_job it does not ask
// for a table, so an unfinished trigger reaches the preview too.
std::string TriggerView::make() {
    auto connection = get_connection();
    auto builder = connection ? connection->builder() : nullptr;
    auto statement = connection ? connection->statement() : nullptr;
    if (!builder || !statement) return {};
    auto edited = edited_trigger();
    return Verdane::Transform::statements_text(
        TriggerDesign::statements(*builder->with_escapes(statement->get_escapes()), loaded_.get(), *edited));
}

const ObjectDesigner::SaveTexts& TriggerView::save_texts() const {
    static const SaveTexts texts{_("Trigger name"), _("Input new trigger name here"), "Failed to save trigger %d : %s"};
    return texts;
}

void TriggerView::take_name(const std::string& name) { set_object(name); }

// Both checks throw here, before any job exists, so nothing has been sent to the server by then.
// The pages are read here too: the job gets a finished trigger and no widgets.
ObjectDesigner::Job TriggerView::make_job() {
    if (!general_) throw Error("Designer", -1, _("Triggers of this connection cannot be designed here."));
    auto edited = edited_trigger();
    if (edited->get_target().empty()) throw Error("Designer", -1, _("Choose the trigger's table first."));
    // A copy, as loaded_ may be replaced while the job runs; `edited` is already a fresh object.
    // Null stays null and tells the save that the trigger is new.
    MetaTriggerPtr loaded = loaded_ ? std::static_pointer_cast<MetaTrigger>(loaded_->clone()) : nullptr;
    return [loaded, edited](Verdane::Contracts::Database::IConnection& session) {
        return TriggerDesign::save(session, loaded.get(), *edited);
    };
}

void TriggerView::saved() {
    // The existing trigger now: the next save replaces it, under the mode it is read with.
    loaded_ = edited_trigger();
    // edited_trigger carries only what the pages save and the old definer, so the rest has to come
    // from the server. loaded_ is set first, so is_new() is false even before this read ends.
    read_again(nullptr);
}

} // namespace Tavrin::Objects
