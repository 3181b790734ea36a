// SPDX-License-Identifier: Apache-2.0
// How the commands end their output and report what could not be written.
#pragma once

#include <iosfwd>
#include <streambuf>
#include <string>

namespace kavrolen::cli {

// An output stream buffer over a file descriptor (standard output) that keeps
// the reason of the first write that failed, which the stream itself forgets.
class DescriptorOutput : public std::streambuf {
public:
    explicit DescriptorOutput(int fd);
    ~DescriptorOutput() override;
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // The errno of the first failed write, or 0.
    int error() const { return error_; }
    int descriptor() const { return fd_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool drain();

    int fd_;
    int error_ = 0;
    char buffer_[16384];
};

// Ends a command's output on `out`: flushes it, and when it could not be
// written (a full disk, a closed pipe) says so on `err` with the reason and
// gives kExitFailure; else `status`.
int finishOutput(std::ostream& out, std::ostream& err, int status);

// The reason for an errno, as the messages give it ("No space left on device").
std::string systemReason(int error);

}  // namespace kavrolen::cli
