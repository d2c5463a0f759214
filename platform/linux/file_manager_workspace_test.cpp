// Revealing files against a stand-in file manager on a private session bus: the files go to
// ShowItems as escaped file addresses; a refusal, a bus without a file manager and no bus at
// all each fall back to the wrapped workspace (which opens the folder).
#include "platform/linux/file_manager_workspace.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <mutex>

#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"

namespace pelko::platform {
namespace {

using Paths = std::vector<std::filesystem::path>;
// The interface carries the same name as the service, so one constant serves both.
constexpr const char* interface = FileManagerWorkspace::serviceName;

// org.freedesktop.FileManager1 as far as ShowItems goes, answering on a thread of its own. It
// refuses files whose names hold "refused".
class FakeFileManager {
public:
    // The name is claimed before the object exists, but calls are handled only from
    // enterEventLoopAsync() on, when both methods are registered.
    explicit FakeFileManager(const std::string& address) : bus_(sdbus::createSessionBusConnectionWithAddress(address)) {
        bus_->requestName(FileManagerWorkspace::serviceName);
        object_ = sdbus::createObject(*bus_, FileManagerWorkspace::objectPath);
        object_->registerMethod("ShowItems")
            .onInterface(interface)
            .implementedAs([this](const std::vector<std::string>& uris, const std::string& startup) {
                {
                    // This handler runs on the bus thread while the test reads calls_ on its own.
                    // Recording comes before the refusal below, so refused calls count too.
                    std::lock_guard lock(mutex_);
                    calls_.push_back({uris, startup});
                }
                // Only the first address decides. The thrown sdbus::Error goes back to the caller
                // as a D-Bus error reply.
                if (!uris.empty() && uris.front().find("refused") != std::string::npos)
                    throw sdbus::Error("org.freedesktop.DBus.Error.Failed", "no window to show them in");
            });
        object_->registerMethod("ShowFolders")
            .onInterface(interface)
            .implementedAs([](const std::vector<std::string>&, const std::string&) {});
        object_->finishRegistration();
        bus_->enterEventLoopAsync();
    }
    // Stops and joins the bus thread before any member goes; calls_ and mutex_ are destroyed
    // first, and a handler still running would use them.
    ~FakeFileManager() { bus_->leaveEventLoop(); }

    struct Call {
        std::vector<std::string> uris;
        std::string startup;
    };
    std::vector<Call> calls() {
        // Hands out a copy, so the test can look at it without holding the lock.
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::unique_ptr<sdbus::IConnection> bus_;
    std::unique_ptr<sdbus::IObject> object_;
    std::mutex mutex_;
    std::vector<Call> calls_;
};

class FileManagerWorkspaceTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a missing
    // bus.
    void SetUp() override { ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start"; }
    std::unique_ptr<FileManagerWorkspace> workspace() {
        return std::make_unique<FileManagerWorkspace>(loop, folders,
                                                      sdbus::createSessionBusConnectionWithAddress(bus.address()));
    }

    SystemRunLoop loop;
    pelko::testing::PrivateBus bus{loop};
    RecordingWorkspace folders;  // what the fallback is handed
    // The second path has a detour, a non-ASCII letter and a '#'. Its address must come out with
    // ".." resolved, ä as its UTF-8 bytes %C3%A4 and '#' as %23, since a bare '#' would start a
    // fragment.
    const Paths files{"/tmp/Shots/Screen shot 1.png", "/tmp/Shots/../Shots/ä#2.png"};
};

TEST_F(FileManagerWorkspaceTest, TheFilesAreShownSelectedAsEscapedAddresses) {
    FakeFileManager manager(bus.address());
    auto w = workspace();
    // True means only that the request was taken; a refusal arrives later, while the loop turns.
    ASSERT_TRUE(w->revealFiles(files));
    // Answered in order: once the refusal falls back, the first answer has come too.
    ASSERT_TRUE(w->revealFiles({"/tmp/refused.png"}));
    ASSERT_TRUE(loop.runWhileWaiting([&] { return !folders.revealed.empty(); }, pelko::testing::liveLimit));
    EXPECT_EQ(folders.revealed, std::vector<Paths>{{"/tmp/refused.png"}}) << "the shown files never open their folder";
    ASSERT_EQ(manager.calls().size(), 2u);
    auto call = manager.calls().front();
    EXPECT_EQ(call.uris, (std::vector<std::string>{"file:///tmp/Shots/Screen%20shot%201.png",
                                                   "file:///tmp/Shots/%C3%A4%232.png"}));
    EXPECT_EQ(call.startup, "");
    EXPECT_FALSE(w->revealFiles({}));
}

TEST_F(FileManagerWorkspaceTest, WhereTheFileManagerCannotTheFolderOpens) {
    struct Case {
        const char* what;
        bool manager, bus;
    };
    // The first name triggers the refusal. The second file shows that the whole list falls back
    // together, not just the refused one.
    const Paths refused{"/tmp/refused.png", "/tmp/other.png"};
    for (Case c :
         {Case{"there is none", false, true}, Case{"it refuses", true, true}, Case{"there is no bus", false, false}}) {
        // The recorder outlives each round; a leftover entry would end the wait below at once.
        folders.revealed.clear();
        // Declared outside the if so that it lasts the whole round. It goes after w and gives up
        // the bus name before the next round.
        std::unique_ptr<FakeFileManager> manager;
        if (c.manager) manager = std::make_unique<FakeFileManager>(bus.address());
        auto w = c.bus ? workspace() : std::make_unique<FileManagerWorkspace>(loop, folders, nullptr);
        EXPECT_TRUE(w->revealFiles(refused)) << c.what;
        EXPECT_TRUE(loop.runWhileWaiting([&] { return !folders.revealed.empty(); }, pelko::testing::liveLimit))
            << c.what;
        EXPECT_EQ(folders.revealed, std::vector<Paths>{refused}) << c.what;
    }
}

TEST_F(FileManagerWorkspaceTest, EverythingElseGoesToTheWrappedWorkspace) {
    auto w = workspace();
    folders.installed = {"org.example.Viewer"};
    EXPECT_TRUE(w->openURL("https://example.org/"));
    EXPECT_TRUE(w->openApplication("org.example.Viewer"));
    EXPECT_FALSE(w->openApplication("org.example.Missing"));
    w->openDefaultApplication("audio/mpeg");
    EXPECT_TRUE(w->openSoundSettings());
    EXPECT_EQ(folders.opened, std::vector<std::string>{"https://example.org/"});
    // The failed launch of org.example.Missing leaves no entry, so only the installed application
    // is listed.
    EXPECT_EQ(folders.launched, std::vector<std::string>{"org.example.Viewer"});
    EXPECT_EQ(folders.defaultsOpened, std::vector<std::string>{"audio/mpeg"});
    EXPECT_EQ(folders.soundSettingsOpened, 1);
}

}  // namespace
}  // namespace pelko::platform
