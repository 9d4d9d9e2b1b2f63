#pragma once

// A data wizard in a real window against the throwaway server, on a schema of the test's own.

#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/application/Tools/ToolFixture.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TestServer.hpp"

#include <gtkmm/button.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tavrin::TestSupport {

template <class Wizard>
class WizardTest : public ToolServerTest {
protected:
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
    // Keeps a picture of the wizard as it stands (screenshots/<name>.png), left out of the stall figure.
    void shot(const std::string& name, StallProbe* probe = nullptr) {
        wait_for_frames(GTK_WIDGET(wizard->gobj()));
        const auto save = [&] { save_screenshot(GTK_WIDGET(wizard->gobj()), "screenshots/" + name + ".png"); };
        if (probe) probe->set_aside(save);
        else save();
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (int i = 0; i < wizard->get_n_pages(); ++i) out.push_back(wizard->get_page(i)->get_title());
        return out;
    }

    Wizard* wizard = nullptr;
};

} // namespace Tavrin::TestSupport
