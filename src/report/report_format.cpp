// SPDX-License-Identifier: Apache-2.0
#include "report/report_format.h"

#include <cassert>

namespace kavrolen {
namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

void appendUnsigned(std::u16string& out, std::uint32_t value, unsigned base, unsigned width,
                    char16_t pad) {
    // The digits from the last, written from the end of the piece.
    char16_t piece[16];
    char16_t* first = piece + 16;
    if (base == 16) {
        do {
            *--first = kHexDigits[value & 0xF];
            value >>= 4;
        } while (value != 0);
    } else {
        do {
            *--first = kHexDigits[value % base];
            value /= base;
        } while (value != 0);
    }
    const auto count = static_cast<unsigned>(piece + 16 - first);
    if (width > count) {
        out.append(width - count, pad);
    }
    out.append(first, count);
}

}  // namespace

void appendFormatted(std::u16string& out, std::u16string_view format,
                     std::initializer_list<FormatArg> args) {
    const FormatArg* arg = args.begin();
    const FormatArg* const argEnd = args.end();
    const std::size_t n = format.size();
    std::size_t i = 0;
    while (i < n) {
        // Copy the literal run up to the next conversion in one go.
        std::size_t next = format.find(u'%', i);
        if (next == std::u16string_view::npos) {
            next = n;
        }
        out.append(format.data() + i, next - i);
        i = next;
        if (i >= n) {
            break;
        }
        ++i;  // skip '%'
        if (i < n && format[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        char16_t pad = u' ';
        bool leftAlign = false;
        while (i < n && (format[i] == u'0' || format[i] == u'-')) {
            if (format[i] == u'0') {
                pad = u'0';
            } else {
                leftAlign = true;
            }
            ++i;
        }
        unsigned width = 0;
        while (i < n && format[i] >= u'0' && format[i] <= u'9') {
            width = width * 10 + static_cast<unsigned>(format[i] - u'0');
            ++i;
        }
        if (i >= n) {
            break;
        }
        const char16_t conversion = format[i++];
        if (arg == argEnd) {
            assert(!"format conversion without an argument");
            continue;
        }
        const FormatArg& a = *arg++;
        const std::size_t start = out.size();
        switch (conversion) {
            case u'X':
                if (a.kind() == FormatArg::Kind::Integer) {
                    appendUnsigned(out, a.integer(), 16, leftAlign ? 0 : width, pad);
                }
                break;
            case u'u':
                if (a.kind() == FormatArg::Kind::Integer) {
                    appendUnsigned(out, a.integer(), 10, leftAlign ? 0 : width, pad);
                }
                break;
            case u'd':
                if (a.kind() == FormatArg::Kind::Integer) {
                    const auto value = static_cast<std::int32_t>(a.integer());
                    if (value < 0) {
                        out.push_back(u'-');
                        appendUnsigned(
                            out, static_cast<std::uint32_t>(-(static_cast<std::int64_t>(value))),
                            10, 0, pad);
                    } else {
                        appendUnsigned(out, static_cast<std::uint32_t>(value), 10,
                                       leftAlign ? 0 : width, pad);
                    }
                }
                break;
            case u'c':
                if (a.kind() == FormatArg::Kind::Integer) {
                    out.push_back(static_cast<char16_t>(a.integer()));
                }
                break;
            case u's':
                if (a.kind() == FormatArg::Kind::Text) {
                    std::u16string_view text = a.text();
                    const std::size_t zero = text.find(u'\0');
                    if (zero != std::u16string_view::npos) {
                        text = text.substr(0, zero);
                    }
                    if (!leftAlign) {
                        for (std::size_t k = text.size(); k < width; ++k) {
                            out.push_back(u' ');
                        }
                    }
                    out.append(text);
                }
                break;
            default:
                assert(!"unsupported format conversion");
                break;
        }
        if (leftAlign) {
            for (std::size_t k = out.size() - start; k < width; ++k) {
                out.push_back(u' ');
            }
        }
    }
}

}  // namespace kavrolen
