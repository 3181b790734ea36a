// SPDX-License-Identifier: Apache-2.0
#include "firmware/c_arrays.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace kavrolen::firmware {
namespace {

// The advice every refusal ends with: the bytes that ship are in the image.
constexpr const char* kImageAdvice = "; check the built image instead (its ELF file with --symbol ";

// The lexer makes Punct tokens of one character, so an operator like == arrives as two '=' tokens.
// Code that looks for an initializer's '=' may therefore land on the second half of a comparison;
// arrayDeclaration then meets the first '=' on its way back and gives up.
enum class TokenKind { Identifier, Number, Character, String, Punct };

// The text of a literal is raw: escapes stay unresolved until literalBytes reads them. begin and
// end index Lexed::text and include the prefix and the quotes, so a refusal can quote the source
// as it was written; line is the line in the original source, counted before continuations were
// joined.
struct Token {
    TokenKind kind;
    std::string text;    // for Character and String the text between the quotes
    std::string prefix;  // encoding prefix of a character or string literal (u8, L, ...)
    std::size_t line;
    std::size_t begin = 0, end = 0;  // where it stands in the spliced text
};

// When error is set, tokens holds only what came before the fault, so readSourceArrays returns the
// error before it looks at any token.
struct Lexed {
    std::string text;  // the source with its line continuations joined
    std::vector<Token> tokens;
    std::optional<SourceError> error;
};

// ASCII ranges are spelled out, so the result depends on no locale and a negative char is simply
// not a match. '$' counts as a letter, as common compilers accept it in names.
bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isIdentifierChar(char c) {
    return isIdentifierStart(c) || isDigit(c);
}

// Translation phase 2 first: a backslash at the end of a line joins it with
// the next. `lines` gives the source line of each character that is kept.
void spliceLines(std::string_view text, std::string& out, std::vector<std::size_t>& lines) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            std::size_t next = i + 1;
            if (next < text.size() && text[next] == '\r') {
                ++next;
            }
            if (next < text.size() && text[next] == '\n') {
                ++line;
                i = next;
                continue;
            }
        }
        out.push_back(text[i]);
        lines.push_back(line);
        if (text[i] == '\n') {
            ++line;
        }
    }
}

