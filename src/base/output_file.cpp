// SPDX-License-Identifier: Apache-2.0
#include "base/output_file.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <filesystem>
#include <system_error>
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kavrolen {

#ifdef _WIN32

// Windows has no device names in the file system that a report could be
// written over, nor symbolic links a user makes in passing: a new file beside
// the target replaces it.
int writeOutputFile(const std::string& path, std::string_view bytes) {
    if (path.empty()) {
        return ENOENT;
    }
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return EISDIR;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string partial = path + "." + std::to_string(attempt) + ".partial";
        if (std::filesystem::exists(partial, error)) {
            continue;
        }
        {
            std::ofstream out(partial, std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            if (!out) {
                std::filesystem::remove(partial, error);
                return EIO;
            }
        }
        std::filesystem::rename(partial, path, error);
        if (error) {
            std::filesystem::remove(partial, error);
            return EACCES;
        }
        return 0;
    }
    return EEXIST;
}

#else

namespace {

int writeAll(int fd, std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n > 0) {
            at += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return EIO;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// A device, a FIFO, a terminal: written as it is.
int writeInPlace(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    return error;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a name stands for once every symbolic link is followed, whether
// or not it exists yet.
int followLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return 0;
        }
        if (hops == 40) {
            return ELOOP;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), link, sizeof link - 1);
        if (n < 0) {
            return errno;
        }
        const std::string next(link, static_cast<std::size_t>(n));
        target = next.front() == '/' ? next : folderOf(target) + "/" + next;
    }
}

// The mode a new file gets: 0666 less the process's umask, read without
// changing it (other threads may be creating files).
mode_t newFileMode() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) {
            return 0666 & ~static_cast<mode_t>(mask);
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

int writeOutputFile(const std::string& path, std::string_view bytes) {
    if (path.empty()) {
        return ENOENT;
    }
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            return EISDIR;
        }
        if (!S_ISREG(existing.st_mode)) {
            return writeInPlace(path, bytes);
        }
    }
    std::string target;
    if (const int error = followLinks(path, target)) {
        return error;
    }
    const bool exists = ::stat(target.c_str(), &existing) == 0;

    std::string partial = target + ".XXXXXX";
    const int fd = ::mkostemp(partial.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    if (exists) {
        // As the file it replaces; an owner only root may give is left as it
        // comes when the writer is not root.
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
            (void)::fchown(fd, existing.st_uid, existing.st_gid);
        }
        if (::fchmod(fd, existing.st_mode & 07777) != 0) {
            error = errno;
        }
    } else if (::fchmod(fd, newFileMode()) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = writeAll(fd, bytes);
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(partial.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(partial.c_str());
    }
    return error;
}

#endif

}  // namespace kavrolen
