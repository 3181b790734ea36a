// SPDX-License-Identifier: Apache-2.0
// printf-style formatting of UTF-16 text, limited to the conversions that the
// report uses: %02X, %04X, %08X (any width, optional zero flag, upper-case
// hexadecimal), %u, %d, %c, %s with a UTF-16 text argument, and %%.
//
// Arguments are type-checked at the call site through FormatArg; integers are
// taken as a C vararg would pass them (as 32-bit values), so "%02X" with a
// 16-bit value prints all of its digits, as printf does. A %s text ends at its
// first zero unit, as a zero-terminated string would.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace kavrolen {

class FormatArg {
public:
    enum class Kind { Integer, Text };

    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    FormatArg(T value)  // NOLINT(google-explicit-constructor): used in argument packs
        : kind_(Kind::Integer), integer_(static_cast<std::uint32_t>(value)) {}
    FormatArg(std::u16string_view text) : kind_(Kind::Text), text_(text) {}    // NOLINT
    FormatArg(const std::u16string& text) : kind_(Kind::Text), text_(text) {}  // NOLINT
    FormatArg(const char16_t* text)                                            // NOLINT
        : kind_(Kind::Text), text_(text ? std::u16string_view(text) : std::u16string_view()) {}

    Kind kind() const { return kind_; }
    std::uint32_t integer() const { return integer_; }
    std::u16string_view text() const { return text_; }

private:
    Kind kind_;
    std::uint32_t integer_ = 0;
    std::u16string_view text_;
};

// Appends the formatted piece to out. A conversion without a matching
// argument, or with an argument of the wrong kind, prints nothing.
void appendFormatted(std::u16string& out, std::u16string_view format,
                     std::initializer_list<FormatArg> args);

// Convenience for building a text in one call.
template <class... Args>
std::u16string formatText(std::u16string_view format, const Args&... args) {
    std::u16string out;
    appendFormatted(out, format, {FormatArg(args)...});
    return out;
}

}  // namespace kavrolen
