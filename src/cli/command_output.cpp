// SPDX-License-Identifier: Apache-2.0
#include "cli/command_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "cli/cli_commands.h"

namespace kavrolen::cli {

DescriptorOutput::DescriptorOutput(int fd) : fd_(fd) {
    setp(buffer_, buffer_ + sizeof buffer_);
}

DescriptorOutput::~DescriptorOutput() {
    drain();
}

bool DescriptorOutput::drain() {
    const char* at = pbase();
    while (at < pptr() && error_ == 0) {
        const ssize_t n = ::write(fd_, at, static_cast<std::size_t>(pptr() - at));
        if (n > 0) {
            at += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            error_ = n < 0 ? errno : EIO;
        }
    }
    // What could not be written is dropped: the command fails either way.
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (!drain()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize DescriptorOutput::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        if (pptr() == epptr() && !drain()) {
            break;
        }
        const std::streamsize room = std::min<std::streamsize>(epptr() - pptr(), n - done);
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(room));
        pbump(static_cast<int>(room));
        done += room;
    }
    return done;
}

int DescriptorOutput::sync() {
    return drain() ? 0 : -1;
}

std::string systemReason(int error) {
    return error != 0 ? std::strerror(error) : "write error";
}

namespace {

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Two hex digits of `code` after `prefix`, as units of `out`.
template <class String>
void appendEscape(String& out, std::string_view prefix, unsigned code, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    for (const char k : prefix) {
        out.push_back(static_cast<typename String::value_type>(k));
    }
    out.push_back(static_cast<typename String::value_type>(digits[(code >> 4) & 0xF]));
    out.push_back(static_cast<typename String::value_type>(digits[code & 0xF]));
}

template <class String>
void appendVisible(String& out, char32_t c) {
    appendEscape(out, "\\x", static_cast<unsigned>(c), true);
}

// UTF-8 text with each C1 control (U+0080 to U+009F, encoded as C2 80 to
// C2 9F) and each single byte that `escaped` names written by `escape`
// with its code; every other byte is copied.
template <class Escaped, class Escape>
std::string escapeUtf8Controls(std::string_view utf8, Escaped escaped, Escape escape) {
    std::string out;
    out.reserve(utf8.size());
    // The bytes between two escapes are copied as one run: a document of
    // megabytes has few controls, if any.
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0u;
        const bool c1 = byte == 0xC2 && next >= 0x80 && next <= 0x9F;
        if (!c1 && !escaped(byte)) {
            continue;
        }
        out.append(utf8.substr(run, i - run));
        if (c1) {
            escape(out, next);
            ++i;
        } else {
            escape(out, byte);
        }
        run = i + 1;
    }
    out.append(utf8.substr(run));
    return out;
}

}  // namespace

