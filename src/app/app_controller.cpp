// SPDX-License-Identifier: Apache-2.0
#include "app/app_controller.h"

Kavrolen_AppController::Kavrolen_AppController(std::shared_ptr<kavrolen::PlatformBackend> backend,
                                               kavrolen::app::StackOrigin origin)
    : topology_(std::move(backend)), origin_(std::move(origin)) {}

void Kavrolen_AppController::enumerate() {
    topology_.clear();
    topology_.enumerate();
}
