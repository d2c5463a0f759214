/*
 * Runs the copy between two suites in one temporary folder: the current one, installed as the
 * standard defaults, and the former one, which former() writes as a JSON file. A test prepares
 * them, calls run() and looks at what the current suite then stores. The destructor resets the
 * shared defaults and the bundle information, so nothing carries over to the next test.
 */
#include "app/legacy_migration.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/bundle.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

using platform::PropertyValue;

class LegacyMigrationTest : public ::testing::Test {
protected:
    // Members are built before this body runs, although they are declared below, so `current`
    // exists here.
    LegacyMigrationTest() { platform::Defaults::setStandard(current.get()); }
    ~LegacyMigrationTest() override {
        platform::Defaults::setStandard(nullptr);
        platform::Bundle::setInfoForTesting(std::nullopt);
    }
    // The former product's suite beside ours in the preferences folder.
    void former(const platform::PropertyDictionary& values) {
        platform::writeFileAtomically(folder / "local.plix.app.json", platform::encodePropertyDictionary(values));
    }
    // Declared before `current`, whose construction uses its path.
    pelko::testing::TempDir folder;
    std::unique_ptr<platform::Defaults> current =
        std::make_unique<platform::Defaults>("local.pelko.app", folder.path());
};

TEST_F(LegacyMigrationTest, CopiesAbsentKeysOnceAndKeepsCurrentValues) {
    former({{"focusMinutes", 40}, {"warmth", 0.7}, {"addOns", PropertyValue::stringArray({"notes"})}});
    // A key present on both sides: this 0.3 must outlast the former 0.7.
    current->set("warmth", 0.3);
    LegacyMigration::run();
    EXPECT_EQ(current->object("focusMinutes"), PropertyValue(40));
    EXPECT_EQ(current->object("addOns"), PropertyValue::stringArray({"notes"}));
    EXPECT_EQ(current->object("warmth"), PropertyValue(0.3));
    EXPECT_TRUE(current->boolForKey("migratedFromPlix"));
}

TEST_F(LegacyMigrationTest, NeverCopiesTheGuideFlagOrTheSystemsKeys) {
    former({{"hasSeenWelcomeGuide", true},
            {"NSWindow Frame", "x"},
            {"AppleLanguages", PropertyValue::stringArray({"en"})},
            {"SUEnableAutomaticChecks", true},
            {"haptics", false}});
    LegacyMigration::run();
    for (auto key : {"hasSeenWelcomeGuide", "NSWindow Frame", "AppleLanguages", "SUEnableAutomaticChecks"})
        EXPECT_FALSE(current->hasStoredValue(key)) << key;
    // The one ordinary key still arrives, so the other four were held back by name and not because
    // the copy failed.
    EXPECT_EQ(current->object("haptics"), PropertyValue(false));
}

TEST_F(LegacyMigrationTest, ASecondLaunchCopiesNothingEvenWhenTheFormerDomainChanged) {
    former({{"focusMinutes", 40}});
    LegacyMigration::run();
    // The second run stops at the flag, before it would read the changed file.
    former({{"focusMinutes", 40}, {"breakMinutes", 9}});
    LegacyMigration::run();
    EXPECT_FALSE(current->hasStoredValue("breakMinutes"));
}

TEST_F(LegacyMigrationTest, WithoutAFormerDomainOnlyTheFlagIsLeft) {
    LegacyMigration::run();
    EXPECT_EQ(current->storedValues(), (platform::PropertyDictionary{{"migratedFromPlix", true}}));
}

TEST_F(LegacyMigrationTest, UnderTheFormerIdentifierNothingHappens) {
    platform::Bundle::setInfoForTesting(nlohmann::json{{"CFBundleIdentifier", "local.plix.app"}});
    former({{"focusMinutes", 40}});
    LegacyMigration::run();
    // Not even the flag is set, as the identifier is compared first.
    EXPECT_TRUE(current->storedValues().empty());
}

}  // namespace
}  // namespace pelko