// Splits the spliced source into tokens, dropping blanks, comments and preprocessor lines. Nothing
// is expanded or evaluated: the code of both an #if and its #else branch ends up in the token
// list, and a macro's name stays a plain identifier. readSourceArrays and InitializerReader depend
// on this when they refuse repeated definitions and names used as elements.
Lexed lex(std::string_view source) {
    Lexed result;
    std::string& s = result.text;
    std::vector<std::size_t> lines;
    spliceLines(source, s, lines);
    auto push = [&](TokenKind kind, std::string text, std::string prefix, std::size_t begin,
                    std::size_t end) {
        // lines[begin] needs begin to be the index of a kept character, which holds because a
        // token covers at least one.
        result.tokens.push_back(
            {kind, std::move(text), std::move(prefix), lines[begin], begin, end});
    };
    auto lineAt = [&](std::size_t i) {
        return i < lines.size() ? lines[i] : lines.empty() ? 1 : lines.back();
    };
    auto fail = [&](std::size_t at, std::string message) {
        result.error = SourceError{lineAt(at), std::move(message)};
    };
    // Skips a comment starting at i; returns false when there is none there.
    auto skipComment = [&](std::size_t& i) {
        if (s.compare(i, 2, "//") == 0) {
            // Stops on the newline without consuming it, so the main loop sees it and sets
            // lineStart again; otherwise a directive on the line after a // comment would be read
            // as code.
            while (i < s.size() && s[i] != '\n') {
                ++i;
            }
            return true;
        }
        if (s.compare(i, 2, "/*") == 0) {
            const std::size_t end = s.find("*/", i + 2);
            if (end == std::string::npos) {
                fail(i, "a comment that starts here never ends");
                i = s.size();
                return true;
            }
            i = end + 2;
            return true;
        }
        return false;
    };
    // True until the first token of a line. Blanks and comments leave it alone, so a '#' after
    // them still opens a directive, while a '#' in the middle of a line becomes punctuation.
    bool lineStart = true;
    std::size_t i = 0;
    while (i < s.size() && !result.error) {
        const char c = s[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (skipComment(i)) {
            continue;
        }
        // Continuations are already joined, so a macro spread over several lines is skipped as
        // one. This has to come before the literal handling: the apostrophe in "#error don't"
        // would otherwise open a character literal that never closes.
        if (c == '#' && lineStart) {
            // A preprocessor line, to its end (a comment in it may span lines).
            while (i < s.size() && s[i] != '\n' && !result.error) {
                if (!skipComment(i)) {
                    ++i;
                }
            }
            continue;
        }
        lineStart = false;
        const std::size_t start = i;
        std::string prefix;
        if (isIdentifierStart(c)) {
            while (i < s.size() && isIdentifierChar(s[i])) {
                ++i;
            }
            std::string word = s.substr(start, i - start);
            // These words are prefixes only when a quote follows directly. In "u8 x[]" the word u8
            // stays an identifier, where it can name a byte type; in u8"ab" it becomes the
            // literal's prefix. In the second case control falls through with i on the quote and
            // start still on the prefix.
            const bool literalPrefix = word == "u8" || word == "u" || word == "U" || word == "L";
            if (!(literalPrefix && i < s.size() && (s[i] == '\'' || s[i] == '"'))) {
                push(TokenKind::Identifier, std::move(word), {}, start, i);
                continue;
            }
            prefix = std::move(word);
        }
        const char q = s[i];
        if (q == '\'' || q == '"') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != q && s[j] != '\n') {
                // A backslash takes the character after it along, so \" and \' do not end the
                // literal. The bound check keeps j from stepping past the end of the text.
                j += (s[j] == '\\' && j + 1 < s.size()) ? 2 : 1;
            }
            if (j >= s.size() || s[j] != q) {
                fail(i, q == '"' ? "a string literal that is not closed on its line"
                                 : "a character literal that is not closed on its line");
                break;
            }
            push(q == '"' ? TokenKind::String : TokenKind::Character, s.substr(i + 1, j - i - 1),
                 std::move(prefix), start, j + 1);
            i = j + 1;
            continue;
        }
        if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(s[i + 1]))) {
            // A preprocessing number: digits, letters, '.', digit separators
            // and the signs of exponents.
            ++i;
            while (i < s.size()) {
                const char d = s[i];
                // A sign after e or p belongs to the number, as in C. So "0x1E+2" without blanks
                // is a single token, which integerLiteral then refuses at the '+', while "0x1F+2"
                // is three tokens.
                if ((d == '+' || d == '-') &&
                    (s[i - 1] == 'e' || s[i - 1] == 'E' || s[i - 1] == 'p' || s[i - 1] == 'P')) {
                    ++i;
                } else if (isIdentifierChar(d) || d == '.' ||
                           (d == '\'' && i + 1 < s.size() && isIdentifierChar(s[i + 1]))) {
                    ++i;
                } else {
                    break;
                }
            }
            push(TokenKind::Number, s.substr(start, i - start), {}, start, i);
            continue;
        }
        // Whatever nothing above took becomes punctuation, one byte at a time, including bytes
        // outside ASCII. The lexer itself therefore fails only on comments and literals that do
        // not close.
        push(TokenKind::Punct, std::string(1, c), {}, start, start + 1);
        ++i;
    }
    return result;
}

// The kind is tested first so that a string or character literal holding a bracket, such as '{',
// never counts as one when brackets are matched.
bool isPunct(const Token& t, char c) {
    return t.kind == TokenKind::Punct && t.text[0] == c;
}

