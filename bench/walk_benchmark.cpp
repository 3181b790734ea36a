// SPDX-License-Identifier: Apache-2.0
// Time to walk one large configuration and the rate of report text produced.
//
// The configuration is built in code: about 64 KiB (wTotalLength up to 65535)
// of repeated functions of the kinds real devices carry (HID, CDC control and
// data, Audio Control and Audio Streaming with their class-specific
// descriptors, a firmware-upgrade interface, vendor interfaces with unknown
// descriptor types), so every decoder family and the unknown-descriptor block
// take their share.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "descriptors/field_recorder.h"
#include "report/descriptor_walker.h"

namespace kavrolen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One group of descriptors: an interface association and the interfaces of
// one composite function, with their class-specific and endpoint descriptors.
Bytes functionGroup(std::uint8_t firstInterface) {
    const std::uint8_t i = firstInterface;
    const std::initializer_list<std::initializer_list<std::uint8_t>> descriptors = {
        // HID keyboard: interface, HID descriptor, interrupt IN endpoint.
        {0x09, 0x04, i, 0x00, 0x01, 0x03, 0x01, 0x01, 0x04},
        {0x09, 0x21, 0x11, 0x01, 0x00, 0x01, 0x22, 0x3F, 0x00},
        {0x07, 0x05, 0x81, 0x03, 0x08, 0x00, 0x0A},
        // CDC ECM: association, control interface with functional descriptors.
        {0x08, 0x0B, static_cast<std::uint8_t>(i + 1), 0x02, 0x02, 0x06, 0x00, 0x05},
        {0x09, 0x04, static_cast<std::uint8_t>(i + 1), 0x00, 0x01, 0x02, 0x06, 0x00, 0x05},
        {0x05, 0x24, 0x00, 0x20, 0x01},
        {0x05, 0x24, 0x01, 0x03, static_cast<std::uint8_t>(i + 2)},
        {0x04, 0x24, 0x02, 0x06},
        {0x06, 0x24, 0x06, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 2),
         static_cast<std::uint8_t>(i + 3)},
        {0x0D, 0x24, 0x0F, 0x06, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x05, 0x00, 0x00, 0x00},
        {0x07, 0x05, 0x82, 0x03, 0x10, 0x00, 0x09},
        // CDC data interface: two bulk endpoints with SuperSpeed companions.
        {0x09, 0x04, static_cast<std::uint8_t>(i + 2), 0x01, 0x02, 0x0A, 0x00, 0x00, 0x00},
        {0x07, 0x05, 0x83, 0x02, 0x00, 0x04, 0x00},
        {0x06, 0x30, 0x0F, 0x04, 0x00, 0x00},
        {0x07, 0x05, 0x03, 0x02, 0x00, 0x04, 0x00},
        {0x06, 0x30, 0x0F, 0x00, 0x00, 0x00},
        // Audio 1.0: control interface with header, terminals and a feature unit.
        {0x08, 0x0B, static_cast<std::uint8_t>(i + 3), 0x02, 0x01, 0x01, 0x00, 0x00},
        {0x09, 0x04, static_cast<std::uint8_t>(i + 3), 0x00, 0x00, 0x01, 0x01, 0x00, 0x00},
        {0x09, 0x24, 0x01, 0x00, 0x01, 0x27, 0x00, 0x01, static_cast<std::uint8_t>(i + 4)},
        {0x0C, 0x24, 0x02, 0x01, 0x01, 0x01, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00},
        {0x0A, 0x24, 0x06, 0x02, 0x01, 0x01, 0x01, 0x02, 0x02, 0x00},
        {0x09, 0x24, 0x03, 0x03, 0x01, 0x03, 0x00, 0x02, 0x00},
        // Audio 1.0 streaming: zero-bandwidth and operational settings.
        {0x09, 0x04, static_cast<std::uint8_t>(i + 4), 0x00, 0x00, 0x01, 0x02, 0x00, 0x00},
        {0x09, 0x04, static_cast<std::uint8_t>(i + 4), 0x01, 0x01, 0x01, 0x02, 0x00, 0x00},
        {0x07, 0x24, 0x01, 0x01, 0x01, 0x01, 0x00},
        {0x0E, 0x24, 0x02, 0x01, 0x02, 0x02, 0x10, 0x02, 0x44, 0xAC, 0x00, 0x80, 0xBB, 0x00},
        {0x09, 0x05, 0x04, 0x09, 0xC0, 0x00, 0x01, 0x00, 0x00},
        {0x07, 0x25, 0x01, 0x01, 0x00, 0x00, 0x00},
        // Firmware upgrade interface with its functional descriptor.
        {0x09, 0x04, static_cast<std::uint8_t>(i + 5), 0x00, 0x00, 0xFE, 0x01, 0x01, 0x00},
        {0x09, 0x21, 0x0B, 0xFF, 0x00, 0x00, 0x04, 0x1A, 0x01},
        // Vendor interface with descriptor types no decoder knows.
        {0x09, 0x04, static_cast<std::uint8_t>(i + 6), 0x00, 0x01, 0xFF, 0x00, 0x00, 0x00},
        {0x14, 0x41, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
         0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12},
        {0x05, 0x31, 0xAA, 0xBB, 0xCC},
        {0x07, 0x05, 0x85, 0x02, 0x00, 0x02, 0x00},
    };
    Bytes group;
    for (const auto& descriptor : descriptors) {
        group.insert(group.end(), descriptor.begin(), descriptor.end());
    }
    return group;
}

