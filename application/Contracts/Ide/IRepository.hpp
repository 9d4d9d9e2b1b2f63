#pragma once

#include "application/Contracts/Ide/IWorksheet.hpp"
#include "Providers/Contract/DBObject.hpp"

#include <string>

typedef struct _GtkTreeListRow GtkTreeListRow;

namespace Tavrin::Contracts::Ide {

class IWorkspace;

// The object tree of a workspace.
class IRepository {
public:
    virtual ~IRepository() = default;
    virtual void initialize(IWorkspace* workspace, const ConnectionPtr& connection) { (void)workspace, (void)connection; }
    virtual GtkTreeListRow* tree_list_locate(GtkTreeListRow* parent, const std::string& name, bool select) {
        (void)parent, (void)name, (void)select;
        return nullptr;
    }
    virtual void tree_list_refresh(GtkTreeListRow* row) { (void)row; }
    virtual void tree_list_rename(GtkTreeListRow* row) { (void)row; }
    virtual void tree_list_delete(GtkTreeListRow* row) { (void)row; }
    // An object was renamed on the server from elsewhere (the explorer): the tree shows the new name.
    virtual void object_renamed(Providers::Contract::DBObject kind, const std::string& database,
                                const std::string& old_name, const std::string& new_name) {
        (void)kind, (void)database, (void)old_name, (void)new_name;
    }
    virtual bool tree_list_selected(GtkTreeListRow** row) {
        if (row) *row = nullptr;
        return false;
    }
    virtual ConnectionPtr get_connection() const { return nullptr; }
    // The database, schema and name of the database object of the first selected row; false when
    // nothing is selected or the row is no database object (a folder of objects, for example).
    virtual bool selected_object(std::string& database, std::string& schema, std::string& name) const {
        (void)database, (void)schema, (void)name;
        return false;
    }
};

} // namespace Tavrin::Contracts::Ide
