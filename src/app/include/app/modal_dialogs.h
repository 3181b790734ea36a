// SPDX-License-Identifier: Apache-2.0
// The modal dialogs of the window, which go when it goes.
#pragma once

namespace kavrolen::app {

// Closes the modal dialogs that are open, from the top down.
void closeModalDialogs();

}  // namespace kavrolen::app
