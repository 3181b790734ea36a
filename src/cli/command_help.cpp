// SPDX-License-Identifier: Apache-2.0
#include "cli/command_help.h"

#include <string>
#include <utility>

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

constexpr const char* kWaitHelp =
    "Waiting for a device (list, report, capture and check):\n"
    "  --wait[=SECONDS]  wait until the selector chooses a device (any device\n"
    "                    without one) and its descriptors can be read, then run;\n"
    "                    at most SECONDS (decimal, such as 10 or 0.5; up to\n"
    "                    86400), 30 without a value. When the time runs out:\n"
    "                    a message and exit 1. It listens to the hotplug monitor\n"
    "                    (udev, or the kernel's own events); a simulated stack\n"
    "                    is looked at once.\n";

constexpr const char* kControlsHelp =
    "Text from a device or a fixture (strings, labels, names) shows its control\n"
    "characters visibly on stdout and stderr, as \\xHH (ESC as \\x1B, a line\n"
    "break inside a string as \\x0A), so that it cannot steer the terminal;\n"
    "-o FILE, capture and the window keep the exact text.\n";

constexpr const char* kListUsage =
    "Usage: kavrolen-cli [--simulate FILE | --demo] list [--hubs] [-v] [--json] [--mask-serials] "
    "[--wait[=SECONDS]] [N|all|PATH] [-s [[bus]:][devnum]] [-d [vendor]:[product]] [--serial "
    "TEXT] [--name TEXT] [--class CLASS]";
constexpr const char* kListHelp =
    "Usage: kavrolen-cli [--simulate FILE | --demo] list [--hubs] [-v] [--json]\n"
    "                    [--mask-serials] [--wait[=SECONDS]] [N|all|PATH]\n"
    "                    [-s [[bus]:][devnum]] [-d [vendor]:[product]]\n"
    "                    [--serial TEXT] [--name TEXT] [--class CLASS]\n"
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
    "%CONTROLS%"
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
    "%WAIT%"
    "\n"
    "Examples:\n"
    "  kavrolen-cli list\n"
    "  kavrolen-cli list --hubs -s 3:\n"
    "  kavrolen-cli list -d 1209:0001 --wait=10\n"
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
    "--name). A port whose state the hub could not tell shows as failed with\n"
    "the error code (\"Port 2: failed (error 31)\"); the hub's later ports are\n"
    "still shown.\n"
    "\n"
    "%CONTROLS%"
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
    "| --json] [--extended] [--mask-serials] [--wait[=SECONDS]]";
constexpr const char* kReportHelp =
    "Usage: kavrolen-cli [--simulate FILE | --demo] report N|all|PATH\n"
    "                    [-s [[bus]:][devnum]] [-d [vendor]:[product]]\n"
    "                    [--serial TEXT] [--name TEXT] [--class CLASS]\n"
    "                    [-o FILE | --lf | --crlf | --json] [--extended]\n"
    "                    [--mask-serials] [--wait[=SECONDS]]\n"
    "\n"
    "Writes the report of each chosen device, in list order, separated by an\n"
    "empty line: the text the window shows. A hub's port path gives the hub's\n"
    "report, built like a device's from its connection information on its\n"
    "parent's port.\n"
    "\n"
    "Line ends: on stdout the report's lines end in LF, for a terminal, grep and\n"
    "diff; --crlf keeps the report's own CR LF: the window's bytes, but for the\n"
    "control characters of device strings (below). -o FILE writes exactly the\n"
    "bytes of the window's \"Save to file...\" (single-byte text, CR LF, no byte\n"
    "order mark), whole or not at all.\n"
    "\n"
    "%CONTROLS%"
    "\n"
    "Options:\n"
    "  -o, --output FILE  write the saved report's bytes to FILE\n"
    "  --lf               LF line breaks on stdout (the default)\n"
    "  --crlf             CR LF line breaks on stdout, as the window has them\n"
    "  --json             one JSON document (UTF-8, LF): each report's node, its\n"
    "                     default and extended text and everything they were\n"
    "                     made from, each descriptor decoded into fields with\n"
    "                     their bytes (" KAVROLEN_INSTALLED_DOCS
    "json.md.gz)\n"
    "  --extended         the extended report: every block beyond the default\n"
    "                     report's, starting with where the device is and when\n"
    "                     the report was taken (SOURCE_DATE_EPOCH fixes that)\n"
    "  --mask-serials     the serial number strings as X, one for each character,\n"
    "                     in every language (for a report to pass on)\n"
    "\n"
    "%SELECTORS%"
    "\n"
    "%WAIT%"
    "\n"
    "Examples:\n"
    "  kavrolen-cli report 1-1.3\n"
    "  kavrolen-cli report -d 4b56:0001 -o board.txt\n"
    "  kavrolen-cli report all --json | jq '.reports[].snapshot.strings'\n"
    "  kavrolen-cli report -d 1209:0001 --wait=10 -o board.txt\n";

