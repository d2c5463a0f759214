// The workspace with files shown selected in the desktop's file manager: revealFiles asks
// org.freedesktop.FileManager1 on the session bus to show the items (Nautilus, Dolphin, Nemo,
// Caja and Thunar answer it, and the bus starts one that is not running). Everything else, and
// a reveal the file manager cannot take (no session bus, no such service, an error), goes to
// the workspace it wraps, which opens the first file's folder.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/run_loop.h"
#include "platform/workspace.h"

namespace sdbus {
class IConnection;
class IProxy;
}  // namespace sdbus

namespace pelko::platform {

class LoopBus;

class FileManagerWorkspace final : public Workspace {
public:
    static constexpr const char* serviceName = "org.freedesktop.FileManager1";
    static constexpr const char* objectPath = "/org/freedesktop/FileManager1";

    // On the session bus; `inner` outlives this.
    static std::unique_ptr<FileManagerWorkspace> make(RunLoop& loop, Workspace& inner);
    // Without a connection every reveal goes to `inner`.
    FileManagerWorkspace(RunLoop& loop, Workspace& inner, std::unique_ptr<sdbus::IConnection> session);
    ~FileManagerWorkspace() override;

    // The file manager's answer comes on a later turn; one that refuses hands the files to
    // `inner` then. False only for no files, or when `inner` refuses at once.
    bool revealFiles(const std::vector<std::filesystem::path>& files) override;

    bool openURL(const std::string& url) override { return inner_.openURL(url); }
    bool openFile(const std::filesystem::path& path) override { return inner_.openFile(path); }
    bool openSoundSettings() override { return inner_.openSoundSettings(); }
    bool hasSoundSettings() const override { return inner_.hasSoundSettings(); }
    bool hasAnyApplication(const std::vector<std::string>& desktopIds) const override {
        return inner_.hasAnyApplication(desktopIds);
    }
    bool openApplication(const std::string& desktopId) override { return inner_.openApplication(desktopId); }
    bool launchEntry(const std::filesystem::path& entryFile) override { return inner_.launchEntry(entryFile); }
    void openDefaultApplication(const std::string& mimeType) override { inner_.openDefaultApplication(mimeType); }
    void findDefaultApplication(const std::string& mimeType,
                                std::function<void(std::optional<std::string>)> found) override {
        inner_.findDefaultApplication(mimeType, std::move(found));
    }

private:
    Workspace& inner_;
    std::unique_ptr<LoopBus> bus_;
    std::unique_ptr<sdbus::IProxy> proxy_;
    bool toldFallback_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko::platform
