// SPDX-License-Identifier: Apache-2.0
// The process-wide application object: it owns the one USB topology of the
// run, read by the device view and by the report builder, which asks the
// chosen USB stack's backend.
#pragma once

#include <memory>

#include "app/backend_choice.h"
#include "usb/seam/platform_backend.h"
#include "usb/usb_topology.h"

class Kavrolen_AppController {
public:
    explicit Kavrolen_AppController(std::shared_ptr<kavrolen::PlatformBackend> backend,
                                    kavrolen::app::StackOrigin origin = {});
    ~Kavrolen_AppController() = default;
    Kavrolen_AppController(const Kavrolen_AppController&) = delete;
    Kavrolen_AppController& operator=(const Kavrolen_AppController&) = delete;

    kavrolen::UsbTopology& topology() { return topology_; }
    // Which stack the backend reads.
    const kavrolen::app::StackOrigin& origin() const { return origin_; }

    // Empties the topology and enumerates the USB stack anew. The result of
    // the enumeration is not looked at: the device list shows what was found.
    void enumerate();

private:
    kavrolen::UsbTopology topology_;
    kavrolen::app::StackOrigin origin_;
};