// Words that name an integer type, and which of them make it one byte wide.
bool isByteTypeWord(const std::string& w) {
    static constexpr std::array<std::string_view, 18> kWords = {
        "uint8_t", "int8_t", "u8",       "s8",        "uint8",   "int8",
        "UINT8",   "INT8",   "BYTE",     "byte",      "UCHAR",   "CHAR",
        "__u8",    "__s8",   "u_int8_t", "__uint8_t", "char8_t", "uint_least8_t"};
    return std::find(kWords.begin(), kWords.end(), w) != kWords.end();
}
// One of these words anywhere in a type rules out a byte, so "unsigned short" is wide. "unsigned"
// or "signed" alone appears in neither list, and isByteType then answers false because no byte
// word turned up.
bool isWideTypeWord(const std::string& w) {
    static constexpr std::array<std::string_view, 22> kWords = {
        "short",    "int",     "long",     "wchar_t", "char16_t", "char32_t", "uint16_t", "int16_t",
        "uint32_t", "int32_t", "uint64_t", "int64_t", "u16",      "u32",      "u64",      "WORD",
        "DWORD",    "size_t",  "float",    "double",  "bool",     "_Bool"};
    return std::find(kWords.begin(), kWords.end(), w) != kWords.end();
}
// The words allowed inside a cast. "std" is among them for std::uint8_t, whose colons element()
// passes over. A parenthesis that holds any other word is read as a parenthesized element instead.
bool isTypeWord(const std::string& w) {
    return isByteTypeWord(w) || isWideTypeWord(w) || w == "char" || w == "unsigned" ||
           w == "signed" || w == "const" || w == "volatile" || w == "std";
}
// A type spelled by these words is one byte wide.
bool isByteType(const std::vector<std::string>& words) {
    bool byte = false;
    for (const std::string& w : words) {
        if (isWideTypeWord(w)) {
            return false;
        }
        byte = byte || isByteTypeWord(w) || w == "char";
    }
    return byte;
}

std::string hexText(unsigned long long value) {
    // The longest result is "0x", 16 digits and the terminating zero, 19 characters in all.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", value);
    return text;
}

// The value of an integer literal, or nothing when it is not one (a floating
// literal, a stray letter, a value beyond 64 bits).
std::optional<unsigned long long> integerLiteral(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\''), text.end());
    std::size_t end = text.size();
    // Suffixes: u or U, l, L, ll or LL, in either order.
    auto lower = [](char c) { return static_cast<char>(c | 0x20); };
    int us = 0;
    int ls = 0;
    // Neither u nor l is a hex digit, so cutting them from the end never takes away part of a
    // hexadecimal value.
    while (end > 0 && (lower(text[end - 1]) == 'u' || lower(text[end - 1]) == 'l')) {
        (lower(text[end - 1]) == 'u' ? us : ls) += 1;
        --end;
    }
    if (us > 1 || ls > 2) {
        return std::nullopt;
    }
    text.resize(end);
    unsigned base = 10;
    std::size_t i = 0;
    if (text.size() > 2 && text[0] == '0' && lower(text[1]) == 'x') {
        base = 16;
        i = 2;
    } else if (text.size() > 2 && text[0] == '0' && lower(text[1]) == 'b') {
        base = 2;
        i = 2;
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        i = 1;
    }
    // A text that was nothing but suffix letters leaves no digits to read; without this test it
    // would come out as 0.
    if (i >= text.size()) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (isDigit(c)) {
            digit = static_cast<unsigned>(c - '0');
        } else if (lower(c) >= 'a' && lower(c) <= 'f') {
            digit = static_cast<unsigned>(lower(c) - 'a' + 10);
        } else {
            return std::nullopt;
        }
        // The overflow test runs before the multiplication, since unsigned arithmetic would wrap
        // silently. For 18446744073709551615 the last digit 5 leaves a limit of
        // 1844674407370955161, which the value just meets; with a last digit of 6 the limit is one
        // lower and the literal is refused.
        if (digit >= base || value > (~0ULL - digit) / base) {
            return std::nullopt;
        }
        value = value * base + digit;
    }
    return value;
}

