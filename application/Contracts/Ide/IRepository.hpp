#pragma once

#include "application/Contracts/Ide/IWorksheet.hpp"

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
    virtual bool tree_list_selected(GtkTreeListRow** row) {
        if (row) *row = nullptr;
        return false;
    }
    virtual ConnectionPtr get_connection() const { return nullptr; }
};

} // namespace Tavrin::Contracts::Ide
