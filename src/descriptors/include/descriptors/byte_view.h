// SPDX-License-Identifier: Apache-2.0
// A bounded, read-only view of descriptor bytes.
//
// Every decoder reads its fields through a ByteView that ends where the walked
// buffer ends. A read outside the view throws DescriptorDataEnded instead of
// touching memory that does not belong to the buffer, whatever the length
// fields of a malformed descriptor claim. The walker catches it and closes the
// block with an error line, so a decoder cannot forget a bounds check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

namespace kavrolen {

// Thrown when a decoder asks for a byte beyond the end of the walked buffer.
class DescriptorDataEnded : public std::exception {
public:
    explicit DescriptorDataEnded(std::size_t offset) : offset_(offset) {}
    // Offset (from the start of the view) of the first byte that was missing.
    std::size_t offset() const noexcept { return offset_; }
    const char* what() const noexcept override { return "descriptor data ended"; }

private:
    std::size_t offset_;
};

class ByteView {
public:
    constexpr ByteView() = default;
    constexpr ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    constexpr const std::uint8_t* data() const { return data_; }
    constexpr std::size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }

    // True when count bytes starting at offset lie inside the view.
    constexpr bool has(std::size_t offset, std::size_t count = 1) const {
        return offset <= size_ && count <= size_ - offset;
    }

    std::uint8_t u8(std::size_t offset) const {
        require(offset, 1);
        return data_[offset];
    }
    // Little-endian 16-bit field at any (unaligned) offset.
    std::uint16_t u16(std::size_t offset) const {
        require(offset, 2);
        return static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
    }
    // Little-endian 32-bit field at any (unaligned) offset.
    std::uint32_t u32(std::size_t offset) const {
        require(offset, 4);
        return static_cast<std::uint32_t>(data_[offset]) |
               (static_cast<std::uint32_t>(data_[offset + 1]) << 8) |
               (static_cast<std::uint32_t>(data_[offset + 2]) << 16) |
               (static_cast<std::uint32_t>(data_[offset + 3]) << 24);
    }

    // The view from offset to the end (empty when offset is at or past the end).
    constexpr ByteView from(std::size_t offset) const {
        return offset >= size_ ? ByteView(data_ + size_, 0)
                               : ByteView(data_ + offset, size_ - offset);
    }
    // The first count bytes of the view (fewer when the view is shorter).
    constexpr ByteView first(std::size_t count) const {
        return ByteView(data_, count < size_ ? count : size_);
    }

private:
    void require(std::size_t offset, std::size_t count) const {
        if (!has(offset, count)) {
            throw DescriptorDataEnded(offset >= size_ ? offset : size_);
        }
    }

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kavrolen
