// SPDX-License-Identifier: Apache-2.0
#include "cli/descriptor_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>

namespace kavrolen::cli {

bool looksLikeHexText(std::string_view input) {
    for (const char c : input) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

bool readWholeStream(std::istream& in, std::string& content) {
    // Read through the stream buffer itself, so that a failure leaves the
    // bytes delivered before it counted in `content` (a failing istream::read
    // drops the count of its partial chunk). Buffered bytes are taken in bulk;
    // an empty buffer is refilled one byte at a time. A stream buffer reports
    // a read error by throwing; one that cannot tell an error from the end of
    // its data is read up to what it delivered.
    std::streambuf* const buffer = in.rdbuf();
    if (buffer == nullptr) {
        return false;
    }
    using Traits = std::char_traits<char>;
    try {
        char chunk[65536];
        for (;;) {
            const std::streamsize available = buffer->in_avail();
            if (available > 0) {
                const std::streamsize wanted =
                    available < std::streamsize(sizeof chunk) ? available : sizeof chunk;
                content.append(chunk, static_cast<std::size_t>(buffer->sgetn(chunk, wanted)));
                continue;
            }
            const Traits::int_type next = buffer->sbumpc();
            if (Traits::eq_int_type(next, Traits::eof())) {
                return true;
            }
            content.push_back(Traits::to_char_type(next));
        }
    } catch (...) {
        return false;
    }
}

std::optional<FileReadError> readWholeFile(const std::string& path, std::string& content) {
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        return FileReadError{errno != 0 ? std::strerror(errno) : "cannot open", std::nullopt};
    }
    char chunk[65536];
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        content.append(chunk, got);
        if (got < sizeof chunk) {
            if (std::ferror(file.get())) {
                return FileReadError{errno != 0 ? std::strerror(errno) : "read error",
                                     content.size()};
            }
            return std::nullopt;
        }
    }
}

std::vector<WalkSpan> splitDescriptorSet(ByteView input, bool bos) {
    std::vector<WalkSpan> spans;
    std::size_t position = 0;
    const std::size_t size = input.size();
    while (size - position >= 2) {
        const std::size_t left = size - position;
        const std::uint8_t type = input.u8(position + 1);
        std::size_t length = 0;
        if ((type == 0x01 && position == 0) || type == 0x06) {
            length = input.u8(position);
        } else if ((type == 0x02 || type == 0x07 || (bos && type == 0x0F)) && left >= 4) {
            length = input.u16(position + 2);
        }
        if (length == 0) {
            break;  // not the start of a buffer, or one that would never end
        }
        if (length > left) {
            length = left;
        }
        spans.push_back({position, length});
        position += length;
    }
    if (position < size || spans.empty()) {
        spans.push_back({position, size - position});
    }
    return spans;
}

}  // namespace kavrolen::cli