// The bytes of the text between the quotes of a character or string literal,
// escapes resolved; an error message when an escape is not one of C's.
std::optional<std::string> literalBytes(const std::string& text, std::vector<std::uint8_t>& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(static_cast<std::uint8_t>(text[i]));
            continue;
        }
        if (++i >= text.size()) {
            return std::string("a backslash ends the literal");
        }
        const char e = text[i];
        static constexpr std::string_view kSimple = "abfnrtv\\'\"?";
        static constexpr std::string_view kValues = "\a\b\f\n\r\t\v\\'\"?";
        // The two strings run in parallel: the position of the escape letter in kSimple is the
        // position of its byte in kValues. An entry added to one needs its partner at the same
        // place in the other.
        if (const std::size_t k = kSimple.find(e); k != std::string_view::npos) {
            out.push_back(static_cast<std::uint8_t>(kValues[k]));
        } else if (e >= '0' && e <= '7') {
            unsigned value = 0;
            std::size_t n = 0;
            // At most three digits belong to an octal escape, starting with e itself. "\1012"
            // gives 0101 = 65 and then the character '2'. "\400" would be 256 and is refused.
            for (; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n, ++i) {
                value = value * 8 + static_cast<unsigned>(text[i] - '0');
            }
            // The digit loop stops one past the last digit; stepping back lets the outer loop's
            // increment land on the next character.
            --i;
            if (value > 0xFF) {
                return "the escape '\\" + text.substr(i + 1 - n, n) + "' does not fit in a byte";
            }
            out.push_back(static_cast<std::uint8_t>(value));
        } else if (e == 'x') {
            unsigned long value = 0;
            std::size_t n = 0;
            // A \x escape takes every hex digit that follows, with no limit of two: "\x41B" is
            // 0x41B and is refused, while "\x041" is 0x41. Checking the size at each digit also
            // keeps a long run from overflowing value.
            while (i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
                ++i;
                ++n;
                value = value * 16 +
                        static_cast<unsigned long>(std::isdigit(static_cast<unsigned char>(text[i]))
                                                       ? text[i] - '0'
                                                       : (text[i] | 0x20) - 'a' + 10);
                if (value > 0xFF) {
                    return std::string("a \\x escape does not fit in a byte");
                }
            }
            if (n == 0) {
                return std::string("'\\x' without a hex digit");
            }
            out.push_back(static_cast<std::uint8_t>(value));
        } else {
            return std::string("the escape '\\") + e + "' is not one of C's";
        }
    }
    return std::nullopt;
}

// One array declaration with an initializer.
struct Declaration {
    std::string name;
    std::size_t line = 0;
    // In reverse order, the word nearest the name first, because arrayDeclaration collects them
    // walking backwards; typeText turns them round again. Storage words and bare attribute names
    // are in here too.
    std::vector<std::string> typeWords;
    // The elements are pointers, as in "const uint8_t* table[]", so the array holds no bytes even
    // though its type words name a byte type.
    bool pointer = false;
    bool multiDimensional = false;
    std::size_t sizeBegin = 0, sizeEnd = 0;  // tokens between the brackets
    std::size_t initBegin = 0;               // the '{' or the first string literal
};

// The token that matches the bracket at `open` ((, [ or {), or tokens.size().
std::size_t matching(const std::vector<Token>& t, std::size_t open) {
    const char o = t[open].text[0];
    const char c = o == '(' ? ')' : o == '[' ? ']' : '}';
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (isPunct(t[i], o)) {
            ++depth;
        } else if (isPunct(t[i], c) && --depth == 0) {
            return i;
        }
    }
    return t.size();
}
// The bracket that `close` closes, or nothing.
std::optional<std::size_t> opening(const std::vector<Token>& t, std::size_t close) {
    const char c = t[close].text[0];
    const char o = c == ')' ? '(' : c == ']' ? '[' : '{';
    int depth = 0;
    for (std::size_t i = close + 1; i-- > 0;) {
        if (isPunct(t[i], c)) {
            ++depth;
        } else if (isPunct(t[i], o) && --depth == 0) {
            return i;
        }
    }
    return std::nullopt;
}

