// SPDX-License-Identifier: Apache-2.0
#include "firmware/image_records.h"

#include <cstdio>

#include "base/hex_text.h"

namespace kavrolen::firmware {
namespace {

std::string addressText(std::uint64_t address) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(address));
    return text;
}

std::string rangeText(std::uint64_t at, std::uint64_t length) {
    return addressText(at) + " to " + addressText(at + length - 1);
}

// The bytes of a record's hex digits (after its mark), or a message.
std::optional<std::string> recordBytes(std::string_view digits, std::vector<std::uint8_t>& out) {
    if (digits.size() % 2 != 0) {
        return std::string("an odd number of hex digits");
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hexDigitValue(digits[i]);
        const int low = hexDigitValue(digits[i + 1]);
        if (high < 0 || low < 0) {
            // Appended piece by piece: GCC 12 at -O3 warns falsely of an
            // overlap in the operator+ chain (-Wrestrict).
            std::string message(1, '\'');
            message += digits[high < 0 ? i : i + 1];
            message += "' where a hex digit belongs";
            return message;
        }
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return std::nullopt;
}

// Collects the bytes that records give for the requested range.
class RangeFill {
public:
    RangeFill(std::uint64_t at, std::uint64_t length)
        : at_(at), bytes_(static_cast<std::size_t>(length)), lines_(bytes_.size(), 0) {}

    std::optional<ImageError> put(std::uint64_t address, const std::uint8_t* data,
                                  std::size_t count, std::size_t line) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t a = address + i;
            if (a < at_ || a - at_ >= bytes_.size()) {
                continue;
            }
            const std::size_t k = static_cast<std::size_t>(a - at_);
            if (lines_[k] != 0 && bytes_[k] != data[i]) {
                char values[64];
                std::snprintf(values, sizeof values, "0x%02X, where line %zu gave 0x%02X", data[i],
                              lines_[k], bytes_[k]);
                return ImageError{line, "the byte at " + addressText(a) + " is " + values};
            }
            bytes_[k] = data[i];
            lines_[k] = line;
        }
        return std::nullopt;
    }

    std::optional<ImageError> take(std::vector<std::uint8_t>& out) {
        std::size_t filled = 0;
        for (const std::size_t line : lines_) {
            filled += line != 0 ? 1 : 0;
        }
        if (filled == 0) {
            return ImageError{
                0, "the image holds no byte in the range " + rangeText(at_, bytes_.size())};
        }
        for (std::size_t k = 0; k < lines_.size(); ++k) {
            if (lines_[k] == 0) {
                std::size_t end = k;
                while (end < lines_.size() && lines_[end] == 0) {
                    ++end;
                }
                return ImageError{0, "the image has a gap at " + rangeText(at_ + k, end - k) +
                                         ", inside the range " + rangeText(at_, bytes_.size())};
            }
        }
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return std::nullopt;
    }

private:
    std::uint64_t at_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> lines_;  // the line that gave each byte; 0 for none yet
};

std::optional<ImageError> checkChecksum(std::size_t line, unsigned found, unsigned expected) {
    if (found == expected) {
        return std::nullopt;
    }
    char text[80];
    std::snprintf(text, sizeof text,
                  "checksum error: the record ends in 0x%02X, 0x%02X is its checksum", found,
                  expected);
    return ImageError{line, text};
}

// Calls `record(line, text)` for each record line, blank lines left out, the
// line break and trailing blanks taken off. Stops at the first error.
template <typename Record>
std::optional<ImageError> forEachRecord(std::string_view text, Record record) {
    std::size_t line = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        ++line;
        std::string_view r = text.substr(start, end - start);
        start = end + 1;
        while (!r.empty() && (r.back() == '\r' || r.back() == ' ' || r.back() == '\t')) {
            r.remove_suffix(1);
        }
        while (!r.empty() && (r.front() == ' ' || r.front() == '\t')) {
            r.remove_prefix(1);
        }
        if (r.empty()) {
            continue;
        }
        bool done = false;
        if (auto error = record(line, r, done)) {
            return error;
        }
        if (done) {
            return std::nullopt;
        }
    }
    return ImageError{0, "the image ends without its end record"};
}

