// The settings window for the tests of its panes: the window on a test loop, drawn by an
// offscreen host at the window's size, with the loop, the settings and the window the shared
// ones while a test runs; a pane's element is found by its label, as a screen reader finds it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"
#include "settings/settings_view.h"
#include "settings/settings_window.h"

namespace pelko::testing {

class SettingsPaneTest : public ::testing::Test {
protected:
    explicit SettingsPaneTest(Date start = 1'767'225'600) : loop(start) {
        platform::RunLoop::setMain(&loop);
        Settings::setShared(&settings);
        SettingsWindow::setShared(&window);
    }
    ~SettingsPaneTest() override {
        SettingsWindow::setShared(nullptr);
        Settings::setShared(nullptr);
        platform::RunLoop::setMain(nullptr);
    }

    std::vector<ui::AccessibilityElement> elements() {
        host.update(SettingsView(window), {kSettingsWidth, kSettingsHeight});
        return host.accessibilityElements();
    }
    std::optional<ui::AccessibilityElement> element(const std::string& label) {
        for (auto& e : elements())
            if (e.label == label) return e;
        return std::nullopt;
    }

    platform::ManualRunLoop loop;
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    SettingsWindow window;
    ui::OffscreenHost host{1, {}, &loop};
};

}  // namespace pelko::testing
