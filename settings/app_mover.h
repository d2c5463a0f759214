// Moving the application into place, and removing the former product's copy. A Linux program
// is installed by its package or run from where it was built: there is no Applications folder
// to move into, and the former product never had a Linux copy to remove.
#pragma once

namespace pelko {

struct AppMover {
    // True only when a moved copy was started and this process must quit; never here.
    static bool moveIfNeeded() { return false; }
    static void removeLegacyCopy() {}
};

}  // namespace pelko
