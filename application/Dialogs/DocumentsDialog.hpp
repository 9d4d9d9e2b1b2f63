#pragma once

#include "application/Dialogs/SelfDeleting.hpp"
#include "core/Contracts/Data/IDocument.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Foundation/AsyncFwd.hpp"
#include "core/Supports/Data/Documents/DataDictionary.hpp"

#include <giomm/liststore.h>
#include <glibmm/object.h>
#include <gtkmm/builder.h>
#include <gtkmm/window.h>

#include "Providers/Contract/Threads.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class CheckButton;
class ColumnView;
class Label;
class MultiSelection;
class ProgressBar;
} // namespace Gtk
namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}

namespace Tavrin::Dialogs {

// One table or view of the documents dialog's list.
class DocumentRow : public Glib::Object {
public:
    static Glib::RefPtr<DocumentRow> create(Verdane::Supports::Data::Documents::DictionaryEntry entry) {
        auto row = Glib::make_refptr_for_instance(new DocumentRow());
        row->entry = std::move(entry);
        return row;
    }
    bool checked = false;
    Verdane::Supports::Data::Documents::DictionaryEntry entry;

protected:
    DocumentRow() : Glib::ObjectBase("TavrinDialogsDocumentRow") {}
};

// "Generate document" (/app/ui/Dialogs/documents.ui): the tables and views of one database with a
// check each ("a" checks all, "n" none), the file type and path and the document's texts. The list
// and the document are read and written on a worker: the window stays responsive, shows the
// step in a progress bar, and closing it stops a run (the file is then left as it was). A failure
// says which step failed. After writing it asks whether to open the file. The window deletes
// itself once closed: create, initialize, present, keep no pointer.
class DocumentsDialog : public Gtk::Window {
public:
    using ConnectionPtr = std::shared_ptr<Verdane::Contracts::Database::IConnection>;
    using Entry = Verdane::Supports::Data::Documents::DictionaryEntry;

    static DocumentsDialog* create();
    DocumentsDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~DocumentsDialog() override;

    // Lists the tables and views of `database` (the connection's initial database when empty) in
    // the background; the list is insensitive meanwhile.
    void initialize(const ConnectionPtr& connection, const std::string& database = {});

    // For tests and the keys: the list, the checks and the steps.
    Glib::RefPtr<Gio::ListStore<DocumentRow>> get_rows() const { return rows_; }
    Gtk::ColumnView& get_grid() const { return *grid_; }
    bool is_loading() const { return loading_; }
    bool is_generating() const { return generating_; }
    void check_all(bool checked);
    std::vector<Entry> checked_entries() const;
    // The settings as the rows hold them.
    Verdane::Contracts::Data::Configuration configuration() const;
    std::string get_filename() const;
    void set_filename(const std::string& path);
    // 0 HTML, 1 Markdown.
    void set_format(unsigned format);
    // ".html" or ".md", after the file type; a path given without it gets it.
    std::string suffix() const;
    std::string with_suffix(const std::string& path) const;
    void generate();
    void cancel();

private:
    void build_columns();
    void list_loaded(std::vector<Entry> entries);
    void choose_file();
    void show_progress();
    void finished(const Verdane::AsyncResultPtr& result, const std::string& filename);
    void set_busy(bool busy);

    Glib::RefPtr<Gtk::Builder> builder_;
    ConnectionPtr connection_;
    std::string database_;
    Glib::RefPtr<Gio::ListStore<DocumentRow>> rows_;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    Gtk::ColumnView* grid_ = nullptr;
    Gtk::ProgressBar* progress_bar_ = nullptr;
    Gtk::Label* status_ = nullptr;
    Gtk::Button* generate_ = nullptr;
    std::map<DocumentRow*, Gtk::CheckButton*> checks_;
    std::vector<sigc::connection> connections_;
    sigc::connection timer_;
    sigc::connection slices_;
    Verdane::Contracts::ThreadProgressPtr progress_;
    Threads::Cancellable token_;
    bool loading_ = false;
    bool generating_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    SelfDeleting deleting_;
};

} // namespace Tavrin::Dialogs
