#pragma once

// Boxes that stand for a table or a view: a title band with the name and one row per column.
// Tables and views each wrap one metadata object and save it inside their JSON object.

#include "application/Objects/Model/Nodes/Node.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaObject.hpp"

#include <glibmm/refptr.h>

#include <memory>

typedef struct _cairo_surface cairo_surface_t;
namespace Gdk { class Pixbuf; }
namespace Tavrin::Verdane::MetaModel {
class MetaTable;
class MetaView;
} // namespace Tavrin::Verdane::MetaModel

namespace Tavrin::Model {

using ColumnList = Verdane::MetaModel::MetaListPtr<Verdane::MetaModel::MetaColumn>;

class Entity : public Node {
public:
    Entity();
    ~Entity() override;

    std::string_view type_name() const override { return "TavrinModelEntity"; }
    const PropertyTable& property_table() const override;

    // Also fetches the column icons at the height of one text line.
    void initialize(CanvasHost* canvas, double x, double y) override;

    // The columns the box lists (the metadata's own list, so changes through it change the
    // entity); null without metadata. The base has none.
    virtual ColumnList get_columns() const;
    // Sets width and height so that the title and every row fit.
    void size_to_fit();

    // The centred title, one row per column that fits (icon, name, grey type), the row under the
    // pointer highlighted while focused, and "%d more columns..." for the rows left out.
    void draw_content(cairo_t* context, double pointer_x, double pointer_y) override;
    // The frame's ink and where the texts and icons fall.
    bool get_painted_bounds(Rect& bounds) const override;
    // A column name longer than the box reaches past its right edge; a box too small for its
    // title, below it.
    bool reaches_into(const Rect& area) const override;
    // The column row under the pointer that a focused box highlights, or -1.
    int pointer_row(double pointer_x, double pointer_y);
    // The rows a box of the given height shows of n columns, one row's space kept for the summary
    // line; t is the text height and p the padding.
    static int visible_rows(int n, double height, int t, int p);
    // A column's type as its row shows it: "%s(%llu)" with the length for text, binary, blob, XML,
    // JSON and UUID types, else the raw type.
    static std::string type_text(const Verdane::MetaModel::MetaColumn& column);

    const std::string& get_schema() const { return schema_; }
    void set_schema(const std::string& v) { update(schema_, v, "schema"); }

    // Null before initialize or when the canvas has no such icon.
    const Glib::RefPtr<Gdk::Pixbuf>& get_key_icon() const { return key_icon_; }
    const Glib::RefPtr<Gdk::Pixbuf>& get_checked_icon() const { return checked_icon_; }
    const Glib::RefPtr<Gdk::Pixbuf>& get_unchecked_icon() const { return unchecked_icon_; }

private:
    struct Texts;
    // The texts laid out for the box as it is now: made again only when the content, the font,
    // the size or the Pango context changed, not per frame nor per move.
    const Texts& laid_texts() const;
    // Which of the three icons a column's row shows, or null.
    const Glib::RefPtr<Gdk::Pixbuf>* row_icon(const Verdane::MetaModel::MetaColumn& column) const;
    void fetch_icons();
    // The icon as cairo paints it, converted once per picture.
    std::shared_ptr<cairo_surface_t> icon_surface(const Glib::RefPtr<Gdk::Pixbuf>& icon);

    std::string schema_;
    sigc::connection font_watch_;
    Glib::RefPtr<Gdk::Pixbuf> key_icon_;
    Glib::RefPtr<Gdk::Pixbuf> checked_icon_;
    Glib::RefPtr<Gdk::Pixbuf> unchecked_icon_;
    std::shared_ptr<cairo_surface_t> surfaces_[3];
    mutable std::unique_ptr<Texts> texts_;
    const void* surface_sources_[3] = {nullptr, nullptr, nullptr};
};

class Table : public Entity {
public:
    Table();

    std::string_view type_name() const override { return "TavrinModelTable"; }
    const PropertyTable& property_table() const override;

    ColumnList get_columns() const override;
    // Adds a column with a name, a raw type and the two flags the box shows.
    void append_column(const std::string& name, const std::string& raw_type, bool is_primary_key, bool is_selected);

    // Null for a node whose stored metadata was unreadable.
    const std::shared_ptr<Verdane::MetaModel::MetaTable>& get_meta() const { return meta_; }
    void set_meta(std::shared_ptr<Verdane::MetaModel::MetaTable> meta);

    // Adds "table": the metadata's JSON form, or null without metadata.
    nlohmann::ordered_json save() const override;
    // Reads "table" into new metadata; anything but a JSON object leaves the node without.
    void load(const nlohmann::ordered_json& object) override;

private:
    std::shared_ptr<Verdane::MetaModel::MetaTable> meta_;
};

class View : public Entity {
public:
    // A dashed light-blue box.
    View();

    std::string_view type_name() const override { return "TavrinModelView"; }
    const PropertyTable& property_table() const override;

    ColumnList get_columns() const override;

    const std::shared_ptr<Verdane::MetaModel::MetaView>& get_meta() const { return meta_; }
    void set_meta(std::shared_ptr<Verdane::MetaModel::MetaView> meta);

    // Adds "view", as a table adds "table".
    nlohmann::ordered_json save() const override;
    void load(const nlohmann::ordered_json& object) override;

private:
    std::shared_ptr<Verdane::MetaModel::MetaView> meta_;
};

} // namespace Tavrin::Model