// The declaration whose '=' is token `eq`, when it declares an array.
// `eq` is the '=' before the initializer, or for C++'s `x[] {...}` the '{'
// itself (then `init` is `eq`).
std::optional<Declaration> arrayDeclaration(const std::vector<Token>& t, std::size_t eq,
                                            std::size_t init) {
    // Back over attributes between the declarator and '=' (ALIGNED(4),
    // __attribute__((aligned(4))), [[gnu::aligned(4)]], __ALIGN_END) to the ']'
    // that closes the array's size.
    std::size_t i = eq;
    std::optional<std::size_t> close;
    while (i > 0) {
        const Token& p = t[i - 1];
        if (isPunct(p, ']')) {
            const auto o = opening(t, i - 1);
            if (!o) {
                return std::nullopt;
            }
            if (*o + 1 < t.size() && isPunct(t[*o + 1], '[')) {  // a [[attribute]]
                i = *o;
                continue;
            }
            close = i - 1;
            break;
        }
        // An attribute with arguments: the whole parenthesis and the name before it are skipped at
        // once. A parenthesis with no name before it cannot be an attribute here, so the search
        // ends.
        if (isPunct(p, ')')) {
            const auto o = opening(t, i - 1);
            if (!o || *o == 0 || t[*o - 1].kind != TokenKind::Identifier) {
                return std::nullopt;
            }
            i = *o - 1;
            continue;
        }
        if (p.kind == TokenKind::Identifier) {
            --i;
            continue;
        }
        return std::nullopt;
    }
    if (!close) {
        return std::nullopt;
    }
    Declaration d;
    // The loop above already found this bracket's partner before it set close, so the result is
    // there to dereference.
    std::size_t open = *opening(t, *close);
    d.sizeBegin = open + 1;
    d.sizeEnd = *close;
    while (open > 0 && isPunct(t[open - 1], ']')) {  // x[2][3]
        d.multiDimensional = true;
        const auto o = opening(t, open - 1);
        if (!o) {
            return std::nullopt;
        }
        open = *o;
    }
    // A designator such as "[3] = {" inside another initializer, or a lambda's "= [] {", has no
    // name before the bracket and drops out here.
    if (open == 0 || t[open - 1].kind != TokenKind::Identifier) {
        return std::nullopt;
    }
    const std::size_t nameAt = open - 1;
    d.name = t[nameAt].text;
    d.line = t[nameAt].line;
    // The type: the words before the name back to the end of the previous
    // declaration, leaving out what stands in parentheses (attribute and
    // alignment arguments) and in [[ ]].
    int depth = 0;
    // Walking backwards, a closing bracket raises the depth and an opening one lowers it. Colons
    // are passed over for std::uint8_t, and a string for extern "C".
    for (std::size_t k = nameAt; k-- > 0;) {
        const Token& p = t[k];
        if (isPunct(p, ')') || isPunct(p, ']')) {
            ++depth;
        } else if (isPunct(p, '(') || isPunct(p, '[')) {
            if (depth == 0) {
                break;  // inside a parameter list or a subscript: no declaration
            }
            --depth;
        } else if (depth == 0 &&
                   (isPunct(p, ';') || isPunct(p, '{') || isPunct(p, '}') || isPunct(p, ','))) {
            break;
        } else if (depth == 0 && isPunct(p, '*')) {
            d.pointer = true;
        } else if (depth == 0 && p.kind == TokenKind::Identifier) {
            d.typeWords.push_back(p.text);
        } else if (depth == 0 && !isPunct(p, ':') && p.kind != TokenKind::String) {
            return std::nullopt;  // an expression, a template: not a plain declaration
        }
    }
    // Without a type in front this is an assignment to an element, like x[0] = "a", and not a
    // declaration.
    if (d.typeWords.empty()) {
        return std::nullopt;
    }
    d.initBegin = init;
    return d;
}

std::string typeText(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = words.size(); i-- > 0;) {
        text += words[i];
        if (i > 0) {
            text += ' ';
        }
    }
    return text;
}

// Reads the initializer of one byte array.
class InitializerReader {
public:
    InitializerReader(const Lexed& lexed, const Declaration& d)
        : text_(lexed.text), t_(lexed.tokens), d_(d) {}

