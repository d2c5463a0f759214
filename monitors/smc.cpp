/*
 * Reads a battery temperature from the system management controller. Each battery key takes two
 * exchanges on one connection, first for the value's size and then for its bytes, which celsius()
 * decodes by length. The first plausible reading is returned.
 */
#include "monitors/smc.h"

#include <algorithm>
#include <cstring>

namespace pelko {

namespace {

// Packs four characters with the first in the top byte: "TB0T" becomes 0x54423054. The fifth is
// the terminating zero.
constexpr uint32_t key(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

std::optional<SMC::Message> exchange(platform::SystemManagementController::Connection& c, const SMC::Message& m) {
    SMC::Message::Bytes reply{};
    if (c.call(SMC::Message::structMethod, m.encode(), reply) != 0) return std::nullopt;
    auto answer = SMC::Message::decode(reply);
    // The call can succeed while the controller refuses the key, so both codes are checked.
    if (answer.result != 0) return std::nullopt;
    return answer;
}

}  // namespace

std::optional<double> SMC::batteryTemperature() {
    auto connection = platform::SystemManagementController::shared().open();
    if (!connection) return std::nullopt;
    for (uint32_t battery : {key("TB0T"), key("TB1T"), key("TB2T")}) {
        Message info;
        info.key = battery;
        info.command = Message::readKeyInfo;
        auto sized = exchange(*connection, info);
        if (!sized) continue;
        Message read;
        read.key = battery;
        read.dataSize = sized->dataSize;
        read.command = Message::readBytes;
        auto answer = exchange(*connection, read);
        if (!answer) continue;
        // Capped at the reply's buffer, so a larger reported size cannot read past it.
        size_t n = std::min<size_t>(sized->dataSize, answer->bytes.size());
        auto t = celsius(std::vector<uint8_t>(answer->bytes.begin(), answer->bytes.begin() + n));
        // An implausible value, NaN included, moves on to the next key.
        if (t && *t >= 1.0 && *t <= 90.0) return t;
    }
    return std::nullopt;
}

std::optional<double> SMC::celsius(const std::vector<uint8_t>& bytes) {
    // Signed fixed point, high byte first, in 256ths: 0x1E 0x80 is 7808 / 256 = 30.5.
    if (bytes.size() == 2) return double(int16_t(uint16_t(bytes[0]) << 8 | bytes[1])) / 256.0;
    if (bytes.size() == 4) {
        float f;
        // Four bytes are taken as a float in the machine's own byte order.
        std::memcpy(&f, bytes.data(), 4);
        return double(f);
    }
    return std::nullopt;
}

}  // namespace pelko