// A configuration descriptor followed by as many groups as fit in 65535 bytes,
// the rest filled with unknown descriptors so that wTotalLength is 65535.
Bytes largeConfiguration() {
    constexpr std::size_t kTotal = 65535;
    Bytes config = {0x09, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0xA0, 0xFA};
    std::uint8_t interfaces = 0;
    for (;;) {
        const Bytes group = functionGroup(interfaces);
        if (config.size() + group.size() > kTotal) {
            break;
        }
        config.insert(config.end(), group.begin(), group.end());
        interfaces = static_cast<std::uint8_t>(interfaces + 7);
    }
    while (config.size() < kTotal) {
        const std::size_t left = kTotal - config.size();
        // Lengths of 3 to 255; never leave one or two bytes over.
        std::size_t length = left > 255 ? 200 : left;
        if (left > 255 && left - length < 3) {
            length = 100;
        }
        config.push_back(static_cast<std::uint8_t>(length));
        config.push_back(0x42);
        for (std::size_t k = 2; k < length; ++k) {
            config.push_back(static_cast<std::uint8_t>(k));
        }
    }
    config[2] = static_cast<std::uint8_t>(config.size() & 0xFF);
    config[3] = static_cast<std::uint8_t>(config.size() >> 8);
    config[4] = interfaces;
    return config;
}

const StringList kStrings = {
    {4, 0x0409, 20, 3, u"Keyboard"},
    {5, 0x0409, 30, 3, u"Network Control"},
    {6, 0x0409, 26, 3, u"020000000001"},
};

std::int64_t walkOnce(ReportWriter& writer, const Bytes& config) {
    walkDescriptors(writer, ByteView(config.data(), config.size()), kStrings);
    benchmark::DoNotOptimize(writer.ReportText.data());
    benchmark::DoNotOptimize(writer.WholeDumpText.data());
    benchmark::ClobberMemory();
    return static_cast<std::int64_t>((writer.ReportText.size() + writer.WholeDumpText.size()) *
                                     sizeof(char16_t));
}

// Time per walk, and bytes of UTF-16 text (ReportText and WholeDumpText) per
// second.
void reportRates(benchmark::State& state, std::size_t inputBytes, std::int64_t textBytes) {
    state.SetBytesProcessed(state.iterations() * textBytes);
    state.counters["input_bytes"] = static_cast<double>(inputBytes);
    state.counters["text_bytes_per_walk"] = static_cast<double>(textBytes);
}

// The writer is reset before every walk, as at the start of every report; the
// texts keep their capacity, as the one writer of the topology does.
void BM_WalkLargeConfiguration(benchmark::State& state) {
    const Bytes config = largeConfiguration();
    ReportWriter writer;
    std::int64_t textBytes = 0;
    for (auto _ : state) {
        writer.reset();
        textBytes = walkOnce(writer, config);
    }
    reportRates(state, config.size(), textBytes);
}
BENCHMARK(BM_WalkLargeConfiguration)->Unit(benchmark::kMillisecond);

// The same with a new writer for every walk, so the texts grow from empty.
void BM_WalkLargeConfigurationFreshWriter(benchmark::State& state) {
    const Bytes config = largeConfiguration();
    std::int64_t textBytes = 0;
    for (auto _ : state) {
        ReportWriter writer;
        textBytes = walkOnce(writer, config);
    }
    reportRates(state, config.size(), textBytes);
}
BENCHMARK(BM_WalkLargeConfigurationFreshWriter)->Unit(benchmark::kMillisecond);

// The walk that fills a descriptor model beside the text, as JSON, the
// checker and diff make it; counts the fields made.
void BM_WalkLargeConfigurationWithModel(benchmark::State& state) {
    const Bytes config = largeConfiguration();
    ReportWriter writer;
    std::int64_t textBytes = 0;
    std::size_t fields = 0;
    for (auto _ : state) {
        descriptors::DeviceModel model;
        descriptors::FieldRecorder recorder(model);
        writer.reset();
        writer.recorder = &recorder;
        textBytes = walkOnce(writer, config);
        writer.recorder = nullptr;
        fields = 0;
        for (const descriptors::Descriptor& d : model.buffers.at(0).descriptors) {
            fields += d.fields.size();
        }
        benchmark::DoNotOptimize(fields);
    }
    reportRates(state, config.size(), textBytes);
    state.counters["fields"] = static_cast<double>(fields);
}
BENCHMARK(BM_WalkLargeConfigurationWithModel)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kavrolen
