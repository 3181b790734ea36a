// SPDX-License-Identifier: Apache-2.0
// Where `report -o` and `capture` write, and what each kind of output path
// is left as: new and existing files, links, FIFOs, device nodes, folders,
// full and read-only file systems; and standard output that cannot be
// written. The program often runs as root, where a rename over a device node
// succeeds: device nodes are made in the test's own folder, never the
// system's. (POSIX paths; the Windows build replaces a file whole and has
// none of these.)
#ifndef _WIN32
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "cli/cli_commands.h"

extern char** environ;

namespace kavrolen::cli {
namespace {

namespace fs = std::filesystem;

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

BackendChoice demo() {
    return {BackendChoice::Kind::Demo, {}};
}

// The two commands that write a file the user names.
enum class Command { Report, Capture };

const char* nameOf(Command command) {
    return command == Command::Report ? "report" : "capture";
}

CliRun write(Command command, const std::string& path) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const CommandStreams streams{in, out, err};
    const int code = command == Command::Report ? runReport(demo(), {"1", "-o", path}, streams)
                                                : runCapture(demo(), {path}, streams);
    return {code, out.str(), err.str()};
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A folder of its own for a test.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "kavrolen-output-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : "";
    }
    ~Folder() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Reads a FIFO while a command writes into it, so that a writer that opens
// it is never blocked.
class FifoReader {
public:
    explicit FifoReader(const fs::path& fifo)
        : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { run(); }) {}
    ~FifoReader() { finish(); }
    // What arrived, once the writer is done.
    std::string finish() {
        done_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        return received_;
    }

private:
    void run() {
        char buffer[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 20);
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                received_.append(buffer, static_cast<std::size_t>(n));
            } else if (done_) {
                return;
            }
        }
    }

    int fd_;
    std::atomic<bool> done_{false};
    std::string received_;
    std::thread thread_;
};

// A device node in the test's folder: the kernel's null (1, 3) or full (1, 7)
// device. Only root may make one; others get the system's own, which they
// cannot replace.
fs::path deviceNode(const fs::path& dir, const char* name, unsigned minor) {
    const fs::path node = dir / name;
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) {
        return node;
    }
    return fs::path("/dev") / name;
}

