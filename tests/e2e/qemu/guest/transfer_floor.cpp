// SPDX-License-Identifier: Apache-2.0
// The floor of a command that reads USB devices: the same control transfers
// issued back to back, plus one pass over the sysfs objects it opened.
//
//   transfer-floor record OUT.txt PROGRAM [ARGUMENT]...
//   transfer-floor replay IN.txt
//
// record runs PROGRAM under ptrace (stdin, stdout and stderr as given) and
// writes, in the order the program made them, a line per control transfer
// it sent through usbfs (USBDEVFS_CONTROL) and per /sys path it opened:
//
//   control NODE bRequestType bRequest wValue wIndex wLength timeout result
//   sys PATH
//
// (numbers in hexadecimal, timeout in ms, result the ioctl's return value).
// Its exit code is the program's. replay opens each usbfs node once, then
// does the lines in order: each IN transfer again, each /sys object once
// (a file read to its end, a folder listed), and prints what it did; an
// OUT transfer is counted and left out, as it could change a device. Exit
// code 0 when every node opened, 1 otherwise, 2 for a usage error.
#include <dirent.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Reads LENGTH bytes of the tracee's memory at ADDRESS, word by word.
bool peek(pid_t pid, std::uint64_t address, void* out, std::size_t length) {
    auto* bytes = static_cast<unsigned char*>(out);
    for (std::size_t done = 0; done < length; done += sizeof(long)) {
        errno = 0;
        const long word = ptrace(PTRACE_PEEKDATA, pid, address + done, nullptr);
        if (errno != 0) {
            return false;
        }
        std::memcpy(bytes + done, &word, std::min(sizeof(long), length - done));
    }
    return true;
}

// The NUL-terminated string of the tracee at ADDRESS (at most 4096 bytes).
std::string peekString(pid_t pid, std::uint64_t address) {
    std::string text;
    while (text.size() < 4096) {
        errno = 0;
        const long word = ptrace(PTRACE_PEEKDATA, pid, address + text.size(), nullptr);
        if (errno != 0) {
            break;
        }
        char chunk[sizeof(long)];
        std::memcpy(chunk, &word, sizeof(long));
        for (char c : chunk) {
            if (c == '\0') {
                return text;
            }
            text += c;
        }
    }
    return text;
}

std::string fdPath(pid_t pid, std::uint64_t fd) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
}

int record(const char* outPath, char** program) {
    const pid_t child = fork();
    if (child < 0) {
        std::perror("transfer-floor: fork");
        return 2;
    }
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        execvp(program[0], program);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ptrace(PTRACE_SETOPTIONS, child, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
               PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);

    struct Pending {
        std::uint64_t nr = 0;
        std::string line;
    };
    std::map<pid_t, Pending> pending;
    std::vector<std::string> lines;
    int exitCode = 1;
    for (;;) {
        const pid_t pid = waitpid(-1, &status, __WALL);
        if (pid < 0) {
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (pid == child) {
                exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            pending.erase(pid);
            continue;
        }
        int deliver = 0;
        if (WIFSTOPPED(status) && WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0) {
                Pending& p = pending[pid];
                if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                    p = {};
                    p.nr = info.entry.nr;
                    const auto* a = info.entry.args;
                    if (p.nr == SYS_openat) {
                        const std::string path = peekString(pid, a[1]);
                        if (path.rfind("/sys/", 0) == 0 || path == "/sys") {
                            p.line = "sys " + path;
                        }
                    } else if (p.nr == SYS_ioctl && a[1] == USBDEVFS_CONTROL) {
                        usbdevfs_ctrltransfer t{};
                        if (peek(pid, a[2], &t, sizeof t)) {
                            char text[160];
                            std::snprintf(text, sizeof text, "%02x %02x %04x %04x %04x %u",
                                          t.bRequestType, t.bRequest, t.wValue, t.wIndex, t.wLength,
                                          t.timeout);
                            p.line = "control " + fdPath(pid, a[0]) + " " + text;
                        }
                    }
                } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && !p.line.empty()) {
                    if (p.nr == SYS_ioctl) {
                        p.line += " " + std::to_string(info.exit.rval);
                    }
                    lines.push_back(p.line);
                    p = {};
                }
            }
        } else if (WIFSTOPPED(status) && status >> 16 == 0 && WSTOPSIG(status) != SIGSTOP) {
            deliver = WSTOPSIG(status);  // a signal of the program's own, not a ptrace stop
        }
        ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
    }

    std::ofstream out(outPath);
    for (const std::string& line : lines) {
        out << line << '\n';
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "transfer-floor: cannot write %s\n", outPath);
        return 2;
    }
    return exitCode;
}

