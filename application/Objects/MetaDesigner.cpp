/*
 * Moves one metadata object between the server and a set of designer pages. A load hands the
 * object read to the pages and keeps it in loaded_; a preview or a save lets the pages write into
 * a fresh object, and the writer turns the pair of loaded and edited into text. Both share that
 * path, except that a save's text is written inside its job, for the session that runs it. What
 * the job needs is copied into it, so it touches no widget.
 */
#include "application/Objects/MetaDesigner.hpp"

#include "application/Helpers/TabUIHelper.hpp"
#include "application/Objects/WorkPage.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Model/MetaObject.hpp"
#include "core/Transform/TableDesign.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>

namespace Tavrin::Objects {

MetaDesigner::MetaDesigner(Contracts::Ide::IApplication* application, const char* resource, const char* icon, Reader reader,
                           Writer writer, SaveTexts texts)
    : ObjectDesigner(application), reader_(reader), writer_(writer), texts_(texts) {
    auto builder = build_view(resource, "designer_view");
    button_save_ = builder->get_widget<Gtk::Button>("button_save");
    dirty_watch_ = follow_dirty([this](bool dirty) { button_save_->set_sensitive(dirty); });
    set_icon_name(icon);
}

// The watch's handler uses this and the save button, so it is cut before the members go.
MetaDesigner::~MetaDesigner() { dirty_watch_.disconnect(); }

void MetaDesigner::add_page(WorkPage* page, const char* title, const char* icon) {
    insert_page(*page, _(title), icon);
    pages_.push_back(page);
    page->signal_changed().connect([this] {
        if (quiet_ == 0) edited();
    });
}

MetaDesigner::MetaObjectPtr MetaDesigner::edited_object() const {
    auto object = new_object();
    // The pages write into the same object in tab order, so where two set the same field the later
    // one stands.
    for (auto* page : pages_) page->save(object);
    return object;
}

std::string MetaDesigner::make() {
    auto object = edited_object();
    auto connection = get_connection();
    // Without pages nothing was designed: there is nothing to write.
    if (!connection || pages_.empty()) return "\n";
    try {
        // The builder writes text without asking the server.
        return writer_(*connection, is_new() ? nullptr : loaded_, object) + "\n";
    } catch (const std::exception& e) {
        return std::string("-- ") + e.what() + "\n";
    }
}

ObjectDesigner::Job MetaDesigner::make_job() {
    // An existing object is changed from what was read of it, never from a guess.
    if (!is_new() && !loaded_) throw Error("Designer", -1, _("The object was not read from the server: nothing was saved."));
    auto edited = edited_object();
    // Kept until saved(), which passes it to created() when the object was new.
    saving_ = edited;
    return [writer = writer_, loaded = is_new() ? nullptr : loaded_, edited,
            designed = !pages_.empty()](IConnection& session) {
        // Literals as the session that runs them reads them.
        const std::string text = designed ? writer(session, loaded, edited) : std::string();
        Verdane::Transform::TableDesign::run_script(session, text);
        return text;
    };
}

void MetaDesigner::saved() {
    // A sheet without pages made nothing to design afterwards.
    if (is_new() && !pages_.empty() && saving_) created(saving_);
    saving_.reset();
}

std::function<MetaDesigner::MetaObjectPtr(MetaDesigner::IConnection&)> MetaDesigner::object_reader() const {
    return [reader = reader_, database = get_database(), schema = get_schema(), object = get_object()](IConnection& session) {
        return reader(session, database, schema, object);
    };
}

void MetaDesigner::show_object(const MetaObjectPtr& object) {
    loaded_ = object;
    // Filling a page can raise its changed signal; a count above zero keeps add_page's handler
    // from marking the sheet as edited.
    ++quiet_;
    for (auto* page : pages_) page->load(loaded_);
    --quiet_;
}

} // namespace Tavrin::Objects
