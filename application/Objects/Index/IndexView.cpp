/*
 * Edits one index of a table through two pages, General and Advanced, that are built only for a
 * MariaDB connection. The index last read is kept in loaded_, and a null there means a new index.
 * Each preview or save overlays the page contents on a copy of it, and the SQL comes from
 * comparing the two. After a save the edited copy takes the place of loaded_ and the index is read
 * again from the server.
 */
#include "application/Objects/Index/IndexView.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Objects/Index/IndexPages.hpp"
#include "application/Objects/WorkPage.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Transform/ObjectDesign.hpp"

#include <glib/gi18n-lib.h>

namespace Tavrin::Objects {

using Verdane::MetaModel::MetaIndex;
namespace IndexDesign = Verdane::Transform::IndexDesign;

IndexView::IndexView(Contracts::Ide::IApplication* application) : ObjectDesigner(application) {
    build_view("/app/ui/Objects/Index/index.ui", "index_view");
    set_icon_name("tavrin-object-index");
}

IndexView::~IndexView() = default;

// Here object is the table and extend the index: "orders" with "ix_total" opens that index, while
// an empty extend leaves name_ empty, so needs_name() holds until take_name() supplies one.
void IndexView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                           const std::string& schema, const std::string& object, const std::string& extend) {
    Worksheet::initialize(connection, database, schema, object, extend);
    name_ = extend;
    if (!extend.empty()) set_title(extend);
    auto server = connection ? connection->get_server() : nullptr;
    if (!server || !Providers::Contract::Provider::is(server->get_provider(), Providers::Contract::Provider::mariadb)) {
        // With no server, or another provider, general_ and advanced_ stay null, which is why the
        // other methods test them before use.
        initialize_pages({});
        return;
    }
    // Managed widgets belong to the parent they are put in; these members only point to them.
    general_ = Gtk::make_managed<Index::IndexGeneralMariaDB>();
    advanced_ = Gtk::make_managed<Index::IndexAdvancedMariaDB>();
    insert_page(*general_, _("General"), "emblem-system-symbolic");
    insert_page(*advanced_, _("Advanced"), "emblem-system-symbolic");
    general_->signal_changed().connect([this] { edited(); });
    // Apart from marking the designer edited, a change here lets edited_index() write the Advanced
    // option.
    advanced_->signal_changed().connect([this] {
        advanced_touched_ = true;
        edited();
    });
    initialize_pages({general_, advanced_});
}

std::function<ObjectDesigner::MetaObjectPtr(Verdane::Contracts::Database::IConnection&)> IndexView::object_reader() const {
    // The names are copied out first, so the returned reader uses only its own strings and the
    // session it is given, not this view.
    const std::string database = get_database(), schema = get_schema(), table = get_object(), name = get_extend();
    return [database, schema, table, name](Verdane::Contracts::Database::IConnection& connection) -> MetaObjectPtr {
        return IndexDesign::read_index(connection, database, schema, table, name);
    };
}

// Replaces only the baseline for later comparisons; the pages and name_ keep what they hold.
void IndexView::take_object(const MetaObjectPtr& object) { loaded_ = std::static_pointer_cast<MetaIndex>(object); }

void IndexView::show_object(const MetaObjectPtr& object) {
    loaded_ = std::static_pointer_cast<MetaIndex>(object);
    name_ = loaded_->get_name();
    // The pages get copies: nothing they do reaches the loaded index.
    if (general_) general_->load(loaded_->clone());
    if (advanced_) advanced_->load(loaded_->clone());
    // Cleared after the load, so a change signalled while the page is being filled does not count
    // as the user's.
    advanced_touched_ = false;
}

IndexView::MetaIndexPtr IndexView::edited_index() {
    MetaIndexPtr index = loaded_ ? std::static_pointer_cast<MetaIndex>(loaded_->clone())
                                 : std::make_shared<MetaIndex>(get_database(), get_schema(), "", "");
    // General writes the column list and only the chosen clause, so old values must go first: a
    // loaded ALGORITHM would otherwise remain beside a newly picked LOCK.
    index->get_columns()->clear();
    index->set_algorithm("");
    index->set_lock("");
    index->set_schema(get_schema());
    // A placeholder lets the preview show a statement before the index is named.
    index->set_name(!name_.empty() ? name_ : std::string(_("Untitled")));
    if (general_) general_->save(index);
    // An Advanced page the user never touched adds nothing: a loaded index keeps its options.
    if (advanced_ && advanced_touched_) advanced_->save(index);
    return index;
}

// Gives empty text when the connection, its builder or its statement is missing.
std::string IndexView::make() {
    auto connection = get_connection();
    auto builder = connection ? connection->builder() : nullptr;
    auto statement = connection ? connection->statement() : nullptr;
    if (!builder || !statement) return {};
    auto edited = edited_index();
    return Verdane::Transform::statements_text(IndexDesign::statements(*builder->with_escapes(statement->get_escapes()), loaded_.get(), *edited));
}

Gtk::ColumnView* IndexView::get_columns() const {
    if (!general_) g_critical("get_columns: the general page lists no index columns");
    return general_ ? general_->get_columns() : nullptr;
}

Index::IIndexGeneral* IndexView::get_general_page() const { return general_; }

const ObjectDesigner::SaveTexts& IndexView::save_texts() const {
    static const SaveTexts texts{_("Index name"), _("Input new index name here"), "Failed to save index\n%d : %s"};
    return texts;
}

void IndexView::take_name(const std::string& name) {
    name_ = name;
    set_title(name);
}

// Both checks throw before a job exists. The job then owns its two copies, so later edits in the
// pages cannot alter what it saves.
ObjectDesigner::Job IndexView::make_job() {
    if (!general_) throw Error("Designer", -1, _("Indexes of this connection cannot be designed here."));
    auto edited = edited_index();
    if (edited->get_entity().empty()) throw Error("Designer", -1, _("Choose the index's table first."));
    MetaIndexPtr loaded = loaded_ ? std::static_pointer_cast<MetaIndex>(loaded_->clone()) : nullptr;
    return [loaded, edited](Verdane::Contracts::Database::IConnection& session) {
        return IndexDesign::save(session, loaded.get(), *edited);
    };
}

void IndexView::saved() {
    auto edited = edited_index();
    // What was saved is the existing index now; read back, it is what the server made of it.
    set_object(edited->get_entity());
    set_extend(edited->get_name());
    set_title(edited->get_name());
    loaded_ = edited;
    read_again(nullptr);
}

} // namespace Tavrin::Objects
