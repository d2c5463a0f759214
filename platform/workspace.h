// Opening addresses (web pages, mail) with the user's programs.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pelko::platform {

class Workspace {
public:
    virtual ~Workspace() = default;
    // Hands the address to the desktop; false when nothing could be started.
    virtual bool openURL(const std::string& url) = 0;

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
    std::vector<std::string> opened;
};

}  // namespace pelko::platform
