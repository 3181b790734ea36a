// SPDX-License-Identifier: Apache-2.0
// How the commands end their output and report what could not be written.
#pragma once

#include <iosfwd>
#include <streambuf>
#include <string>
#include <string_view>

#include "report/device_snapshot.h"
#include "report/report_writer.h"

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

// ---- What reaches a terminal or a pipe --------------------------------------
//
// Text from a device or a fixture (strings, labels, names) is shown on
// standard output and standard error with its control characters visible, so
// that it cannot steer the terminal of whoever reads it: every C0 control
// (U+0001 to U+001F, TAB, CR and LF among them), DEL (U+007F) and every C1
// control (U+0080 to U+009F) is written as "\xHH", the two upper-case hex
// digits of its code (ESC as \x1B, U+009B as \x9B). A backslash is not
// doubled. Files written by -o and capture, and the window, keep the exact
// text. The form is written here only.

// `text` with its controls shown as \xHH. A zero unit is kept: the report
// ends a string at its first zero unit and a label keeps it as the window
// does (the final pass of standardOutputReport shows what is left).
std::u16string visibleControls(std::u16string_view text);

// The same over UTF-8 text (C1 controls as their two-byte encoding), a zero
// byte shown too; other bytes are kept as they are. For the lines of list,
// tree and check, which carry no control of their own.
std::string visibleControls(std::string_view utf8);

// The snapshot with its texts (labels, descriptions, the hardware database's
// names, every string but the language list) passed through visibleControls,
// so that a report made from it shows a string's controls visibly and keeps
// its own line ends and tabs.
DeviceSnapshot withVisibleControls(DeviceSnapshot snapshot);

// A JSON document as written to stdout: JSON escapes C0 controls itself; DEL
// and the C1 controls, which it may leave as they are, are written as \u007f
// and \u0080 to \u009f (the same document, in pure ASCII controls).
std::string jsonWithEscapedControls(std::string json);

enum class LineEnds { Lf, CrLf };

// The bytes of report text (ReportWriter's, CR LF line ends) on standard
// output, as UTF-8: each CR LF becomes LF unless `ends` is CrLf (a lone LF is
// a line end too); tabs are kept, and any other control left in the text is
// shown as \xHH; an unpaired surrogate becomes U+FFFD.
std::string standardOutputReport(std::u16string_view text, LineEnds ends);

// The same conversion over a text that comes in pieces: the pieces converted
// in turn and then finished give the bytes of the whole text converted at
// once. A CR or a leading surrogate that ends a piece is held until the next
// piece (or finish) shows what follows it.
class StandardOutputText {
public:
    explicit StandardOutputText(LineEnds ends) : ends_(ends) {}

    // Appends the bytes of `piece` to `out`.
    void convert(std::u16string_view piece, std::string& out);
    // Appends the bytes of a held unit, if any.
    void finish(std::string& out);

private:
    LineEnds ends_;
    char16_t held_ = 0;
    bool holding_ = false;
};

// A report streamed to standard output: each piece the writer hands over is
// converted as standardOutputReport converts and written to `out` at once.
class StandardOutputSink : public ReportSink {
public:
    StandardOutputSink(std::ostream& out, LineEnds ends) : out_(out), text_(ends) {}

    void write(std::u16string_view piece) override;
    // Writes what the last piece held back; call once after the last piece.
    void finish();

private:
    std::ostream& out_;
    StandardOutputText text_;
    std::string bytes_;
};

// The reason for an errno, as the messages give it ("No space left on device").
std::string systemReason(int error);

}  // namespace kavrolen::cli
