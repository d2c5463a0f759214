// The screen's pixels on a wlroots desktop, through its own tools: slurp lets the user drag a
// region or click a point (on a layer surface of its own), grim reads it through the
// compositor's screencopy. Xwayland's root window holds none of the Wayland windows, so the X
// forms see only X windows there.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"
#include "platform/colour_sampler.h"
#include "platform/process.h"
#include "platform/run_loop.h"

namespace pelko::platform {

// The command that lets the user drag a region and writes it as a PNG to the path added
// after it (nothing is written when the user cancels); none when grim or slurp is missing.
std::optional<std::vector<std::string>> grimRegionTool();

// One pixel as grim writes it with `-t ppm` (binary PPM, 8 or 16 bits a sample); none when
// the bytes are not such a picture.
std::optional<Color> colourOfPPM(std::string_view bytes);

// The colour picker: slurp's point, grim's pixel there. A click picks, Escape cancels.
class GrimColourSampler final : public ColourSampler {
public:
    // None when grim or slurp is missing. `environment` is added to the tools' (the
    // compositor's WAYLAND_DISPLAY where it is not the program's own).
    static std::unique_ptr<GrimColourSampler> make(RunLoop& loop, std::map<std::string, std::string> environment = {});

    // A second request while one is showing ends the first as cancelled; so does the
    // sampler going away (its tools end with it, unheard).
    void sample(std::function<void(std::optional<Color>)> done) override;
    bool isSampling() const { return bool(done_); }

private:
    GrimColourSampler(RunLoop& loop, std::string slurp, std::string grim, std::map<std::string, std::string> environment)
        : loop_(loop), slurp_(std::move(slurp)), grim_(std::move(grim)), environment_(std::move(environment)) {}
    void run(const std::string& program, const std::vector<std::string>& arguments,
             std::function<void(std::optional<std::string>)> then);
    void finish(std::optional<Color> picked);
    RunLoop& loop_;
    std::string slurp_, grim_;
    std::map<std::string, std::string> environment_;
    std::unique_ptr<Process> process_;
    std::function<void(std::optional<Color>)> done_;
};

}  // namespace pelko::platform
