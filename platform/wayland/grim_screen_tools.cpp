/*
 * Picks a screen region or one pixel's colour by running slurp and grim. The sampler chains two
 * child processes: slurp prints a point, grim writes the picture there, and colourOfPPM reads its
 * first pixel. process_ holds the step that is running and done_ the caller waiting for it; finish
 * empties done_, so a request is answered no more than once.
 */
#include "platform/wayland/grim_screen_tools.h"

#include <cctype>
#include <charconv>

namespace pelko::platform {

namespace {

std::optional<std::string> shell() {
    std::string sh = findProgram("sh");
    if (sh.empty() || findProgram("grim").empty() || findProgram("slurp").empty()) return std::nullopt;
    return sh;
}

// The picture's path is the script's $0, never part of its text.
constexpr const char* regionScript = "region=$(slurp) && exec grim -g \"$region\" \"$0\"";

}  // namespace

std::optional<std::vector<std::string>> grimRegionTool() {
    auto sh = shell();
    if (!sh) return std::nullopt;
    // The path the caller appends becomes $0 and is not parsed as shell text. When slurp fails,
    // the && keeps grim from running.
    return std::vector<std::string>{*sh, "-c", regionScript};
}

std::optional<Color> colourOfPPM(std::string_view bytes) {
    // "P6", then width, height and the largest sample, each after whitespace and comments,
    // then one whitespace and the samples.
    if (!bytes.starts_with("P6")) return std::nullopt;
    // The read position, shared by the three number() calls and the samples after them.
    size_t at = 2;
    auto number = [&]() -> std::optional<unsigned> {
        while (at < bytes.size()) {
            if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
                ++at;
            } else if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else {
                break;
            }
        }
        unsigned value = 0;
        auto [end, error] = std::from_chars(bytes.data() + at, bytes.data() + bytes.size(), value);
        // Covers a missing number and one too large for unsigned.
        if (error != std::errc() || end == bytes.data() + at) return std::nullopt;
        at = size_t(end - bytes.data());
        return value;
    };
    // The declarators run from left to right, which matches the order in the header.
    auto width = number(), height = number(), largest = number();
    if (!width || !height || !largest || *width == 0 || *height == 0 || *largest == 0 || *largest > 65535)
        return std::nullopt;
    if (at >= bytes.size() || !std::isspace(static_cast<unsigned char>(bytes[at]))) return std::nullopt;
    // Skips exactly one byte: a sample may itself have the value of a blank, such as 0x20.
    ++at;
    const size_t sampleBytes = *largest > 255 ? 2 : 1;
    // Only the first pixel is read, so a larger picture may be cut short behind it.
    if (bytes.size() - at < 3 * sampleBytes) return std::nullopt;
    auto sample = [&](size_t i) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at + i * sampleBytes);
        // Two-byte samples have the high byte first.
        const unsigned v = sampleBytes == 2 ? (unsigned(p[0]) << 8 | p[1]) : p[0];
        return std::min(1.0, double(v) / double(*largest));
    };
    return Color::sRGB(sample(0), sample(1), sample(2), 1);
}

std::unique_ptr<GrimColourSampler> GrimColourSampler::make(RunLoop& loop, std::map<std::string, std::string> environment) {
    std::string slurp = findProgram("slurp"), grim = findProgram("grim");
    if (slurp.empty() || grim.empty()) return nullptr;
    return std::unique_ptr<GrimColourSampler>(new GrimColourSampler(loop, slurp, grim, std::move(environment)));
}

void GrimColourSampler::run(const std::string& program, const std::vector<std::string>& arguments,
                            std::function<void(std::optional<std::string>)> then) {
    Process::Options options;
    options.pipeInput = false;
    options.extraEnvironment = environment_;
    process_ = Process::start(loop_, program, arguments, options);
    // `then` is not called in this case; the whole request ends as cancelled.
    if (!process_) return finish(std::nullopt);
    auto output = std::make_shared<std::string>();
    process_->onOutput = [output](std::string_view bytes) {
        // Looks at the size before adding, so the text can pass 4096 by part of one chunk; later
        // chunks are dropped.
        if (output->size() < 4096) output->append(bytes);
    };
    process_->onExit = [this, output, then = std::move(then)](int status) {
        // The process goes after this call, not within it.
        loop_.post([process = std::shared_ptr<Process>(std::move(process_))] {});
        // `then` may start the next tool and fill process_. The finished process was moved out
        // above, so that does not destroy it inside its own handler.
        then(status == 0 ? std::optional<std::string>(*output) : std::nullopt);
    };
}

void GrimColourSampler::finish(std::optional<Color> picked) {
    // done_ is emptied before the callback is posted, so a second finish does nothing, and the
    // callback may ask for a new sample.
    if (auto done = std::exchange(done_, nullptr)) loop_.post([done, picked] { done(picked); });
}

void GrimColourSampler::sample(std::function<void(std::optional<Color>)> done) {
    // A request while one shows ends that one: its slurp (and its surface) goes.
    process_.reset();
    // Has to come before done_ is replaced, or the earlier caller would not be answered.
    finish(std::nullopt);
    done_ = std::move(done);
    run(slurp_, {"-p"}, [this](std::optional<std::string> point) {
        // "x,y 1x1", or nothing when cancelled.
        while (point && !point->empty() && std::isspace(static_cast<unsigned char>(point->back()))) point->pop_back();
        if (!point || point->empty() || point->find('\n') != std::string::npos) return finish(std::nullopt);
        // The point goes to grim in slurp's own form, and the final "-" sends the picture to
        // standard output, where run collects it.
        run(grim_, {"-g", *point, "-t", "ppm", "-"},
            [this](std::optional<std::string> picture) { finish(picture ? colourOfPPM(*picture) : std::nullopt); });
    });
}

}  // namespace pelko::platform
