// The removable-drives page: a row per mounted drive with its name, free space, a small
// usage bar and an Eject button, and Eject All below when several are listed. Built from the
// model on every change:
//
//   DrivesPage{AddOns::shared().drives}.body()
#pragma once

#include <string>

#include "monitors/drives.h"
#include "platform/ui/view.h"

namespace pelko {

struct DrivesPage {
    Drives& drives;

    ui::View body() const;
    // The line under a drive's name; none when it has none.
    static std::optional<std::string> detail(const Drives::Drive& drive, const Drives::State* state);
    // The empty page's detail: whether an eject just finished.
    static std::string emptyDetail(const std::map<std::string, Drives::State>& state);
    // The used share's bar length on a 44-point track; none without both sizes.
    static std::optional<double> usedLength(const Drives::Drive& drive);

private:
    ui::View row(const Drives::Drive& drive) const;
};

}  // namespace pelko
