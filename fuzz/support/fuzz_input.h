// SPDX-License-Identifier: Apache-2.0
// The fuzz input as a stream of choices: bytes, words, runs of bytes. A used-up
// input gives zeros and empty runs, so every reader ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavrolen::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool exhausted() const { return position_ >= size_; }
    std::size_t left() const { return size_ - std::min(size_, position_); }

    std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    // A number from 0 to `count` - 1.
    unsigned pick(unsigned count) { return count == 0 ? 0 : byte() % count; }
    bool chance(unsigned inEight) { return (byte() & 7) < inEight; }

    std::vector<std::uint8_t> bytes(std::size_t n) {
        n = std::min(n, left());
        std::vector<std::uint8_t> out(data_ + position_, data_ + position_ + n);
        position_ += n;
        return out;
    }
    std::string text(std::size_t n) {
        const std::vector<std::uint8_t> b = bytes(n);
        return std::string(b.begin(), b.end());
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

}  // namespace kavrolen::fuzz
