#include "application/Assistants/Transform/ObjectsPage.hpp"
#include "application/Assistants/Transform/SummaryPage.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"

namespace Tavrin::Assistants::Transform {

// The data transfer's own pages, between the connections and the output.
void TransformAssistant::add_transfer_pages() {
    objects_page_ = Gtk::make_managed<ObjectsPage>(*this);
    append_page(objects_page_);
    summary_page_ = Gtk::make_managed<SummaryPage>(*this);
    append_page(summary_page_);
}

} // namespace Tavrin::Assistants::Transform