TEST(OutputFiles, EveryKindOfPath) {
    for (const Command command : {Command::Report, Command::Capture}) {
        SCOPED_TRACE(nameOf(command));
        Folder folder;
        const fs::path dir = folder.path();
        // What the command writes to a new file is what every case must get.
        const CliRun plain = write(command, (dir / "plain").string());
        ASSERT_EQ(plain.code, kExitOk) << plain.err;
        const std::string expected = readFile(dir / "plain");
        ASSERT_FALSE(expected.empty());
        const mode_t umaskNow = [] {
            const mode_t m = ::umask(022);
            ::umask(m);
            return m;
        }();
        EXPECT_EQ(modeOf(dir / "plain") & 0777, 0666 & ~umaskNow);
        fs::remove(dir / "plain");

        struct Case {
            const char* what;
            std::function<fs::path(const fs::path& dir)> setUp;  // the path to write
            int code;
            std::string error;  // what stderr holds after "cannot write 'PATH': "
            std::function<void(const fs::path& dir, const fs::path& path)> check;
        };
        std::unique_ptr<FifoReader> fifo;
        const Case cases[] = {
            {"an existing file keeps its mode",
             [](const fs::path& d) {
                 writeFile(d / "old", "old");
                 fs::permissions(d / "old", fs::perms::owner_read | fs::perms::owner_write);
                 return d / "old";
             },
             kExitOk, "",
             [&](const fs::path&, const fs::path& p) {
                 EXPECT_TRUE(readFile(p) == expected);
                 EXPECT_EQ(modeOf(p) & 07777, 0600u);
             }},
            {"an existing .part beside it is left alone",
             [](const fs::path& d) {
                 writeFile(d / "out.part", "mine");
                 writeFile(d / "victim", "victim");
                 fs::create_symlink("victim", d / "link.part");
                 return d / "out";
             },
             kExitOk, "",
             [&](const fs::path& d, const fs::path& p) {
                 EXPECT_TRUE(readFile(p) == expected);
                 EXPECT_EQ(readFile(d / "out.part"), "mine");
                 EXPECT_EQ(readFile(d / "victim"), "victim");
                 EXPECT_EQ(namesIn(d),
                           (std::vector<std::string>{"link.part", "out", "out.part", "victim"}));
             }},
            {"a link is written through to its target",
             [](const fs::path& d) {
                 fs::create_directory(d / "real");
                 writeFile(d / "real" / "target", "old");
                 fs::create_symlink("real/target", d / "link");
                 return d / "link";
             },
             kExitOk, "",
             [&](const fs::path& d, const fs::path& p) {
                 EXPECT_TRUE(fs::is_symlink(p));
                 EXPECT_TRUE(readFile(d / "real" / "target") == expected);
                 EXPECT_EQ(namesIn(d / "real"), std::vector<std::string>{"target"});
             }},
            {"a dangling link gets its target made",
             [](const fs::path& d) {
                 fs::create_symlink("made", d / "dangling");
                 return d / "dangling";
             },
             kExitOk, "",
             [&](const fs::path& d, const fs::path& p) {
                 EXPECT_TRUE(fs::is_symlink(p));
                 EXPECT_TRUE(readFile(d / "made") == expected);
             }},
            {"a FIFO is written in place",
             [&](const fs::path& d) {
                 EXPECT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
                 fifo = std::make_unique<FifoReader>(d / "fifo");
                 return d / "fifo";
             },
             kExitOk, "",
             [&](const fs::path&, const fs::path& p) {
                 EXPECT_TRUE(S_ISFIFO(modeOf(p)));
                 EXPECT_TRUE(fifo->finish() == expected);
             }},
            {"a character device is written in place",
             [](const fs::path& d) { return deviceNode(d, "null", 3); }, kExitOk, "",
             [](const fs::path&, const fs::path& p) { EXPECT_TRUE(S_ISCHR(modeOf(p))); }},
            {"a full device is a failure with its reason",
             [](const fs::path& d) { return deviceNode(d, "full", 7); }, kExitFailure,
             std::strerror(ENOSPC),
             [](const fs::path&, const fs::path& p) { EXPECT_TRUE(S_ISCHR(modeOf(p))); }},
            {"a folder", [](const fs::path& d) { return d; }, kExitFailure, std::strerror(EISDIR),
             nullptr},
            {"a missing folder", [](const fs::path& d) { return d / "none" / "out"; }, kExitFailure,
             std::strerror(ENOENT), nullptr},
            {"links in a loop",
             [](const fs::path& d) {
                 fs::create_symlink("loop2", d / "loop1");
                 fs::create_symlink("loop1", d / "loop2");
                 return d / "loop1";
             },
             kExitFailure, std::strerror(ELOOP), nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const fs::path caseDir = dir / std::to_string(&c - cases);
            fs::create_directory(caseDir);
            const fs::path path = c.setUp(caseDir);
            const auto before = namesIn(caseDir);
            const CliRun r = write(command, path.string());
            EXPECT_EQ(r.code, c.code) << r.err;
            if (c.code == kExitOk) {
                EXPECT_EQ(r.err, "");
            } else {
                EXPECT_EQ(r.err, std::string("kavrolen-cli: ") + nameOf(command) +
                                     ": cannot write '" + path.string() + "': " + c.error + "\n");
                // Nothing was left behind.
                EXPECT_EQ(namesIn(caseDir), before);
            }
            if (c.check) {
                c.check(caseDir, path);
            }
            fifo.reset();
        }
    }
}

TEST(OutputFiles, AnEmptyFileNameIsAUsageError) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const CommandStreams streams{in, out, err};
    EXPECT_EQ(runReport(demo(), {"1", "-o", ""}, streams), kExitUsage);
    EXPECT_TRUE(out.str().empty());
    EXPECT_NE(err.str().find("-o needs a file name"), std::string::npos) << err.str();
    EXPECT_EQ(runCapture(demo(), {""}, streams), kExitUsage);
    EXPECT_TRUE(out.str().empty());
}

