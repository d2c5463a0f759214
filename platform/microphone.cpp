/*
 * Supplies the shared microphone and a form that tests play into. Each open listening enters
 * itself in its microphone's list and leaves it when destroyed, so the microphone must outlive its
 * listenings. Blocks and failures are passed on by walking that list.
 */
#include "platform/microphone.h"

#include <algorithm>

#include "platform/service_slot.h"

namespace pelko::platform {

Microphone& Microphone::shared() {
    static MemoryMicrophone none;
    // The static initialiser runs once, on the first call, so later calls do not reset
    // `available`.
    static bool once = [] {
        none.available = false;  // nothing to hear until the program installs its form
        return true;
    }();
    (void)once;
    return ServiceSlot<Microphone>::get(none);
}
void Microphone::setShared(Microphone* microphone) {
    ServiceSlot<Microphone>::set(microphone);
}

struct MemoryMicrophone::Open final : Microphone::Listening {
    Open(MemoryMicrophone& o, Samples s, std::function<void(Failure)> f)
        : owner(o), samples(std::move(s)), failed(std::move(f)) {
        owner.open_.push_back(this);
    }
    ~Open() override { std::erase(owner.open_, this); }
    MemoryMicrophone& owner;
    Samples samples;
    std::function<void(Failure)> failed;
};

std::unique_ptr<Microphone::Listening> MemoryMicrophone::listen(Samples samples, std::function<void(Failure)> failed) {
    if (!available) return nullptr;
    ++opened_;
    return std::make_unique<Open>(*this, std::move(samples), std::move(failed));
}

void MemoryMicrophone::play(const float* interleaved, size_t frames, AudioCapture::Format format) {
    // The copy keeps the loop valid when a callback changes `open_`. Each pointer is looked up in
    // the live list before use, since its listening may be gone; one opened meanwhile waits for
    // the next block.
    auto open = open_;  // a listening may end while it hears
    for (Open* o : open)
        if (std::find(open_.begin(), open_.end(), o) != open_.end()) o->samples(interleaved, frames, format);
}

void MemoryMicrophone::fail(Failure failure) {
    auto open = open_;
    for (Open* o : open)
        if (std::find(open_.begin(), open_.end(), o) != open_.end() && o->failed) {
            // Ending the listening destroys its stored function, so a copy is run that outlives
            // it.
            auto failed = o->failed;  // the listener may end its listening in it
            failed(failure);
        }
}

}  // namespace pelko::platform
