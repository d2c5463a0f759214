// The camera mirror's views: the page's picture (the live preview, or a message for each
// state of the camera), the preview itself, and the picture demonstrations show instead of
// live video.
//
//   MirrorView(vm.camera)
#pragma once

#include <memory>

#include "monitors/camera_mirror.h"
#include "platform/picture.h"
#include "platform/ui/view.h"

namespace pelko {

ui::View MirrorView(CameraMirror& camera);
// The newest mirrored frame, filling the space.
ui::View CameraPreview(const std::shared_ptr<const platform::Picture>& frame);
// A new 800 × 600 demonstration picture: a warm room, a plant and a head and shoulders.
std::shared_ptr<const platform::Picture> demoMirrorImage();

}  // namespace pelko
