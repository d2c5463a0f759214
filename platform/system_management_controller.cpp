/*
 * Converts controller messages to and from their fixed byte layout, and offers an in-memory
 * controller that answers from a table of keys. A call decodes the input, looks up the key, fills
 * a reply and encodes it. Connections count their calls and their closing on the controller that
 * opened them, so it must outlive them.
 */
#include "platform/system_management_controller.h"

#include <algorithm>

#include "platform/service_slot.h"

namespace pelko::platform {

namespace {

// Least significant byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01.
// get32 reverses it.
void put32(SMCMessage::Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const SMCMessage::Bytes& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(b[at + i]) << (8 * i);
    return v;
}

class Unreachable final : public SystemManagementController {
public:
    std::unique_ptr<Connection> open() override { return nullptr; }
};

class MemoryConnection final : public SystemManagementController::Connection {
public:
    explicit MemoryConnection(MemorySystemManagementController& controller) : controller_(controller) {}
    ~MemoryConnection() override { ++controller_.closed; }

    int call(uint32_t selector, const SMCMessage::Bytes& input, SMCMessage::Bytes& output) override {
        ++controller_.calls;
        // A wrong selector fails the call itself and leaves output untouched, though it has been
        // counted. Problems with a key or command return 0 and are told in the reply's result.
        if (selector != SMCMessage::structMethod) return -1;
        auto in = SMCMessage::decode(input);
        SMCMessage out;
        out.key = in.key;
        auto key = controller_.keys.find(in.key);
        if (key == controller_.keys.end()) {
            out.result = MemorySystemManagementController::notFound;
        } else if (in.command == SMCMessage::readKeyInfo) {
            out.dataSize = uint32_t(key->second.bytes.size());
            out.dataType = key->second.type;
        } else if (in.command == SMCMessage::readBytes) {
            // Echoes the size the caller asked for, while the copy below goes by the stored
            // length, capped at the room in the message.
            out.dataSize = in.dataSize;
            std::copy_n(key->second.bytes.begin(), std::min<size_t>(key->second.bytes.size(), out.bytes.size()),
                        out.bytes.begin());
        } else {
            out.result = 0x8a;  // an unknown command
        }
        output = out.encode();
        return 0;
    }

private:
    MemorySystemManagementController& controller_;
};

}  // namespace

SMCMessage::Bytes SMCMessage::encode() const {
    // Zeroed first because the fields leave gaps, at offsets 4 to 27, 37 to 39 and 43.
    Bytes b{};
    put32(b, 0, key);
    put32(b, 28, dataSize);
    put32(b, 32, dataType);
    b[36] = dataAttributes;
    b[40] = result;
    b[41] = status;
    b[42] = command;
    put32(b, 44, data32);
    std::copy(bytes.begin(), bytes.end(), b.begin() + 48);
    return b;
}

// Must mirror the offsets in encode(). Bytes in the gaps are ignored, so decoding and encoding
// again turns them to zero.
SMCMessage SMCMessage::decode(const Bytes& b) {
    SMCMessage m;
    m.key = get32(b, 0);
    m.dataSize = get32(b, 28);
    m.dataType = get32(b, 32);
    m.dataAttributes = b[36];
    m.result = b[40];
    m.status = b[41];
    m.command = b[42];
    m.data32 = get32(b, 44);
    std::copy(b.begin() + 48, b.end(), m.bytes.begin());
    return m;
}

std::unique_ptr<SystemManagementController::Connection> MemorySystemManagementController::open() {
    // A refused attempt is not counted, so opened and closed match once each connection is
    // destroyed.
    if (!reachable) return nullptr;
    ++opened;
    return std::make_unique<MemoryConnection>(*this);
}

// Linux has no such controller.
SystemManagementController& SystemManagementController::shared() {
    static Unreachable none;
    return ServiceSlot<SystemManagementController>::get(none);
}
void SystemManagementController::setShared(SystemManagementController* controller) {
    ServiceSlot<SystemManagementController>::set(controller);
}

}  // namespace pelko::platform
