// SPDX-License-Identifier: Apache-2.0
#include "usb/linux/sysfs_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kavrolen {
namespace {

// A sysfs attribute gives at most one page per read, and never less than
// what is left while a page is asked for; so a read shorter than the smallest
// page size ends the file, and most attributes take one read.
constexpr std::size_t kSmallestPage = 4096;

}  // namespace

int readSysfsFile(const std::string& path, std::size_t limit, std::string& contents) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    contents.clear();
    char chunk[kSmallestPage];
    int error = 0;
    while (contents.size() < limit) {
        const std::size_t asked = std::min(sizeof chunk, limit - contents.size());
        const ssize_t n = ::read(fd, chunk, asked);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        contents.append(chunk, static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) < asked) {
            break;
        }
    }
    ::close(fd);
    return error;
}

}  // namespace kavrolen
