/*
 * Checks the order of the modes by putting in callbacks that write their names into a list, so
 * that comparing lists compares both the choice and the sequence. Entry holds the fake environment
 * and the answers of the rehearsal and claim callbacks; its go() wires them up and runs the entry
 * point once. A table of cases covers precedence, and two separate tests cover the claim and the
 * moment at which variables are read.
 */
#include "app/entry_point.h"

#include <gtest/gtest.h>

#include <map>

namespace pelko {
namespace {

// Runs the entry point over a fixed environment and records which modes ran, with their arguments.
struct Entry {
    // A map, so the order in which a case lists its variables has no say in which one wins.
    std::map<std::string, std::string> environment;
    bool rehearsal = false;
    bool anotherCopyRuns = false;
    std::vector<std::string> ran;
    // Starts at a value the entry point does not return, so a 0 shows that it ran to its end.
    int status = -1;

    // Fills in every callback, so none is skipped for being empty. They point back to this object
    // and live only during the call. `ran` is not cleared, so a second go() would add to the first
    // one's list.
    Entry& go() {
        Modes modes;
        // Makes a callback that keeps its own copy of the name and notes the value after an equals
        // sign: `film=` is a film run with an empty value, which differs from no entry at all.
        auto record = [this](std::string name) {
            return [this, name](const std::string& value) { ran.push_back(name + "=" + value); };
        };
        modes.migrate = [this] { ran.push_back("migrate"); };
        modes.renderUIShots = record("ui");
        modes.runSelfTest = [this] { ran.push_back("selftest"); };
        modes.renderSnapshots = record("snapshot");
        modes.renderAddOnPictures = record("addons");
        modes.renderGuideShots = record("guide");
        modes.renderLockShots = record("lock");
        modes.recordFilms = record("film");
        modes.showGlassPreview = record("glass");
        modes.renderSiteDevices = record("site");
        modes.renderDesktopShots = record("desktop");
        modes.renderProductShots = record("product");
        modes.isRehearsal = [this] { return rehearsal; };
        modes.runRehearsal = [this] { ran.push_back("rehearsal"); };
        // Noted before it answers, so a refused claim still shows in the list.
        modes.claimInstance = [this] {
            ran.push_back("claim");
            return !anotherCopyRuns;
        };
        modes.runApplication = [this] { ran.push_back("app"); };
        status = runEntryPoint(
            [this](std::string_view name) -> std::optional<std::string> {
                auto it = environment.find(std::string(name));
                if (it == environment.end()) return std::nullopt;
                return it->second;
            },
            modes);
        return *this;
    }
};

using Ran = std::vector<std::string>;

// `ran` is the whole expected sequence: one callback too many fails the case just as a missing one
// does.
struct PrecedenceCase {
    std::string name;
    std::map<std::string, std::string> environment;
    bool rehearsal;
    Ran ran;
};

class EntryPointTest : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(EntryPointTest, TheFirstPresentRowWins) {
    Entry run;
    run.environment = GetParam().environment;
    run.rehearsal = GetParam().rehearsal;
    run.go();
    EXPECT_EQ(run.ran, GetParam().ran);
    EXPECT_EQ(run.status, 0);
}

// Where `migrate` stands tells the path taken: a plain start claims first and then copies, while a
// start that went through the preview or the rehearsal has copied before it reaches the claim, and
// the copy is not repeated there.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryPointTest,
    ::testing::Values(
        PrecedenceCase{"NothingStartsTheApplication", {}, false, Ran{"claim", "migrate", "app"}},
        PrecedenceCase{"InterfaceShotsBeatSnapshots",
                       {{"PELKO_SNAPSHOT", "/s"}, {"PELKO_UI_SHOTS", "/u"}},
                       false,
                       Ran{"migrate", "ui=/u"}},
        PrecedenceCase{"SelfTestBeatsEveryPictureButInterfaceShots",
                       {{"PELKO_SELFTEST", "1"}, {"PELKO_SNAPSHOT", "/s"}, {"PELKO_PRODUCT_SHOTS", "/p"}},
                       false,
                       Ran{"migrate", "selftest"}},
        PrecedenceCase{"AnEmptyValueCountsAndIsPassedOn", {{"PELKO_FILM", ""}}, false, Ran{"migrate", "film="}},
        PrecedenceCase{"AnEmptySelfTestValueCounts", {{"PELKO_SELFTEST", ""}}, false, Ran{"migrate", "selftest"}},
        PrecedenceCase{"FilmsBeatTheGlassPreview",
                       {{"PELKO_GLASS_PREVIEW", "/g"}, {"PELKO_FILM", "/f"}},
                       false,
                       Ran{"migrate", "film=/f"}},
        PrecedenceCase{"AReturningGlassPreviewFallsThroughToTheNextRow",
                       {{"PELKO_GLASS_PREVIEW", "/g"}, {"PELKO_DESKTOP_SHOTS", "/d"}},
                       false,
                       Ran{"migrate", "glass=/g", "desktop=/d"}},
        PrecedenceCase{"AReturningGlassPreviewAloneStartsTheApplication",
                       {{"PELKO_GLASS_PREVIEW", "/g"}},
                       false,
                       Ran{"migrate", "glass=/g", "claim", "app"}},
        PrecedenceCase{"AModeBeatsTheRehearsal", {{"PELKO_LOCK_SHOTS", "/l"}}, true, Ran{"migrate", "lock=/l"}},
        PrecedenceCase{
            "AReturningRehearsalGoesOnToTheApplication", {}, true, Ran{"migrate", "rehearsal", "claim", "app"}},
        PrecedenceCase{"SiteBeforeDesktopBeforeProduct",
                       {{"PELKO_PRODUCT_SHOTS", "/p"}, {"PELKO_DESKTOP_SHOTS", "/d"}, {"PELKO_SITE_DEVICES", "/s"}},
                       false,
                       Ran{"migrate", "site=/s"}},
        PrecedenceCase{"AddOnPicturesBeforeGuideAndLock",
                       {{"PELKO_LOCK_SHOTS", "/l"}, {"PELKO_GUIDE_SHOTS", "/g"}, {"PELKO_ADDON_PICTURES", "/a"}},
                       false,
                       Ran{"migrate", "addons=/a"}},
        PrecedenceCase{
            "UnknownVariablesAreIgnored", {{"PELKO_SNAPSHOTS", "/x"}}, false, Ran{"claim", "migrate", "app"}}),
    [](const auto& info) { return info.param.name; });

// Only the interactive run claims the user's one copy (the modes above never do); a second
// start ends at its claim, before the former settings' copy could write anything.
TEST(EntryPointInstanceTest, ASecondInteractiveStartEndsAtItsClaim) {
    Entry second;
    second.anotherCopyRuns = true;
    second.go();
    EXPECT_EQ(second.ran, Ran{"claim"});
    EXPECT_EQ(second.status, 0);

    // With the same refusal in force a picture mode still runs, as its row returns before the
    // claim is reached.
    Entry pictures;
    pictures.anotherCopyRuns = true;
    pictures.environment = {{"PELKO_GUIDE_SHOTS", "/g"}};
    pictures.go();
    EXPECT_EQ(pictures.ran, (Ran{"migrate", "guide=/g"}));
}

TEST(EntryPointEnvironmentTest, TheEnvironmentIsReadAfreshForEachRow) {
    std::vector<std::string> asked;
    Modes modes;
    bool glassRan = false;
    modes.showGlassPreview = [&](const std::string&) { glassRan = true; };
    modes.renderSiteDevices = [&](const std::string&) {};
    runEntryPoint(
        [&](std::string_view name) -> std::optional<std::string> {
            asked.emplace_back(name);
            // The preview sets a later variable while it runs; the next row sees it.
            if (name == "PELKO_GLASS_PREVIEW") return "";
            // Present only once the preview has run: had the values been gathered up front, this
            // row would seem absent and the table would be asked to its end.
            if (name == "PELKO_SITE_DEVICES" && glassRan) return "/s";
            return std::nullopt;
        },
        modes);
    // Seven absent rows, the preview and the site row make nine; the last of them ends the run, so
    // the two rows after it are not asked.
    EXPECT_EQ(asked.size(), 9u);
    EXPECT_EQ(asked.back(), "PELKO_SITE_DEVICES");
}

}  // namespace
}  // namespace pelko
