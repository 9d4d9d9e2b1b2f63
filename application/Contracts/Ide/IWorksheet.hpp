#pragma once

#include "core/Foundation/Async.hpp"

#include <sigc++/signal.h>

#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Database { class IConnection; }
namespace Tavrin::DataGrid { class DataGridView; }

namespace Tavrin::Contracts::Ide {

using ConnectionPtr = std::shared_ptr<Verdane::Contracts::Database::IConnection>;

// One tab of a workspace, opened for one database object. Every worksheet is a dock panel widget;
// the default bodies are the neutral answers of a worksheet that leaves an operation empty.
class IWorksheet {
public:
    virtual ~IWorksheet() = default;

    virtual void initialize(const ConnectionPtr& connection, const std::string& database, const std::string& schema,
                            const std::string& object, const std::string& extend) {
        (void)connection, (void)database, (void)schema, (void)object, (void)extend;
    }
    virtual void load(Verdane::AsyncCallback callback) { complete_at_once(std::move(callback)); }
    virtual void load_finish(const Verdane::AsyncResultPtr&) {}
    virtual void save(Verdane::AsyncCallback callback) { complete_at_once(std::move(callback)); }
    virtual void save_finish(const Verdane::AsyncResultPtr&) {}

    virtual ConnectionPtr get_connection() const { return nullptr; }
    virtual std::string get_database() const { return {}; }
    virtual void set_database(const std::string&) {}
    virtual std::string get_schema() const { return {}; }
    virtual void set_schema(const std::string&) {}
    virtual std::string get_object() const { return {}; }
    virtual void set_object(const std::string&) {}
    virtual std::string get_extend() const { return {}; }
    virtual void set_extend(const std::string&) {}
    virtual std::string get_message() const { return {}; }
    virtual bool get_dirty() const { return false; }

    // "changed": the content or saved state changed.
    sigc::signal<void()>& signal_changed() { return signal_changed_; }

protected:
    // An operation with nothing to do still completes, on the main loop.
    static void complete_at_once(Verdane::AsyncCallback callback) {
        if (!callback) return;
        auto result = std::make_shared<Verdane::AsyncResult>(nullptr);
        Verdane::Async::post_to_main([callback = std::move(callback), result] { callback(result); });
    }

private:
    sigc::signal<void()> signal_changed_;
};

// A worksheet that shows a data grid.
class IDataSheet {
public:
    virtual ~IDataSheet() = default;
    virtual DataGrid::DataGridView* get_datagrid() const { return nullptr; }
};

} // namespace Tavrin::Contracts::Ide
