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
    "Usage: kavrolen-cli decode [--single] [--extended] [--lf | --crlf]\n"
    "                           [--hex|--binary|--c|--ihex|--srec] [--symbol NAME]...\n"
    "                           [--at ADDRESS --length N] [FILE|-]\n";

constexpr const char* kDecodeHelpText =
    "Writes the report text of raw descriptor bytes read from FILE, or from stdin\n"
    "when FILE is '-' or missing, followed by the hex dumps of the walked buffers.\n"
    "\n"
    "The bytes are walked as a device's descriptor set is laid out: a leading\n"
    "device descriptor and a device qualifier alone, each configuration over its\n"
    "wTotalLength, and the rest, from the first byte that starts no such buffer,\n"
    "as one buffer. Arrays and symbols are read one after the other.\n"
    "\n"
    "%INPUT%"
    "\n"
    "Options:\n"
    "  --single   walk the whole input as one buffer\n"
    "  --extended the extended report: every decoder beyond the default report's\n"
    "  --lf       end lines with LF (the default)\n"
    "  --crlf     end lines with the report's own CR LF, as the window has them\n"
    "  --         take the next argument as FILE even if it starts with '-'\n"
    "\n"
    "Examples:\n"
    "  kavrolen-cli decode " KAVROLEN_INSTALLED_DOCS
    "examples/keyboard.hex\n"
    "  cat /sys/bus/usb/devices/1-1/descriptors | kavrolen-cli decode\n"
    "  kavrolen-cli decode src/usb_descriptors.c --symbol desc_device\n"
    "  kavrolen-cli decode build/firmware.elf --symbol desc_device --symbol "
    "desc_configuration\n"
    "  kavrolen-cli decode build/firmware.hex --at 0x08001A40 --length 0x62\n";

struct DecodeOptions {
    bool single = false;
    bool lf = false;
    bool crlf = false;
    bool extended = false;
    DescriptorInputOptions input;
};

int usageError(std::ostream& err, const std::string& message) {
    err << "kavrolen-cli: decode: " << message << '\n' << kDecodeUsage;
    return kExitUsage;
}

}  // namespace

int runDecode(const Arguments& args, CommandStreams streams) {
    DecodeOptions options;
    bool haveFile = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            std::string error;
            switch (takeInputArgument(args, i, options.input, error)) {
                case InputArgument::Taken:
                    continue;
                case InputArgument::Invalid:
                    return usageError(streams.err, error);
                case InputArgument::NotMine:
                    break;
            }
            if (arg == "--") {
                optionsEnded = true;
            } else if (arg == "--single") {
                options.single = true;
            } else if (arg == "--lf") {
                options.lf = true;
            } else if (arg == "--crlf") {
                options.crlf = true;
            } else if (arg == "--extended") {
                options.extended = true;
            } else if (arg == "-h" || arg == "--help") {
                streams.out << helpWithInput(kDecodeUsage, kDecodeHelpText) << '\n'
                            << controlsHelp();
                return finishOutput(streams.out, streams.err, kExitOk);
            } else {
                return usageError(streams.err, "unknown option '" + arg + "'");
            }
            continue;
        }
        if (haveFile) {
            return usageError(streams.err, "more than one input file ('" + options.input.file +
                                               "' and '" + arg + "')");
        }
        if (arg.empty()) {
            // Standard input is '-' or no FILE at all, never an empty name.
            return usageError(streams.err, "an empty file name ('-' reads stdin)");
        }
        haveFile = true;
        options.input.file = arg;
    }
    if (options.lf && options.crlf) {
        return usageError(streams.err, "--lf and --crlf exclude each other");
    }

    std::vector<std::uint8_t> bytes;
    if (const int status =
            readDescriptorInput(options.input, "decode", kDecodeUsage, streams, bytes);
        status != kExitOk) {
        return status;
    }

    const ByteView input(bytes.data(), bytes.size());
    const std::vector<WalkSpan> spans = options.single
                                            ? std::vector<WalkSpan>{{0, bytes.size()}}
                                            : splitDescriptorSet(input, options.extended);
    // The text is written as it is made, so that it is never held whole: a
    // large input would make hundreds of megabytes of it.
    StandardOutputSink sink(streams.out, options.crlf ? LineEnds::CrLf : LineEnds::Lf);
    ReportWriter writer;  // constructed reset
    writer.extendedReport = options.extended;
    writer.sink = &sink;
    writer.recordErrors = false;
    const StringList noStrings;
    for (const WalkSpan& span : spans) {
        walkDescriptors(writer, input.from(span.offset), span.length, noStrings);
    }
    writer.finishStream();
    sink.finish();
    return finishOutput(streams.out, streams.err, kExitOk);
}

}  // namespace kavrolen::cli
