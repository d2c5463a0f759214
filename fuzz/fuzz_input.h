// Takes typed values off the front of a fuzz input, so that one input can steer a target's
// choices (chunk sizes, value kinds) and still carry the bytes it parses. An input that runs
// out gives zeros and empty strings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pelko::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return size_ == 0; }
    size_t remaining() const { return size_; }

    uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    bool flag() { return byte() & 1; }
    // A number in [low, high].
    uint32_t number(uint32_t low, uint32_t high) {
        uint32_t span = high - low, value = 0;
        for (uint32_t reach = span; reach > 0; reach >>= 8) value = (value << 8) | byte();
        return span == UINT32_MAX ? value : low + value % (span + 1);
    }
    template <class T>
    T raw() {
        T value{};
        size_t n = sizeof(T) < size_ ? sizeof(T) : size_;
        std::memcpy(&value, data_, n);
        data_ += n, size_ -= n;
        return value;
    }
    // A string of at most `limit` bytes: its length comes first.
    std::string text(size_t limit = 64) {
        size_t n = number(0, uint32_t(limit));
        return std::string(take(n));
    }
    std::string_view take(size_t n) {
        n = n < size_ ? n : size_;
        std::string_view out(reinterpret_cast<const char*>(data_), n);
        data_ += n, size_ -= n;
        return out;
    }
    std::string_view rest() { return take(size_); }

    // The rest of the input cut into chunks as a pipe's reads might cut it: up to six chunk
    // sizes in [1, largest] come first, and the text after them goes in chunks of largest.
    std::vector<std::string_view> chunks(size_t largest) {
        std::vector<size_t> sizes(number(0, 6));
        for (auto& n : sizes) n = number(1, uint32_t(largest));
        std::string_view text = rest();
        std::vector<std::string_view> out;
        for (size_t at = 0, i = 0; at < text.size(); ++i) {
            size_t n = std::min(text.size() - at, i < sizes.size() ? sizes[i] : largest);
            out.push_back(text.substr(at, n));
            at += n;
        }
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace pelko::fuzz
