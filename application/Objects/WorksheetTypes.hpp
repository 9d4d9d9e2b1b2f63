#pragma once

#include <functional>
#include <string>
#include <typeindex>

namespace Tavrin::Contracts::Ide { class IApplication; }

namespace Tavrin::Objects {

class Worksheet;

// The worksheet classes a workspace can build by type (build_page) and a saved layout can name:
// each under the name the layout file records ("TavrinObjectsQueryView") and its C++ type.
struct WorksheetType {
    std::string name;
    std::type_index type;
    // A new managed worksheet handed the application (borrowed; may be null).
    std::function<Worksheet*(Contracts::Ide::IApplication*)> create;
};

// Registers a class once; a second registration of the name or the type changes nothing.
void register_worksheet_type(const std::string& name, std::type_index type,
                             std::function<Worksheet*(Contracts::Ide::IApplication*)> create);
template <class T>
void register_worksheet_type(const std::string& name);
const WorksheetType* find_worksheet_type(std::type_index type);
const WorksheetType* find_worksheet_type(const std::string& name);

// Registers the worksheet classes the program has (the workspace calls it when it is made).
void register_builtin_worksheets();

} // namespace Tavrin::Objects

#include <gtkmm/object.h>

template <class T>
void Tavrin::Objects::register_worksheet_type(const std::string& name) {
    register_worksheet_type(name, typeid(T), [](Contracts::Ide::IApplication* application) {
        return static_cast<Worksheet*>(Gtk::make_managed<T>(application));
    });
}
