// SPDX-License-Identifier: Apache-2.0
// The report's time: its words for dates across leap days and centuries, and
// SOURCE_DATE_EPOCH fixing it.
#include "base/report_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kavrolen {
namespace {

TEST(ReportClock, TheWordsOfATime) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01 00:00:00 UTC"},
        {951782400, "2000-02-29 00:00:00 UTC"},   // a leap day of a 400-year
        {4107542399, "2100-02-28 23:59:59 UTC"},  // 2100 has no leap day
        {4107542400, "2100-03-01 00:00:00 UTC"},
        {1800000000, "2027-01-15 08:00:00 UTC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reportTimeText(c.seconds), c.text) << c.seconds;
    }
}

// Sets SOURCE_DATE_EPOCH, or removes it for an empty value.
void setSourceDateEpoch(const char* value) {
#ifdef _WIN32
    ASSERT_EQ(::_putenv_s("SOURCE_DATE_EPOCH", value), 0);
#else
    ASSERT_EQ(
        *value != '\0' ? ::setenv("SOURCE_DATE_EPOCH", value, 1) : ::unsetenv("SOURCE_DATE_EPOCH"),
        0);
#endif
}

TEST(ReportClock, SourceDateEpochFixesTheTime) {
    setSourceDateEpoch("1234567890");
    EXPECT_EQ(reportTimeNow(), 1234567890);
    // Not a number: the system clock.
    setSourceDateEpoch("soon");
    EXPECT_GT(reportTimeNow(), 1234567890);
    setSourceDateEpoch("");
    EXPECT_GT(reportTimeNow(), 1234567890);
    setSourceDateEpoch("1800000000");  // as every test runs
}

}  // namespace
}  // namespace kavrolen