constexpr const char* kCaptureUsage =
    "Usage: kavrolen-cli [--simulate FILE | --demo] capture FILE [--mask-serials] [N|all|PATH] "
    "[-s [[bus]:][devnum]] [-d [vendor]:[product]] [--serial TEXT] [--name TEXT] [--class "
    "CLASS] [--wait[=SECONDS]]";
constexpr const char* kCaptureHelp =
    "Usage: kavrolen-cli [--simulate FILE | --demo] capture FILE [--mask-serials]\n"
    "                    [N|all|PATH] [-s [[bus]:][devnum]] [-d [vendor]:[product]]\n"
    "                    [--serial TEXT] [--name TEXT] [--class CLASS]\n"
    "                    [--wait[=SECONDS]]\n"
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
    "%WAIT%"
    "\n"
    "Examples:\n"
    "  kavrolen-cli capture stack.json\n"
    "  kavrolen-cli capture board.json -d 4b56:0001\n"
    "  kavrolen-cli capture bug.json --mask-serials --serial 0451\n"
    "  kavrolen-cli --simulate stack.json report all\n";

constexpr const char* kWatchUsage =
    "Usage: kavrolen-cli watch [--hubs] [--json] [--existing] [--mask-serials] [all|PATH] [-s "
    "[[bus]:][devnum]] [-d [vendor]:[product]] [--serial TEXT] [--name TEXT] [--class CLASS]";
constexpr const char* kWatchHelp =
    "Usage: kavrolen-cli watch [--hubs] [--json] [--existing] [--mask-serials] [all|PATH]\n"
    "                    [-s [[bus]:][devnum]] [-d [vendor]:[product]]\n"
    "                    [--serial TEXT] [--name TEXT] [--class CLASS]\n"
    "\n"
    "Follows the live USB stack: writes one line for each device that comes or\n"
    "goes, until interrupted (Ctrl+C, SIGTERM) or until the reader of its output\n"
    "goes away ('watch | head -1'); either ends it with exit 0. Each line is\n"
    "written out as soon as it is known:\n"
    "\n"
    "  TIME ACTION PORTPATH Bus BBB Device DDD: ID vvvv:pppp SPEED LABEL\n"
    "\n"
    "TIME is UTC to the millisecond (2027-01-03T11:45:07.250Z), ACTION is add or\n"
    "remove, the rest is what 'list' shows of the device (for remove: as it was\n"
    "when it came). Devices already attached are not shown unless --existing\n"
    "is given. A burst of events (a hub with devices on it) is told once it has\n"
    "settled; a device plugged in again on the same port is a remove and an add.\n"
    "It listens to udev's monitor, or to the kernel's own events where udev does\n"
    "not run; without either it reads the stack twice a second. A simulated\n"
    "stack never changes: --simulate and --demo are refused.\n"
    "\n"
    "Options:\n"
    "  --existing  first an add line for each device already attached\n"
    "  --hubs      hubs and root hubs too\n"
    "  --json      one JSON object per line instead: time, action and the node\n"
    "              as 'list --json' gives it (described in\n"
    "              " KAVROLEN_INSTALLED_DOCS
    "json.md.gz)\n"
    "  --mask-serials\n"
    "              the serial numbers in the JSON as X, one for each character\n"
    "\n"
    "Choosing devices: all, a port path, -s, -d, --serial, --name and --class\n"
    "filter as they filter 'list' (a list number is refused: the numbers shift\n"
    "as devices come and go).\n"
    "\n"
    "Examples:\n"
    "  kavrolen-cli watch\n"
    "  kavrolen-cli watch -d 1209: --json\n"
    "  kavrolen-cli watch --existing 1-1 | head -1\n";

constexpr const char* kDecodeUsage =
    "Usage: kavrolen-cli decode [--single] [--extended] [--lf | --crlf] "
    "[--hex|--binary|--c|--ihex|--srec] [--symbol NAME]... [--at ADDRESS --length N] [FILE|-]";

