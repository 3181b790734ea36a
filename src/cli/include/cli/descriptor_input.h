// SPDX-License-Identifier: Apache-2.0
// Reading raw descriptor bytes for the commands that take them (decode, check
// --decode): binary or hex text, the byte arrays of a C source, the symbols of
// an ELF file, a range of an Intel HEX, S-record or binary image; and the split
// of a descriptor set into the buffers a report walks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex_text.h"
#include "cli/cli_commands.h"
#include "descriptors/byte_view.h"

namespace kavrolen::cli {

// Hex text is recognised by its bytes: input that holds no control byte other
// than tab, LF and CR (no 0x00 to 0x08, 0x0B, 0x0C, 0x0E to 0x1F, 0x7F) is
// read as hex text, anything else as binary. Raw descriptors always hold such
// bytes (the type byte of every standard descriptor, the high byte of small
// 16-bit fields), while hex text never does. Text with a typo is therefore
// still read as hex text and reported with its position, instead of being
// decoded as binary.
bool looksLikeHexText(std::string_view input);

// Hex text is parsed by kavrolen::parseHexText (base/hex_text.h).
using kavrolen::HexTextError;
using kavrolen::parseHexText;

// Reads a whole stream into `content`. Returns false when the stream failed
// before its end; `content` then holds what was read up to the failure.
bool readWholeStream(std::istream& in, std::string& content);

// Reads a whole file. On failure returns the reason (as the system words it),
// with the offset at which reading stopped.
struct FileReadError {
    std::string reason;
    std::optional<std::size_t> offset;  // absent when the file could not be opened
};
std::optional<FileReadError> readWholeFile(const std::string& path, std::string& content);

// How the input is read. Detect: an ELF file by its magic, a C or C++ source
// by its name (.c, .h, .cc, .cpp, .cxx, .hh, .hpp, .hxx), Intel HEX and
// S-record images by their first record, then hex text or binary as
// looksLikeHexText tells.
enum class InputFormat { Detect, Hex, Binary, CSource, IntelHex, SRecord };

// The input options every command that reads descriptor bytes takes.
struct DescriptorInputOptions {
    InputFormat format = InputFormat::Detect;
    std::vector<std::string> symbols;     // --symbol, in order
    std::optional<std::uint64_t> at;      // --at
    std::optional<std::uint64_t> length;  // --length
    std::string file;                     // empty or "-" for stdin
};

// The input paragraph and options of the help texts.
extern const char* const kDescriptorInputHelp;

// A command's help: its usage, then `text` with the input paragraph put in
// for the mark "%INPUT%".
std::string helpWithInput(const char* usage, const char* text);

enum class InputArgument { Taken, Invalid, NotMine };

// Takes the input option at args[i] (--hex, --binary, --c, --ihex, --srec,
// --symbol NAME, --at ADDRESS, --length N), moving i past its value. Invalid
// sets `error` to the usage error.
InputArgument takeInputArgument(const Arguments& args, std::size_t& i,
                                DescriptorInputOptions& options, std::string& error);

// Reads the input the options name into `bytes`: the arrays or symbols one
// after the other. On failure writes "kavrolen-cli: COMMAND: ..." to
// streams.err (with `usage` after a usage error) and returns the exit code:
// kExitUsage for --at without --length or the reverse, kExitFailure for an
// input that cannot be read or that the options do not fit (--symbol on hex
// text, an ELF file without --symbol); kExitOk when the bytes were read.
int readDescriptorInput(const DescriptorInputOptions& options, const char* command,
                        const char* usage, CommandStreams streams,
                        std::vector<std::uint8_t>& bytes);

// The name the input is reported under: the file, or "<stdin>".
std::string inputName(const DescriptorInputOptions& options);

// One buffer to walk: `length` bytes from `offset`.
struct WalkSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Splits raw descriptor bytes as a device's descriptor set is laid out: a
// leading device descriptor (type 0x01), and a device qualifier (type 0x06)
// wherever a buffer starts, are walked alone over their bLength; a
// configuration or other speed configuration (type 0x02 or 0x07) is walked over
// its wTotalLength; both are bounded by what is left. From the first position
// that starts no such buffer (a zero length included) the rest is one buffer.
// Empty input gives one empty span, so that an empty walk is reported.
// With `bos` (the extended report's decode), a BOS set (type 0x0F) wherever a
// buffer starts is walked over its wTotalLength too.
std::vector<WalkSpan> splitDescriptorSet(ByteView input, bool bos = false);

}  // namespace kavrolen::cli
