#pragma once

#include <sigc++/trackable.h>

#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace Tavrin {

namespace Contracts::Ide { class IWorksheet; }
namespace Objects { class Worksheet; }

// The worksheets a workspace made, in the order they were made. A worksheet leaves the list when
// it is destroyed; one closed but not yet gone stays in it without being "placed", and the lookups
// pass over it.
class WorkspaceSheets : public sigc::trackable {
public:
    WorkspaceSheets() = default;
    WorkspaceSheets(const WorkspaceSheets&) = delete;
    WorkspaceSheets& operator=(const WorkspaceSheets&) = delete;

    // Keeps `sheet` until it is destroyed.
    void add(Objects::Worksheet* sheet);
    bool holds(const Objects::Worksheet* sheet) const;
    // Every worksheet kept, placed or not, oldest first.
    const std::vector<Objects::Worksheet*>& all() const { return sheets_; }
    // The placed worksheets, oldest first.
    std::vector<Contracts::Ide::IWorksheet*> placed() const;
    // The placed worksheets whose title ends with `title` (of `type` when given), newest first.
    std::vector<Contracts::Ide::IWorksheet*> find(const std::string& title, std::optional<std::type_index> type) const;
    // True when a placed worksheet has unsaved changes.
    bool any_dirty() const;
    // Closes the newest placed worksheet on the object `name`, if any.
    void close_object(const std::string& name);

private:
    void forget(Objects::Worksheet* sheet);

    std::vector<Objects::Worksheet*> sheets_;
};

} // namespace Tavrin
