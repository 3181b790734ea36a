// SPDX-License-Identifier: Apache-2.0
// Fixtures are attached to bug reports and opened by someone else: hostile
// nesting, fixtures of many megabytes, descriptor files that point anywhere,
// and waits that would stall the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "usb/sim/simulated_stack.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

namespace fs = std::filesystem;

// A device descriptor and one 9-byte configuration set, as a descriptor file.
constexpr const char* kDescriptorFile =
    "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 00 00 00 01\n"
    "09 02 09 00 00 01 00 80 32\n";

std::string withDevice(const std::string& device) {
    return R"({"hostControllers": [{"path": "hc", "rootHub": {"name": "R", "ports": [{"device": )" +
           device + "}]}}]}";
}

// A folder of its own for each test, removed afterwards.
class Folder {
public:
    explicit Folder(const std::string& name)
        : path_(fs::temp_directory_path() /
                ("kavrolen-hostile-" + std::to_string(::getpid()) + "-" + name)) {
        fs::remove_all(path_);
        fs::create_directories(path_ / "fixture");
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path path(const std::string& name) const { return path_ / name; }
    std::string write(const std::string& name, const std::string& text) const {
        fs::create_directories((path_ / name).parent_path());
        std::ofstream(path_ / name, std::ios::binary) << text;
        return (path_ / name).string();
    }

private:
    fs::path path_;
};

TEST(HostileFixtures, DeepNestingIsRefusedWhereverItIs) {
    // Deep values followed by another member: the parser must not recurse
    // into them (a 300,000-deep array ended the program with a stack overflow).
    const std::string deep = std::string(300000, '[') + std::string(300000, ']');
    const std::string deepObjects = [] {
        std::string text;
        for (int i = 0; i < 100000; ++i) {
            text += R"({"a":)";
        }
        text += "1";
        return text + std::string(100000, '}');
    }();
    struct Case {
        const char* what;
        std::string json;
    };
    const Case cases[] = {
        {"a comment, then a member", R"({"comment": )" + deep + R"(, "hostControllers": []})"},
        {"an unknown member of a controller, then another",
         R"({"hostControllers": [{"path": "a", "x": )" + deep + R"(, "y": 1}]})"},
        {"nested objects in a comment",
         R"({"comment": )" + deepObjects + R"(, "formatVersion": 1})"},
        {"an unfinished deep value", R"({"hostControllers": )" + std::string(100000, '[')},
    };
    for (const Case& c : cases) {
        const sim::FixtureLoad load = sim::parseFixture(c.json, "deep.json");
        EXPECT_FALSE(load) << c.what;
        // The place is where the nesting goes past the bound.
        EXPECT_EQ(load.error.rfind("deep.json:1:", 0), 0u) << c.what << ": " << load.error;
        EXPECT_NE(load.error.find(": values are nested more than 256 deep"), std::string::npos)
            << c.what << ": " << load.error.substr(0, 200);
    }
    // Nesting within the bound is read, comments included.
    const std::string fine = R"({"comment": )" + std::string(250, '[') + std::string(250, ']') +
                             R"(, "hostControllers": []})";
    EXPECT_TRUE(sim::parseFixture(fine, "fine.json")) << sim::parseFixture(fine, "x").error;
}

// Time to read a fixture and make the simulated stack from it.
std::chrono::milliseconds loadTime(const std::string& json, std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    sim::FixtureLoad load = sim::parseFixture(json, "large.json");
    if (load) {
        (void)sim::makeSimulatedBackend(std::move(*load.stack));
    } else {
        error = load.error;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

TEST(HostileFixtures, FixturesOfSomeMegabytesLoadAtOnce) {
    // 100,000 members in one object (1.6 MB) took 17 s, and 200,000 strings
    // 11 s: both grew with the square of the count. (bench/fixture_benchmark
    // has the figures of a release build.)
    std::ostringstream members;
    members << R"({"comment": {)";
    for (int i = 0; i < 100000; ++i) {
        members << (i ? "," : "") << "\"member" << i << "\":0";
    }
    members << R"(}, "hostControllers": []})";
    const std::string manyMembers = members.str();
    std::ostringstream strings;
    strings << R"({"strings": [)";
    for (int i = 0; i < 100000; ++i) {
        strings << (i ? "," : "") << R"({"index":)" << 1 + i % 255 << R"(,"language":)" << i / 255
                << R"(,"text":"s"})";
    }
    strings << "]}";
    const std::string manyStrings = withDevice(strings.str());
    ASSERT_GT(manyMembers.size(), 1'500'000u);
    ASSERT_GT(manyStrings.size(), 3'900'000u);
    for (const std::string* json : {&manyMembers, &manyStrings}) {
        std::string error;
        const auto time = loadTime(*json, error);
        EXPECT_TRUE(error.empty()) << error;
        // Well under a second in a release build; the bound leaves room for
        // the debug and sanitizer builds on a busy machine.
        EXPECT_LT(time.count(), 10000) << json->size() << " bytes";
    }

    // The language list of a device with 100,000 strings in 393 languages is
    // asked for as quickly.
    sim::FixtureLoad load = sim::parseFixture(manyStrings, "large.json");
    ASSERT_TRUE(load) << load.error;
    load.stack->requestTimeout = std::chrono::milliseconds(0);
    const std::shared_ptr<PlatformBackend> backend =
        sim::makeSimulatedBackend(std::move(*load.stack));
    UsbTopology topology{backend};
    const auto start = std::chrono::steady_clock::now();
    topology.enumerate();
    ASSERT_EQ(topology.devices().size(), 1u);
    std::u16string report;
    EXPECT_EQ(topology.buildDeviceReport(0, report), 0u);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count(),
              10000);
}

TEST(HostileFixtures, DescriptorFilesStayInTheFixturesFolder) {
    Folder folder("paths");
    folder.write("fixture/sets/device.hex", kDescriptorFile);
    folder.write("outside.hex", kDescriptorFile);
#ifndef _WIN32
    fs::create_symlink(folder.path("outside.hex"), folder.path("fixture/sets/link.hex"));
    fs::create_symlink("device.hex", folder.path("fixture/sets/inside-link.hex"));
    ASSERT_EQ(::mkfifo(folder.path("fixture/sets/pipe.hex").c_str(), 0600), 0);
#endif
    // Larger than any descriptor file: 8 configurations of 64 KiB, as hex.
    folder.write("fixture/sets/huge.hex", std::string(4 * 1024 * 1024 + 1, '0'));
    folder.write("fixture/sets/secret.hex", "root:x:0:0:root:/root:/bin/sh\n");

#ifndef _WIN32
    // Whatever goes wrong, a FIFO left to block the reader is given what it
    // waits for after a while, so a reader that does open it cannot hang the test.
    std::atomic<bool> done{false};
    std::thread unblock([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        while (!done) {
            const int fd =
                ::open(folder.path("fixture/sets/pipe.hex").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                (void)!::write(fd, kDescriptorFile, std::strlen(kDescriptorFile));
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
#endif

    struct Case {
        std::string reference;
        std::string error;  // empty: read
    };
    const std::string at = ": /hostControllers/0/rootHub/ports/0/device/descriptorsFile: ";
    const std::string absolute =
        "refusing an absolute file name; a descriptor file is named relative to the fixture's "
        "folder";
    const std::string leaves = "refusing a file name that leads out of the fixture's folder";
    const Case cases[] = {
        {"sets/device.hex", ""},
        {"sets/../sets/device.hex", ""},
        {folder.path("outside.hex").string(), absolute},
        {"C:/outside.hex", absolute},
        {"\\\\server\\outside.hex", absolute},
        {"../outside.hex", leaves},
        {"sets/../../outside.hex", leaves},
        {"sets\\..\\..\\outside.hex", leaves},
#ifndef _WIN32
        {"sets/inside-link.hex", ""},
        {"sets/link.hex", "refusing " + folder.path("fixture/sets/link.hex").string() +
                              ": it leads out of the fixture's folder"},
        {"sets/pipe.hex",
         "refusing " + folder.path("fixture/sets/pipe.hex").string() + ": not a regular file"},
#endif
        {"sets", "refusing " + (folder.path("fixture") / "sets").string() + ": not a regular file"},
        {"sets/huge.hex",
         "sets/huge.hex: larger than 4194304 bytes, more than any descriptor "
         "file holds"},
        {"", "the file name is empty"},
        // What the file holds is not quoted back: it may be anybody's.
        {"sets/secret.hex",
         "sets/secret.hex: bad hex text at line 1, column 1: unexpected character"},
    };
    for (const Case& c : cases) {
        std::string escaped;
        for (char ch : c.reference) {
            escaped += ch == '\\' || ch == '"' ? std::string("\\") + ch : std::string(1, ch);
        }
        const std::string fixture = folder.write(
            "fixture/stack.json", withDevice(R"({"descriptorsFile": ")" + escaped + "\"}"));
        const auto start = std::chrono::steady_clock::now();
        const sim::FixtureLoad load = sim::loadFixtureFile(fixture);
        const auto took = std::chrono::steady_clock::now() - start;
        if (c.error.empty()) {
            EXPECT_TRUE(load) << c.reference << ": " << load.error;
        } else {
            EXPECT_EQ(load.error, fixture + at + c.error) << c.reference;
        }
        EXPECT_LT(took, std::chrono::seconds(2)) << c.reference;
    }
#ifndef _WIN32
    done = true;
    unblock.join();
#endif
}

TEST(HostileFixtures, RequestsWaitNoLongerThanOnALiveStack) {
    // An hour-long wait for every "timeout" request stalled the program.
    sim::FixtureLoad load = sim::parseFixture(R"({"requestTimeoutMs": 3600000})", "wait.json");
    EXPECT_EQ(load.error,
              "wait.json: /requestTimeoutMs: expected an integer from 0 to 500 (a number, or text "
              "such as \"0x1F\"), found 3600000");
    load = sim::parseFixture(R"({"requestTimeoutMs": "0x1F4"})", "wait.json");
    ASSERT_TRUE(load) << load.error;
    EXPECT_EQ(load.stack->requestTimeout, std::chrono::milliseconds(500));
}

TEST(HostileFixtures, TheFixtureItselfIsBoundedAndReadWithTheSystemsReason) {
    Folder folder("bounded");
    const std::string tooLarge = "larger than 256 MiB, the most a fixture may hold";
    // A sparse file one byte beyond the bound is refused without being read.
    const std::string sparse = folder.path("sparse.json").string();
    {
        const int fd = ::open(sparse.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(sim::kMaxFixtureFileBytes) + 1), 0);
        ::close(fd);
    }
    const auto start = std::chrono::steady_clock::now();
    sim::FixtureLoad load = sim::loadFixtureFile(sparse);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(load.error, sparse + ": cannot read " + sparse + ": " + tooLarge);
    // A folder says so, as reading it does.
    const std::string dir = folder.path("fixture").string();
    load = sim::loadFixtureFile(dir);
    EXPECT_EQ(load.error, dir + ": cannot read " + dir + ": " + std::strerror(EISDIR));
#ifndef _WIN32
    // A device that never ends is read up to the bound, no further: in a
    // child with a bounded address space, so that a reader without the
    // bound fails there instead of taking the machine's memory.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        const rlimit space{3ul << 30, 3ul << 30};
        ::setrlimit(RLIMIT_AS, &space);
#endif
        const sim::FixtureLoad zero = sim::loadFixtureFile("/dev/zero");
        ::_exit(zero.error == "/dev/zero: cannot read /dev/zero: " + tooLarge ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#endif
}

// Every request to a device that stopped answering would wait in full: a
// fixture of a few KB kept a report busy for seconds. Once a request to a
// device has timed out, the enumeration's further requests to it fail at
// once with the same code; another device is not affected, and the next
// enumeration asks afresh.
TEST(HostileFixtures, ADeviceThatTimedOutIsNotWaitedForAgain) {
    // Four string indexes in four languages: the string scan asks for each
    // of the sixteen, and the label for the product string before them.
    const auto stackWhoseStringsFail = [](const std::string& outcome) {
        std::string strings = R"({"index": 0, "hex": "0A 03 09 04 07 04 0C 04 10 04"})";
        for (const char* index : {"0x1B", "0x1C", "0x1D", "0x1E"}) {
            for (const char* language : {"0x0409", "0x0407", "0x040C", "0x0410"}) {
                strings += std::string(R"(, {"index": ")") + index + R"(", "language": ")" +
                           language + R"(", "error": )" + outcome + "}";
            }
        }
        const std::string failing =
            R"({"deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 1E 1D 1C 01",
                "configurations": ["09 02 09 00 00 01 1B 80 32"], "strings": [)" +
            strings + "]}";
        const std::string answering =
            R"({"deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 02 00 00 01 00 01 00 01",
                "configurations": ["09 02 09 00 00 01 00 80 32"],
                "strings": [{"index": 1, "text": "Answering"}]})";
        sim::FixtureLoad load = sim::parseFixture(
            R"({"requestTimeoutMs": 100, "hostControllers": [{"path": "hc", "rootHub": {
                "name": "R", "ports": [{"device": )" +
                failing + R"(}, {"device": )" + answering + "}]}}]}",
            "strings.json");
        EXPECT_TRUE(load) << load.error;
        return load.stack.value_or(sim::SimulatedStack());
    };
    // What the reports are when every one of those requests fails at once
    // with 1460, the code of a request that ran out of time.
    std::u16string expected[2];
    {
        const std::shared_ptr<PlatformBackend> scope =
            sim::makeSimulatedBackend(stackWhoseStringsFail("1460"));
        UsbTopology topology{scope};
        ASSERT_EQ(topology.enumerate(), wn_error::kSuccess);
        for (std::size_t device = 0; device < 2; ++device) {
            ASSERT_EQ(topology.buildDeviceReport(device, expected[device]), wn_error::kSuccess);
        }
    }
    const std::shared_ptr<PlatformBackend> scope =
        sim::makeSimulatedBackend(stackWhoseStringsFail(R"("timeout")"));
    for (int enumeration = 0; enumeration < 2; ++enumeration) {
        SCOPED_TRACE(enumeration);
        UsbTopology topology{scope};
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(topology.enumerate(), wn_error::kSuccess);
        ASSERT_EQ(topology.devices().size(), 2u);
        for (std::size_t device = 0; device < 2; ++device) {
            std::u16string report;
            ASSERT_EQ(topology.buildDeviceReport(device, report), wn_error::kSuccess);
            EXPECT_TRUE(report == expected[device]) << device;
        }
        // One wait of 100 ms for the device, where each of its seventeen
        // requests waited before; each enumeration waits once again.
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(100));
        EXPECT_LT(took, std::chrono::milliseconds(600));
        EXPECT_EQ(topology.devices()[0].name, u"USB\\Vendor_4B56_Product_0001");
        EXPECT_EQ(topology.devices()[1].name, u"Answering (VID=0x4B56 PID=0x0002)");
    }
}

}  // namespace
}  // namespace kavrolen
