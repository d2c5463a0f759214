// The system management controller: a user client that answers 80-byte messages (a key, a
// command and the key's bytes) through a struct method. Linux machines have none, so the
// shared instance is unreachable and the battery temperature comes from the power supplies
// alone; the memory form answers from a table of keys, for the tests of what reads it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace pelko::platform {

// The exchanged record, in the driver's little-endian layout: key at 0, version block at 4,
// power-limit block at 12, key info (size, type, attributes) at 28, result at 40, status at
// 41, command at 42, a 32-bit data word at 44, 32 data bytes at 48.
struct SMCMessage {
    static constexpr size_t size = 80;
    using Bytes = std::array<uint8_t, size>;

    uint32_t key = 0;  // four characters, the first in the most significant byte
    uint32_t dataSize = 0;
    uint32_t dataType = 0;
    uint8_t dataAttributes = 0;
    uint8_t result = 0;  // 0: success
    uint8_t status = 0;
    uint8_t command = 0;
    uint32_t data32 = 0;
    std::array<uint8_t, 32> bytes{};

    static constexpr uint8_t readKeyInfo = 9;
    static constexpr uint8_t readBytes = 5;
    static constexpr uint32_t structMethod = 2;

    Bytes encode() const;
    static SMCMessage decode(const Bytes& raw);
    bool operator==(const SMCMessage&) const = default;
};

class SystemManagementController {
public:
    class Connection {
    public:
        virtual ~Connection() = default;
        // 0 on success; the reply is written only then.
        virtual int call(uint32_t selector, const SMCMessage::Bytes& input, SMCMessage::Bytes& output) = 0;
    };

    virtual ~SystemManagementController() = default;
    // A new connection, closed when it is released; nullptr when the controller is unreachable.
    virtual std::unique_ptr<Connection> open() = 0;

    static SystemManagementController& shared();
    static void setShared(SystemManagementController* controller);
};

// A controller that knows some keys: key information and bytes are answered for them, any
// other key gets the driver's "not found" result. Counts what it was asked.
class MemorySystemManagementController final : public SystemManagementController {
public:
    struct Key {
        uint32_t type = 0;
        std::vector<uint8_t> bytes;  // the reported size is theirs (at most 32 are sent)
    };
    std::map<uint32_t, Key> keys;
    bool reachable = true;
    int calls = 0, opened = 0, closed = 0;

    static constexpr uint8_t notFound = 0x84;

    std::unique_ptr<Connection> open() override;
};

}  // namespace pelko::platform