    std::optional<SourceError> read(std::vector<std::uint8_t>& bytes) {
        if (d_.multiDimensional) {
            return refuse(d_.line, "an array of more than one dimension is not read here");
        }
        std::optional<unsigned long long> size;
        // Empty brackets leave size unset, and the initializer then decides the length. Otherwise
        // the size must be exactly one integer literal: [18] is taken, [N] and [2*9] are refused.
        if (d_.sizeEnd > d_.sizeBegin) {
            if (d_.sizeEnd - d_.sizeBegin == 1 && t_[d_.sizeBegin].kind == TokenKind::Number) {
                size = integerLiteral(t_[d_.sizeBegin].text);
            }
            if (!size) {
                return refuse(t_[d_.sizeBegin].line,
                              "its size '" + quoted(d_.sizeBegin, d_.sizeEnd) +
                                  "' is not a number; sizes are not evaluated");
            }
        }
        std::size_t i = d_.initBegin;
        bool braced = i < t_.size() && isPunct(t_[i], '{');
        std::size_t end = braced ? matching(t_, i) : t_.size();
        if (braced && end >= t_.size()) {
            return refuse(t_[i].line, "its initializer is not closed");
        }
        initEnd_ = end;
        std::size_t pos = braced ? i + 1 : i;
        bool stringInit = false;
        if (pos < t_.size() && t_[pos].kind == TokenKind::String) {
            // A string literal (adjacent ones joined) fills a char array with
            // its bytes and, where there is room, a terminating zero.
            stringInit = true;
            while (pos < t_.size() && t_[pos].kind == TokenKind::String) {
                if (!t_[pos].prefix.empty() && t_[pos].prefix != "u8") {
                    return refuse(t_[pos].line, "a wide string literal is not read here");
                }
                if (const auto error = literalBytes(t_[pos].text, bytes)) {
                    return refuse(t_[pos].line, *error);
                }
                ++pos;
            }
            // Both {"abc"} and {"abc",} are valid C, so a single comma may stand before the
            // closing brace.
            if (braced && pos < end && isPunct(t_[pos], ',')) {
                ++pos;
            }
            const bool ended =
                braced ? pos == end
                       : pos < t_.size() && (isPunct(t_[pos], ';') || isPunct(t_[pos], ','));
            if (!ended) {
                return refuse(pos < t_.size() ? t_[pos].line : d_.line,
                              "its initializer is more than a string literal");
            }
        } else if (!braced) {
            return std::nullopt;  // not an initializer list: not ours
        } else {
            // element() moves pos past one element, after which only a comma or the end may
            // follow. A trailing comma, as in {1, 2,}, puts pos at end and finishes the loop. In
            // {1 + 2} the reader stops at '+', and the refusal quotes the element from
            // elementStart_.
            while (pos < end) {
                unsigned long long value = 0;
                bool byteCast = false;
                elementStart_ = pos;
                if (auto error = element(pos, end, value, byteCast, 0)) {
                    return error;
                }
                // Only an explicit byte cast may cut a value: (uint8_t)0x1FF gives 0xFF, while a
                // bare 0x1FF is refused rather than silently shortened.
                if (!byteCast && value > 0xFF) {
                    return refuse(t_[pos - 1].line, hexText(value) + " does not fit in a byte");
                }
                bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
                if (pos < end && isPunct(t_[pos], ',')) {
                    ++pos;
                } else if (pos < end) {
                    return refuseExpression(pos);
                }
            }
        }
        if (size) {
            if (bytes.size() > *size + (stringInit ? 1 : 0)) {
                return refuse(d_.line, std::to_string(bytes.size()) +
                                           " bytes are given for an array of " +
                                           std::to_string(*size));
            }
            // What the initializer leaves out is zero, as C fills it.
            bytes.resize(static_cast<std::size_t>(*size), 0);
        } else if (stringInit) {
            // With empty brackets the terminating zero is part of the array: x[] = "abc" gives 4
            // bytes.
            bytes.push_back(0);
        }
        return std::nullopt;
    }

private:
    // kImageAdvice ends inside an open parenthesis, so the name and the ")" added here complete
    // the sentence.
    SourceError refuse(std::size_t line, const std::string& why) const {
        return {line, d_.name + ": " + why + kImageAdvice + d_.name + ")"};
    }

    // The source text of tokens [first, last).
    std::string quoted(std::size_t first, std::size_t last) const {
        return last > first ? text_.substr(t_[first].begin, t_[last - 1].end - t_[first].begin)
                            : std::string();
    }

    // Refuses the element being read, quoted up to the comma that ends it.
    SourceError refuseExpression(std::size_t pos) const {
        if (isPunct(t_[pos], ',')) {
            return refuse(t_[pos].line, "an element is missing");
        }
        // Commas inside parentheses do not end the quote: for {F(1, 2), 3} it covers all of F(1,
        // 2). initEnd_ bounds the walk when the element is the last one.
        int depth = 0;
        std::size_t last = elementStart_;
        while (last < initEnd_ && !(depth == 0 && isPunct(t_[last], ','))) {
            depth += isPunct(t_[last], '(') ? 1 : isPunct(t_[last], ')') ? -1 : 0;
            ++last;
        }
        return refuse(t_[pos].line, "the expression '" + quoted(elementStart_, last) +
                                        "' is not evaluated; only literals and casts are read");
    }

