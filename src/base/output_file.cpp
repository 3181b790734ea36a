// SPDX-License-Identifier: Apache-2.0
#include "base/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "base/file_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kavrolen {

#ifdef _WIN32

namespace {

// A UTF-8 path (the program's own text; the command line is taken in UTF-16
// and converted once) in UTF-16, for the wide-character API.
std::wstring widePath(const std::string& path) {
    return pathFromUtf8(path).wstring();
}

// The system's message for an error code, without its closing line break.
std::string messageOf(DWORD error) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text),
        0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(error) : message;
}

// Writes all of `text` to an open handle; the error, or ERROR_SUCCESS.
DWORD writeAllTo(HANDLE file, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t left = text.size() - at;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(file, text.data() + at, chunk, &written, nullptr)) {
            return ::GetLastError();
        }
        if (written == 0) {
            return ERROR_WRITE_FAULT;
        }
        at += written;
    }
    return ERROR_SUCCESS;
}

// True when `target` names something that exists and is not a file on a disk:
// a device such as NUL or CON, or a named pipe.
bool isDevice(const std::wstring& target) {
    const HANDLE handle = ::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD type = ::GetFileType(handle);
    ::CloseHandle(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

// A device is written as it is: it cannot be replaced.
DWORD writeInPlace(const std::wstring& target, std::string_view text) {
    const HANDLE file =
        ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return ::GetLastError();
    }
    DWORD error = writeAllTo(file, text);
    if (!::CloseHandle(file) && error == ERROR_SUCCESS) {
        error = ::GetLastError();
    }
    return error;
}

}  // namespace

bool writeOutputFile(const std::string& path, std::string_view text, std::string& reason) {
    if (path.empty()) {
        reason = messageOf(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const std::wstring target = widePath(path);
    if (isDevice(target)) {
        const DWORD error = writeInPlace(target, text);
        if (error != ERROR_SUCCESS) {
            reason = messageOf(error);
            return false;
        }
        return true;
    }
    // A new file beside the target, under a name no other file has.
    std::wstring partial;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        partial = target + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                  std::to_wstring(attempt) + L".part";
        file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        reason = messageOf(error);
        return false;
    }
    error = writeAllTo(file, text);
    if (error == ERROR_SUCCESS && !::FlushFileBuffers(file)) {
        error = ::GetLastError();
    }
    if (!::CloseHandle(file) && error == ERROR_SUCCESS) {
        error = ::GetLastError();
    }
    if (error == ERROR_SUCCESS &&
        !::MoveFileExW(partial.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = ::GetLastError();
    }
    if (error != ERROR_SUCCESS) {
        ::DeleteFileW(partial.c_str());
        reason = messageOf(error);
        return false;
    }
    return true;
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

// The pattern of the new file beside `target` for mkostemp: the target's
// name and a unique suffix, the name cut short where both would not fit the
// folder's limit on a name (or the system's on a path), so that a name that
// fits gets a new file beside it.
std::string partialPattern(const std::string& target) {
    static constexpr std::string_view kSuffix = ".XXXXXX";
    const std::size_t slash = target.rfind('/');
    const std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const long nameMax = ::pathconf(folderOf(target).c_str(), _PC_NAME_MAX);
    const std::size_t longestName = nameMax > 0 ? static_cast<std::size_t>(nameMax) : NAME_MAX;
    std::size_t keep = name.size();
    if (keep + kSuffix.size() > longestName) {
        keep = longestName > kSuffix.size() ? longestName - kSuffix.size() : 0;
    }
    if (prefix.size() + keep + kSuffix.size() >= PATH_MAX) {
        const std::size_t room = PATH_MAX - 1 - kSuffix.size();
        keep = room > prefix.size() ? std::min(keep, room - prefix.size()) : 0;
    }
    return prefix + name.substr(0, keep) + std::string(kSuffix);
}

// Writes as writeOutputFile says; 0 or the errno of the first step that
// failed.
int writeFile(const std::string& path, std::string_view bytes) {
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
    // A file the user may not write is not replaced either, though the
    // folder would allow it: it is refused as opening it for writing would
    // refuse it (for the effective user, so root may, as with the shell's >).
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return errno;
    }

    std::string partial = partialPattern(target);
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

}  // namespace

bool writeOutputFile(const std::string& path, std::string_view bytes, std::string& reason) {
    if (const int error = writeFile(path, bytes)) {
        reason = std::strerror(error);
        return false;
    }
    return true;
}

#endif

}  // namespace kavrolen
