// SPDX-License-Identifier: Apache-2.0
// The audio and MIDI descriptor fixtures, which the USB stack models and the
// end-to-end reports reuse: their length and count fields agree with their
// bytes, and their streaming descriptors decode without an error.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "report/descriptor_walker.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using test::hexBytes;
using test::readSourceFile;
using test::u8;

struct Descriptor {
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
    std::uint8_t type() const { return bytes[1]; }
    std::uint16_t u16(std::size_t at) const {
        return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
};

std::vector<std::uint8_t> fixture(const std::string& name) {
    return hexBytes(readSourceFile("src/usb/sim/demo/" + name));
}

// Splits the bytes into descriptors; fails unless they tile the bytes exactly.
std::vector<Descriptor> split(const std::vector<std::uint8_t>& bytes) {
    std::vector<Descriptor> list;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = bytes[at];
        if (length < 2 || length > bytes.size() - at) {
            ADD_FAILURE() << "bad bLength at offset " << at;
            break;
        }
        list.push_back(
            {at, std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + length)});
        at += length;
    }
    return list;
}

// The summed length of the descriptors from `first` up to the next one whose
// type is in `stopTypes` (or the end).
std::size_t lengthUntil(const std::vector<Descriptor>& list, std::size_t first,
                        const std::set<std::uint8_t>& stopTypes) {
    std::size_t total = 0;
    for (std::size_t i = first; i < list.size(); ++i) {
        if (i != first && stopTypes.count(list[i].type())) {
            break;
        }
        total += list[i].bytes.size();
    }
    return total;
}

struct FixtureCase {
    const char* file;
    std::uint8_t firstType;  // device (0x01) or device qualifier (0x06)
    std::uint8_t configurationType;
};

const FixtureCase kFixtures[] = {
    {"audio10_headset.hex", 0x01, 0x02},
    {"audio20_interface.hex", 0x01, 0x02},
    {"audio20_interface_other_speed.hex", 0x06, 0x07},
    {"midi_device.hex", 0x01, 0x02},
};

TEST(AudioFixtures, LengthAndCountFieldsAgreeWithTheBytes) {
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.file);
        const auto bytes = fixture(c.file);
        const auto list = split(bytes);
        ASSERT_GE(list.size(), 3u);
        ASSERT_EQ(list[0].type(), c.firstType);
        EXPECT_EQ(list[0].bytes.size(), c.firstType == 0x01 ? 18u : 10u);
        const Descriptor& configuration = list[1];
        ASSERT_EQ(configuration.type(), c.configurationType);
        EXPECT_EQ(configuration.u16(2), bytes.size() - configuration.offset);

        std::set<std::uint8_t> interfaceNumbers;
        std::uint8_t subClass = 0;
        for (std::size_t i = 2; i < list.size(); ++i) {
            const Descriptor& d = list[i];
            if (d.type() == 0x04) {
                interfaceNumbers.insert(d.bytes[2]);
                subClass = d.bytes[6];
                std::size_t endpoints = 0;
                for (std::size_t k = i + 1; k < list.size() && list[k].type() != 0x04; ++k) {
                    endpoints += list[k].type() == 0x05;
                }
                EXPECT_EQ(d.bytes[4], endpoints)
                    << "interface " << int(d.bytes[2]) << " alt " << int(d.bytes[3]);
            } else if (d.type() == 0x0B) {
                std::set<std::uint8_t> covered;
                for (std::size_t k = i + 1; k < list.size(); ++k) {
                    if (list[k].type() == 0x04) {
                        covered.insert(list[k].bytes[2]);
                    }
                }
                EXPECT_EQ(covered.size(), d.bytes[3]);
                EXPECT_EQ(*covered.begin(), d.bytes[2]);
            } else if (d.type() == 0x24 && d.bytes[2] == 0x01 && subClass == 0x01) {
                // Audio Control header: wTotalLength covers it and the unit and
                // terminal descriptors that follow.
                const bool audio10 = d.u16(3) == 0x0100;
                EXPECT_EQ(d.u16(audio10 ? 5 : 6), lengthUntil(list, i, {0x04, 0x05, 0x0B}));
                if (audio10) {
                    EXPECT_EQ(d.bytes.size(), 8u + d.bytes[7]);
                } else {
                    EXPECT_EQ(d.bytes.size(), 9u);
                }
            } else if (d.type() == 0x24 && d.bytes[2] == 0x01 && subClass == 0x03) {
                // MIDI Streaming header: wTotalLength runs to the end of the
                // interface, its endpoints included.
                EXPECT_EQ(d.u16(5), lengthUntil(list, i, {0x04, 0x0B}));
            }
        }
        EXPECT_EQ(configuration.bytes[4], interfaceNumbers.size());
    }
}

