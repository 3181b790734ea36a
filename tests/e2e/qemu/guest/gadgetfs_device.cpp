// SPDX-License-Identifier: Apache-2.0
// gadgetfs-device: presents a USB device whose descriptors are given byte for
// byte, malformed ones included, through gadgetfs.
//
//   gadgetfs-device ANSWERS-FILE /dev/gadget/CONTROLLER
//
// ANSWERS-FILE is what gadgetfs_answers.py makes of a descriptor set
// (tests/e2e/qemu/gadgetfs/*.hex), all numbers little-endian:
//
//   u32 n, then n bytes: what is written to the controller file to bind the
//       gadget (the tag 0, the full-speed configuration, the optional
//       high-speed one, the device descriptor);
//   then up to the end, one answer each: u8 bmRequestType, u8 bRequest,
//       u16 wValue, u16 wIndex, u16 length, length bytes.
//
// gadgetfs answers the device, configuration, other-speed and qualifier
// requests itself; everything else comes here. An IN request with an answer
// gets it (cut to wLength); one without is stalled; an OUT request is
// accepted. Each request is logged on stdout. The device stays attached until
// the program is killed.
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/gadgetfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace {

struct Answer {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::vector<std::uint8_t> bytes;
};

struct AnswersFile {
    std::vector<std::uint8_t> binding;
    std::vector<Answer> answers;
};

class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool atEnd() const { return offset_ == bytes_.size(); }
    std::optional<std::uint32_t> number(std::size_t width) {
        if (bytes_.size() - offset_ < width) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value |= std::uint32_t{bytes_[offset_ + i]} << (8 * i);
        }
        offset_ += width;
        return value;
    }
    std::optional<std::vector<std::uint8_t>> take(std::size_t count) {
        if (bytes_.size() - offset_ < count) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> part(bytes_.begin() + offset_, bytes_.begin() + offset_ + count);
        offset_ += count;
        return part;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t offset_ = 0;
};

std::optional<AnswersFile> readAnswers(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    Reader reader(bytes);
    AnswersFile file;
    const auto bindingLength = reader.number(4);
    auto binding = bindingLength ? reader.take(*bindingLength) : std::nullopt;
    if (!binding) {
        return std::nullopt;
    }
    file.binding = std::move(*binding);
    while (!reader.atEnd()) {
        const auto requestType = reader.number(1);
        const auto request = reader.number(1);
        const auto value = reader.number(2);
        const auto index = reader.number(2);
        const auto length = reader.number(2);
        auto answerBytes = length ? reader.take(*length) : std::nullopt;
        if (!requestType || !request || !value || !index || !answerBytes) {
            return std::nullopt;
        }
        file.answers.push_back(Answer{static_cast<std::uint8_t>(*requestType),
                                      static_cast<std::uint8_t>(*request),
                                      static_cast<std::uint16_t>(*value),
                                      static_cast<std::uint16_t>(*index), std::move(*answerBytes)});
    }
    return file;
}

const Answer* findAnswer(const AnswersFile& file, const usb_ctrlrequest& setup) {
    for (const Answer& answer : file.answers) {
        if (answer.requestType == setup.bRequestType && answer.request == setup.bRequest &&
            answer.value == setup.wValue && answer.index == setup.wIndex) {
            return &answer;
        }
    }
    return nullptr;
}

void handleSetup(int ep0, const AnswersFile& file, const usb_ctrlrequest& setup) {
    std::printf("request %02X %02X %04X %04X %u: ", setup.bRequestType, setup.bRequest,
                setup.wValue, setup.wIndex, setup.wLength);
    if ((setup.bRequestType & USB_DIR_IN) != 0) {
        const Answer* answer = findAnswer(file, setup);
        if (answer == nullptr) {
            // Reading in the direction opposite to the request stalls it.
            std::uint8_t ignored = 0;
            [[maybe_unused]] const ssize_t stalled = ::read(ep0, &ignored, 0);
            std::printf("stalled\n");
        } else {
            const std::size_t length =
                answer->bytes.size() < setup.wLength ? answer->bytes.size() : setup.wLength;
            const ssize_t written = ::write(ep0, answer->bytes.data(), length);
            std::printf("%zd of %zu bytes\n", written, answer->bytes.size());
        }
    } else {
        // Reading the data stage (or nothing) acknowledges the request.
        std::vector<std::uint8_t> data(setup.wLength);
        const ssize_t received = ::read(ep0, data.data(), data.size());
        std::printf("accepted (%zd bytes)\n", received);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: gadgetfs-device ANSWERS-FILE /dev/gadget/CONTROLLER\n");
        return 2;
    }
    const std::optional<AnswersFile> file = readAnswers(argv[1]);
    if (!file) {
        std::fprintf(stderr, "gadgetfs-device: %s: unreadable or cut short\n", argv[1]);
        return 2;
    }
    const int ep0 = ::open(argv[2], O_RDWR);
    if (ep0 < 0) {
        std::fprintf(stderr, "gadgetfs-device: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    if (::write(ep0, file->binding.data(), file->binding.size()) !=
        static_cast<ssize_t>(file->binding.size())) {
        std::fprintf(stderr, "gadgetfs-device: gadgetfs refused the descriptors: %s\n",
                     std::strerror(errno));
        return 1;
    }
    std::printf("bound with %zu answers\n", file->answers.size());
    std::fflush(stdout);
    for (;;) {
        usb_gadgetfs_event events[5];
        const ssize_t got = ::read(ep0, events, sizeof events);
        if (got < 0) {
            if (errno == EINTR || errno == EIDRM || errno == EAGAIN) {
                continue;
            }
            std::fprintf(stderr, "gadgetfs-device: reading events: %s\n", std::strerror(errno));
            return 1;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof events[0]; ++i) {
            switch (events[i].type) {
                case GADGETFS_CONNECT:
                    std::printf("connected\n");
                    break;
                case GADGETFS_DISCONNECT:
                    std::printf("disconnected\n");
                    break;
                case GADGETFS_SUSPEND:
                    std::printf("suspended\n");
                    break;
                case GADGETFS_SETUP:
                    handleSetup(ep0, *file, events[i].u.setup);
                    break;
                default:
                    break;
            }
            std::fflush(stdout);
        }
    }
}
