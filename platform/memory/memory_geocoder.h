// A geocoder that answers from a table that tests fill: an address not in the table fails.
#pragma once

#include <map>
#include <utility>

#include "platform/geocoder.h"
#include "platform/run_loop.h"

namespace pelko::platform {

class MemoryGeocoder final : public Geocoder {
public:
    explicit MemoryGeocoder(RunLoop& loop) : loop_(loop) {}

    void geocode(const std::string& address, Completion done) override {
        asked.push_back(address);
        GeocodeResult result;
        if (auto it = answers.find(address); it != answers.end())
            result = it->second;
        else
            result.error = "No answer for this address";
        loop_.post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    }

    std::map<std::string, GeocodeResult> answers;
    std::vector<std::string> asked;

private:
    RunLoop& loop_;
};

}  // namespace pelko::platform