// Mounts tmpfs file systems in a mount namespace of the test's own, so none
// is seen outside it. Root unshares the namespace; another user first enters
// a user namespace of its own. False where neither is allowed.
bool privateMounts() {
    if (::geteuid() != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return false;
        }
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

TEST(OutputFiles, FullAndReadOnlyFileSystems) {
    Folder folder;
    if (!privateMounts()) {
        GTEST_SKIP() << "no mount namespace: " << std::strerror(errno);
    }
    const fs::path small = folder.path() / "small";
    const fs::path readOnly = folder.path() / "read-only";
    fs::create_directories(small);
    fs::create_directories(readOnly);
    // 16 KiB holds neither the report (4 KB) once the file system is nearly
    // full, nor the capture (40 KB).
    ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k"), 0) << std::strerror(errno);
    ASSERT_EQ(::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=16k"), 0);
    writeFile(small / "old", "old");
    writeFile(small / "filler", std::string(10 * 1024, 'f'));

    for (const Command command : {Command::Report, Command::Capture}) {
        SCOPED_TRACE(nameOf(command));
        struct Case {
            fs::path path;
            int error;
        };
        for (const Case& c : {Case{small / "old", ENOSPC}, Case{small / "new", ENOSPC},
                              Case{readOnly / "new", EROFS}}) {
            const CliRun r = write(command, c.path.string());
            EXPECT_EQ(r.code, kExitFailure);
            EXPECT_EQ(r.err, std::string("kavrolen-cli: ") + nameOf(command) + ": cannot write '" +
                                 c.path.string() + "': " + std::strerror(c.error) + "\n");
        }
        // The old file is as it was, and nothing else is left.
        EXPECT_EQ(readFile(small / "old"), "old");
        EXPECT_EQ(namesIn(small), (std::vector<std::string>{"filler", "old"}));
    }
}

// Runs the built kavrolen-cli with its standard output going to `output`;
// returns its exit code and what it wrote to standard error. `runner` is the
// command it runs under (such as setpriv with its options), if any.
CliRun runProgram(const std::vector<std::string>& args, const fs::path& output,
                  const std::vector<std::string>& runner = {}) {
    int errPipe[2];
    if (::pipe(errPipe) != 0) {
        return {-1, "", "pipe failed"};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<char*> argv;
    for (const std::string& arg : runner) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(const_cast<char*>(KAVROLEN_CLI_BINARY));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    std::string err;
    char buffer[1024];
    for (ssize_t n; (n = ::read(errPipe[0], buffer, sizeof buffer)) > 0;) {
        err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(errPipe[0]);
    if (spawned != 0) {
        return {-1, "", std::strerror(spawned)};
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", err};
}

TEST(OutputFiles, StandardOutputThatCannotBeWritten) {
    Folder folder;
    const std::string sample = std::string(KAVROLEN_SOURCE_DIR) + "/docs/samples/keyboard.hex";
    const std::string capture = (folder.path() / "capture.json").string();
    const std::vector<std::vector<std::string>> commands = {
        {"--demo", "list"},
        {"--help"},
        {"--version"},
        {"--demo", "report", "1"},
        {"--demo", "report", "all"},
        {"decode", sample},
        {"decode", "--help"},
        {"--demo", "capture", capture},
    };
    for (const auto& args : commands) {
        std::string line;
        for (const std::string& arg : args) {
            line += " " + arg;
        }
        SCOPED_TRACE(line);
        const CliRun full = runProgram(args, "/dev/full");
        EXPECT_EQ(full.code, kExitFailure);
        EXPECT_EQ(full.err, std::string("kavrolen-cli: cannot write the output: ") +
                                std::strerror(ENOSPC) + "\n");
        // The same command to a file that can be written succeeds.
        const CliRun fine = runProgram(args, "/dev/null");
        EXPECT_EQ(fine.code, kExitOk) << fine.err;
    }
}

TEST(OutputFiles, NamesUpToTheLimitGetANewFileBesideThem) {
    Folder folder;
    const long nameMax = ::pathconf(folder.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 16);
    for (const Command command : {Command::Report, Command::Capture}) {
        SCOPED_TRACE(nameOf(command));
        const fs::path plainPath = folder.path() / "plain";
        ASSERT_EQ(write(command, plainPath.string()).code, kExitOk);
        const std::string expected = readFile(plainPath);
        fs::remove(plainPath);
        // The new file's name is longer than the target's unless it is cut.
        for (long length = nameMax - 8; length <= nameMax; ++length) {
            SCOPED_TRACE(length);
            const fs::path path =
                folder.path() / std::string(static_cast<std::size_t>(length), 'n');
            for (const char* state : {"new", "replaced"}) {
                SCOPED_TRACE(state);
                const CliRun r = write(command, path.string());
                EXPECT_EQ(r.code, kExitOk) << r.err;
                EXPECT_TRUE(readFile(path) == expected);
                EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{path.filename()});
            }
            fs::remove(path);
        }
        // A name beyond the limit fails as the system says.
        const fs::path tooLong =
            folder.path() / std::string(static_cast<std::size_t>(nameMax + 1), 'n');
        const CliRun r = write(command, tooLong.string());
        EXPECT_EQ(r.code, kExitFailure);
        EXPECT_NE(r.err.find(std::strerror(ENAMETOOLONG)), std::string::npos) << r.err;
        EXPECT_TRUE(namesIn(folder.path()).empty());
    }
}

// A file is replaced only where the user may write it, as opening it for
// writing (the shell's >) decides: not a read-only file of the user's own,
// nor root's file in the user's folder, though the folder would allow a
// rename over either. Root may write any file, as with >. Run as root, the
// test writes as the user nobody (65534) through setpriv.
TEST(OutputFiles, FilesTheUserMayNotWriteAreLeftAlone) {
    Folder folder;
    const fs::path dir = folder.path();
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? 65534 : ::geteuid();
    const gid_t group = root ? 65534 : ::getegid();
    std::vector<std::string> runner;
    if (root) {
        if (::access("/usr/bin/setpriv", X_OK) != 0) {
            GTEST_SKIP() << "no setpriv to run as another user";
        }
        runner = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        ASSERT_EQ(::chown(dir.c_str(), user, group), 0);
        // The program itself must be reachable by that user.
        if (runProgram({"--version"}, "/dev/null", runner).code != kExitOk) {
            GTEST_SKIP() << "the user nobody cannot run the built program";
        }
    }
    auto fileOf = [&](const char* name, uid_t owner, gid_t ownerGroup, mode_t mode) {
        const fs::path path = dir / name;
        writeFile(path, "old");
        EXPECT_EQ(::chown(path.c_str(), owner, ownerGroup), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    };
    struct stat st {};
    for (const Command command : {Command::Report, Command::Capture}) {
        SCOPED_TRACE(nameOf(command));
        struct Case {
            const char* what;
            fs::path path;
            bool written;
            uid_t owner;
            mode_t mode;
        };
        std::vector<Case> cases = {
            {"the user's read-only file", fileOf("mine-0444", user, group, 0444), false, user,
             0444},
            {"the user's own file", fileOf("mine-0644", user, group, 0644), true, user, 0644},
        };
        if (root) {
            cases.push_back({"root's file in the user's folder", fileOf("roots-0644", 0, 0, 0644),
                             false, 0, 0644});
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::vector<std::string> args =
                command == Command::Report
                    ? std::vector<std::string>{"--demo", "report", "1", "-o", c.path.string()}
                    : std::vector<std::string>{"--demo", "capture", c.path.string()};
            const CliRun r = runProgram(args, "/dev/null", runner);
            if (c.written) {
                EXPECT_EQ(r.code, kExitOk) << r.err;
                EXPECT_NE(readFile(c.path), "old");
            } else {
                EXPECT_EQ(r.code, kExitFailure);
                EXPECT_EQ(r.err, std::string("kavrolen-cli: ") + nameOf(command) +
                                     ": cannot write '" + c.path.string() +
                                     "': " + std::strerror(EACCES) + "\n");
                EXPECT_EQ(readFile(c.path), "old");
            }
            ASSERT_EQ(::stat(c.path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, c.owner);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        }
        // Nothing else was left in the folder.
        std::vector<std::string> names;
        for (const Case& c : cases) {
            names.push_back(c.path.filename());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(namesIn(dir), names);
        for (const Case& c : cases) {
            fs::remove(c.path);
        }
    }
    if (root) {
        // Root replaces a read-only file, as the shell's > writes it.
        const fs::path path = fileOf("read-only", 0, 0, 0444);
        const CliRun r = write(Command::Report, path.string());
        EXPECT_EQ(r.code, kExitOk) << r.err;
        EXPECT_NE(readFile(path), "old");
        EXPECT_EQ(modeOf(path) & 07777, 0444u);
    }
}

}  // namespace
}  // namespace kavrolen::cli

#endif  // _WIN32
