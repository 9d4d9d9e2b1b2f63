#pragma once

#include <glibmm/objectbase.h>

#include <memory>
#include <string>

namespace Gtk { class Widget; }
namespace Tavrin { class PropertyObject; }
namespace Tavrin::Helpers { struct PropertyTarget; }

namespace Tavrin::Dialogs {

// An open-file dialog for images (starting in the Pictures folder), modal over the target's
// window; the chosen file's path becomes the target's named string property. A chosen location
// without a local path is refused with an alert.
class ImageChooser {
public:
    static void load_image_file(Glib::ObjectBase* target, const std::string& property);
    static void load_image_file(const std::shared_ptr<PropertyObject>& target, const std::string& property,
                                Gtk::Widget* parent);
    // The same for any target: the chosen path goes to `target.assign`.
    static void load_image_file(Helpers::PropertyTarget target);
    // Where the chooser starts: the user's Pictures folder, or home when there is none.
    static std::string pictures_folder();
};

} // namespace Tavrin::Dialogs
