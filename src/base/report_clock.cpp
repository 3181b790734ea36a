// SPDX-License-Identifier: Apache-2.0
#include "base/report_clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kavrolen {

// Supplies a report's time as seconds since 1970, taken from SOURCE_DATE_EPOCH when that holds a
// whole, non-negative decimal number and from the system clock otherwise, and writes such a time
// as UTC text.
std::int64_t reportTimeNow() {
    if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH"); fixed != nullptr && *fixed != '\0') {
        char* end = nullptr;
        const long long seconds = std::strtoll(fixed, &end, 10);
        if (*end == '\0' && seconds >= 0) {
            return seconds;
        }
    }
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::string reportTimeText(std::int64_t seconds) {
    // The civil date of a day count (days since 1970-01-01), in the
    // proleptic Gregorian calendar, by 400-year eras: no gmtime, which
    // differs between the C libraries the program is built with.
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates toward zero, so -1 gives day 0 and rest -1; borrowing a day makes it
    // 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts from 0000-03-01 instead, so that a leap day ends its year. Day 0 becomes day 135080
    // of era 4, then year 369, day 306 and month index 10: 1970-01-01.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February still belong to the year that began the March before.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[160];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC",
                  static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(day), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return text;
}

}  // namespace kavrolen
