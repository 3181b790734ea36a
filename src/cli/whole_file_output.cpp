// SPDX-License-Identifier: Apache-2.0
#include "cli/whole_file_output.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

namespace kavrolen::cli {

#if defined(_WIN32)

namespace {

// A path as the command line gave it (in the ANSI code page) in UTF-16.
std::wstring widePath(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    const int units =
        ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0) {
        ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                              units);
    }
    return wide;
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

}  // namespace

bool writeWholeFile(const std::string& path, const std::string& text, std::string& reason) {
    const std::wstring target = widePath(path);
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
    for (std::size_t at = 0; error == ERROR_SUCCESS && at < text.size();) {
        const std::size_t left = text.size() - at;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(file, text.data() + at, chunk, &written, nullptr)) {
            error = ::GetLastError();
        } else if (written == 0) {
            error = ERROR_WRITE_FAULT;
        }
        at += written;
    }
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

bool writeWholeFile(const std::string& path, const std::string& text, std::string& reason) {
    std::string partial = path + ".XXXXXX";
    const int fd = ::mkstemp(partial.data());
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    int error = 0;
    // mkstemp makes the file private; give it the mode a new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) {
        error = errno;
    }
    for (std::size_t at = 0; error == 0 && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n > 0) {
            at += static_cast<std::size_t>(n);
        } else if (n == 0) {
            error = EIO;
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(partial.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(partial.c_str());
        reason = std::strerror(error);
        return false;
    }
    return true;
}

#endif

}  // namespace kavrolen::cli
