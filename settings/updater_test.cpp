// The update driver's rule and timer, and the Linux update framework against a loopback HTTPS
// feed: a good archive installs only in a pause and relaunches; tampered, cut-short, replayed
// and mislabelled archives are refused with a log line and nothing unpacked.
#include "settings/updater.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/diagnostic_log.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/linux/helper_http_client.h"
#include "platform/testing/https_test_server.h"
#include "platform/testing/test_env.h"
#include "settings/update_framework.h"
#include "settings/update_test_support.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;
using Activity = Updater::Activity;

// One row of the install rule: the inputs of shouldInstall() and the answer expected. The braces
// for the activity fill isLocked, isOpen, isBusy and isPlaying in that order.
struct RuleCase {
    const char* name;
    Activity activity;
    double idle;
    bool asleep;
    double waited;
    bool rehearsal;
    bool installs;
};

class InstallRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(InstallRule, InstallsOnlyInAPause) {
    const auto& c = GetParam();
    EXPECT_EQ(Updater::shouldInstall(c.activity, c.idle, c.asleep, c.waited, c.rehearsal), c.installs);
}

// The rows sit on the edges: idle passes at 90 and fails at 89.9, and music still blocks at 86400
// but not at 86400.5. The locked, open and busy rows wait 1e6 s, far past the music patience, to
// show that waiting lifts the music condition alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallRule,
    ::testing::Values(RuleCase{"quiet", {}, 90, false, 0, false, true},
                      RuleCase{"notYetIdle", {}, 89.9, false, 0, false, false},
                      RuleCase{"rehearsalNeedsNoIdle", {}, 0, false, 0, true, true},
                      RuleCase{"displayAsleep", {}, 36000, true, 0, false, false},
                      RuleCase{"locked", {true, false, false, false}, 600, false, 1e6, false, false},
                      RuleCase{"open", {false, true, false, false}, 600, false, 1e6, false, false},
                      RuleCase{"busy", {false, false, true, false}, 600, false, 1e6, false, false},
                      RuleCase{"musicWithinADay", {false, false, false, true}, 600, false, 86400, false, false},
                      RuleCase{"musicAfterADay", {false, false, false, true}, 600, false, 86400.5, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Replaces the framework in the driver's own tests; `downloads` is the switch that
// installIfQuiet() reads at each tick.
class FakeController final : public Updater::Controller {
public:
    void checkForUpdates() override {}
    void checkForUpdatesInBackground() override { ++checks; }
    bool automaticallyChecksForUpdates() const override { return true; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    void setAutomaticallyDownloadsUpdates(bool on) override { downloads = on; }
    bool downloads = true;
    int checks = 0;
};

// Steps on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa". An empty `part` would count size + 1.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Runs the driver on a loop whose clock the test moves, so ticks happen only when a test advances
// it. The loop is declared before the updater and so outlives it, since the updater's destructor
// cancels its timer there.
class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest() {
        platform::RunLoop::setMain(&loop);
        platform::Bundle::setInfoForTesting(nlohmann::json{{"SUFeedURL", "https://127.0.0.1/feed.json"},
                                                           {"SUPublicEDKey", "key"},
                                                           {"CFBundleShortVersionString", "1.0"}});
        updater.setControllerMaker([this](Updater&, const std::string&, const std::string&) {
            ++made;
            auto c = std::make_unique<FakeController>();
            // The driver owns the controller from here on; `fake` is a plain pointer, valid until
            // the driver drops or replaces it.
            fake = c.get();
            return c;
        });
        updater.idleSeconds = [this] { return idle; };
        // The log file outlives a test, so it is removed first; otherwise the counts below would
        // include earlier lines.
        fs::remove(updateLog().file);
    }
    ~UpdaterTest() override {
        platform::Bundle::setInfoForTesting(std::nullopt);
        platform::RunLoop::setMain(nullptr);
    }
    std::string log() { return platform::readFile(updateLog().file).value_or(""); }

    platform::ManualRunLoop loop;
    Updater updater;
    FakeController* fake = nullptr;
    int made = 0;
    double idle = 0;
};

TEST_F(UpdaterTest, StartsOnceAndOnlyWithAFeedAndAKey) {
    updater.start();
    updater.start();
    EXPECT_EQ(made, 1);
    Updater blank;
    blank.setControllerMaker([this](Updater&, const std::string&, const std::string&) {
        ++made;
        return std::make_unique<FakeController>();
    });
    // The feed is present and the key is just blanks, so the key alone is what stops start();
    // `made` staying 1 shows that the maker was not called.
    platform::Bundle::setInfoForTesting(
        nlohmann::json{{"SUFeedURL", "https://h/feed.json"}, {"SUPublicEDKey", " \t "}});
    blank.start();
    EXPECT_FALSE(blank.controller());
    EXPECT_EQ(made, 1);
}

// In seconds since the first offer: the ticks at 15 to 60 find the notch open. The offer at 70
// starts a new timer, which ticks at 85, 100 and 115. A timer left over from the first offer would
// tick at 90 and install before the check at 99.9.
TEST_F(UpdaterTest, AReadyUpdateWaitsForAPauseCheckedEveryFifteenSeconds) {
    updater.start();
    int installs = 0;
    bool open = true;
    updater.activity = [&] { return Activity{false, open, false, false}; };
    EXPECT_TRUE(updater.willInstallUpdateOnQuit("1.1", [&] { ++installs; }));
    idle = 600;
    loop.advance(60);
    EXPECT_EQ(installs, 0);
    // A second offer restarts the wait, with one timer.
    loop.advance(10);
    updater.willInstallUpdateOnQuit("1.1", [&] { ++installs; });
    EXPECT_EQ(updater.waitingSince(), loop.now());
    EXPECT_EQ(count(log(), "Pelko 1.1 is ready; waiting for a pause to install it"), 2u);
    open = false;
    fake->downloads = false;
    loop.advance(15);
    EXPECT_EQ(installs, 0);  // automatic downloads are off
    fake->downloads = true;
    loop.advance(14.9);
    EXPECT_EQ(installs, 0);
    loop.advance(0.2);
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(count(log(), "Restarting to install the update"), 1u);
    loop.advance(15);
    EXPECT_EQ(installs, 2);  // the process lived on: the action is called again
}

TEST_F(UpdaterTest, AScheduledUpdateTheFrameworkDoesNotShowReachesTheOwnerOnce) {
    std::vector<std::string> found;
    updater.onUpdateFound = [&](const std::string& v) { found.push_back(v); };
    EXPECT_TRUE(updater.supportsGentleScheduledUpdateReminders());
    EXPECT_FALSE(updater.shouldHandleShowingScheduledUpdate(false));
    EXPECT_TRUE(updater.shouldHandleShowingScheduledUpdate(true));
    // Shown by the framework itself, so the call returns before posting anything; only 1.2 goes on
    // the queue.
    updater.willHandleShowingUpdate(true, "1.1");
    updater.willHandleShowingUpdate(false, "1.2");
    EXPECT_TRUE(found.empty());  // on the main queue, later
    loop.runUntilIdle();
    EXPECT_EQ(found, std::vector<std::string>{"1.2"});
}

// The framework against a loopback HTTPS server, installing into a temporary install folder.
class UpdateFrameworkTest : public ::testing::Test {
protected:
    // The install folder starts at 1.0 with the same layout as installFolderEntries(), so after a
    // swap the version read from Info.json tells which folder is in place.
    UpdateFrameworkTest() {
        platform::RunLoop::setMain(&loop);
        fs::create_directories(install / "resources");
        platform::writeFileAtomically(install / "pelko", "#!/bin/sh\necho 1.0\n");
        fs::permissions(install / "pelko", fs::perms(0755));
        platform::writeFileAtomically(install / "resources" / "Info.json", R"({"CFBundleShortVersionString": "1.0"})");
        fs::remove(updateLog().file);
        serve("1.1", testing::makeZip(testing::installFolderEntries("1.1")));
        updater.idleSeconds = [this] { return idle; };
    }
    // The framework holds references to the driver, the loop and the client, so it goes while they
    // are all in place and the main loop is still set.
    ~UpdateFrameworkTest() override {
        framework.reset();
        platform::RunLoop::setMain(nullptr);
    }

    // The feed offers `version` with this archive, signed unless a signature is given.
    void serve(const std::string& version, std::string archive, std::optional<std::string> signature = {},
               std::optional<size_t> cut = {}) {
        archive_ = archive;
        auto sig = signature.value_or(keys.sign(archive));
        // The size is that of the whole archive even when `cut` shortens the reply, so a cut
        // archive disagrees with its feed.
        feed_ = nlohmann::json{{"version", version},
                               {"url", "https://" + server.host() + "/Pelko.zip"},
                               {"size", archive.size()},
                               {"signature", platform::base64Encode(sig)}}
                    .dump();
        cut_ = cut;
    }
    void make() {
        UpdateFramework::Options o;
        o.feedURL = "https://" + server.host() + "/feed.json";
        o.publicKey = keys.publicKey;
        o.currentVersion = "1.0";
        o.installFolder = install;
        o.staging = dir / "staging";
        o.arguments = {"pelko", "--flag"};
        framework = std::make_unique<UpdateFramework>(updater, loop, http, *defaults, o);
        framework->relaunch = [this](const fs::path& exe, const std::vector<std::string>& args) {
            relaunched.push_back(exe.string());
            relaunchArgs = args;
        };
    }
    // Waits until the state leaves checking and downloading. Idle, ready and failed all end the
    // wait, so the check must have moved the state off idle before the first look.
    void checkAndWait() {
        framework->checkForUpdatesInBackground();
        ASSERT_TRUE(loop.waitForPosts(
            [&] {
                auto s = framework->state();
                return s != UpdateFramework::State::checking && s != UpdateFramework::State::downloading;
            },
            20));
    }
    std::string log() { return platform::readFile(updateLog().file).value_or(""); }
    // A missing file reads as {} and gives an empty version, which matches neither 1.0 nor 1.1.
    std::string installedVersion() {
        auto info = platform::readFile(install / "resources" / "Info.json").value_or("{}");
        return nlohmann::json::parse(info).value("CFBundleShortVersionString", "");
    }
    // An empty staging folder is fine; a file in it, or the update's folder beside the install
    // folder, is not.
    bool leftovers() {
        return fs::exists(dir / ".install.update") || (fs::exists(dir / "staging") && !fs::is_empty(dir / "staging"));
    }

    // The order of these members matters: `install` is built from `dir`, the client from the loop
    // and the server's certificate, and the framework comes after what it refers to. They are
    // destroyed in reverse.
    platform::ManualRunLoop loop;
    testing::TempDir dir;
    fs::path install = dir / "install";
    testing::SigningKeys keys;
    std::string feed_, archive_;
    std::optional<size_t> cut_;
    // Reads feed_, archive_ and cut_ at each request, so a test can change them after make() and
    // the next request sees it. Any other path gets a 404.
    testing::HttpsTestServer server{[this](const testing::HttpsTestServer::Request& r) {
        testing::HttpsTestServer::Reply reply;
        if (r.target == "/feed.json")
            reply.body = feed_;
        else if (r.target == "/Pelko.zip")
            reply.body = archive_, reply.cutAfter = cut_;
        else
            reply.status = 404;
        return reply;
    }};
    platform::HelperHttpClient http{loop, {server.certificate()}};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Updater updater;
    std::unique_ptr<UpdateFramework> framework;
    std::vector<std::string> relaunched;
    std::vector<std::string> relaunchArgs;
    double idle = 0;
};

TEST_F(UpdateFrameworkTest, AGoodUpdateInstallsInAPauseAndRelaunchesWithTheSameArguments) {
    make();
    // Without a controller installIfQuiet() returns at once, so the offered update stays waiting
    // until the test puts one in.
    updater.setControllerForTesting(nullptr);
    checkAndWait();
    EXPECT_EQ(framework->state(), UpdateFramework::State::ready);
    EXPECT_NE(log().find("Pelko 1.1 was downloaded and its signature checked"), std::string::npos);
    EXPECT_NE(log().find("Pelko 1.1 is ready; waiting for a pause to install it"), std::string::npos);
    // The driver holds the wait; it installs through its controller's switch.
    auto* raw = framework.get();
    // The driver takes ownership of its controller while the fixture owns the framework, so this
    // wrapper holds a plain pointer to it. It passes on just the automatic-downloads switch, the
    // one call installIfQuiet() makes on a controller.
    struct Borrowed final : Updater::Controller {
        UpdateFramework* f;
        explicit Borrowed(UpdateFramework* f) : f(f) {}
        void checkForUpdates() override {}
        void checkForUpdatesInBackground() override {}
        bool automaticallyChecksForUpdates() const override { return true; }
        void setAutomaticallyChecksForUpdates(bool) override {}
        bool automaticallyDownloadsUpdates() const override { return f->automaticallyDownloadsUpdates(); }
        void setAutomaticallyDownloadsUpdates(bool) override {}
    };
    updater.setControllerForTesting(std::make_unique<Borrowed>(raw));
    idle = 30;
    loop.advance(15);
    EXPECT_TRUE(relaunched.empty());
    EXPECT_EQ(installedVersion(), "1.0");
    idle = 120;
    loop.advance(15);
    EXPECT_EQ(relaunched, std::vector<std::string>{(install / "pelko").string()});
    EXPECT_EQ(relaunchArgs, (std::vector<std::string>{"pelko", "--flag"}));
    EXPECT_EQ(installedVersion(), "1.1");
    EXPECT_FALSE(leftovers());
    // Called again while the process lives on: nothing more happens.
    framework->install();
    EXPECT_EQ(relaunched.size(), 1u);
}

struct Refusal {
    const char* name;
    const char* version;
    enum { good, tampered, truncated, oldArchive, wrongSize } archive;
    const char* logLine;
};

class RefusedUpdates : public UpdateFrameworkTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedUpdates, AreLoggedAndNothingIsUnpacked) {
    const auto& c = GetParam();
    auto good = testing::makeZip(testing::installFolderEntries("1.1"));
    switch (c.archive) {
        case Refusal::good:
            serve(c.version, good);
            break;
        case Refusal::tampered: {
            auto bad = good;
            // One flipped bit keeps the size right, and the signature is that of the untouched
            // archive, so the signature check has to catch it.
            bad[bad.size() / 2] ^= 1;
            serve(c.version, bad, keys.sign(good));
            break;
        }
        case Refusal::truncated:
            // The signature and the size describe the whole archive, but the reply is cut at half
            // of it, so the refusal is expected from the download itself.
            serve(c.version, good, std::nullopt, good.size() / 2);
            break;
        case Refusal::oldArchive:
            serve(c.version, testing::makeZip(testing::installFolderEntries("1.0")));
            break;
        case Refusal::wrongSize:
            serve(c.version, good);
            feed_ = [&] {
                auto j = nlohmann::json::parse(feed_);
                // The archive and its signature are good; the ten extra bytes claimed by the feed
                // are the sole mismatch, so the size comparison alone can refuse it.
                j["size"] = good.size() + 10;
                return j.dump();
            }();
            break;
    }
    make();
    updater.setControllerForTesting(nullptr);
    checkAndWait();
    framework->install();  // as the driver would, were anything offered
    EXPECT_NE(log().find(c.logLine), std::string::npos) << log();
    EXPECT_FALSE(updater.waitingSince());
    EXPECT_TRUE(relaunched.empty());
    EXPECT_EQ(installedVersion(), "1.0");
    EXPECT_FALSE(leftovers());
}

// The replayed row carries a good 1.1 archive: the feed's 0.9 against the running 1.0 is enough to
// refuse it, before the archive matters.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedUpdates,
    ::testing::Values(Refusal{"tampered", "1.1", Refusal::tampered,
                              "does not carry a good signature: it was dropped, nothing was unpacked"},
                      Refusal{"truncated", "1.1", Refusal::truncated, "could not be downloaded"},
                      Refusal{"shorterThanTheFeedSays", "1.1", Refusal::wrongSize, "bytes, not the"},
                      Refusal{"replayedOlderVersion", "0.9", Refusal::good,
                              "Pelko 1.0 is up to date (the feed offers 0.9)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The signature is good and the feed says 1.1, so the download reaches ready; the version inside
// the archive is what the install refuses. One log line after two calls shows that the second did
// not try again.
TEST_F(UpdateFrameworkTest, AnOldSignedArchiveOfferedAsNewIsNotInstalled) {
    serve("1.1", testing::makeZip(testing::installFolderEntries("1.0")));
    make();
    checkAndWait();
    ASSERT_EQ(framework->state(), UpdateFramework::State::ready);
    framework->install();
    framework->install();  // after a failure: no second try
    EXPECT_EQ(count(log(), "could not be installed: the archive is version \"1.0\", not the newer 1.1"), 1u) << log();
    EXPECT_TRUE(relaunched.empty());
    EXPECT_EQ(installedVersion(), "1.0");
    EXPECT_FALSE(fs::exists(dir / ".install.update"));
}

TEST_F(UpdateFrameworkTest, ANotJsonFeedIsRefused) {
    make();
    feed_ = "<html>Gateway timeout</html>";
    checkAndWait();
    EXPECT_NE(log().find("The update feed was refused: the feed is not a JSON object"), std::string::npos);
    EXPECT_EQ(framework->state(), UpdateFramework::State::idle);
}

TEST_F(UpdateFrameworkTest, WithoutAutomaticDownloadsAScheduledFindIsAReminder) {
    make();
    framework->setAutomaticallyDownloadsUpdates(false);
    std::vector<std::string> found;
    updater.onUpdateFound = [&](const std::string& v) { found.push_back(v); };
    checkAndWait();
    // The found version is posted by later(), so the queue must run before the owner's callback
    // hears it.
    loop.runUntilIdle();
    EXPECT_EQ(found, std::vector<std::string>{"1.1"});
    EXPECT_FALSE(updater.waitingSince());
    EXPECT_EQ(server.requests().size(), 1u);  // nothing downloaded
}

// The whole path runs with the idle time at 0 and no controller in the driver, so the install
// cannot come from the pause timer: answering the alert is what starts it.
TEST_F(UpdateFrameworkTest, AUserCheckAsksThenInstallsAtOnce) {
    make();
    std::vector<UpdateFramework::Alert> alerts;
    framework->showAlert = [&](UpdateFramework::Alert a) { alerts.push_back(std::move(a)); };
    framework->checkForUpdates();
    ASSERT_TRUE(loop.waitForPosts([&] { return !alerts.empty(); }, 20));
    EXPECT_EQ(alerts[0].message, "Pelko 1.1 is available");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Install and Relaunch", "Later"}));
    alerts[0].answered(0);
    ASSERT_TRUE(loop.waitForPosts([&] { return !relaunched.empty(); }, 20));
    EXPECT_EQ(installedVersion(), "1.1");
}

}  // namespace
}  // namespace pelko
