// Opening things with the user's programs: addresses (web pages, mail), files, applications
// by their desktop id, and the default application for a type of file. Everything starts by
// argument list, in a session of its own, with no signal blocked that the program blocks.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelko::platform {

class Process;
class RunLoop;

class Workspace {
public:
    virtual ~Workspace();
    // Hands the address to the desktop; false when nothing could be started.
    virtual bool openURL(const std::string& url) = 0;
    // Shows the files selected in the file manager (the folder of the first one where it cannot select).
    virtual bool revealFiles(const std::vector<std::filesystem::path>& files);
    // Opens a file, folder or application bundle with its program.
    virtual bool openFile(const std::filesystem::path& path) { return openURL(path.string()); }
    // Opens the desktop's sound settings; false (and a notice) when it has none to open.
    virtual bool openSoundSettings();
    // Whether there are sound settings to open (GNOME's, or the PulseAudio mixer).
    virtual bool hasSoundSettings() const;
    // Whether one of these desktop entries is installed (and not hidden).
    virtual bool hasAnyApplication(const std::vector<std::string>& desktopIds) const;
    // Starts the application of a desktop entry ("org.gnome.Lollypop"); false when there is no
    // such entry or it cannot be started.
    virtual bool openApplication(const std::string& desktopId) = 0;
    // Starts the application of a desktop entry file as the desktop does (`gio launch`, never
    // the entry's command through a shell); false when it could not be started.
    virtual bool launchEntry(const std::filesystem::path& entryFile);
    // Starts the first of these that is installed; false when none is.
    bool openAnyApplication(const std::vector<std::string>& desktopIds);
    // Starts the user's default application for a type of file ("audio/mpeg"), as the desktop
    // answers for it; the answer comes on a later turn of the main loop, and when there is
    // none only the log says so.
    virtual void openDefaultApplication(const std::string& mimeType) = 0;
    // The desktop id of that default application, when one is installed: none when the desktop
    // names none, or one that no desktop entry holds. The answer comes on a later turn.
    virtual void findDefaultApplication(const std::string& mimeType,
                                        std::function<void(std::optional<std::string>)> found) = 0;

    // The desktops' system monitors, in the order they are tried.
    static const std::vector<std::string>& systemMonitors();

    static Workspace& shared();
    // Tests install a recording workspace; nullptr restores the desktop one.
    static void setShared(Workspace* workspace);
};

// Addresses and files through xdg-open, applications from their desktop entries, the default
// application as xdg-mime names it.
class DesktopWorkspace final : public Workspace {
public:
    // The desktop's answers come on `loop` (the main loop when none is given).
    explicit DesktopWorkspace(RunLoop* loop = nullptr);
    ~DesktopWorkspace() override;
    bool openURL(const std::string& url) override;
    bool openApplication(const std::string& desktopId) override;
    void openDefaultApplication(const std::string& mimeType) override;
    void findDefaultApplication(const std::string& mimeType,
                                std::function<void(std::optional<std::string>)> found) override;

private:
    // Asks xdg-mime for the default entry; `answer` hears its id ("" for none, or when xdg-mime
    // could not be asked, which the log says).
    void askDefault(const std::string& mimeType, std::function<void(const std::string&)> answer);
    RunLoop& loop_;
    std::vector<std::unique_ptr<Process>> asking_;
};

// Starts `arguments` (the program first, found in $PATH) as a process of its own; false when
// it could not be started.
bool startDetached(const std::vector<std::string>& arguments);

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
    bool hasSoundSettings() const override { return soundSettings; }
    bool hasAnyApplication(const std::vector<std::string>& desktopIds) const override {
        for (const auto& id : desktopIds)
            if (installed.contains(id)) return true;
        return false;
    }
    bool openApplication(const std::string& desktopId) override {
        if (!installed.contains(desktopId)) return false;
        launched.push_back(desktopId);
        return true;
    }
    void openDefaultApplication(const std::string& mimeType) override { defaultsOpened.push_back(mimeType); }
    void findDefaultApplication(const std::string& mimeType,
                                std::function<void(std::optional<std::string>)> found) override {
        asked.push_back(mimeType);
        found(defaultApplication);
    }
    bool launchEntry(const std::filesystem::path& entryFile) override {
        launchedEntries.push_back(entryFile);
        return true;
    }

    std::vector<std::filesystem::path> launchedEntries;
    int soundSettingsOpened = 0;
    std::vector<std::string> opened;
    std::vector<std::vector<std::filesystem::path>> revealed;
    std::set<std::string> installed;  // the desktop ids that openApplication finds
    std::vector<std::string> launched;
    std::vector<std::string> defaultsOpened;
    std::vector<std::string> asked;  // by findDefaultApplication
    bool soundSettings = true;
    std::optional<std::string> defaultApplication = "org.gnome.Lollypop";
};

}  // namespace pelko::platform
