// The visualiser's analysis of what the sound server records: any float samples (numbers or
// not, any channel count, buffers of any length) give levels between 0 and 1, one answer for
// each completed block of 1024.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "media/spectrum_analyzer.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    SpectrumAnalyzer analyzer;
    analyzer.sampleRate = float(input.number(4000, 192000));
    std::vector<std::vector<float>> kept;
    while (!input.empty()) {
        std::vector<SpectrumAnalyzer::Buffer> buffers(input.number(1, 3));
        for (auto& b : buffers) {
            b.channels = int(input.number(0, 8));
            auto bytes = input.take(input.number(0, 16384));
            kept.emplace_back((bytes.size() + 3) / 4);
            if (!bytes.empty()) std::memcpy(kept.back().data(), bytes.data(), bytes.size());
            b.data = input.flag() ? nullptr : kept.back().data();
            b.byteSize = bytes.size();
        }
        auto levels = analyzer.process(buffers);
        if (analyzer.filled < 0 || analyzer.filled >= SpectrumAnalyzer::size) std::abort();
        if (!levels) continue;
        if (levels->size() != 5) std::abort();
        for (float l : *levels)
            if (!(l >= 0 && l <= 1)) std::abort();
    }
    return 0;
}
