// SPDX-License-Identifier: Apache-2.0
#include "cli/command_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "cli/cli_commands.h"

namespace kavrolen::cli {

DescriptorOutput::DescriptorOutput(int fd) : fd_(fd) {
    setp(buffer_, buffer_ + sizeof buffer_);
}

DescriptorOutput::~DescriptorOutput() {
    drain();
}

bool DescriptorOutput::drain() {
    const char* at = pbase();
    while (at < pptr() && error_ == 0) {
        const ssize_t n = ::write(fd_, at, static_cast<std::size_t>(pptr() - at));
        if (n > 0) {
            at += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            error_ = n < 0 ? errno : EIO;
        }
    }
    // What could not be written is dropped: the command fails either way.
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (!drain()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize DescriptorOutput::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        if (pptr() == epptr() && !drain()) {
            break;
        }
        const std::streamsize room = std::min<std::streamsize>(epptr() - pptr(), n - done);
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(room));
        pbump(static_cast<int>(room));
        done += room;
    }
    return done;
}

int DescriptorOutput::sync() {
    return drain() ? 0 : -1;
}

std::string systemReason(int error) {
    return error != 0 ? std::strerror(error) : "write error";
}

int finishOutput(std::ostream& out, std::ostream& err, int status) {
    // The stream is checked after the flush: until then a full disk or a closed
    // pipe may not have been seen.
    errno = 0;
    out.flush();
    if (!out) {
        const auto* descriptor = dynamic_cast<const DescriptorOutput*>(out.rdbuf());
        const int error = descriptor != nullptr ? descriptor->error() : errno;
        err << "kavrolen-cli: cannot write the output: " << systemReason(error) << "\n";
        return kExitFailure;
    }
    return status;
}

}  // namespace kavrolen::cli
