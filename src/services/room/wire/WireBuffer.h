#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillet::room {

/// An output buffer the msgpack packer writes into; reused between messages so that encoding a
/// message does not allocate once the buffer has grown to size.
class WireBuffer {
public:
    void write(const char* data, size_t size) {
        bytes_.insert(bytes_.end(), reinterpret_cast<const uint8_t*>(data),
                      reinterpret_cast<const uint8_t*>(data) + size);
    }
    void put(uint8_t byte) { bytes_.push_back(byte); }
    void clear() { bytes_.clear(); }
    size_t size() const { return bytes_.size(); }
    const uint8_t* data() const { return bytes_.data(); }
    std::span<const uint8_t> span() const { return bytes_; }
    std::vector<uint8_t> release() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace quillet::room
