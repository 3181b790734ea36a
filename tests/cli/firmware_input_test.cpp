// SPDX-License-Identifier: Apache-2.0
// Descriptors where firmware keeps them: the byte arrays of C sources, the
// symbols of ELF files and address ranges of Intel HEX, S-record and binary
// images, read by decode and check --decode. Each form is held against the
// hex text of the same bytes: the output must be the same, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_commands.h"
#include "cli_run.h"
#include "firmware/elf_symbols.h"

namespace kavrolen::cli {
namespace {

using Outcome = in_process::CliRun;

// runDecode takes no backend, while the in-process runner hands each command a BackendChoice,
// arguments and streams. The lambda drops the choice, so decode and check run through the same
// harness and both return code, stdout and stderr as one Outcome.
Outcome decode(const Arguments& args) {
    return in_process::run([](const BackendChoice&, const Arguments& a,
                              CommandStreams streams) { return runDecode(a, streams); },
                           BackendChoice{}, args);
}

// runCheck already has the signature the runner calls, so it needs no adapter. The default
// BackendChoice is passed because the tests here give check its input with --decode.
Outcome check(const Arguments& args) {
    return in_process::run(runCheck, BackendChoice{}, args);
}

// The same "firmware" folder that writeTemp writes into, so that outputs named here by path, such
// as a compiler's or objcopy's, lie beside their inputs.
std::filesystem::path tempDir() {
    return in_process::testFolder("firmware");
}

// Returns the path of the file written. The tests reuse names like "case.c" and "image.hex" from
// case to case, so a file has to be read before the next case writes its own.
std::string writeTemp(const std::string& name, const std::string& content) {
    return in_process::writeTestFile("firmware", name, content);
}

// Opened in binary mode so that line ends arrive as they are in the file: the image tests search
// and cut the text by exact position. A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Replaces every occurrence of `from` in `text`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a `to` that contains `from` is not replaced
    // again. `from` must not be empty, since an empty needle matches at each position and the loop
    // would not end.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A full-speed device whose bulk endpoint has the high-speed packet size, so
// that check has a finding to show: the device descriptor, then the
// configuration with its interface and endpoint.
constexpr const char* kDeviceHex = "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 01 02 03 01";
// wTotalLength 0x0019 is 25: 9 bytes of configuration, 9 of interface and 7 of endpoint. The
// endpoint's wMaxPacketSize is 0x0200 (512), where a full-speed bulk endpoint may have at most 64.
// With the 18 bytes of the device descriptor the whole is 43 bytes (0x2B), the length the image
// ranges use.
constexpr const char* kConfigurationHex =
    "09 02 19 00 01 01 00 80 32  09 04 00 00 01 FF 00 00 00  07 05 81 02 00 02 00";

// decode --lf of hex text.
std::string decodedHex(const std::string& hex) {
    // Writes to a name of its own, so the file of the case under test stays in place while its
    // reference is made. The expectation on the code is not fatal: a bad reference is reported
    // here, and the caller's comparison still runs.
    const Outcome run = decode({"--lf", writeTemp("reference.hex", hex)});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    return run.out;
}

// Each source is decoded and its stdout compared with that of the hex text of the bytes the arrays
// should give. The two inputs have different paths, so the comparison also holds decode's output
// to not naming its file.
TEST(FirmwareInput, CSourcesDecodeLikeTheirHexText) {
    struct Case {
        const char* name;
        const char* source;
        // Arguments put after the file name; empty where decode is to take the byte arrays it
        // finds by itself.
        Arguments symbols;
        std::string hex;
    };
    // Device first, then configuration. The --symbol case has its arrays the other way round in
    // the source and still expects this order, which shows that the order of the options decides.
    const std::string both = std::string(kDeviceHex) + " " + kConfigurationHex;
    // Some values by hand: 0b0100'0000 is 64, so 0x40; (uint8_t)0x4B56 keeps the low byte, 0x56;
    // 0x5, a line continuation and 6 join to 0x56. padded[4] with two values gives 04 03 00 00.
    // lang[4] is filled by its four characters and has no room for a terminator, while the unsized
    // "AB" keeps it: 41 42 00. In the --symbol case the array made by a macro is not asked for, so
    // it causes no error.
    const Case cases[] = {
        {"hex literals, suffixes, a trailing comma, every byte array in file order",
         "#include <stdint.h>\n"
         "const uint8_t desc_device[] = {\n"
         "    0x12, 0x01, 0x00u, 0x02U, 0x00, 0x00, 0x00, 0x40, 0x56UL, 0x4bul,\n"
         "    0x01lu, 0x00L, 0x00ll, 0x01ULL, 0x01, 0x02, 0x03, 0x01,\n"
         "};\n"
         "const uint8_t desc_configuration[] = {0x09, 0x02, 0x19, 0x00, 0x01, 0x01, 0x00, "
         "0x80, 0x32, 0x09, 0x04, 0x00, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x07, 0x05, 0x81, "
         "0x02, 0x00, 0x02, 0x00};\n",
         {},
         both},
        {"decimal, octal, binary and digit separators",
         "unsigned char d[] = { 18, 1, 0, 02, 0, 0, 0, 0b0100'0000, 86, 75, 1, 0, 0, 1, 1, 2, "
         "3, 1 };",
         {},
         kDeviceHex},
        {"character literals and their escapes",
         "char d[] = { '\\x12', '\\1', '\\0', '\\x02', 0, '\\000', 0, '@', 'V', 'K',\n"
         "             '\\001', 0, 0, '\\x1', 1, 2, 3, 1 };\n"
         "char escapes[] = { '\\n', '\\t', '\\\\', '\\'', '\"', '\\r', '\\a', '\\?' };\n",
         {},
         std::string(kDeviceHex) + " 0A 09 5C 27 22 0D 07 3F"},
        {"casts, a truncating cast and parentheses",
         "typedef unsigned char BYTE;\n"
         "static const BYTE d[] = { (BYTE)0x12, (uint8_t)(0x01), (unsigned char)0, "
         "(const uint8_t)2, ((0)), 0, 0, (uint8_t)(uint16_t)0x40, (uint8_t)0x4B56, 0x4B,\n"
         "  (u8)1, 0, 0, 1, 1, 2, 3, 1 };",
         {},
         kDeviceHex},
        {"comments, preprocessor lines and line continuations",
         "/* A descriptor,\n   with a comment over lines */\n"
         "#define DESC_LEN \\\n  18\n"
         "#if 0 /* not evaluated, and no array here */\n#endif\n"
         "const uint8_t /* type */ d[] = { 0x12, // bLength\n"
         "  0x01, /* bDescriptorType */ 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x5\\\n6, 0x4B,\n"
         "  0x01, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01 };\n",
         {},
         kDeviceHex},
        {"qualifiers and attributes before and after the name",
         "__ALIGN_BEGIN static const uint8_t a[] __ALIGN_END = { 0x12, 0x01, 0x00, 0x02, 0x00, "
         "0x00 };\n"
         "alignas(4) const std::uint8_t b[] = { 0x00, 0x40 };\n"
         "[[gnu::used]] static constexpr u8 c[] __attribute__((aligned(4))) = { 0x56, 0x4B };\n"
         "TU_ATTR_ALIGNED(4) uint8_t const d[] ALIGNED(4) = { 0x01, 0x00, 0x00, 0x01 };\n"
         "volatile signed char e[] = { 1, 2, 3, 1 };\n",
         {},
         kDeviceHex},
        {"C++ brace initialization without '='",
         "constexpr std::uint8_t d[] { 0x12, 0x01, 0x00, 0x02, 0, 0, 0, 0x40, 0x56, 0x4B, 1, 0, "
         "0, 1, 1, 2, 3, 1 };\n"
         "auto f = [] { return 0; };\n",
         {},
         kDeviceHex},
        {"arrays that are not bytes are passed over",
         "const uint16_t langs[] = { 0x0409 };\n"
         "const char *const names[] = { \"a\", \"b\" };\n"
         "struct s pairs[] = { {1, 2} };\n"
         "int sum(int x) { const uint8_t d[] = { 0x12, 0x01, 0x00, 0x02, 0, 0, 0, 0x40, 0x56,\n"
         "  0x4B, 1, 0, 0, 1, 1, 2, 3, 1 }; return x; }\n",
         {},
         kDeviceHex},
        {"a declared size fills with zeros, a string literal gives its bytes",
         "const uint8_t d[18] = { 0x12, 0x01, 0x00, 0x02, 0, 0, 0, 0x40, 0x56, 0x4B, 1, 0, 0, "
         "1, 1, 2, 3, 1 };\n"
         "const uint8_t padded[4] = { 0x04, 0x03 };\n"
         "const char lang[4] = \"\\x04\\x03\" \"\\x09\\x04\";\n"
         "const char terminated[] = { \"AB\" };\n",
         {},
         std::string(kDeviceHex) + " 04 03 00 00  04 03 09 04  41 42 00"},
        {"--symbol picks arrays in the order given, leaving a macro array alone",
         "const uint8_t desc_configuration[] = {0x09, 0x02, 0x19, 0x00, 0x01, 0x01, 0x00, "
         "0x80, 0x32, 0x09, 0x04, 0x00, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x07, 0x05, 0x81, "
         "0x02, 0x00, 0x02, 0x00};\n"
         "const uint8_t desc_hid_report[] = { TUD_HID_REPORT_DESC_KEYBOARD() };\n"
         "const uint8_t desc_device[] = { 0x12, 0x01, 0x00, 0x02, 0, 0, 0, 0x40, 0x56, 0x4B, 1, "
         "0, 0, 1, 1, 2, 3, 1 };\n",
         {"--symbol", "desc_device", "--symbol", "desc_configuration"},
         both},
    };
    for (const Case& c : cases) {
        Arguments args{"--lf", writeTemp("case.c", c.source)};
        args.insert(args.end(), c.symbols.begin(), c.symbols.end());
        const Outcome run = decode(args);
        EXPECT_EQ(run.code, kExitOk) << c.name << "\n" << run.err;
        // Arrays that are passed over, such as langs[] of uint16_t, leave no warning either: a
        // successful run has nothing on stderr.
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(run.out, decodedHex(c.hex)) << c.name;
    }
    // --c reads a source of any name.
    const std::string plain = writeTemp("descriptors.txt", "char d[] = { 0x12, 0x01 };");
    EXPECT_EQ(decode({"--lf", "--c", plain}).out, decodedHex("12 01"));
}

// The counterpart of the test before: input that would need a preprocessor or an expression
// evaluator has to fail with one exact line and no decoded output, so that a partly understood
// array is never shown as descriptors.
TEST(FirmwareInput, CSourcesRefuseWhatTheyCannotEvaluate) {
    struct Case {
        const char* name;
        const char* source;
        Arguments symbols;
        std::string message;  // the whole error line after "kavrolen-cli: decode: FILE"
    };
    // Left open at its end: a case that uses it adds the array's name and the closing parenthesis,
    // as in "--symbol d)". Cases without it are those where the message ends with the problem
    // itself, such as a name that is not there or a comment without an end.
    const std::string advice = "; check the built image instead (its ELF file with --symbol ";
    const Case cases[] = {
        {"a macro, on the line it stands on",
         "#define USB_DESC_TYPE_DEVICE 0x01\n"
         "/* two\n lines */ const uint8_t desc_device[] = { 0x12,\n"
         "  USB_DESC_TYPE_DEVICE, 0x00 };\n",
         {},
         ":4: desc_device: 'USB_DESC_TYPE_DEVICE' is a macro or a name, and only literals and "
         "casts are read" +
             advice + "desc_device)"},
        {"a function-like macro after a line continuation",
         "const uint8_t cfg[] = { \\\n 0x09, \\\n TUD_CONFIG_DESCRIPTOR(1, 2) };",
         {},
         ":3: cfg: 'TUD_CONFIG_DESCRIPTOR' is a macro or a name, and only literals and casts "
         "are read" +
             advice + "cfg)"},
        {"an expression",
         "const uint8_t d[] = { 0x09, 0x80 | 0x20 };",
         {},
         ":1: d: the expression '0x80 | 0x20' is not evaluated; only literals and casts are "
         "read" +
             advice + "d)"},
        {"an expression in a cast",
         "const uint8_t d[] = { (uint8_t)(0x1209 >> 8) };",
         {},
         ":1: d: the expression '(uint8_t)(0x1209 >> 8)' is not evaluated; only literals and casts "
         "are "
         "read" +
             advice + "d)"},
        {"a negative value",
         "const uint8_t d[] = { -1 };",
         {},
         ":1: d: the expression '-1' is not evaluated; only literals and casts are read" + advice +
             "d)"},
        {"a size that is a macro",
         "const uint8_t d[\nUSB_LEN_DEV_DESC] = { 0x12 };",
         {},
         ":2: d: its size 'USB_LEN_DEV_DESC' is not a number; sizes are not evaluated" + advice +
             "d)"},
        {"a value beyond a byte",
         "const uint8_t d[] = { 0x12, 0x100 };",
         {},
         ":1: d: 0x100 does not fit in a byte" + advice + "d)"},
        {"more bytes than the declared size",
         "const uint8_t d[1] = { 1, 2 };",
         {},
         ":1: d: 2 bytes are given for an array of 1" + advice + "d)"},
        {"two dimensions",
         "const uint8_t d[2][2] = { {1, 2}, {3, 4} };",
         {},
         ":1: d: an array of more than one dimension is not read here" + advice + "d)"},
        {"parentheses beyond any source's",
         "const uint8_t d[] = { "
         "(((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))))) "
         "};",
         {},
         ":1: d: casts and parentheses nested too deeply" + advice + "d)"},
        {"an escape C does not have",
         "const char d[] = { '\\q' };",
         {},
         ":1: d: the escape '\\q' is not one of C's" + advice + "d)"},
        {"the same array under #if and #else",
         "#if HIGH_SPEED\nconst uint8_t d[] = { 1 };\n#else\nconst uint8_t d[] = { 2 };\n#endif\n",
         {},
         ":2: d: defined more than once (lines 2 and 4), as under #if and #else, which are not "
         "evaluated" +
             advice + "d)"},
        {"a symbol that is not there",
         "const uint8_t d[] = { 1 };",
         {"--symbol", "desc_device"},
         ": no array named 'desc_device' with an initializer"},
        {"a structure under the name asked for",
         "const tusb_desc_device_t desc_device = {\n  .bLength = sizeof(tusb_desc_device_t),\n};",
         {"--symbol", "desc_device"},
         ":1: desc_device: not an array (a structure?), whose layout is the compiler's" + advice +
             "desc_device)"},
        {"a symbol that is not bytes",
         "const uint8_t d[] = { 1 };\nconst uint16_t langs[] = { 0x0409 };",
         {"--symbol", "langs"},
         ":2: langs: not an array of bytes (const uint16_t)"},
        {"no byte array at all", "int x = 1;", {}, ": no byte array with an initializer"},
        {"a comment that never ends",
         "const uint8_t d[] = { 1 }; /* ...",
         {},
         ":1: a comment that starts here never ends"},
    };
    for (const Case& c : cases) {
        const std::string file = writeTemp("refused.c", c.source);
        Arguments args{file};
        args.insert(args.end(), c.symbols.begin(), c.symbols.end());
        const Outcome run = decode(args);
        EXPECT_EQ(run.code, kExitFailure) << c.name;
        // Some of these sources begin with good bytes, like the 0x12 before USB_DESC_TYPE_DEVICE.
        // Nothing of them may reach stdout once the array is refused.
        EXPECT_EQ(run.out, "") << c.name;
        // The whole of stderr is compared, so a second message or a changed wording fails the
        // case, not just a missing one.
        EXPECT_EQ(run.err, "kavrolen-cli: decode: " + file + c.message + "\n") << c.name;
    }
}

// A C source with the descriptor arrays, an array in .bss and a reference to
// an array defined elsewhere, for the compilers to build.
constexpr const char* kFirmwareSource =
    "typedef unsigned char uint8_t;\n"
    "const uint8_t desc_device[] = { 0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x56,\n"
    "    0x4B, 0x01, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01 };\n"
    "const uint8_t desc_fs_configuration[] = { 0x09, 0x02, 0x19, 0x00, 0x01, 0x01, 0x00,\n"
    "    0x80, 0x32, 0x09, 0x04, 0x00, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x07, 0x05, 0x81,\n"
    "    0x02, 0x00, 0x02, 0x00 };\n"
    "uint8_t rx_buffer[64];\n"
    "extern const uint8_t desc_elsewhere[];\n"
    "const uint8_t *const elsewhere = desc_elsewhere;\n"
    "const uint8_t empty[0] = {};\n"
    "void _start(void) { rx_buffer[0] = desc_device[0]; }\n";

// Asks the shell, which std::system runs the line through, whether it finds the program; the
// redirection keeps the answer out of the test's output. The name goes into the line unquoted and
// has to be a plain program name.
bool haveProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Builds kFirmwareSource with `command` ("gcc -c", ...) into `name`; empty
// when the compiler is not there.
std::string compiled(const std::string& compiler, const std::string& flags,
                     const std::string& name) {
    // An empty result means "not installed" to the caller, which passes over that build instead of
    // failing.
    if (!haveProgram(compiler)) {
        return {};
    }
    const std::string source = writeTemp("firmware.c", kFirmwareSource);
    const std::string output = (tempDir() / name).string();
    // The flags stay unquoted so that the shell splits them into arguments. The paths are quoted
    // because the output is named after its build, as in "x86-64 object file.elf", with spaces in
    // it.
    const std::string command =
        compiler + " " + flags + " -o '" + output + "' '" + source + "' 2>&1";
    // Not fatal: when the compiler is there but the build fails, the failure is recorded with its
    // command and the path is returned all the same.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return output;
}

// The hex text gives the reference output of decode and check. Each compiler found then builds the
// same bytes into an ELF file, which is read by symbol and must give the same output. After that
// come the symbols that have no bytes to give.
TEST(FirmwareInput, ElfSymbolsDecodeAndCheckLikeTheirHexText) {
    if (!firmware::elfInputAvailable()) {
        GTEST_SKIP() << "built without libelf";
    }
    struct Build {
        // Has three uses: the output file's name, the label in failure messages and, by the word
        // "image" in it, the mark of a linked build, which the refusals below look for. A new
        // linked build needs that word.
        const char* what;
        std::string compiler;
        std::string flags;
    };
    // Object files (symbol values are offsets in their sections) and linked
    // images (values are addresses): 64-bit little-endian, 32-bit little- and
    // big-endian.
    const char* const linked = " -nostdlib -ffreestanding -Wl,--section-start=.rodata=0x08004000";
    // The linked builds need --unresolved-symbols=ignore-all because the source points at
    // desc_elsewhere, which nothing defines; object files are not linked and can leave it open.
    // -nostdlib goes with the source's own _start. The firmware images place .rodata at
    // 0x08004000, so a symbol's value there is a load address and has to be translated to a place
    // in the file.
    const Build builds[] = {
        {"x86-64 object file", "gcc", "-c -O2"},
        {"x86-64 linked image", "gcc", "-O2 -static -nostdlib -Wl,--unresolved-symbols=ignore-all"},
        {"arm object file", "arm-none-eabi-gcc", "-c -O2 -mthumb -mcpu=cortex-m4"},
        {"arm big-endian object file", "arm-none-eabi-gcc", "-c -O2 -mbig-endian"},
        {"arm firmware image", "arm-none-eabi-gcc",
         std::string("-O2 -mthumb -mcpu=cortex-m0 -Wl,--unresolved-symbols=ignore-all") + linked},
        {"arm big-endian firmware image", "arm-none-eabi-gcc",
         std::string("-O2 -mbig-endian -Wl,--unresolved-symbols=ignore-all") + linked},
    };
    const std::string hex = std::string(kDeviceHex) + "\n" + kConfigurationHex + "\n";
    const std::string hexFile = writeTemp("firmware.hex", hex);
    const std::string expectedDecode = decode({"--lf", hexFile}).out;
    const Outcome expectedCheck = check({"--decode", hexFile, "--speed", "full"});
    // Without a finding the comparisons of check's output below would have little to compare. It
    // comes from the bulk endpoint's 512 bytes at --speed full, and the test stops here when it is
    // missing.
    ASSERT_EQ(expectedCheck.code, kExitFindings);
    // Counts the builds that were made, so that a machine with some of the compilers tests those
    // and one with none reports a skip.
    int built = 0;
    for (const Build& b : builds) {
        const std::string elf = compiled(b.compiler, b.flags, std::string(b.what) + ".elf");
        if (elf.empty()) {
            continue;
        }
        ++built;
        // The symbols are named in the order of the hex text, device then configuration, since
        // decode prints them in the order they are asked for.
        const Outcome run =
            decode({"--lf", elf, "--symbol", "desc_device", "--symbol", "desc_fs_configuration"});
        EXPECT_EQ(run.code, kExitOk) << b.what << "\n" << run.err;
        EXPECT_EQ(run.out, expectedDecode) << b.what;
        const Outcome checked = check({"--decode", elf, "--symbol", "desc_device", "--symbol",
                                       "desc_fs_configuration", "--speed", "full"});
        EXPECT_EQ(checked.code, kExitFindings) << b.what;
        // Unlike decode, check names its input in the output. The ELF file's path is exchanged for
        // the hex file's before the two texts are compared.
        EXPECT_EQ(replaced(checked.out, elf, hexFile), expectedCheck.out) << b.what;

        struct Refusal {
            const char* symbol;
            std::string message;
        };
        // Four ways to have no bytes: a name not in the table, an array in .bss, a reference
        // without a definition, and a zero-length array. Each needs its own message, as each sends
        // the user to a different remedy.
        const Refusal refusals[] = {
            {"desc_missing", "no symbol 'desc_missing'"},
            {"rx_buffer",
             "'rx_buffer' is in .bss, a section without contents in the file (zero-initialized "
             "data): it has no bytes"},
            {"desc_elsewhere",
             "'desc_elsewhere' is undefined here (defined in another file): it "
             "has no bytes"},
            {"empty", "'empty' has size 0 in the symbol table"},
        };
        for (const Refusal& r : refusals) {
            // The object files do keep the undefined entry, so there the refusal of desc_elsewhere
            // is tested.
            if (std::string(r.symbol) == "desc_elsewhere" &&
                std::string(b.what).find("image") != std::string::npos) {
                continue;  // a linked image keeps no undefined reference of its own
            }
            // A good symbol comes first on purpose: stdout must stay empty although desc_device
            // alone could have been decoded, so the symbols are resolved before anything is
            // printed.
            const Outcome refused = decode({elf, "--symbol", "desc_device", "--symbol", r.symbol});
            EXPECT_EQ(refused.code, kExitFailure) << b.what << " " << r.symbol;
            EXPECT_EQ(refused.out, "") << b.what;
            EXPECT_EQ(refused.err, "kavrolen-cli: decode: " + elf + ": " + r.message + "\n")
                << b.what;
        }
        // Without --symbol a C source gives its byte arrays, but an ELF file is refused with a
        // hint. The prefix carries the name of the command that ran, here check.
        const Outcome noSymbol = check({"--decode", elf});
        EXPECT_EQ(noSymbol.code, kExitFailure) << b.what;
        EXPECT_EQ(noSymbol.err, "kavrolen-cli: check: " + elf +
                                    ": an ELF file is read by symbol: name the descriptor "
                                    "arrays with --symbol NAME\n");
    }
    // Reached with no build when neither compiler was found; the loop has then checked nothing,
    // and a skip says so where a pass would mislead.
    if (built == 0) {
        GTEST_SKIP() << "no compiler to build an ELF file with";
    }
}

TEST(FirmwareInput, WhatIsNotAnElfFileSaysSo) {
    // Binary and hex text have no symbols; an ELF magic on a broken file is
    // libelf's to judge.
    const std::string binary = writeTemp("firmware.bin", std::string("\x12\x01\x00\x02", 4));
    // The four bytes are valid as the start of a descriptor, and the string is built with an
    // explicit length because it holds a zero byte. The refusal is about the option not fitting
    // the kind of input, and the message names the kind that was recognised.
    const Outcome fromBinary = decode({binary, "--symbol", "desc_device"});
    EXPECT_EQ(fromBinary.code, kExitFailure);
    EXPECT_EQ(fromBinary.err, "kavrolen-cli: decode: " + binary +
                                  ": --symbol goes with a C source or an ELF file (the input is "
                                  "a binary file)\n");
    const std::string text = writeTemp("firmware.txt", "12 01 00 02");
    // The same refusal through check, with hex text as the kind: both commands share the rule but
    // put their own name in front.
    const Outcome fromText = check({"--decode", text, "--symbol", "desc_device"});
    EXPECT_EQ(fromText.code, kExitFailure);
    EXPECT_EQ(fromText.err, "kavrolen-cli: check: " + text +
                                ": --symbol goes with a C source or an ELF file (the input is "
                                "hex text)\n");
    // The literal is split after \x7F because a hex escape takes as many hex digits as follow, and
    // the E of ELF is one. The 7 bytes are the magic and three more, short of the 16
    // identification bytes an ELF header starts with.
    const std::string broken = writeTemp("broken.elf", std::string("\x7F"
                                                                   "ELF\x01\x01\x01",
                                                                   7));
    const Outcome fromBroken = decode({broken, "--symbol", "desc_device"});
    EXPECT_EQ(fromBroken.code, kExitFailure);
    // rfind with position 0 tests for a prefix. What follows it is not compared, because the
    // wording for a broken file comes from libelf.
    EXPECT_EQ(fromBroken.err.rfind("kavrolen-cli: decode: " + broken + ": ", 0), 0u)
        << fromBroken.err;
    // Without libelf the message is the program's own, so here the whole line can be compared.
    if (!firmware::elfInputAvailable()) {
        EXPECT_EQ(fromBroken.err, "kavrolen-cli: decode: " + broken +
                                      ": ELF input is not available in this build (it was built "
                                      "without libelf)\n");
    }
}

// Intel HEX and S-record images of `bytes` placed at `address`, as binutils'
// objcopy writes them; empty when there is no objcopy.
std::string objcopyImage(const std::string& bytes, unsigned long address, const char* format) {
    // As with the compilers, an empty result stands for a missing tool, and the caller skips.
    if (!haveProgram("objcopy")) {
        return {};
    }
    const std::string in = writeTemp("image.bin", bytes);
    const std::string out = (tempDir() / (std::string("image.") + format)).string();
    char command[512];
    // Raw binary input starts at address 0, so --change-addresses by `address` places its first
    // byte exactly there. The buffer has to hold both paths too: snprintf cuts a command that is
    // longer.
    std::snprintf(command, sizeof command,
                  "objcopy -I binary -O %s --change-addresses 0x%lX '%s' '%s'", format, address,
                  in.c_str(), out.c_str());
    EXPECT_EQ(std::system(command), 0) << command;
    return readFile(out);
}

// The line of `text` that holds `needle`, counted from 1.
std::size_t lineOf(const std::string& text, const std::string& needle) {
    // Gives 0 when the needle is absent. A needle that begins with a line break is found at the
    // end of the line before, and that break is not counted, so the result is the number of the
    // earlier line; the callers below add 1 for the record itself.
    const std::size_t at = text.find(needle);
    return at == std::string::npos
               ? 0
               : 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
}

// One image is written in three forms and read by address range. Damaged copies are then derived
// from the good text by editing single records, so that each error has one known cause and a known
// line.
TEST(FirmwareInput, ImageRangesDecodeLikeTheirHexTextOrSayWhatIsWrong) {
    // The descriptors inside an image: 0x40 bytes of code before them and
    // after, the whole placed so that the descriptors cross a 64 KiB boundary
    // (an extended address record in Intel HEX).
    const auto hexToBinary = [](const std::string& hex) {
        // Reads hex numbers separated by any amount of white space, one byte each, and stops at
        // the end or at the first token that is not hex.
        std::string bytes;
        std::istringstream in(hex);
        unsigned value = 0;
        while (in >> std::hex >> value) {
            bytes.push_back(static_cast<char>(value));
        }
        return bytes;
    };
    const std::string descriptors = hexToBinary(std::string(kDeviceHex) + " " + kConfigurationHex);
    // 64 + 43 + 64 = 171 bytes, the size the "binary past its end" message gives. The two fillers
    // differ from the descriptors' bytes at their edges, so a range that is off by some bytes
    // gives other output.
    const std::string image = std::string(0x40, '\xA5') + descriptors + std::string(0x40, '\x5A');
    // The first 0x30 bytes of the image lie below 0x08010000, the rest from there on. The
    // descriptors run from 0x08010010 to 0x0801003A, 43 bytes with both ends included.
    const unsigned long base = 0x0800FFD0;  // the descriptors at 0x08010010
    const std::string ihex = objcopyImage(image, base, "ihex");
    const std::string srec = objcopyImage(image, base, "srec");
    // Either form missing skips the whole test, the binary and hex text cases with it.
    if (ihex.empty() || srec.empty()) {
        GTEST_SKIP() << "no objcopy to write the images with";
    }
    // In Intel HEX this is a record of 2 bytes, address 0000, type 04: it gives the upper 16 bits
    // of the addresses after it. Data records carry just the lower 16, so the reader has to apply
    // it to find 0x08010010.
    ASSERT_NE(ihex.find(":02000004"), std::string::npos) << "no extended address record";
    const std::string expected = decodedHex(std::string(kDeviceHex) + " " + kConfigurationHex);
    const std::string at = "0x08010010";
    const std::string length = std::to_string(descriptors.size());

    // A record of the descriptors' range with one data byte changed and the
    // checksum left as it was.
    const std::size_t ihexLine = lineOf(ihex, "\n:10001000") + 1;
    std::string badIhex = ihex;
    // The needle ":10001000" is a data record of 16 bytes at offset 0010, the start of the
    // descriptors. With its line break it is 10 characters long, so index 10 is the first data
    // digit; the XOR turns '1' into '0', and 0x12 becomes 0x02. The text is still valid hex, so
    // only the checksum can tell.
    badIhex[ihex.find("\n:10001000") + 10] ^= 0x01;
    const std::size_t srecLine = lineOf(srec, "\nS3150801001") + 1;
    std::string badSrec = srec;
    // The same change in an S3 record, whose layout is a line break, "S3", two digits of count and
    // eight of address: 13 characters before the first data digit.
    badSrec[srec.find("\nS3150801001") + 13] ^= 0x01;
    // Without the record that holds 0x08010020 to 0x0801002F.
    std::string gapped = ihex;
    const std::size_t gapAt = gapped.find(":10002000");
    // The length reaches through the line break, so the record's line goes as a whole and no empty
    // line is left. The other records keep valid checksums, and the gap in the addresses is the
    // single fault.
    gapped.erase(gapAt, gapped.find('\n', gapAt) + 1 - gapAt);
    // ":00000001FF" is the Intel HEX end record. The data is complete without it, yet the image
    // must be refused, as a file cut off in transfer would look the same.
    const std::string unended = ihex.substr(0, ihex.find(":00000001FF"));

    struct Case {
        const char* name;
        std::string content;
        Arguments args;
        // Also chooses how stderr is checked: a failure's text must stand at its start, a usage
        // error's may stand anywhere.
        int code;
        std::string out;  // for kExitOk
        std::string err;  // after "kavrolen-cli: decode: FILE"
    };
    // "0x2B" is the same 43 as the decimal length, so both notations are covered. For a binary
    // file --at counts from the file's start: 64 skips the filler. The range 0xA0 plus 0x10 would
    // end at 176, beyond 171; 0x100000000 is the first value that needs more than 32 bits. An
    // `err` that ends in a line break fixes the message to its end, while the checksum ones leave
    // open what follows.
    const Case cases[] = {
        {"Intel HEX across an extended address",
         ihex,
         {"--at", at, "--length", length},
         kExitOk,
         expected,
         ""},
        {"S-record, the address and length in hex",
         srec,
         {"--at", at, "--length", "0x2B"},
         kExitOk,
         expected,
         ""},
        {"binary, --at an offset in the file",
         image,
         {"--binary", "--at", "64", "--length", length},
         kExitOk,
         expected,
         ""},
        {"Intel HEX checksum",
         badIhex,
         {"--at", at, "--length", length},
         kExitFailure,
         "",
         ":" + std::to_string(ihexLine) + ": checksum error"},
        {"S-record checksum",
         badSrec,
         {"--at", at, "--length", length},
         kExitFailure,
         "",
         ":" + std::to_string(srecLine) + ": checksum error"},
        {"a gap in the range",
         gapped,
         {"--at", at, "--length", length},
         kExitFailure,
         "",
         ": the image has a gap at 0x08010020 to 0x0801002F, inside the range 0x08010010 to "
         "0x0801003A\n"},
        {"a range outside the image",
         ihex,
         {"--at", "0x20000000", "--length", "18"},
         kExitFailure,
         "",
         ": the image holds no byte in the range 0x20000000 to 0x20000011\n"},
        {"no end record",
         unended,
         {"--at", at, "--length", length},
         kExitFailure,
         "",
         ": the image ends without its end record\n"},
        {"binary past its end",
         image,
         {"--binary", "--at", "0xA0", "--length", "0x10"},
         kExitFailure,
         "",
         ": the file has 171 bytes: the range 0x000000A0 to 0x000000AF goes past its end\n"},
        {"Intel HEX without a range",
         ihex,
         {},
         kExitFailure,
         "",
         ": an Intel HEX image is read by address: give the range with --at ADDRESS --length "
         "N\n"},
        {"a range of hex text",
         "12 01 00 02",
         {"--at", "0", "--length", "4"},
         kExitFailure,
         "",
         ": --at and --length go with an Intel HEX, S-record or binary image (the input is hex "
         "text)\n"},
        {"--at without --length",
         ihex,
         {"--at", at},
         kExitUsage,
         "",
         "--at and --length go together"},
        {"a length of 0",
         ihex,
         {"--at", at, "--length", "0"},
         kExitUsage,
         "",
         "--length takes a number of bytes from 1 to 1048576"},
        {"an address beyond 32 bits",
         ihex,
         {"--at", "0x100000000", "--length", "1"},
         kExitUsage,
         "",
         "--at takes an address of at most 32 bits"},
    };
    for (const Case& c : cases) {
        // All the cases use this name, the S-records as well, so the image format has to be
        // recognised by its content and not by the extension.
        const std::string file = writeTemp("image.hex", c.content);
        Arguments args{"--lf", file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = decode(args);
        EXPECT_EQ(run.code, c.code) << c.name << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.name;
        if (c.code == kExitFailure) {
            // Compared as a prefix, from the program's name through the file and the expected
            // text, which is what fixes the line number in the checksum cases.
            EXPECT_EQ(run.err.rfind("kavrolen-cli: decode: " + file + c.err, 0), 0u)
                << c.name << "\n"
                << run.err;
        } else if (c.code == kExitUsage) {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << "\n" << run.err;
            // A wrong option also prints decode's usage text; the failures of input above are
            // checked by their message alone.
            EXPECT_NE(run.err.find("Usage: kavrolen-cli decode"), std::string::npos) << c.name;
        }
    }
    // check reads the same range.
    const Outcome checked = check({"--decode", writeTemp("image.srec", srec), "--at", at,
                                   "--length", length, "--speed", "full"});
    // The finding is again the 512-byte bulk endpoint at full speed, so this code shows that check
    // reached the descriptors inside the S-record image and not just that it opened the file.
    EXPECT_EQ(checked.code, kExitFindings) << checked.err;
}

}  // namespace
}  // namespace kavrolen::cli
