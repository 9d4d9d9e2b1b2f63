#pragma once

// A bare Connector/C session for checking generated SQL on the throwaway server, independent of
// the project's own driver.

#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>
#include <mysql.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavrin::TestSupport {

class RawConnection {
public:
    explicit RawConnection(const ServerParams& p, const char* charset = "utf8mb4") : c_(mysql_init(nullptr)) {
        mysql_optionsv(c_, MYSQL_SET_CHARSET_NAME, charset);
        if (!mysql_real_connect(c_, p.host.c_str(), p.user.c_str(), p.password.c_str(), nullptr, p.port, nullptr,
                                0)) {
            ADD_FAILURE() << "connect: " << mysql_error(c_);
            mysql_close(c_);
            c_ = nullptr;
        }
    }
    ~RawConnection() {
        if (c_) mysql_close(c_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    explicit operator bool() const { return c_ != nullptr; }
    MYSQL* get() const { return c_; }

    // Runs one statement; false (and a test failure) when the server refuses it.
    bool exec(const std::string& sql) {
        if (mysql_real_query(c_, sql.data(), sql.size()) != 0) {
            ADD_FAILURE() << mysql_error(c_) << "\n  in: " << sql;
            return false;
        }
        if (MYSQL_RES* res = mysql_store_result(c_)) mysql_free_result(res);
        return true;
    }

    // Whether the session reads a backslash in a string literal as an ordinary character.
    bool set_no_backslash_escapes(bool on) {
        return exec(on ? "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"
                       : "SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')");
    }

    unsigned long long affected_rows() const { return mysql_affected_rows(c_); }

    // The first row of a query, cells as bytes (nullopt for NULL); empty when there is no row.
    std::vector<std::optional<std::string>> row(const std::string& sql) {
        std::vector<std::optional<std::string>> out;
        if (mysql_real_query(c_, sql.data(), sql.size()) != 0) {
            ADD_FAILURE() << mysql_error(c_) << "\n  in: " << sql;
            return out;
        }
        MYSQL_RES* res = mysql_store_result(c_);
        if (!res) return out;
        if (MYSQL_ROW r = mysql_fetch_row(res)) {
            unsigned long* len = mysql_fetch_lengths(res);
            for (unsigned i = 0; i < mysql_num_fields(res); ++i)
                out.push_back(r[i] ? std::optional<std::string>(std::string(r[i], len[i])) : std::nullopt);
        }
        mysql_free_result(res);
        return out;
    }

    std::string scalar(const std::string& sql) {
        auto r = row(sql);
        return !r.empty() && r[0] ? *r[0] : std::string();
    }

private:
    MYSQL* c_;
};

// The 256 byte values in order.
inline std::string all_bytes() {
    std::string s;
    for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
    return s;
}

// Creates a schema with a unique name and drops it again at the end of the test.
class ScratchSchema {
public:
    ScratchSchema(RawConnection& c, const std::string& prefix = "hl") : c_(c), name_(unique_schema_name(prefix)) {
        c_.exec("CREATE SCHEMA `" + name_ + "` DEFAULT CHARACTER SET utf8mb4");
    }
    ~ScratchSchema() { c_.exec("DROP SCHEMA IF EXISTS `" + name_ + "`"); }
    const std::string& name() const { return name_; }

private:
    RawConnection& c_;
    std::string name_;
};

} // namespace Tavrin::TestSupport
