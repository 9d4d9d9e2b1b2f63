#pragma once

// Waits of worksheet tests that keep the main loop running, so a stall probe measures the
// worksheet and not the test.

#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Foundation/Async.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tavrin::TestSupport {

// Saves and waits for the save's end; the error text, or "" when it succeeded.
template <class Sheet>
std::string save_and_wait(Sheet* sheet) {
    bool done = false;
    std::string error;
    sheet->save([&](const Verdane::AsyncResultPtr& r) {
        try {
            sheet->save_finish(r);
        } catch (const Tavrin::Error& e) {
            error = e.message();
        }
        done = true;
    });
    EXPECT_TRUE(run_main_loop_until([&] { return done; }, std::chrono::seconds(20)));
    return error;
}

// One value read on a worker ("error: …" when the query fails).
inline std::string scalar_off_main(const std::shared_ptr<Verdane::Contracts::Database::IConnection>& conn,
                                   const std::string& sql, int column = 0) {
    std::string out;
    bool done = false;
    Verdane::Async::run<std::string>(
        nullptr, [conn, sql, column] { return conn->execute_as_model(sql)->get_value_at(column, 0)->to_string(); },
        [&](const Verdane::AsyncResultPtr& r) {
            try {
                out = r->value<std::string>();
            } catch (const std::exception& e) {
                out = std::string("error: ") + e.what();
            }
            done = true;
        });
    EXPECT_TRUE(run_main_loop_until([&] { return done; }, std::chrono::seconds(20)));
    return out;
}

} // namespace Tavrin::TestSupport
