#include "addons/add_ons.h"

#include <gtest/gtest.h>

#include "app/settings.h"
#include "platform/defaults.h"
#include "platform/file_progress.h"
#include "platform/run_loop.h"

using namespace pelko;

namespace {
struct RegistryTest : testing::Test {
    platform::ManualRunLoop loop{1'797'336'000};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    platform::MemoryFileProgress files;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<AddOns> registry;

    RegistryTest() {
        platform::FileProgressService::setShared(&files);
        defaults->set("hasSeenWelcomeGuide", platform::PropertyValue(true));
        settings = std::make_unique<Settings>(*defaults);
        Settings::setShared(settings.get());
        settings->addOns = std::set<AddOn>{};
        settings->liveExtras = std::set<LiveExtra>{};
        registry = std::make_unique<AddOns>(loop);
    }
    ~RegistryTest() override {
        registry.reset();
        Settings::setShared(nullptr);
        platform::FileProgressService::setShared(nullptr);
    }
};
}  // namespace

TEST_F(RegistryTest, CallsRunForTheCallExtraOrTheMomentsAddOn) {
    settings->liveExtras = std::set<LiveExtra>{LiveExtra::call};
    registry->start();
    EXPECT_TRUE(registry->calls.isRunning());
    settings->liveExtras = std::set<LiveExtra>{};
    EXPECT_FALSE(registry->calls.isRunning());
    settings->addOns = std::set<AddOn>{AddOn::moments};
    EXPECT_TRUE(registry->calls.isRunning());
    registry->start();  // once only
    settings->addOns = std::set<AddOn>{};
    EXPECT_FALSE(registry->calls.isRunning());
}

TEST_F(RegistryTest, DownloadProgressRunsWithTheAddOnOnceOnboarded) {
    registry->start();
    EXPECT_FALSE(registry->progress.isRunning());
    settings->addOns = std::set<AddOn>{AddOn::downloads};
    EXPECT_TRUE(registry->progress.isRunning());
    EXPECT_EQ(files.subscriberCount(), 1u);
    settings->addOns = std::set<AddOn>{AddOn::weather};
    EXPECT_FALSE(registry->progress.isRunning());

    defaults->set("hasSeenWelcomeGuide", platform::PropertyValue(false));
    settings->addOns = std::set<AddOn>{AddOn::downloads};
    EXPECT_FALSE(registry->progress.isRunning());
}
