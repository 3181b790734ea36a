// SPDX-License-Identifier: Apache-2.0
#include "app/planted_view.h"

#include "app/planted_status.h"
