// Opening addresses (web pages, mail) with the user's programs.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pelko::platform {

class Workspace {
public:
    virtual ~Workspace() = default;
    // Hands the address to the desktop; false when nothing could be started.
    virtual bool openURL(const std::string& url) = 0;
    // Shows the files selected in the file manager (the folder of the first one where it cannot select).
    virtual bool revealFiles(const std::vector<std::filesystem::path>& files);
    // Opens a file, folder or application bundle with its program.
    virtual bool openFile(const std::filesystem::path& path) { return openURL(path.string()); }
    // Opens the desktop's sound settings; false (and a notice) when it has none to open.
    virtual bool openSoundSettings();

    static Workspace& shared();
    // Tests install a recording workspace; nullptr restores the desktop one.
    static void setShared(Workspace* workspace);
};

// Opens through xdg-open, the address passed as one argument.
class DesktopWorkspace final : public Workspace {
public:
    bool openURL(const std::string& url) override;
};

class RecordingWorkspace final : public Workspace {
public:
    bool openURL(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    bool revealFiles(const std::vector<std::filesystem::path>& files) override {
        revealed.push_back(files);
        return true;
    }
    bool openSoundSettings() override {
        ++soundSettingsOpened;
        return true;
    }
    int soundSettingsOpened = 0;
    std::vector<std::string> opened;
    std::vector<std::vector<std::filesystem::path>> revealed;
};

}  // namespace pelko::platform