// Intel HEX (Intel's Hexadecimal Object File Format, revision A):
// ':' LL AAAA TT DD.. CC, the checksum making the sum of all bytes zero.
std::optional<ImageError> readIntelHex(std::string_view text, RangeFill& fill) {
    std::uint64_t base = 0;
    return forEachRecord(
        text, [&](std::size_t line, std::string_view r, bool& done) -> std::optional<ImageError> {
            if (r.front() != ':') {
                return ImageError{line, "not an Intel HEX record (it does not start with ':')"};
            }
            std::vector<std::uint8_t> b;
            if (auto error = recordBytes(r.substr(1), b)) {
                return ImageError{line, "an Intel HEX record with " + *error};
            }
            if (b.size() < 5 || b.size() != std::size_t(b[0]) + 5) {
                return ImageError{line, "an Intel HEX record whose length byte does not match it"};
            }
            // The checksum is the two's complement of the sum of the bytes before it.
            unsigned sum = 0;
            for (std::size_t k = 0; k + 1 < b.size(); ++k) {
                sum += b[k];
            }
            if (auto error = checkChecksum(line, b.back(), (0x100 - (sum & 0xFF)) & 0xFF)) {
                return error;
            }
            const std::size_t count = b[0];
            const std::uint64_t offset = (std::uint64_t(b[1]) << 8) | b[2];
            switch (b[3]) {
                case 0x00:  // data
                    return fill.put(base + offset, b.data() + 4, count, line);
                case 0x01:  // end of file
                    done = true;
                    return std::nullopt;
                case 0x02:  // extended segment address: bits 4 to 19
                case 0x04:  // extended linear address: bits 16 to 31
                    if (count != 2) {
                        return ImageError{line, "an address record without its two address bytes"};
                    }
                    base = ((std::uint64_t(b[4]) << 8) | b[5]) << (b[3] == 0x02 ? 4 : 16);
                    return std::nullopt;
                case 0x03:  // start segment address
                case 0x05:  // start linear address
                    return std::nullopt;
                default: {
                    char text[48];
                    std::snprintf(text, sizeof text, "an unknown Intel HEX record type 0x%02X",
                                  b[3]);
                    return ImageError{line, text};
                }
            }
        });
}

// Motorola S-records: 'S' T LL AAAA.. DD.. CC, LL counting the address, data
// and checksum bytes, the checksum the ones' complement of the sum of the
// count, address and data bytes.
std::optional<ImageError> readSRecords(std::string_view text, RangeFill& fill) {
    return forEachRecord(
        text, [&](std::size_t line, std::string_view r, bool& done) -> std::optional<ImageError> {
            if (r.size() < 2 || r[0] != 'S' || r[1] < '0' || r[1] > '9') {
                return ImageError{line, "not an S-record (it does not start with 'S' and a digit)"};
            }
            const int type = r[1] - '0';
            std::vector<std::uint8_t> b;
            if (auto error = recordBytes(r.substr(2), b)) {
                return ImageError{line, "an S-record with " + *error};
            }
            if (b.size() < 2 || b.size() != std::size_t(b[0]) + 1) {
                return ImageError{line, "an S-record whose count byte does not match it"};
            }
            unsigned sum = 0;
            for (std::size_t k = 0; k + 1 < b.size(); ++k) {
                sum += b[k];
            }
            if (auto error = checkChecksum(line, b.back(), ~sum & 0xFF)) {
                return error;
            }
            // The address width of each type: S0, S1, S5, S9 two bytes; S2, S6,
            // S8 three; S3, S7 four. S4 is reserved.
            static constexpr int kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
            const int width = kAddressBytes[type];
            if (width == 0) {
                return ImageError{line, "the reserved S-record type S4"};
            }
            if (b.size() < std::size_t(width) + 2) {
                return ImageError{line, "an S-record too short for its address"};
            }
            std::uint64_t address = 0;
            for (int i = 0; i < width; ++i) {
                address = (address << 8) | b[1 + i];
            }
            if (type >= 1 && type <= 3) {
                return fill.put(address, b.data() + 1 + width, b.size() - 2 - width, line);
            }
            done = type >= 7;
            return std::nullopt;
        });
}

}  // namespace

const char* recordFormatName(RecordFormat format) {
    return format == RecordFormat::IntelHex ? "Intel HEX" : "S-record";
}

std::optional<RecordFormat> detectRecordFormat(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
        ++i;
    }
    if (i < text.size() && text[i] == ':') {
        return RecordFormat::IntelHex;
    }
    if (i + 1 < text.size() && text[i] == 'S' && text[i + 1] >= '0' && text[i + 1] <= '9') {
        return RecordFormat::SRecord;
    }
    return std::nullopt;
}

std::optional<ImageError> readImageRange(std::string_view text, RecordFormat format,
                                         std::uint64_t at, std::uint64_t length,
                                         std::vector<std::uint8_t>& bytes) {
    if (length == 0 || length > kMaxImageRange || at >= kImageAddressLimit ||
        length > kImageAddressLimit - at) {
        return ImageError{0, "the range is not one that an image can hold"};
    }
    RangeFill fill(at, length);
    auto error =
        format == RecordFormat::IntelHex ? readIntelHex(text, fill) : readSRecords(text, fill);
    if (error) {
        return error;
    }
    return fill.take(bytes);
}

std::optional<ImageError> sliceBinaryImage(std::string_view content, std::uint64_t at,
                                           std::uint64_t length, std::vector<std::uint8_t>& bytes) {
    if (at > content.size() || length > content.size() - at) {
        return ImageError{0, "the file has " + std::to_string(content.size()) +
                                 " bytes: the range " + rangeText(at, length) +
                                 " goes past its end"};
    }
    bytes.insert(bytes.end(), content.begin() + static_cast<std::ptrdiff_t>(at),
                 content.begin() + static_cast<std::ptrdiff_t>(at + length));
    return std::nullopt;
}

}  // namespace kavrolen::firmware
