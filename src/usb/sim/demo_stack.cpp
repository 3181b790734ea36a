// SPDX-License-Identifier: Apache-2.0
#include <string>
#include <string_view>

#include "usb/sim/demo_stack_data.h"
#include "usb/sim/simulated_stack.h"

namespace kavrolen::sim {

FixtureLoad demoStack() {
    using namespace detail;
    // The files the demo refers to were read when the program was built;
    // nothing is read at run time.
    const FixtureFileReader embedded = [](const std::string& reference, std::string& text,
                                          std::string& error) {
        for (std::size_t i = 0; i < kDemoFileCount; ++i) {
            if (reference == kDemoFiles[i].reference) {
                text.assign(reinterpret_cast<const char*>(kDemoFiles[i].data), kDemoFiles[i].size);
                return true;
            }
        }
        error = reference + " was not embedded when the program was built";
        return false;
    };
    const std::string_view fixture(reinterpret_cast<const char*>(kDemoFixture), kDemoFixtureSize);
    return parseFixture(fixture, "demo_stack.json", embedded);
}

}  // namespace kavrolen::sim