// A help text with the shared paragraphs put in.
std::string withParagraphs(const char* help) {
    std::string text = help;
    for (const auto& [mark, paragraph] :
         {std::pair<std::string_view, const char*>{"%SELECTORS%", kSelectorHelp},
          {"%CONTROLS%", kControlsHelp},
          {"%WAIT%", kWaitHelp}}) {
        const std::size_t at = text.find(mark);
        if (at != std::string::npos) {
            text.replace(at, mark.size(), paragraph);
        }
    }
    return text;
}

const char* withSelectors(const char* help) {
    static thread_local std::string text;
    text = withParagraphs(help);
    return text.c_str();
}

}  // namespace

const char* controlsHelp() {
    return kControlsHelp;
}

const char* programHelp() {
    static const std::string text = withParagraphs(
        "Usage: kavrolen-cli [--simulate FILE | --demo] COMMAND [ARGS]\n"
        "\n"
        "USB descriptor reports on the command line.\n"
        "\n"
        "Commands (kavrolen-cli COMMAND --help tells more of each):\n"
        "  list [--hubs] [-v] [--json] [--wait[=SECONDS]] [SELECTOR]\n"
        "                      the attached devices, one line each: number, port\n"
        "                      path, bus and device numbers, IDs, speed, label\n"
        "                      (-v: and serial number)\n"
        "  tree [-v] [--json] [SELECTOR]\n"
        "                      controllers, hubs and devices as a tree\n"
        "  report SELECTOR [-o FILE | --lf | --crlf | --json] [--extended]\n"
        "         [--wait[=SECONDS]]\n"
        "                      the report of each chosen device or hub\n"
        "  capture FILE [SELECTOR] [--wait[=SECONDS]]\n"
        "                      record the USB stack, with every answer, as a fixture\n"
        "                      for --simulate\n"
        "  decode [--single] [--extended] [--lf | --crlf] [INPUT] [FILE|-]\n"
        "                      decode raw descriptor bytes (binary or hex text, C\n"
        "                      arrays, ELF symbols, a range of an Intel HEX, S-record\n"
        "                      or binary image)\n"
        "  check SELECTOR [--hubs] [--json] [--strict] [--wait[=SECONDS]]\n"
        "  check --decode FILE [--speed low|full|high|super|super+] [INPUT] [--json]\n"
        "        [--strict]    check the descriptors of each chosen device or hub, or\n"
        "                      of raw descriptor bytes, rule by rule (exit 3 on errors)\n"
        "  watch [--hubs] [--json] [--existing] [--mask-serials] [SELECTOR]\n"
        "                      one line per device that comes or goes, until\n"
        "                      interrupted\n"
        "  diff --decode [INPUT] FILE1 FILE2 [--json]\n"
        "  diff SELECTOR1 SELECTOR2 [--json]\n"
        "  diff --capture CAPTURE1 CAPTURE2 [SELECTOR] [--json]\n"
        "                      compare two descriptor sets field by field: two\n"
        "                      files, two devices, or the devices of two captures\n"
        "                      (exit 0 the same, 1 different, 2 trouble)\n"
        "\n"
        "SELECTOR: N (from 'list'), all, a port path (1-1.3, usb1),\n"
        "  -s [[bus]:][devnum], -d [vendor]:[product], as lsusb takes them,\n"
        "  --serial TEXT, --name TEXT, --class CLASS (hex code or name).\n"
        "--mask-serials (list, tree, report, capture, watch) writes serial numbers as X.\n"
        "--wait[=SECONDS] (list, report, capture, check) first waits up to SECONDS\n"
        "(30 without a value) for such a device to be attached and readable.\n"
        "INPUT: [--hex|--binary|--c|--ihex|--srec] [--symbol NAME]...\n"
        "  [--at ADDRESS --length N] (decode --help tells which input takes which).\n"
        "\n"
        "Line ends: every command's lines end in LF on stdout (report and decode\n"
        "--crlf: the report's own CR LF). report -o FILE writes the bytes of the\n"
        "window's save.\n"
        "\n"
        "%CONTROLS%"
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
        "  kavrolen-cli report 1-1.3\n"
        "  kavrolen-cli list -d 4b56: --json | jq '.nodes[].portPath'\n"
        "\n"
        "Exit codes: 0 success, 1 an input, device or file error (or nothing\n"
        "matched), 2 a usage error (an empty file name, an option that takes one\n"
        "value given twice), 3 check found an error; diff exits as diff(1) does.\n");
    return text.c_str();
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
    if (command == "watch") {
        return kWatchUsage;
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
    if (command == "watch") {
        return kWatchHelp;
    }
    return programHelp();
}

}  // namespace kavrolen::cli