    // element := '(' type ')' element | '(' element ')' | literal
    std::optional<SourceError> element(std::size_t& pos, std::size_t end, unsigned long long& value,
                                       bool& byteCast, int depth) {
        if (pos >= end) {
            return refuse(t_[end].line, "an element is missing");
        }
        // Casts and parentheses deeper than any source writes them.
        constexpr int kMaxDepth = 32;
        // Each cast or parenthesis costs one recursive call, so this limit keeps the stack use
        // independent of the input.
        if (depth > kMaxDepth) {
            return refuse(t_[pos].line, "casts and parentheses nested too deeply");
        }
        const Token& tok = t_[pos];
        if (isPunct(tok, '(')) {
            const std::size_t close = matching(t_, pos);
            if (close >= end) {
                return refuse(tok.line, "a parenthesis is not closed");
            }
            // The parenthesis is a cast when it is not empty and holds only type words and colons.
            // (FOO) is not one; it is read as an element, and the name inside is refused there.
            bool cast = close > pos + 1;
            std::vector<std::string> words;
            for (std::size_t k = pos + 1; k < close && cast; ++k) {
                if (t_[k].kind == TokenKind::Identifier && isTypeWord(t_[k].text)) {
                    words.push_back(t_[k].text);
                } else if (!isPunct(t_[k], ':')) {
                    cast = false;
                }
            }
            if (cast) {
                pos = close + 1;
                bool inner = false;
                if (auto error = element(pos, end, value, inner, depth + 1)) {
                    return error;
                }
                // For (uint8_t)(uint16_t)0x1234 the inner cast leaves 0x1234 and the outer one
                // masks it to 0x34. With the casts swapped, the wide outer cast passes on the
                // inner byteCast. Casts to other types do not change the value, so the range check
                // in read() still sees all of it.
                if (isByteType(words)) {
                    value &= 0xFF;
                    byteCast = true;
                } else {
                    byteCast = inner;
                }
                return std::nullopt;
            }
            ++pos;
            // The closing parenthesis is the limit for the inner element, so "()" is reported as a
            // missing element. In "(1 + 2)" the inner read stops at '+', short of close, and is
            // refused just below.
            if (auto error = element(pos, close, value, byteCast, depth + 1)) {
                return error;
            }
            if (pos != close) {
                return refuseExpression(pos);
            }
            pos = close + 1;
            return std::nullopt;
        }
        if (tok.kind == TokenKind::Number) {
            const auto v = integerLiteral(tok.text);
            if (!v) {
                return refuse(tok.line, "'" + tok.text + "' is not an integer literal");
            }
            value = *v;
            ++pos;
            return std::nullopt;
        }
        if (tok.kind == TokenKind::Character) {
            std::vector<std::uint8_t> chars;
            if (const auto error = literalBytes(tok.text, chars)) {
                return refuse(tok.line, *error);
            }
            // 'ab' gives two bytes and '' none, and both are refused. The byte is kept unsigned,
            // so '\xFF' is 0xFF whatever the sign of char.
            if (chars.size() != 1 || (!tok.prefix.empty() && tok.prefix != "u8")) {
                return refuse(tok.line,
                              "the character literal " + quoted(pos, pos + 1) + " is not one byte");
            }
            value = chars[0];
            ++pos;
            return std::nullopt;
        }
        // Directives were dropped by lex(), so a #define's value is not known here. Refusing is
        // the only way not to guess a byte.
        if (tok.kind == TokenKind::Identifier) {
            return refuse(tok.line, "'" + tok.text +
                                        "' is a macro or a name, and only literals and casts are "
                                        "read");
        }
        if (isPunct(tok, '{')) {
            return refuse(tok.line, "a nested initializer is not read here");
        }
        // Operators end up here, the minus of -1 among them, and so does a comma where an element
        // should be, as in {1,,2}.
        return refuseExpression(pos);
    }

    const std::string& text_;
    const std::vector<Token>& t_;
    const Declaration& d_;
    std::size_t elementStart_ = 0;  // the first token of the element being read
    std::size_t initEnd_ = 0;       // the '}' that ends the initializer
};

}  // namespace

