#pragma once

#include "services/IntelliSense/MemberDetail.hpp"
#include "application/Objects/Worksheet.hpp"

#include <giomm/liststore.h>
#include <glibmm/object.h>
#include <gtkmm/singleselection.h>

#include <memory>
#include <string>

namespace Gtk { class Button; class ColumnView; class DropDown; class Entry; class PopoverMenu; }
namespace Tavrin::IntelliSense { class DataHost; }

namespace Tavrin::Objects {

// A row of the search worksheet: one member of the completion cache.
class MemberItem : public Glib::Object {
public:
    static Glib::RefPtr<MemberItem> create(std::shared_ptr<const IntelliSense::MemberDetail> member) {
        return Glib::make_refptr_for_instance<MemberItem>(new MemberItem(std::move(member)));
    }
    const IntelliSense::MemberDetail& get() const { return *member_; }
    const std::shared_ptr<const IntelliSense::MemberDetail>& get_member() const { return member_; }

private:
    explicit MemberItem(std::shared_ptr<const IntelliSense::MemberDetail> member)
        : Glib::ObjectBase("TavrinObjectsMemberItem"), member_(std::move(member)) {}
    std::shared_ptr<const IntelliSense::MemberDetail> member_;
};

// Finds objects and keywords by name in the connection's completion cache, without asking the
// server: the members whose name starts with the keyword (any letter case, at most 21), filtered
// by category, in a sortable table. The "search" actions act on the selected row.
class SearchView : public Worksheet {
public:
    static constexpr int limit = 21;
    // The category choices: label and member-type mask ("All" leaves variables out).
    struct Category {
        const char* label;
        std::uint32_t mask;
    };
    static const std::vector<Category>& categories();
    // The icon and the text of a member type.
    static std::string member_icon(IntelliSense::MemberType category);
    static std::string category_name(IntelliSense::MemberType category);

    explicit SearchView(Contracts::Ide::IApplication* application);
    ~SearchView() override;
    // Takes the completion cache of the connection (none: every search finds nothing).
    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;

    // The keyword field; setting it runs no search.
    std::string get_keyword() const;
    void set_keyword(const std::string& keyword);
    // Index into categories().
    void set_category(unsigned index);
    // Runs the search with the keyword as typed; an empty keyword changes nothing, no match
    // empties the table.
    void search();

    // The selected member, or null.
    std::shared_ptr<const IntelliSense::MemberDetail> get_selected() const;
    const Glib::RefPtr<Gtk::SingleSelection>& get_selection() const { return selection_; }
    const Glib::RefPtr<Gio::ListStore<MemberItem>>& get_model() const { return model_; }
    Gtk::ColumnView& get_table() const { return *view_detail_; }
    Gtk::Entry& get_entry() const { return *entry_keyword_; }
    Gtk::DropDown& get_combo() const { return *combo_category_; }
    Gtk::Button& get_search_button() const { return *button_search_; }

private:
    void add_column(const char* title, bool with_icon, std::string (*text)(const IntelliSense::MemberDetail&),
                    bool by_category);

    Gtk::Entry* entry_keyword_ = nullptr;
    Gtk::DropDown* combo_category_ = nullptr;
    Gtk::Button* button_search_ = nullptr;
    Gtk::ColumnView* view_detail_ = nullptr;
    Gtk::PopoverMenu* pop_menu_detail_ = nullptr;
    Glib::RefPtr<Gio::ListStore<MemberItem>> model_;
    Glib::RefPtr<Gtk::SingleSelection> selection_;
    std::shared_ptr<IntelliSense::DataHost> host_;
    sigc::connection selection_watch_;
};

} // namespace Tavrin::Objects
