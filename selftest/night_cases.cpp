#include "selftest/night_cases.h"

#include <algorithm>

#include "app/notch_view_model.h"
#include "monitors/drives.h"
#include "platform/run_loop.h"

namespace pelko {

namespace {

platform::Volume volume(const char* url, bool internal, bool ejectable, bool removable) {
    platform::Volume v;
    v.url = url;
    v.isInternal = internal;
    v.isEjectable = ejectable;
    v.isRemovable = removable;
    v.isLocal = true;
    return v;
}

bool contains(const std::vector<NotchPage>& pages, NotchPage page) {
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

void testDrives(const Check& check) {
    platform::Volume root = volume("/", true, false, false);
    root.isRootFileSystem = true;
    platform::Volume share = volume("/mnt/share", false, false, false);
    share.isLocal = false;
    platform::Volume hidden = volume("/media/hidden", false, true, true);
    hidden.isHidden = true;
    check("only drives that can be unplugged count", Drives::counts(volume("/media/STICK", false, true, true)) &&
                                                         Drives::counts(volume("/media/CARD", true, false, true)) &&
                                                         !Drives::counts(root) && !Drives::counts(share) &&
                                                         !Drives::counts(hidden) &&
                                                         !Drives::counts(volume("/data", true, false, false)));
    check("the apps using a drive are named once, without macOS's own helpers",
          Drives::names("p999991\ncPreview\np999992\ncmds_stores\np999993\ncPreview\np999994\ncMicrosoft Word") ==
              std::vector<std::string>{"Preview", "Microsoft Word"});

    auto& settings = Settings::shared();
    const auto savedAddOns = settings.addOns.get();
    settings.addOns = std::set<AddOn>{AddOn::drives, AddOn::warm};
    auto& drives = AddOns::shared().drives;
    {
        NotchViewModel vm;
        auto pages = vm.availablePages();
        check("the Drives page only shows while something is plugged in",
              contains(pages, NotchPage::warm) && !contains(pages, NotchPage::drives));
        drives.isDemo = true;
        drives.drives = std::vector<Drives::Drive>{{"/Volumes/STICK", "STICK", 1, 2, false}};
        drives.state = std::map<std::string, Drives::State>{};
        check("and appears when one is", contains(vm.availablePages(), NotchPage::drives));
    }
    drives.drives = std::vector<Drives::Drive>{};
    drives.state = std::map<std::string, Drives::State>{};
    settings.addOns = savedAddOns;
}

}  // namespace

void testNight(const Check& check, platform::RunLoop&) {
    auto& settings = Settings::shared();
    const bool wasPreview = settings.isPreview;
    settings.isPreview = true;
    // FIXME: the warm-screen, Night Shift and headphone cases come before these.
    testDrives(check);
    settings.isPreview = wasPreview;
}

}  // namespace pelko
