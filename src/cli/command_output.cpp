// SPDX-License-Identifier: Apache-2.0
#include "cli/command_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "base/utf_text.h"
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
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0u;
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escape(out, next);
            ++i;
        } else if (escaped(byte)) {
            escape(out, byte);
        } else {
            out.push_back(utf8[i]);
        }
    }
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

std::string jsonWithEscapedControls(std::string_view json) {
    // Outside its strings a JSON text is ASCII without controls, so every
    // such byte is inside a string, where \uXXXX means the same character.
    return escapeUtf8Controls(
        json, [](unsigned char byte) { return byte == 0x7F; },
        [](std::string& out, unsigned code) { appendEscape(out, "\\u00", code, false); });
}

std::string standardOutputReport(std::u16string_view text, LineEnds ends) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            if (ends == LineEnds::CrLf) {
                out.push_back(c);
            }
        } else if (c == u'\n' || c == u'\t') {
            out.push_back(c);
        } else if (isControl(c)) {
            appendVisible(out, c);
        } else {
            out.push_back(c);
        }
    }
    return utf16ToUtf8(out);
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
