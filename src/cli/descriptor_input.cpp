// SPDX-License-Identifier: Apache-2.0
#include "cli/descriptor_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>

#include "base/file_path.h"
#include "firmware/c_arrays.h"
#include "firmware/elf_symbols.h"
#include "firmware/image_records.h"

namespace kavrolen::cli {

// Gets the bytes a command works on out of a file or stdin, whatever format holds them, and cuts
// them into spans for the walk. takeInputArgument collects the options one argument at a time;
// readDescriptorInput then reads the whole content, settles its kind, refuses options that do not
// fit that kind and hands the content to the matching parser. Without a forced format the kind
// depends on an ordered series of tests, of which the check for control bytes here tells text from
// binary. splitDescriptorSet works on the finished bytes alone.
bool looksLikeHexText(std::string_view input) {
    for (const char c : input) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

// Appends to content without clearing it. True means the end of the data was reached; false means
// there is no buffer or that reading threw, and content then holds what came before the failure.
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
            // Zero and the -1 of a buffer that expects no more data both fall through to the
            // single byte read, which settles whether the end is really reached.
            const std::streamsize available = buffer->in_avail();
            if (available > 0) {
                const std::streamsize wanted =
                    available < std::streamsize(sizeof chunk) ? available : sizeof chunk;
                content.append(chunk, static_cast<std::size_t>(buffer->sgetn(chunk, wanted)));
                continue;
            }
            const Traits::int_type next = buffer->sbumpc();
            // A data byte 0xFF is not mistaken for the end: sbumpc returns it as 255, which
            // differs from eof.
            if (Traits::eq_int_type(next, Traits::eof())) {
                return true;
            }
            content.push_back(Traits::to_char_type(next));
        }
    } catch (...) {
        return false;
    }
}

// An empty result means success. In an error, a missing offset says the file could not be opened,
// and a present one counts the bytes read before the failure; it is the size of content, so
// content must come in empty.
std::optional<FileReadError> readWholeFile(const std::string& path, std::string& content) {
    // Cleared so that a value left by an earlier call is not reported as the reason when the open
    // fails without setting errno.
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openFileUtf8(path, "rb"),
                                                               &std::fclose);
    if (!file) {
        return FileReadError{errno != 0 ? std::strerror(errno) : "cannot open", std::nullopt};
    }
    char chunk[65536];
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        // Appended before the error test, so that the bytes of a partial last chunk count in the
        // reported offset.
        content.append(chunk, got);
        // A short read means the end or an error, and only ferror tells which. A file of exactly
        // 65536 bytes takes a second read, which returns 0 and ends the loop.
        if (got < sizeof chunk) {
            if (std::ferror(file.get())) {
                return FileReadError{errno != 0 ? std::strerror(errno) : "read error",
                                     content.size()};
            }
            return std::nullopt;
        }
    }
}

// %MAXRANGE% is filled in by helpWithInput, so the limit shown is the one that --length is checked
// against.
const char* const kDescriptorInputHelp =
    "Input: FILE is read as what it is. An ELF file (an object file, an\n"
    "executable, a firmware image) is known by its first bytes and read with\n"
    "--symbol; a C or C++ source by its name (.c .h .cc .cpp .cxx .hh .hpp .hxx);\n"
    "Intel HEX and S-record images by their first record, read with --at and\n"
    "--length; other text is hex text: bytes as '0x12' or as runs of digit pairs\n"
    "('12 01', '120100'), separated by blanks, tabs, commas or line breaks, '#'\n"
    "starting a comment to the end of the line; anything else is binary.\n"
    "\n"
    "Of a C source the byte arrays are read (uint8_t, unsigned char, char, u8,\n"
    "BYTE and the like): integer, character and string literals, casts,\n"
    "comments. A macro or an expression in an array is an error naming its line:\n"
    "check the built image instead.\n"
    "\n"
    "Input options:\n"
    "  --hex          read the input as hex text\n"
    "  --binary       read the input as raw bytes (a binary image with --at)\n"
    "  --c            read the input as a C or C++ source\n"
    "  --ihex         read the input as an Intel HEX image\n"
    "  --srec         read the input as a Motorola S-record image\n"
    "  --symbol NAME  the array NAME of a C source (without it, every byte array\n"
    "                 in file order), the bytes of symbol NAME of an ELF file;\n"
    "                 repeatable, the bytes in the order given\n"
    "  --at ADDRESS   the first byte's address in an Intel HEX or S-record image,\n"
    "                 its offset in a binary image (hex as 0x..., or decimal)\n"
    "  --length N     how many bytes from there (at most %MAXRANGE%); every one must\n"
    "                 be in the image\n";

