#pragma once

#include "application/Assistants/Assistant.hpp"

#include <giomm/liststore.h>
#include <sigc++/signal.h>

#include <string>

typedef struct _AdwEntryRow AdwEntryRow;
namespace Gtk { class DropDown; class FileChooserNative; }

namespace Tavrin::Assistants::Export {

// "Format & folder": the format of the files and the folder they go to (preset: the Documents
// folder). Completed as built. Formats without a writer yet are listed but cannot be chosen.
class FormatPage : public BasePage {
public:
    explicit FormatPage(Assistant& assistant);
    ~FormatPage() override;

    void completion() override;

    // The chosen format's key ("csv", …).
    std::string get_format() const;
    // Chooses a format by key; refused (false) for a format without a writer.
    bool set_format(const std::string& format);
    std::string get_folder() const;
    void set_folder(const std::string& folder);
    Gtk::DropDown& get_drop_down() { return *drop_; }

    // Each change of the format, with its key.
    sigc::signal<void(const std::string&)>& signal_format_changed() { return signal_format_changed_; }

private:
    void choose_folder();

    Gtk::DropDown* drop_ = nullptr;
    AdwEntryRow* folder_ = nullptr;
    guint chosen_ = 0;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    sigc::signal<void(const std::string&)> signal_format_changed_;
};

// "XML option": whether columns become nodes or attributes. Completed as built.
class XmlOptionsPage : public BasePage {
public:
    explicit XmlOptionsPage(Assistant& assistant);
    void completion() override;
    Gtk::DropDown& get_drop_down() { return *drop_; }

private:
    Gtk::DropDown* drop_ = nullptr;
};

} // namespace Tavrin::Assistants::Export
