// SPDX-License-Identifier: Apache-2.0
#include "cli/command_help.h"

#include <string>

namespace kavrolen::cli {
namespace {

constexpr const char* kProgramUsage =
    "Usage: kavrolen-cli [--simulate FILE | --demo] COMMAND [ARGS]";

constexpr const char* kSelectorHelp =
    "Choosing devices (the same in list, tree, report, capture and check):\n"
    "  N                 device N of the list, numbered from 1 as 'list' shows it\n"
    "  all               every device\n"
    "  PATH              the node with that port path: 1-1.3 a device or hub,\n"
    "                    usb1 a root hub, usbhc1 a host controller\n"
    "  -s [[bus]:][devnum]\n"
    "                    devices with that bus and/or device number (decimal)\n"
    "  -d [vendor]:[product]\n"
    "                    devices with those IDs (hex); either side may be left out\n"
    "  --serial TEXT     devices whose serial number holds TEXT\n"
    "  --name TEXT       devices whose label (as 'list' shows it) holds TEXT\n"
    "  --class CLASS     devices of that class, or with an interface of that class\n"
    "                    in the active configuration: a code in hex (03, 0x03,\n"
    "                    ff) or a name (audio, cdc, hid, hub, mass-storage, video,\n"
    "                    printer, vendor-specific, ...; a wrong name lists them)\n"
    "  TEXT is compared without regard to the case of ASCII letters; --serial,\n"
    "  --name and --class choose hubs and devices on a port only. Given\n"
    "  together, a device must match every one. Nothing matching is an error\n"
    "  (exit 1) that names what was asked for.\n";

constexpr const char* kListUsage =
    "Usage: kavrolen-cli [--simulate FILE | --demo] list [--hubs] [-v] [--json] [--mask-serials] "
    "[N|all|PATH] [-s [[bus]:][devnum]] [-d [vendor]:[product]] [--serial TEXT] [--name TEXT] "
    "[--class CLASS]";
constexpr const char* kListHelp =
    "Usage: kavrolen-cli [--simulate FILE | --demo] list [--hubs] [-v] [--json]\n"
    "                    [--mask-serials] [N|all|PATH] [-s [[bus]:][devnum]]\n"
    "                    [-d [vendor]:[product]] [--serial TEXT] [--name TEXT]\n"
    "                    [--class CLASS]\n"
    "\n"
    "Lists the attached USB devices, one line each, in the order and with the\n"
    "numbers of the window's drop-down list:\n"
    "\n"
    "  N: PORTPATH Bus BBB Device DDD: ID vvvv:pppp SPEED LABEL\n"
    "\n"
    "PORTPATH is the stable name of the port the device is on (1-1.3: bus 1, port\n"
    "1 of the root hub, port 3 of the hub there); BBB and DDD are the bus and\n"
    "device numbers ('---' where the system has none); SPEED is written as lsusb\n"
    "writes it (1.5M, 12M, 480M, 5000M, 10000M, 20000M); LABEL is the product\n"
    "string and IDs. Fields are separated by single blanks and the label comes\n"
    "last, so 'cut -d\" \" -f2' gives the port paths. Lines end in LF.\n"
    "\n"
    "Options:\n"
    "  --hubs     list the root hubs and hubs too ('-' in place of their number)\n"
    "  -v, --verbose\n"
    "             add the serial number: ' Serial=TEXT' after the label ('?' when\n"
    "             its string cannot be read; nothing for a device without one)\n"
    "  --mask-serials\n"
    "             write every serial number as X, one for each character\n"
    "  --json     write one JSON document instead (described in\n"
    "             " KAVROLEN_INSTALLED_DOCS
    "json.md.gz)\n"
    "\n"
    "%SELECTORS%"
    "\n"
    "Examples:\n"
    "  kavrolen-cli list\n"
    "  kavrolen-cli list --hubs -s 3:\n"
    "  kavrolen-cli list -d 4b56:\n"
    "  kavrolen-cli list -v --class hid\n"
    "  kavrolen-cli list --json | jq -r '.nodes[] | .portPath + \" \" + .label'\n";

constexpr const char* kTreeUsage =
    "Usage: kavrolen-cli [--simulate FILE | --demo] tree [-v] [--json] [--mask-serials] [N|PATH] "
    "[-s [[bus]:][devnum]] [-d [vendor]:[product]] [--serial TEXT] [--name TEXT] [--class "
    "CLASS]";
constexpr const char* kTreeHelp =
    "Usage: kavrolen-cli [--simulate FILE | --demo] tree [-v] [--json]\n"
    "                    [--mask-serials] [N|PATH] [-s [[bus]:][devnum]]\n"
    "                    [-d [vendor]:[product]] [--serial TEXT] [--name TEXT]\n"
    "                    [--class CLASS]\n"
    "\n"
    "Shows the USB tree: each host controller with its description, its root\n"
    "hub, and on each port the hub or device plugged in, hubs behind hubs to any\n"
    "depth. A line gives the port number, the port path, the bus and device\n"
    "numbers, the IDs, the speed, the label and, where the system tells it, the\n"
    "driver bound to the interfaces (Driver=...). Lines end in LF. On Linux a\n"
    "label's product string is the kernel's copy, read in the device's first\n"
    "language, which can differ from list's English one (not with --json or\n"
    "--name).\n"
    "\n"
    "A port path or a device number shows the tree below that node; -s, -d,\n"
    "--serial, --name and --class show the controllers that hold a match and\n"
    "mark each match with '<='.\n"
    "\n"
    "Options:\n"
    "  -v, --verbose  also the serial numbers (as list -v shows them), the\n"
    "                 interfaces of each active configuration (class, subclass,\n"
    "                 protocol, driver) and the empty ports\n"
    "  --mask-serials write every serial number as X, one for each character\n"
    "  --json         write one JSON document instead (described in\n"
    "                 " KAVROLEN_INSTALLED_DOCS
    "json.md.gz)\n"
    "\n"
    "%SELECTORS%"
    "\n"
    "Examples:\n"
    "  kavrolen-cli tree\n"
    "  kavrolen-cli tree -v 1-1\n"
    "  kavrolen-cli tree -d :0001\n";

constexpr const char* kReportUsage =
    "Usage: kavrolen-cli [--simulate FILE | --demo] report N|all|PATH [-s [[bus]:][devnum]] [-d "
    "[vendor]:[product]] [--serial TEXT] [--name TEXT] [--class CLASS] [-o FILE | --lf | --crlf "
    "| --json] [--extended] [--mask-serials]";
constexpr const char* kReportHelp =
    "Usage: kavrolen-cli [--simulate FILE | --demo] report N|all|PATH\n"
    "                    [-s [[bus]:][devnum]] [-d [vendor]:[product]]\n"
    "                    [--serial TEXT] [--name TEXT] [--class CLASS]\n"
    "                    [-o FILE | --lf | --crlf | --json] [--extended]\n"
    "                    [--mask-serials]\n"
    "\n"
    "Writes the report of each chosen device, in list order, separated by an\n"
    "empty line: byte for byte the text the window shows. A hub's port path\n"
    "gives the hub's report, built like a device's from its connection\n"
    "information on its parent's port.\n"
    "\n"
    "Line ends: on stdout the report keeps its own CR LF line breaks (--crlf\n"
    "says so explicitly); --lf writes LF instead, for a terminal, grep and diff.\n"
    "-o FILE writes exactly the bytes of the window's \"Save to file...\"\n"
    "(single-byte text, CR LF, no byte order mark), whole or not at all.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE  write the saved report's bytes to FILE\n"
    "  --lf               LF line breaks on stdout\n"
    "  --crlf             CR LF line breaks on stdout (the default)\n"
    "  --json             one JSON document (UTF-8, LF): each report's node, its\n"
    "                     default and extended text and everything they were\n"
    "                     made from (" KAVROLEN_INSTALLED_DOCS
    "json.md.gz)\n"
    "  --extended         the extended report: every block beyond the default\n"
    "                     report's\n"
    "  --mask-serials     the serial number strings as X, one for each character,\n"
    "                     in every language (for a report to pass on)\n"
    "\n"
    "%SELECTORS%"
    "\n"
    "Examples:\n"
    "  kavrolen-cli report 1-1.3 --lf\n"
    "  kavrolen-cli report -d 4b56:0001 -o board.txt\n"
    "  kavrolen-cli report all --json | jq '.reports[].snapshot.strings'\n";

constexpr const char* kCaptureUsage =
    "Usage: kavrolen-cli [--simulate FILE | --demo] capture FILE [--mask-serials] [N|all|PATH] "
    "[-s [[bus]:][devnum]] [-d [vendor]:[product]] [--serial TEXT] [--name TEXT] [--class "
    "CLASS]";
constexpr const char* kCaptureHelp =
    "Usage: kavrolen-cli [--simulate FILE | --demo] capture FILE [--mask-serials]\n"
    "                    [N|all|PATH] [-s [[bus]:][devnum]] [-d [vendor]:[product]]\n"
    "                    [--serial TEXT] [--name TEXT] [--class CLASS]\n"
    "\n"
    "Records the USB stack, with every answer that list, tree and the reports of\n"
    "the chosen devices (every device when none is chosen) get from it, as a\n"
    "fixture for --simulate. Bus and device numbers, kernel names and drivers\n"
    "are recorded too. The file is written whole or not at all.\n"
    "\n"
    "Options:\n"
    "  --mask-serials  record every serial number string as X, one for each\n"
    "                  character, in every language: the capture replays to\n"
    "                  reports with the masked text, for a bug report that must\n"
    "                  not carry serial numbers\n"
    "\n"
    "%SELECTORS%"
    "\n"
    "Examples:\n"
    "  kavrolen-cli capture stack.json\n"
    "  kavrolen-cli capture board.json -d 4b56:0001\n"
    "  kavrolen-cli capture bug.json --mask-serials --serial 0451\n"
    "  kavrolen-cli --simulate stack.json report all\n";

constexpr const char* kDecodeUsage =
    "Usage: kavrolen-cli decode [--single] [--extended] [--lf | --crlf] [--hex|--binary] "
    "[FILE|-]";

// The help texts with the selector paragraph put in, made once.
const char* withSelectors(const char* help) {
    static thread_local std::string text;
    text = help;
    const std::string mark = "%SELECTORS%";
    const std::size_t at = text.find(mark);
    if (at != std::string::npos) {
        text.replace(at, mark.size(), kSelectorHelp);
    }
    return text.c_str();
}

}  // namespace

const char* programHelp() {
    return "Usage: kavrolen-cli [--simulate FILE | --demo] COMMAND [ARGS]\n"
           "\n"
           "USB descriptor reports on the command line.\n"
           "\n"
           "Commands (kavrolen-cli COMMAND --help tells more of each):\n"
           "  list [--hubs] [-v] [--json] [SELECTOR]\n"
           "                      the attached devices, one line each: number, port\n"
           "                      path, bus and device numbers, IDs, speed, label\n"
           "                      (-v: and serial number)\n"
           "  tree [-v] [--json] [SELECTOR]\n"
           "                      controllers, hubs and devices as a tree\n"
           "  report SELECTOR [-o FILE | --lf | --crlf | --json] [--extended]\n"
           "                      the report of each chosen device or hub\n"
           "  capture FILE [SELECTOR]\n"
           "                      record the USB stack, with every answer, as a fixture\n"
           "                      for --simulate\n"
           "  decode [--single] [--extended] [--lf | --crlf] [--hex|--binary] [FILE|-]\n"
           "                      decode raw descriptor bytes (binary or hex text)\n"
           "  check SELECTOR [--json] [--strict]\n"
           "  check --decode FILE [--speed low|full|high|super|super+] [--json] [--strict]\n"
           "                      check the descriptors of each chosen device or hub, or\n"
           "                      of raw descriptor bytes, rule by rule (exit 3 on errors)\n"
           "\n"
           "SELECTOR: N (from 'list'), all, a port path (1-1.3, usb1),\n"
           "  -s [[bus]:][devnum], -d [vendor]:[product], as lsusb takes them,\n"
           "  --serial TEXT, --name TEXT, --class CLASS (hex code or name).\n"
           "--mask-serials (list, tree, report, capture) writes serial numbers as X.\n"
           "\n"
           "Line ends: report and decode keep the report's CR LF on stdout (--lf for\n"
           "LF); list, tree and JSON use LF. report -o FILE writes the bytes of the\n"
           "window's save.\n"
           "\n"
           "Options:\n"
           "  --simulate FILE     read a simulated USB stack from a JSON fixture\n"
           "  --demo              read the built-in demo USB stack\n"
           "  -h, --help          show this help\n"
           "  --version           show the version\n"
           "\n"
           "Examples:\n"
           "  kavrolen-cli list\n"
           "  kavrolen-cli tree -v\n"
           "  kavrolen-cli report 1-1.3 --lf\n"
           "  kavrolen-cli list -d 4b56: --json | jq '.nodes[].portPath'\n"
           "\n"
           "Exit codes: 0 success, 1 an input, device or file error (or nothing\n"
           "matched), 2 a usage error (an empty file name, an option that takes one\n"
           "value given twice), 3 check found an error.\n";
}

const char* commandUsage(std::string_view command) {
    if (command == "list") {
        return kListUsage;
    }
    if (command == "tree") {
        return kTreeUsage;
    }
    if (command == "report") {
        return kReportUsage;
    }
    if (command == "capture") {
        return kCaptureUsage;
    }
    if (command == "decode") {
        return kDecodeUsage;
    }
    return kProgramUsage;
}

const char* commandHelp(std::string_view command) {
    if (command == "list") {
        return withSelectors(kListHelp);
    }
    if (command == "tree") {
        return withSelectors(kTreeHelp);
    }
    if (command == "report") {
        return withSelectors(kReportHelp);
    }
    if (command == "capture") {
        return withSelectors(kCaptureHelp);
    }
    return programHelp();
}

}  // namespace kavrolen::cli
