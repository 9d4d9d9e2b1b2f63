#pragma once

#include "application/Contracts/IRecoverable.hpp"
#include "application/Contracts/IViewExecutable.hpp"
#include "application/Objects/ObjectDesigner.hpp"

#include <memory>
#include <string>

namespace Gtk { class Notebook; class Paned; }
namespace Tavrin::Verdane::MetaModel { class MetaView; }
namespace Tavrin::Widgets { class ColorTextView; }

namespace Tavrin::Objects {

namespace View { class ViewAdvancedMariaDB; }

// The SQL view designer ("TavrinObjectsStandardView", "/app/ui/Objects/View/view.ui"): the view's
// SELECT in an editor with completion above the output notebook ("Message" and the result tabs of
// Data preview), the "Advanced" page on MariaDB, and "SQL Preview" last, rebuilt when shown.
//
// An existing view is replaced by one CREATE OR REPLACE VIEW, which the server applies whole or
// refuses, starting from the attributes it was read with (definer, algorithm, security, check
// option), so that a save of a changed definition keeps them; the Advanced page writes only what
// it shows. A new view is plain CREATE VIEW: a taken name fails and nothing is dropped. Loads and
// saves run in the background. Unsaved definitions outlive the program through backup/restore
// ("tavrin-view-MMDDHHMMSS-N.sql" in the connection's AutoSave folder).
class StandardView : public ObjectDesigner, public Contracts::IViewExecutable, public Contracts::IRecoverable {
public:
    using MetaViewPtr = std::shared_ptr<Verdane::MetaModel::MetaView>;

    explicit StandardView(Contracts::Ide::IApplication* application);
    ~StandardView() override;

    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;

    // The statement a save would run now.
    std::string make() override;
    // The view the designer describes now: the loaded attributes, the page's choices, the editor's SELECT.
    MetaViewPtr edited_view();

    bool is_new() const override { return !loaded_; }
    const MetaViewPtr& get_loaded() const { return loaded_; }

    Editor::CodeView* get_definition() const { return editor_; }
    Gtk::Widget* get_active() const;
    View::ViewAdvancedMariaDB* get_advanced() const { return advanced_; }
    // The cursor of the definition editor, in characters.
    int get_position() const;
    void set_position(int position);
    void beautify() { format_editor(true); }
    void minify() { format_editor(false); }
    // The output notebook shown when hidden, hidden when shown.
    void toggle_output();

    Contracts::Ide::ConnectionPtr get_connection() const override { return Worksheet::get_connection(); }
    Gtk::Paned* get_view_paned() const override { return paned_; }
    Editor::CodeView* get_view_editor() const override { return editor_; }
    Gtk::Notebook* get_book_results() const override { return book_output_; }
    Widgets::ColorTextView* get_view_message() const override { return message_; }

    void backup(const std::string& auto_save_path, Verdane::AsyncCallback callback) override;
    std::string backup_finish(const Verdane::AsyncResultPtr& result) override;
    // Waits for the view's own load first, so that the backup is not overwritten by it.
    void restore(const std::string& filename, bool dirty, Verdane::AsyncCallback callback) override;
    void restore_finish(const Verdane::AsyncResultPtr& result) override;
    // The last backup written or restored from ("" for none), and its encoding.
    const std::string& get_backup() const { return backup_; }
    const std::string& backup_charset() const { return backup_charset_; }
    void adopt_backup(const std::string& path, const std::string& charset);

protected:
    const SaveTexts& save_texts() const override;
    void take_name(const std::string& name) override;
    Job make_job() override;
    void saved() override;
    std::function<MetaObjectPtr(Verdane::Contracts::Database::IConnection&)> object_reader() const override;
    void show_object(const MetaObjectPtr& object) override;
    void take_object(const MetaObjectPtr& object) override;

private:
    void restore_now(const std::string& filename, bool dirty, Verdane::AsyncCallback callback);

    Gtk::Paned* paned_ = nullptr;
    Gtk::Notebook* book_output_ = nullptr;
    Editor::CodeView* editor_ = nullptr;
    Widgets::ColorTextView* message_ = nullptr;
    View::ViewAdvancedMariaDB* advanced_ = nullptr;
    MetaViewPtr loaded_;
    bool showing_ = false;
    std::string backup_;
    std::string backup_charset_;
};

} // namespace Tavrin::Objects
