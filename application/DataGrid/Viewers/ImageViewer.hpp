#pragma once

#include "application/DataGrid/Viewers/CellViewerBase.hpp"
#include "application/Widgets/AnimationPaintable.hpp"

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>
#include <gtkmm/stack.h>

namespace Tavrin::DataGrid {

// The "image" page: a byte cell as a still or moving picture, decoded off the main loop. Other
// values, and bytes that are no picture, show the missing-image icon (with the decoder's message
// for bytes); the cell keeps its bytes whatever they are. Imports a file's bytes exactly into a
// byte or NULL cell.
class ImageViewer : public CellViewerBase {
public:
    ImageViewer();
    ~ImageViewer() override;

    void initialize() override;
    void import_async(const std::string& filename, Verdane::AsyncCallback callback) override;

    const Glib::RefPtr<Widgets::AnimationPaintable>& get_paintable() const { return paintable_; }
    // "picture", "missing" or "loading": what the page shows.
    std::string get_showing() const;
    // The message under the missing-image icon.
    std::string get_message() const;

protected:
    void update_view_content() override;

private:
    void show_missing(const std::string& message);

    Glib::RefPtr<Widgets::AnimationPaintable> paintable_;
    Gtk::Stack* stack_ = nullptr;
    Gtk::Picture* picture_ = nullptr;
    Gtk::Image* missing_ = nullptr;
    Gtk::Label* message_ = nullptr;
};

} // namespace Tavrin::DataGrid
