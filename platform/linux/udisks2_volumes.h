// The volumes service on UDisks2 (the system bus): block devices with a mounted filesystem,
// their drives' removable and ejectable hints, loop devices as disk images, and free space
// from statvfs. Its object-manager signals and mount-point changes are the mount notices;
// ejecting unmounts the filesystem, then ejects the drive (or detaches the loop device).
#pragma once

#include <memory>

#include "platform/run_loop.h"
#include "platform/volumes.h"

namespace sdbus {
class IConnection;
}

namespace pelko::platform {

// None when UDisks2 does not answer on the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set).
std::unique_ptr<Volumes> makeUDisks2Volumes(RunLoop& loop);
// The same on a connection of the caller's for the notices and the listing.
std::unique_ptr<Volumes> makeUDisks2Volumes(RunLoop& loop, std::unique_ptr<sdbus::IConnection> system);

}  // namespace pelko::platform
