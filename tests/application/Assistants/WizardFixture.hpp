#pragma once

// A data wizard in a real window against the throwaway server, on a schema of the test's own.

#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/application/Tools/ToolFixture.hpp"
#include "tests/support/TestServer.hpp"

#include <gtkmm/button.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tavrin::TestSupport {

template <class Wizard>
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        init_gtk();
        auto params = test_server();
        if (!params) {
            if (running_in_ci()) FAIL() << "TAVRIN_TEST_MARIADB_* is not set: run the tests through scripts/test";
            GTEST_SKIP() << "no test server (run scripts/test)";
        }
        db.open(*params);
    }
    void TearDown() override {
        if (wizard) delete wizard;
        close_alerts();
    }
    // The wizard on the test's schema with `table` preset, shown and drawn.
    void open(const std::string& table) {
        wizard = Wizard::create(db.connection, db.schema, db.schema, table);
        wizard->set_default_size(1280, 720);
        wizard->present();
        ASSERT_TRUE(run_main_loop_until([&] { return wizard->get_mapped(); }));
        wait_for_frames(GTK_WIDGET(wizard->gobj()));
    }
    void press(Gtk::Button& button) {
        g_signal_emit_by_name(button.gobj(), "clicked");
        drain_main_loop();
        wait_for_frames(GTK_WIDGET(wizard->gobj()));
    }
    void press_next() { press(wizard->get_next_button()); }
    void press_back() { press(wizard->get_back_button()); }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (int i = 0; i < wizard->get_n_pages(); ++i) out.push_back(wizard->get_page(i)->get_title());
        return out;
    }

    ToolServer db;
    Wizard* wizard = nullptr;
};

} // namespace Tavrin::TestSupport
