// SPDX-License-Identifier: Apache-2.0
// A topology header that reaches up into the window: the layer check must
// name this file and fail.
#pragma once

#include <string>

#include "app/main_view.h"
#include "descriptors/byte_view.h"
#include "usb/seam/wn_device.h"
