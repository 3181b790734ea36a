// SPDX-License-Identifier: Apache-2.0
// Replays the stored inputs of one fuzz target (its seed corpus and the
// inputs of findings that were fixed) through the target's entry point, so
// the normal test suite, and its sanitizer build, keep every fixed fault fixed,
// slow ones included.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#ifndef KAVROLEN_FUZZ_TARGET
#error "KAVROLEN_FUZZ_TARGET must name the fuzz target"
#endif

namespace {

std::vector<std::filesystem::path> storedInputs() {
    std::vector<std::filesystem::path> inputs;
    for (const char* folder : {"corpus", "regressions"}) {
        const auto dir =
            std::filesystem::path(KAVROLEN_SOURCE_DIR) / "fuzz" / folder / KAVROLEN_FUZZ_TARGET;
        if (!std::filesystem::is_directory(dir)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.is_regular_file()) {
                inputs.push_back(entry.path());
            }
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

TEST(FuzzReplay, StoredInputsRunCleanly) {
    const auto inputs = storedInputs();
    for (const auto& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        // An exact-size copy, so a read one byte past the end is caught.
        std::unique_ptr<std::uint8_t[]> exact(
            new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        SCOPED_TRACE(path.string());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LLVMFuzzerTestOneInput(exact.get(), bytes.size()), 0);
        // The fuzz runs' own time-out (-timeout=10): an input that once took
        // far longer (a parse whose time grew with the square of the input)
        // must stay well inside it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    RecordProperty("inputs", static_cast<int>(inputs.size()));
}

}  // namespace