// Decodes the class-specific descriptors of the fixture's streaming interfaces
// with the class state that their interface descriptors set and the version of
// its Audio Control header.
std::string decodeStreamingDescriptors(const std::string& file, const StringList& strings) {
    ReportWriter writer;
    writer.hexDumpsEnabled = false;
    const auto bytes = fixture(file);
    std::uint8_t subClass = 0;
    for (const Descriptor& d : split(bytes)) {
        if (d.type() == 0x04) {
            subClass = d.bytes[6];
        } else if (d.type() == 0x24 && d.bytes[2] == 0x01 && subClass == 0x01) {
            writer.bcdADC = d.u16(3);
        } else if ((d.type() == 0x24 || d.type() == 0x25) && (subClass == 2 || subClass == 3)) {
            writer.currentClass = 0x01;
            writer.currentSubClass = subClass;
            decodeDescriptor(writer, ByteView(bytes.data() + d.offset, bytes.size() - d.offset),
                             strings);
        }
    }
    return u8(writer.ReportText);
}

std::vector<std::string> titles(const std::string& text) {
    std::vector<std::string> list;
    const std::string rule = "\r\n------------------------------\r\n";
    for (std::size_t at = text.find(rule); at != std::string::npos; at = text.find(rule, at + 1)) {
        const std::size_t lineStart = text.rfind("\r\n", at - 1);
        list.push_back(text.substr(lineStart == std::string::npos ? 0 : lineStart + 2,
                                   at - (lineStart == std::string::npos ? 0 : lineStart + 2)));
    }
    return list;
}

TEST(AudioFixtures, StreamingDescriptorsDecode) {
    const std::vector<std::string> audioStreaming = {
        "AS Interface Descriptor:", "AS Format Type 1 Descriptor:",
        "AS Isochronous Data Endpoint Descriptor:"};
    const struct {
        const char* file;
        std::vector<std::string> titles;
        const char* excerpt;
    } cases[] = {
        {"audio10_headset.hex",
         {audioStreaming[0], audioStreaming[1], audioStreaming[2], audioStreaming[0],
          audioStreaming[1], audioStreaming[2]},
         "0x02\tbSamFreqType   (Discrete sampling frequencies)\r\n"
         "0x00BB80\ttSamFreq(1)   (48000 Hz)\r\n0x003E80\ttSamFreq(2)   (16000 Hz)\r\n"},
        {"audio20_interface.hex",
         {audioStreaming[0], audioStreaming[1], audioStreaming[2], audioStreaming[0],
          audioStreaming[1], audioStreaming[2]},
         "0x02\tbLockDelayUnits   (Decoded PCM samples)\r\n0x0010\twLockDelay\r\n"},
        {"audio20_interface_other_speed.hex",
         {audioStreaming[0], audioStreaming[1], audioStreaming[2], audioStreaming[0],
          audioStreaming[1], audioStreaming[2]},
         "0x04\tbSubslotSize\r\n0x18\tbBitResolution   (24 Bits/sample)\r\n"},
        {"midi_device.hex",
         {"MS Interface Header Descriptor:", "MS MIDI IN Jack Descriptor:",
          "MS MIDI IN Jack Descriptor:", "MS MIDI OUT Jack Descriptor:",
          "MS MIDI OUT Jack Descriptor:", "MS Element Descriptor:",
          "MS Bulk Data Endpoint Descriptor:", "MS Bulk Data Endpoint Descriptor:"},
         "0x02\tbElCapsSize\r\nbmElementCaps: \r\n0x10 0x04 \r\n0x05\tiElement   "
         "(Synthesizer)\r\n"},
    };
    const StringList strings = {{5, 0x0409, 0, 0, u"Synthesizer"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = decodeStreamingDescriptors(c.file, strings);
        EXPECT_EQ(titles(text), c.titles);
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
        EXPECT_EQ(text.find("Invalid"), std::string::npos) << text;
        EXPECT_NE(text.find(c.excerpt), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace kavrolen
