// SPDX-License-Identifier: Apache-2.0
#include "app/exit_all.h"

namespace kavrolen::app {

std::uint32_t runExitAll(InstanceFinder& finder, const std::function<void()>& pause) {
    std::optional<std::string> previous;
    int repeats = 0;
    for (std::optional<std::string> found = finder.findInstance(); found;
         found = finder.findInstance()) {
        if (previous && *previous == *found) {
            ++repeats;
            // The first request and kExitAllRequestsPerInstance - 1 repeats.
            if (repeats > kExitAllRequestsPerInstance - 1) {
                return kExitAllGaveUp;
            }
        } else {
            repeats = 0;
        }
        finder.postExit(*found);
        pause();
        previous = std::move(found);
    }
    return kExitAllDone;
}

}  // namespace kavrolen::app