std::u16string visibleControls(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t c : text) {
        if (c != 0 && isControl(c)) {
            appendVisible(out, c);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string visibleControls(std::string_view utf8) {
    // Single bytes 0x80 to 0xBF continue a sequence: only C0 and DEL are
    // controls of their own.
    return escapeUtf8Controls(
        utf8, [](unsigned char byte) { return byte < 0x20 || byte == 0x7F; },
        [](std::string& out, unsigned code) { appendVisible(out, code); });
}

DeviceSnapshot withVisibleControls(DeviceSnapshot snapshot) {
    for (std::u16string* text :
         {&snapshot.hostControllerDescription, &snapshot.rootHubLabel, &snapshot.deviceLabel,
          &snapshot.vendorName, &snapshot.productName}) {
        *text = visibleControls(*text);
    }
    for (HubPathEntry& hub : snapshot.hubPath) {
        hub.description = visibleControls(hub.description);
    }
    for (StringDescriptorEntry& entry : snapshot.strings) {
        // String descriptor 0 holds language IDs, not text.
        if (entry.index != 0 && entry.text) {
            *entry.text = visibleControls(*entry.text);
        }
    }
    return snapshot;
}

std::string jsonWithEscapedControls(std::string json) {
    // A document of megabytes mostly holds none: found by a search for the
    // two bytes that can start one, it is handed back as it came.
    bool any = json.find('\x7F') != std::string::npos;
    for (std::size_t at = json.find('\xC2'); !any && at != std::string::npos;
         at = json.find('\xC2', at + 1)) {
        const auto next = at + 1 < json.size() ? static_cast<unsigned char>(json[at + 1]) : 0u;
        any = next >= 0x80 && next <= 0x9F;
    }
    if (!any) {
        return json;
    }
    // Outside its strings a JSON text is ASCII without controls, so every
    // such byte is inside a string, where \uXXXX means the same character.
    return escapeUtf8Controls(
        json, [](unsigned char byte) { return byte == 0x7F; },
        [](std::string& out, unsigned code) { appendEscape(out, "\\u00", code, false); });
}

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

// The UTF-8 bytes of one code point at `at`; returns the end.
char* putUtf8(char* at, char32_t code) {
    if (code < 0x80) {
        *at++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *at++ = static_cast<char>(0xC0 | (code >> 6));
        *at++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *at++ = static_cast<char>(0xE0 | (code >> 12));
        *at++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *at++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *at++ = static_cast<char>(0xF0 | (code >> 18));
        *at++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *at++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *at++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return at;
}

bool isLeadingSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isTrailingSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Whether the four units at `p` are all printable ASCII (U+0020 to U+007E),
// tested together as the 16-bit lanes of one word: with every lane below
// 0x80, adding 0x60 to a lane reaches its bit 7 exactly when it is at least
// 0x20, and adding 1 exactly when it is 0x7F, and no lane carries into the
// next.
bool allPrintableAscii(const char16_t* p) {
    constexpr std::uint64_t kLanes = 0x0001000100010001u;
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if ((word & (0xFF80 * kLanes)) != 0) {
        return false;
    }
    return ((word + 0x60 * kLanes) & (0x80 * kLanes)) == 0x80 * kLanes &&
           ((word + kLanes) & (0x80 * kLanes)) == 0;
}

// The bytes of unit `c`, `next` being the unit after it (`hasNext` false at
// the end of the text), at `at`; returns the end and sets `pair` when `c` and
// `next` were one code point. At most four bytes a unit.
char* putUnit(char* at, char16_t c, bool hasNext, char16_t next, LineEnds ends, bool& pair) {
    pair = false;
    if (c == u'\r' && hasNext && next == u'\n') {
        if (ends == LineEnds::CrLf) {
            *at++ = '\r';
        }
    } else if (c == u'\n' || c == u'\t') {
        *at++ = static_cast<char>(c);
    } else if (isControl(c)) {
        *at++ = '\\';
        *at++ = 'x';
        *at++ = kUpperHex[(c >> 4) & 0xF];
        *at++ = kUpperHex[c & 0xF];
    } else if (isLeadingSurrogate(c) && hasNext && isTrailingSurrogate(next)) {
        pair = true;
        at = putUtf8(at, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (next - 0xDC00));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
        at = putUtf8(at, 0xFFFD);
    } else {
        at = putUtf8(at, c);
    }
    return at;
}

}  // namespace

void StandardOutputText::convert(std::u16string_view piece, std::string& out) {
    if (piece.empty()) {
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + 4 * (piece.size() + 1));
    char* at = out.data() + start;
    const char16_t* p = piece.data();
    const char16_t* end = p + piece.size();
    bool pair = false;
    if (holding_) {
        holding_ = false;
        at = putUnit(at, held_, true, *p, ends_, pair);
        if (pair) {
            ++p;
        }
    }
    const bool crlf = ends_ == LineEnds::CrLf;
    while (p != end) {
        // Four units at a time while all are printable ASCII.
        while (end - p >= 4 && allPrintableAscii(p)) {
            at[0] = static_cast<char>(p[0]);
            at[1] = static_cast<char>(p[1]);
            at[2] = static_cast<char>(p[2]);
            at[3] = static_cast<char>(p[3]);
            at += 4;
            p += 4;
        }
        if (p == end) {
            break;
        }
        const char16_t c = *p;
        // Printable ASCII, tabs and line ends make nearly all of a report.
        if (c >= 0x20 && c < 0x7F) {
            *at++ = static_cast<char>(c);
            ++p;
            continue;
        }
        if (c == u'\t' || c == u'\n') {
            *at++ = static_cast<char>(c);
            ++p;
            continue;
        }
        if (c == u'\r' && p + 1 != end && p[1] == u'\n') {
            if (crlf) {
                *at++ = '\r';
            }
            *at++ = '\n';
            p += 2;
            continue;
        }
        if (p + 1 == end) {
            if (c == u'\r' || isLeadingSurrogate(c)) {
                held_ = c;
                holding_ = true;
                break;
            }
            at = putUnit(at, c, false, 0, ends_, pair);
            ++p;
            continue;
        }
        at = putUnit(at, c, true, p[1], ends_, pair);
        p += pair ? 2 : 1;
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
}

void StandardOutputText::finish(std::string& out) {
    if (!holding_) {
        return;
    }
    holding_ = false;
    char bytes[4];
    bool pair = false;
    const char* end = putUnit(bytes, held_, false, 0, ends_, pair);
    out.append(bytes, static_cast<std::size_t>(end - bytes));
}

void StandardOutputSink::write(std::u16string_view piece) {
    bytes_.clear();
    text_.convert(piece, bytes_);
    out_.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
}

void StandardOutputSink::finish() {
    bytes_.clear();
    text_.finish(bytes_);
    out_.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
}

std::string standardOutputReport(std::u16string_view text, LineEnds ends) {
    StandardOutputText converter(ends);
    std::string out;
    converter.convert(text, out);
    converter.finish(out);
    return out;
}

int finishOutput(std::ostream& out, std::ostream& err, int status) {
    // The stream is checked after the flush: until then a full disk or a closed
    // pipe may not have been seen.
    errno = 0;
    out.flush();
    if (!out) {
        const auto* descriptor = dynamic_cast<const DescriptorOutput*>(out.rdbuf());
        const int error = descriptor != nullptr ? descriptor->error() : errno;
        err << "kavrolen-cli: cannot write the output: " << systemReason(error) << "\n";
        return kExitFailure;
    }
    return status;
}

}  // namespace kavrolen::cli