// The order of the two replacements matters: %MAXRANGE% stands inside the input help and can only
// be found once that has taken the place of %INPUT%. Only the first occurrence of each mark is
// replaced, and a text without a mark stays as it is.
std::string helpWithInput(const char* usage, const char* text) {
    std::string help = std::string(usage) + "\n" + text;
    const std::string mark = "%INPUT%";
    if (const std::size_t at = help.find(mark); at != std::string::npos) {
        help.replace(at, mark.size(), kDescriptorInputHelp);
    }
    const std::string limit = "%MAXRANGE%";
    if (const std::size_t at = help.find(limit); at != std::string::npos) {
        help.replace(at, limit.size(), std::to_string(firmware::kMaxImageRange));
    }
    return help;
}

namespace {

// Accepts plain digits only, with no sign, blank or suffix. "0x62" gives 6, then 6 * 16 + 2 = 98.
// A bare "0x" is too short to count as hex and fails as decimal at the 'x'.
std::optional<std::uint64_t> parseNumberArgument(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::size_t start = hex ? 2 : 0;
    // The digit limits keep the sum below from overflowing 64 bits: 16 hex digits fill them
    // exactly, and 19 nines are still below 2^64. Leading zeros count towards the limit.
    if (text.size() <= start || text.size() - start > (hex ? 16u : 19u)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const int digit =
            hex ? hexDigitValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// The one spelling of each format option, used both to recognise the argument and to name it in
// the message about two that clash.
const char* formatOption(InputFormat format) {
    switch (format) {
        case InputFormat::Hex:
            return "--hex";
        case InputFormat::Binary:
            return "--binary";
        case InputFormat::CSource:
            return "--c";
        case InputFormat::IntelHex:
            return "--ihex";
        case InputFormat::SRecord:
            return "--srec";
        case InputFormat::Detect:
            break;
    }
    return "";
}

// Goes by the name alone and minds the case, so "a.C" is not taken as a source.
bool hasSourceName(const std::string& file) {
    const std::size_t dot = file.rfind('.');
    // A separator after the last dot means that the dot belongs to a directory: "src.c/data" has
    // no extension.
    if (dot == std::string::npos || file.find_first_of("/\\", dot) != std::string::npos) {
        return false;
    }
    const std::string extension = file.substr(dot + 1);
    for (const char* known : {"c", "h", "cc", "cpp", "cxx", "hh", "hpp", "hxx"}) {
        if (extension == known) {
            return true;
        }
    }
    return false;
}

// What an input turned out to be, for the options that fit it.
enum class InputKind { HexText, Binary, CSource, Elf, IntelHex, SRecord };

const char* kindName(InputKind kind) {
    switch (kind) {
        case InputKind::HexText:
            return "hex text";
        case InputKind::Binary:
            return "a binary file";
        case InputKind::CSource:
            return "a C source";
        case InputKind::Elf:
            return "an ELF file";
        case InputKind::IntelHex:
            return "an Intel HEX image";
        case InputKind::SRecord:
            return "an S-record image";
    }
    return "";
}

// A format given by option wins without a look at the content. The tests after the switch run from
// the most certain sign to the least, and their order decides the result where several would
// match.
InputKind inputKind(const DescriptorInputOptions& options, const std::string& content) {
    switch (options.format) {
        case InputFormat::Hex:
            return InputKind::HexText;
        case InputFormat::Binary:
            return InputKind::Binary;
        case InputFormat::CSource:
            return InputKind::CSource;
        case InputFormat::IntelHex:
            return InputKind::IntelHex;
        case InputFormat::SRecord:
            return InputKind::SRecord;
        case InputFormat::Detect:
            break;
    }
    // Comes before the name test, so an ELF file is read by symbol even if it is called "x.c".
    if (firmware::looksLikeElf(content)) {
        return InputKind::Elf;
    }
    // A source is text as well, so it has to be picked out by name before the text tests; one
    // without such a name needs --c.
    if (hasSourceName(options.file)) {
        return InputKind::CSource;
    }
    if (!looksLikeHexText(content)) {
        return InputKind::Binary;
    }
    // Records are made of printable characters and pass the text test, so they are looked for
    // before the input is settled as plain hex text.
    if (const auto records = firmware::detectRecordFormat(content)) {
        return *records == firmware::RecordFormat::IntelHex ? InputKind::IntelHex
                                                            : InputKind::SRecord;
    }
    return InputKind::HexText;
}

// The option error of an input of this kind, if the options do not fit it.
std::optional<std::string> optionsMisfit(const DescriptorInputOptions& options, InputKind kind) {
    // Testing the address is enough, because readDescriptorInput has already refused an address
    // without a length and the reverse.
    const bool range = options.at.has_value();
    const bool symbols = !options.symbols.empty();
    const std::string what = std::string(" (the input is ") + kindName(kind) + ")";
    // First what a kind cannot do without, then, after the switch, what it cannot use. An ELF file
    // with both --symbol and --at passes the switch and is refused by the range test below.
    switch (kind) {
        case InputKind::Elf:
            if (!symbols) {
                return "an ELF file is read by symbol: name the descriptor arrays with "
                       "--symbol NAME";
            }
            break;
        case InputKind::IntelHex:
        case InputKind::SRecord:
            if (!range) {
                return std::string(kindName(kind)) +
                       " is read by address: give the range with --at ADDRESS --length N";
            }
            break;
        default:
            break;
    }
    if (symbols && kind != InputKind::Elf && kind != InputKind::CSource) {
        return "--symbol goes with a C source or an ELF file" + what;
    }
    if (range && kind != InputKind::IntelHex && kind != InputKind::SRecord &&
        kind != InputKind::Binary) {
        return "--at and --length go with an Intel HEX, S-record or binary image" + what;
    }
    return std::nullopt;
}

}  // namespace

// No FILE and '-' both stand for stdin and get the same name in the messages.
std::string inputName(const DescriptorInputOptions& options) {
    return options.file.empty() || options.file == "-" ? "<stdin>" : options.file;
}

// NotMine leaves i, options and error untouched, so the caller can try its own options on the same
// argument. Taken leaves i on the last argument used, and error is set only with Invalid.
InputArgument takeInputArgument(const Arguments& args, std::size_t& i,
                                DescriptorInputOptions& options, std::string& error) {
    const std::string& arg = args[i];
    static constexpr InputFormat kFormats[] = {InputFormat::Hex, InputFormat::Binary,
                                               InputFormat::CSource, InputFormat::IntelHex,
                                               InputFormat::SRecord};
    for (const InputFormat format : kFormats) {
        if (arg != formatOption(format)) {
            continue;
        }
        // Repeating the same format is allowed; only two different ones clash, as in "--hex and
        // --ihex exclude each other".
        if (options.format != InputFormat::Detect && options.format != format) {
            error =
                std::string(formatOption(options.format)) + " and " + arg + " exclude each other";
            return InputArgument::Invalid;
        }
        options.format = format;
        return InputArgument::Taken;
    }
    if (arg != "--symbol" && arg != "--at" && arg != "--length") {
        return InputArgument::NotMine;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = arg + (arg == "--symbol" ? " needs a name"
                       : arg == "--at"   ? " needs an address"
                                         : " needs a number of bytes");
        return InputArgument::Invalid;
    }
    // Moves the caller's index on to the value, so that its loop does not read the value as an
    // argument of its own.
    const std::string& value = args[++i];
    if (arg == "--symbol") {
        // The order is kept, since it decides the order of the bytes in the result.
        options.symbols.push_back(value);
        return InputArgument::Taken;
    }
    const auto number = parseNumberArgument(value);
    // Bound to the field the option fills, so that the test for a repeat and the final assignment
    // serve both options.
    std::optional<std::uint64_t>& slot = arg == "--at" ? options.at : options.length;
    if (slot) {
        error = arg + " is given twice";
        return InputArgument::Invalid;
    }
    // Address 0 is valid. The test for a missing number has to come first, as the comparison reads
    // the value.
    if (arg == "--at" && (!number || *number >= firmware::kImageAddressLimit)) {
        error =
            "--at takes an address of at most 32 bits, hex (0x...) or decimal, not '" + value + "'";
        return InputArgument::Invalid;
    }
    if (arg == "--length" && (!number || *number == 0 || *number > firmware::kMaxImageRange)) {
        error = "--length takes a number of bytes from 1 to " +
                std::to_string(firmware::kMaxImageRange) + ", hex (0x...) or decimal, not '" +
                value + "'";
        return InputArgument::Invalid;
    }
    // Reached only with a checked number, so a refused value leaves the field empty.
    slot = number;
    return InputArgument::Taken;
}

// On success bytes holds the input's bytes. On a failure the message has been written here and the
// caller only returns the code. The named arrays are appended to bytes, so it must come in empty.
int readDescriptorInput(const DescriptorInputOptions& options, const char* command,
                        const char* usage, CommandStreams streams,
                        std::vector<std::uint8_t>& bytes) {
    const std::string prefix = std::string("kavrolen-cli: ") + command + ": ";
    // Can only be checked once all arguments are in, because the two arrive separately and in
    // either order. It is the one usage error here, and it comes before anything is read; later
    // failures return kExitFailure.
    if (options.at.has_value() != options.length.has_value()) {
        streams.err << prefix << "--at and --length go together\n" << usage;
        return kExitUsage;
    }
    const std::string name = inputName(options);
    std::string content;
    if (name == "<stdin>") {
        if (!readWholeStream(streams.in, content)) {
            streams.err << prefix << name << ": read error after byte " << content.size() << '\n';
            return kExitFailure;
        }
    } else if (const auto error = readWholeFile(options.file, content)) {
        streams.err << prefix << name << ": ";
        if (error->offset) {
            streams.err << "read error after byte " << *error->offset << ": ";
        } else {
            streams.err << "cannot open: ";
        }
        streams.err << error->reason << '\n';
        return kExitFailure;
    }
    auto fail = [&](std::size_t line, const std::string& message) {
        streams.err << prefix << name;
        if (line != 0) {
            streams.err << ':' << line;
        }
        streams.err << ": " << message << '\n';
        return kExitFailure;
    };
    // The options are valid; an input they do not fit is the wrong input.
    const InputKind kind = inputKind(options, content);
    if (const auto misfit = optionsMisfit(options, kind)) {
        return fail(0, *misfit);
    }
    std::vector<firmware::NamedBytes> parts;
    switch (kind) {
        case InputKind::HexText:
            // Reported here and not through fail, because this error has a column too and may get
            // a hint added.
            if (const auto error = parseHexText(content, bytes)) {
                streams.err << prefix << name << ':' << error->line << ':' << error->column << ": "
                            << error->message;
                // A brace is never hex text but opens every C array: a source
                // that came without its name (stdin, another extension) was
                // read as hex text, and the message alone would not say why.
                if (options.format == InputFormat::Detect &&
                    content.find('{') != std::string::npos) {
                    streams.err << " (read as hex text; --c reads a C or C++ source)";
                }
                streams.err << '\n';
                return kExitFailure;
            }
            return kExitOk;
        case InputKind::Binary:
            // The length is known to be present along with the address from the check at the top.
            if (options.at) {
                if (const auto error =
                        firmware::sliceBinaryImage(content, *options.at, *options.length, bytes)) {
                    return fail(error->line, error->message);
                }
                return kExitOk;
            }
            bytes.assign(content.begin(), content.end());
            return kExitOk;
        case InputKind::IntelHex:
        case InputKind::SRecord:
            // Both values can be read without a test: optionsMisfit has refused these kinds
            // without an address, and the check at the top one without a length.
            if (const auto error = firmware::readImageRange(content,
                                                            kind == InputKind::IntelHex
                                                                ? firmware::RecordFormat::IntelHex
                                                                : firmware::RecordFormat::SRecord,
                                                            *options.at, *options.length, bytes)) {
                return fail(error->line, error->message);
            }
            return kExitOk;
        case InputKind::CSource:
            if (const auto error = firmware::readSourceArrays(content, options.symbols, parts)) {
                return fail(error->line, error->message);
            }
            break;
        case InputKind::Elf:
            // At least one symbol is present here, since optionsMisfit refuses an ELF file without
            // any. The error is plain text with no line, hence the 0.
            if (const auto error = firmware::readElfSymbols(content, options.symbols, parts)) {
                return fail(0, *error);
            }
            break;
    }
    // The arrays are joined without a gap and their names dropped, so a device descriptor and a
    // configuration from two arrays look to splitDescriptorSet like one set read from a device.
    for (const firmware::NamedBytes& part : parts) {
        bytes.insert(bytes.end(), part.bytes.begin(), part.bytes.end());
    }
    return kExitOk;
}

// The spans follow each other without gaps, cover the whole input and number at least one. A
// device descriptor of 18 bytes, a configuration with wTotalLength 34 and 5 bytes of something
// else give {0, 18}, {18, 34} and {52, 5}.
std::vector<WalkSpan> splitDescriptorSet(ByteView input, bool bos) {
    std::vector<WalkSpan> spans;
    std::size_t position = 0;
    const std::size_t size = input.size();
    // Position never passes size, because length is cut to what is left; the unsigned subtraction
    // relies on that. Two bytes are needed to reach the type.
    while (size - position >= 2) {
        const std::size_t left = size - position;
        const std::uint8_t type = input.u8(position + 1);
        std::size_t length = 0;
        // These two types state their own size in the first byte. A device descriptor counts only
        // at the very start; a later one ends the splitting, and everything from there on becomes
        // the last span.
        if ((type == 0x01 && position == 0) || type == 0x06) {
            length = input.u8(position);
        } else if ((type == 0x02 || type == 0x07 || (bos && type == 0x0F)) && left >= 4) {
            // The first byte covers only the header here; the total length in bytes 2 and 3 takes
            // in what follows it. With fewer than 4 bytes left it cannot be read, so length stays
            // 0 and the bytes go to the last span.
            length = input.u16(position + 2);
        }
        if (length == 0) {
            break;  // not the start of a buffer, or one that would never end
        }
        // A buffer cut short keeps what there is: a total length of 34 with 20 bytes left gives a
        // span of 20 and ends the loop.
        if (length > left) {
            length = left;
        }
        spans.push_back({position, length});
        position += length;
    }
    // Takes the rest, even a single byte. When the buffers used up the input nothing is added,
    // while empty input gets the span {0, 0}.
    if (position < size || spans.empty()) {
        spans.push_back({position, size - position});
    }
    return spans;
}

}  // namespace kavrolen::cli
