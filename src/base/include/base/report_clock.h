// SPDX-License-Identifier: Apache-2.0
// The time a report is taken, and its words.
#pragma once

#include <cstdint>
#include <string>

namespace kavrolen {

// Seconds since 1970-01-01 00:00 UTC: SOURCE_DATE_EPOCH when it holds a
// decimal number (the reproducible-builds convention, so that tests and
// compared runs get a fixed time), else the system clock.
std::int64_t reportTimeNow();

// "2027-01-03 12:05:00 UTC".
std::string reportTimeText(std::int64_t seconds);

}  // namespace kavrolen
