#pragma once

#include "application/Objects/WorkPage.hpp"

#include <memory>
#include <string>

namespace Gtk { class ComboBoxText; }
namespace Tavrin::Objects::PageRows { class NameChoice; }

namespace Tavrin::Objects::View {

// The "Advanced" page of a MariaDB view: definer, algorithm, SQL security and check option, each
// a choice with an empty first entry whose widget name is its key in the view's attributes
// ("DEFINER", "ALGORITHM", "SECURITY", "CHECK"). The accounts are read in the background into a
// searching drop-down (a server may hold thousands).
// save writes only the combos that show a value; the others leave the attribute as it was.
class ViewAdvancedMariaDB : public WorkPage {
public:
    ViewAdvancedMariaDB();
    ~ViewAdvancedMariaDB() override;

    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    // Selects each attribute's value; one the list lacks leaves its combo as it was.
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;

    PageRows::NameChoice& get_definer() const { return *definer_; }
    Gtk::ComboBoxText& get_algorithm() const { return *combo_algorithm_; }
    Gtk::ComboBoxText& get_security() const { return *combo_security_; }
    Gtk::ComboBoxText& get_check() const { return *combo_check_; }

private:
    PageRows::NameChoice* definer_ = nullptr;
    Gtk::ComboBoxText* combo_algorithm_ = nullptr;
    Gtk::ComboBoxText* combo_security_ = nullptr;
    Gtk::ComboBoxText* combo_check_ = nullptr;
    bool loading_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Objects::View
