#pragma once

#include "services/IntelliSense/DataHost.hpp"
#include "services/IntelliSense/IntelliSetting.hpp"
#include "core/Contracts/Database/IConnectionFwd.hpp"

#include <memory>
#include <string>

namespace Tavrin::IntelliSense {

// Fills one connection's completion cache in a single pass, on the collector's thread.
class ICollector {
public:
    virtual ~ICollector() = default;
    // `connection` is the user's; `database` is the name the members are filed under.
    virtual void collect(DataHost& host, const Verdane::Contracts::Database::IConnectionPtr& connection,
                         const std::string& database) = 0;
};

// The steps every vendor shares: the vendor's keywords and functions from the keyword file. The
// pass goes on only while the user's connection is open; a stop keeps what was appended.
class CollectorBase : public ICollector {
public:
    using IConnection = Verdane::Contracts::Database::IConnection;
    using IConnectionPtr = Verdane::Contracts::Database::IConnectionPtr;

    // `vendor` may be null: no keywords and no functions then.
    explicit CollectorBase(std::shared_ptr<const VendorSetting> vendor) : vendor_(std::move(vendor)) {}

    // Keywords always; functions and then the structure while the connection stays open.
    void collect(DataHost& host, const IConnectionPtr& connection, const std::string& database) override;
    virtual void collect_keywords(DataHost& host, const std::string& database);
    virtual void collect_functions(DataHost& host, const IConnectionPtr& connection, const std::string& database);
    // Nothing here; a vendor's collector reads the server's catalogue.
    virtual void collect_tables(DataHost& host, const IConnectionPtr& connection, const std::string& database);

    // The member of a function entry ("NAME()", "TYPE NAME(args)", a remark may follow): its name
    // and type word parsed from the entry, the entry itself as signature. An entry that does not
    // parse gets an empty name.
    static MemberPtr function_member(const std::string& entry, const std::string& database, DataTarget target);
    static MemberPtr keyword_member(const std::string& keyword, const std::string& database, int index);

protected:
    // Whether the pass may go on: the user's connection is still open and shut-down has not
    // cancelled the thread.
    static bool going_on(const IConnection& connection);

    std::shared_ptr<const VendorSetting> vendor_;
};

} // namespace Tavrin::IntelliSense
