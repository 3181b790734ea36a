// SPDX-License-Identifier: Apache-2.0
// Wall time of shell commands, run in turn: each round runs every command
// once, in the order given, so that what the guest is doing meanwhile falls
// on all of them alike.
//
//   time-runs ROUNDS OUT.tsv NAME COMMAND [NAME COMMAND]...
//
// Each COMMAND runs as `/bin/dash -c COMMAND` with stdin from /dev/null.
// OUT.tsv gets a line per run: name, round, seconds, exit status; stdout the
// median of each name. Exit code 0 when every run exited 0, 1 otherwise, 2
// for a usage error.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int run(const std::string& command) {
    const pid_t child = fork();
    if (child < 0) {
        return 127;
    }
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0) {
            dup2(in, 0);
        }
        execl("/bin/dash", "dash", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 3) % 2 != 0 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: time-runs ROUNDS OUT.tsv NAME COMMAND [NAME COMMAND]...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> commands;
    for (int i = 3; i + 1 < argc; i += 2) {
        commands.emplace_back(argv[i], argv[i + 1]);
    }
    std::map<std::string, std::vector<double>> times;
    int failed = 0;
    for (int round = 1; round <= rounds; ++round) {
        for (const auto& [name, command] : commands) {
            const double start = now();
            const int status = run(command);
            const double seconds = now() - start;
            times[name].push_back(seconds);
            failed |= status != 0;
            std::fprintf(out, "%s\t%d\t%.6f\t%d\n", name.c_str(), round, seconds, status);
            std::fflush(out);
        }
    }
    std::fclose(out);
    for (const auto& [name, command] : commands) {
        std::printf("median\t%s\t%.6f\n", name.c_str(), median(times[name]));
    }
    return failed;
}
