// SPDX-License-Identifier: Apache-2.0
// The demo fixture and the descriptor files it refers to, embedded into the
// program when it is built (the generated demo_stack_data.cpp).
#pragma once

#include <cstddef>

namespace kavrolen::sim::detail {

struct EmbeddedFile {
    const char* reference;  // as the fixture writes it
    const unsigned char* data;
    std::size_t size;
};

extern const unsigned char kDemoFixture[];
extern const std::size_t kDemoFixtureSize;
extern const EmbeddedFile kDemoFiles[];
extern const std::size_t kDemoFileCount;

}  // namespace kavrolen::sim::detail
