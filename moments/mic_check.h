// The microphone check behind the get-ready card's microphone line: after "Test" it hears the
// default input and publishes its level 15 times a second, and `heard` once the level has
// gone clearly above quiet. It records nothing and keeps no sound. The add-on registry holds
// the one instance; the card starts it on request and stops it when the user joins or the card
// goes. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/microphone.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class MicCheck : public ObservableObject {
public:
    enum class Status { off, listening, denied, unavailable };

    static constexpr double interval = 1.0 / 15;
    static constexpr double heardLevel = 0.35;  // louder than −39.25 dB

    explicit MicCheck(platform::RunLoop& loop = platform::RunLoop::main());
    ~MicCheck() override;

    Published<Status> status{this, Status::off};
    Published<double> level{this, 0.0};  // 0…1
    Published<bool> heard{this, false};

    // Opens the default input and meters it; nothing while listening.
    void start();
    void stop();
    // The picture modes' fixed state: listening at the level, heard, without the microphone.
    void showDemo(double demoLevel);
    bool isMetering() const { return listening_ != nullptr; }

    // The level of the loudest channel's average power: (dB + 55) / 45 within 0…1; a value
    // that is not a number counts as 0.
    static double levelFor(double decibels);

private:
    void begin();
    void read();
    void hear(const float* interleaved, size_t frames, int channels);

    platform::RunLoop& loop_;
    std::unique_ptr<platform::Microphone::Listening> listening_;
    platform::Cancellable timer_;
    // The samples' power since the last tick, by channel, and the last tick's levels.
    std::vector<double> sums_;
    size_t frames_ = 0;
    std::vector<float> power_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
