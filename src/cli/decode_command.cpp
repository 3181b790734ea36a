// SPDX-License-Identifier: Apache-2.0
// decode: the report text of raw descriptor bytes read from a file or stdin.
#include <istream>
#include <ostream>

#include "base/utf_text.h"
#include "cli/cli_commands.h"
#include "cli/command_help.h"
#include "cli/command_output.h"
#include "cli/descriptor_input.h"
#include "report/descriptor_walker.h"

namespace kavrolen::cli {
namespace {

constexpr const char* kDecodeUsage =
    "Usage: kavrolen-cli decode [--single] [--extended] [--lf | --crlf] [--hex|--binary] "
    "[FILE|-]\n";

constexpr const char* kDecodeHelp =
    "Usage: kavrolen-cli decode [--single] [--extended] [--lf | --crlf] [--hex|--binary] "
    "[FILE|-]\n"
    "\n"
    "Writes the report text of raw descriptor bytes read from FILE, or from stdin\n"
    "when FILE is '-' or missing, followed by the hex dumps of the walked buffers.\n"
    "\n"
    "The bytes are walked as a device's descriptor set is laid out: a leading\n"
    "device descriptor and a device qualifier alone, each configuration over its\n"
    "wTotalLength, and the rest, from the first byte that starts no such buffer,\n"
    "as one buffer.\n"
    "\n"
    "Input is hex text when it holds no control byte other than tab, CR and LF;\n"
    "anything else is binary. Hex text is bytes as '0x12' or as runs of digit\n"
    "pairs ('12 01', '120100'), separated by blanks, tabs, commas or line breaks;\n"
    "'#' starts a comment that runs to the end of the line.\n"
    "\n"
    "Options:\n"
    "  --single   walk the whole input as one buffer\n"
    "  --extended the extended report: every decoder beyond the default report's\n"
    "  --lf       end lines with LF instead of the report's CR LF\n"
    "  --crlf     end lines with CR LF (the default)\n"
    "  --hex      read the input as hex text\n"
    "  --binary   read the input as raw bytes\n"
    "  --         take the next argument as FILE even if it starts with '-'\n"
    "\n"
    "Examples:\n"
    "  kavrolen-cli decode " KAVROLEN_INSTALLED_DOCS
    "examples/keyboard.hex\n"
    "  cat /sys/bus/usb/devices/1-1/descriptors | kavrolen-cli decode --lf\n";

enum class Format { Detect, Hex, Binary };

struct DecodeOptions {
    bool single = false;
    bool lf = false;
    bool extended = false;
    Format format = Format::Detect;
    std::string file;  // empty or "-" for stdin
};

int usageError(std::ostream& err, const std::string& message) {
    err << "kavrolen-cli: decode: " << message << '\n' << kDecodeUsage;
    return kExitUsage;
}

std::string withLfLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

int runDecode(const Arguments& args, CommandStreams streams) {
    DecodeOptions options;
    bool haveFile = false;
    bool haveHex = false;
    bool haveBinary = false;
    bool crlf = false;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnded = true;
            } else if (arg == "--single") {
                options.single = true;
            } else if (arg == "--lf") {
                options.lf = true;
            } else if (arg == "--crlf") {
                crlf = true;
            } else if (arg == "--extended") {
                options.extended = true;
            } else if (arg == "--hex") {
                haveHex = true;
            } else if (arg == "--binary") {
                haveBinary = true;
            } else if (arg == "-h" || arg == "--help") {
                streams.out << kDecodeHelp;
                return finishOutput(streams.out, streams.err, kExitOk);
            } else {
                return usageError(streams.err, "unknown option '" + arg + "'");
            }
            continue;
        }
        if (haveFile) {
            return usageError(
                streams.err, "more than one input file ('" + options.file + "' and '" + arg + "')");
        }
        if (arg.empty()) {
            // Standard input is '-' or no FILE at all, never an empty name.
            return usageError(streams.err, "an empty file name ('-' reads stdin)");
        }
        haveFile = true;
        options.file = arg;
    }
    if (options.lf && crlf) {
        return usageError(streams.err, "--lf and --crlf exclude each other");
    }
    if (haveHex && haveBinary) {
        return usageError(streams.err, "--hex and --binary exclude each other");
    }
    options.format = haveHex ? Format::Hex : haveBinary ? Format::Binary : Format::Detect;

    const bool fromStdin = options.file.empty() || options.file == "-";
    const std::string name = fromStdin ? "<stdin>" : options.file;
    std::string content;
    if (fromStdin) {
        if (!readWholeStream(streams.in, content)) {
            streams.err << "kavrolen-cli: decode: " << name << ": read error after byte "
                        << content.size() << '\n';
            return kExitFailure;
        }
    } else if (const auto error = readWholeFile(options.file, content)) {
        streams.err << "kavrolen-cli: decode: " << name << ": ";
        if (error->offset) {
            streams.err << "read error after byte " << *error->offset << ": ";
        } else {
            streams.err << "cannot open: ";
        }
        streams.err << error->reason << '\n';
        return kExitFailure;
    }

    std::vector<std::uint8_t> bytes;
    const bool hex = options.format == Format::Hex ||
                     (options.format == Format::Detect && looksLikeHexText(content));
    if (hex) {
        if (const auto error = parseHexText(content, bytes)) {
            streams.err << "kavrolen-cli: decode: " << name << ':' << error->line << ':'
                        << error->column << ": " << error->message << '\n';
            return kExitFailure;
        }
    } else {
        bytes.assign(content.begin(), content.end());
    }

    const ByteView input(bytes.data(), bytes.size());
    const std::vector<WalkSpan> spans = options.single
                                            ? std::vector<WalkSpan>{{0, bytes.size()}}
                                            : splitDescriptorSet(input, options.extended);
    ReportWriter writer;  // constructed reset
    writer.extendedReport = options.extended;
    const StringList noStrings;
    for (const WalkSpan& span : spans) {
        walkDescriptors(writer, input.from(span.offset), span.length, noStrings);
    }

    std::string text = utf16ToUtf8(writer.ReportText);
    text += utf16ToUtf8(writer.WholeDumpText);
    if (options.lf) {
        text = withLfLineBreaks(text);
    }
    streams.out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return finishOutput(streams.out, streams.err, kExitOk);
}

}  // namespace kavrolen::cli