std::optional<SourceError> readSourceArrays(std::string_view text,
                                            const std::vector<std::string>& symbols,
                                            std::vector<NamedBytes>& arrays) {
    const Lexed lexed = lex(text);
    if (lexed.error) {
        return lexed.error;
    }
    const std::vector<Token>& t = lexed.tokens;
    // Arrays of other types are kept as well, so that asking for one by name can be answered with
    // its type, and so that a name defined twice is noticed even when only one definition is of
    // bytes.
    struct Found {
        Declaration declaration;
        bool bytes;
    };
    std::vector<Found> found;
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        // `x[] = {...}`, `x[] = "..."`, and C++'s `x[] {...}`.
        const bool assigned =
            isPunct(t[i], '=') && (isPunct(t[i + 1], '{') || t[i + 1].kind == TokenKind::String);
        // Only a '{' directly after ']' counts, which also matches things that are no declaration;
        // arrayDeclaration sorts those out.
        const bool braced = i > 0 && isPunct(t[i], '{') && isPunct(t[i - 1], ']');
        if (!assigned && !braced) {
            continue;
        }
        if (auto d = arrayDeclaration(t, i, assigned ? i + 1 : i)) {
            const bool bytes = !d->pointer && isByteType(d->typeWords);
            found.push_back({std::move(*d), bytes});
        }
    }
    auto read = [&](const Declaration& d) -> std::optional<SourceError> {
        for (const Found& other : found) {
            // Both branches of an #if are in the tokens, so a name found on two lines leaves open
            // which bytes ship. Comparing the lines also keeps a declaration from clashing with
            // its own entry in found.
            if (other.declaration.name == d.name && other.declaration.line != d.line) {
                return SourceError{
                    d.line, d.name + ": defined more than once (lines " +
                                std::to_string(std::min(d.line, other.declaration.line)) + " and " +
                                std::to_string(std::max(d.line, other.declaration.line)) +
                                "), as under #if and #else, which are not evaluated" +
                                kImageAdvice + d.name + ")"};
            }
        }
        NamedBytes array{d.name, d.line, {}};
        if (auto error = InitializerReader(lexed, d).read(array.bytes)) {
            return error;
        }
        arrays.push_back(std::move(array));
        return std::nullopt;
    };
    if (symbols.empty()) {
        for (const Found& f : found) {
            if (f.bytes) {
                if (auto error = read(f.declaration)) {
                    return error;
                }
            }
        }
        if (arrays.empty()) {
            return SourceError{0, "no byte array with an initializer"};
        }
        return std::nullopt;
    }
    for (const std::string& symbol : symbols) {
        const auto it = std::find_if(found.begin(), found.end(),
                                     [&](const Found& f) { return f.declaration.name == symbol; });
        if (it == found.end()) {
            // A structure or a std::array initialized under that name has
            // its bytes in the built image, laid out by the compiler.
            for (std::size_t i = 0; i + 1 < t.size(); ++i) {
                // The name must be followed by an initializer and not follow a dot, so a
                // designated member such as ".d = 1" is not taken for the symbol. The first match
                // gives the line to report.
                if (t[i].kind == TokenKind::Identifier && t[i].text == symbol &&
                    (isPunct(t[i + 1], '=') || isPunct(t[i + 1], '{')) &&
                    (i == 0 || !isPunct(t[i - 1], '.'))) {
                    return SourceError{t[i].line, symbol +
                                                      ": not an array (a structure?), whose layout "
                                                      "is the compiler's" +
                                                      kImageAdvice + symbol + ")"};
                }
            }
            return SourceError{0, "no array named '" + symbol + "' with an initializer"};
        }
        // Reading all arrays passes over this one silently; asking for it by name is an error that
        // shows the type, for example "const uint16_t".
        if (!it->bytes) {
            return SourceError{it->declaration.line, symbol + ": not an array of bytes (" +
                                                         typeText(it->declaration.typeWords) +
                                                         (it->declaration.pointer ? " *" : "") +
                                                         ")"};
        }
        if (auto error = read(it->declaration)) {
            return error;
        }
    }
    return std::nullopt;
}

}  // namespace kavrolen::firmware