// One pass over a /sys object: a file read to its end, a folder listed.
void touch(const std::string& path, std::vector<char>& buffer) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (DIR* dir = fdopendir(fd)) {
        while (readdir(dir) != nullptr) {
        }
        closedir(dir);
        return;
    }
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    close(fd);
}

int replay(const char* inPath) {
    struct Transfer {
        int fd = -1;
        usbdevfs_ctrltransfer setup{};
    };
    struct Step {
        bool control = false;
        Transfer transfer;
        std::string path;
    };
    std::ifstream in(inPath);
    if (!in) {
        std::fprintf(stderr, "transfer-floor: cannot read %s\n", inPath);
        return 2;
    }
    const double started = now();
    std::map<std::string, int> nodes;
    std::vector<Step> steps;
    int left_out = 0;
    int unopened = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        Step step;
        if (kind == "sys") {
            step.path = line.substr(4);
        } else if (kind == "control") {
            std::string node;
            unsigned type = 0, request = 0, value = 0, index = 0, length = 0, timeout = 0;
            fields >> node >> std::hex >> type >> request >> value >> index >> length >> std::dec >>
                timeout;
            if (!fields) {
                std::fprintf(stderr, "transfer-floor: not a transfer: %s\n", line.c_str());
                return 2;
            }
            if ((type & 0x80) == 0) {
                ++left_out;
                continue;
            }
            auto [at, added] = nodes.emplace(node, -1);
            if (added) {
                at->second = open(node.c_str(), O_RDWR | O_CLOEXEC);
                unopened += at->second < 0 ? 1 : 0;
            }
            step.control = true;
            step.transfer.fd = at->second;
            // The setup packet, USB 2.0 §9.3.
            step.transfer.setup.bRequestType = static_cast<std::uint8_t>(type);
            step.transfer.setup.bRequest = static_cast<std::uint8_t>(request);
            step.transfer.setup.wValue = static_cast<std::uint16_t>(value);
            step.transfer.setup.wIndex = static_cast<std::uint16_t>(index);
            step.transfer.setup.wLength = static_cast<std::uint16_t>(length);
            step.transfer.setup.timeout = timeout;
        } else {
            continue;
        }
        steps.push_back(std::move(step));
    }

    std::vector<char> buffer(65536);
    int transfers = 0;
    int failed = 0;
    int objects = 0;
    double inTransfers = 0;
    double inSysfs = 0;
    for (Step& step : steps) {
        const double begun = now();
        if (step.control) {
            step.transfer.setup.data = buffer.data();
            ++transfers;
            if (step.transfer.fd < 0 ||
                ioctl(step.transfer.fd, USBDEVFS_CONTROL, &step.transfer.setup) < 0) {
                ++failed;
            }
            inTransfers += now() - begun;
        } else {
            ++objects;
            touch(step.path, buffer);
            inSysfs += now() - begun;
        }
    }
    for (const auto& [node, fd] : nodes) {
        if (fd >= 0) {
            close(fd);
        }
    }
    std::printf(
        "%d transfers (%d failed) on %zu nodes (%d not opened), %d OUT transfers left out, "
        "%d sysfs objects; %.3f s in the transfers, %.3f s in sysfs, %.3f s in all\n",
        transfers, failed, nodes.size(), unopened, left_out, objects, inTransfers, inSysfs,
        now() - started);
    return unopened == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "record") == 0) {
        return record(argv[2], argv + 3);
    }
    if (argc == 3 && std::strcmp(argv[1], "replay") == 0) {
        return replay(argv[2]);
    }
    std::fprintf(stderr,
                 "usage: transfer-floor record OUT.txt PROGRAM [ARGUMENT]...\n"
                 "       transfer-floor replay IN.txt\n");
    return 2;
}
