#include "render/renderer.h"

#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"

namespace pelko {

ui::Bitmap renderSettled(const std::function<ui::View()>& make, Size size, double settle) {
    auto& loop = platform::RunLoop::main();
    ui::OffscreenHost host(2, {}, &loop);  // animations run on the loop's (virtual) time
    host.update(make(), size);             // the first frame, from which appearing views move
    host.update(make(), size);             // the next, built from what they changed as they appeared
    loop.runUntil(loop.now() + settle);
    return host.render(make(), size);
}

void renderView(const ui::View& view, Size size, const std::filesystem::path& to) {
    renderView([&] { return view; }, size, to);
}

void renderView(const std::function<ui::View()>& make, Size size, const std::filesystem::path& to) {
    ui::Bitmap picture = renderSettled(make, size, 1.2);
    if (!picture.isNull()) picture.writePNG(to);
}

}  // namespace pelko
