#pragma once

#include "application/Objects/Worksheet.hpp"

namespace Tavrin::Objects {

// The page every frame of a workspace keeps first: the objects of the database it was opened on.
// For now it shows which database that is; the object lists come with the explorer itself.
class ExplorerView : public Worksheet {
public:
    ExplorerView();
    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;

private:
    Gtk::Widget* status_ = nullptr;
};

} // namespace Tavrin::Objects
