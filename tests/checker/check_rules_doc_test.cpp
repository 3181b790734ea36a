// SPDX-License-Identifier: Apache-2.0
// docs/check-rules.md lists the rules as the checker has them: the same ids,
// severities and references, in the same order.
#include <gtest/gtest.h>

#include <sstream>

#include "checker/check_rules.h"
#include "test_support.h"

namespace kavrolen::check {
namespace {

std::string trim(std::string s) {
    const auto first = s.find_first_not_of(' ');
    const auto last = s.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

TEST(CheckRulesDocument, ListsEveryRuleAsTheCheckerHasIt) {
    std::istringstream doc(test::readSourceFile("docs/check-rules.md"));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(doc, line);) {
        if (line.rfind("| `", 0) != 0) {
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream cellsIn(line.substr(1));
        for (std::string cell; std::getline(cellsIn, cell, '|');) {
            cells.push_back(trim(cell));
        }
        rows.push_back(cells);
    }
    const auto rules = allRules();
    ASSERT_EQ(rows.size(), rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        ASSERT_GE(rows[i].size(), 4u);
        // Appended, not `"`" + text`: GCC 12 at -O3 misjudges that overlap.
        std::string id(1, '`');
        id += rules[i].id;
        id += '`';
        EXPECT_EQ(rows[i][0], id);
        EXPECT_EQ(rows[i][1], severityName(rules[i].severity)) << rules[i].id;
        EXPECT_EQ(rows[i][2], rules[i].checks) << rules[i].id;
        EXPECT_EQ(rows[i][3], rules[i].reference) << rules[i].id;
        EXPECT_EQ(ruleById(rules[i].id), rules[i].rule);
    }
}

}  // namespace
}  // namespace kavrolen::check
