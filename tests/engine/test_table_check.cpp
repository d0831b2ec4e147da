// The test table as the rest of the program reads it: every entry stands at its TestId, the
// keywords, names, check boxes and profile keys that tell tests apart are unique, and each test
// that has a figure can be run, recorded and selected from wherever its kind of test is.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <string>

#include "engine/test_description.h"
#include "runner/tests.h"

namespace {

std::string Upper(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(TestTable, EachEntryStandsAtItsIdAndWhatTellsTestsApartIsUnique) {
    std::set<std::string> keywords, names, profileKeys;
    std::set<uint16_t> checkBoxes;
    for (int id = 0; id < kTestCount; ++id) {
        const TestDescription& test = kTests[id];
        SCOPED_TRACE("test " + std::to_string(id) + " " + (test.name ? test.name : "?"));
        EXPECT_EQ(test.id, id);
        ASSERT_NE(test.name, nullptr);
        EXPECT_LT(std::string(test.name).size(), sizeof TestTable[id].Name) << "the entry's Name cuts it";
        if (test.keyword) {
            EXPECT_TRUE(keywords.insert(Upper(test.keyword)).second) << "keyword " << test.keyword;
            EXPECT_TRUE(names.insert(test.name).second) << "name";
            EXPECT_EQ(DescriptionByKeyword(Upper(test.keyword).c_str()), &test);
        }
        if (test.checkBox != 0) {
            EXPECT_TRUE(checkBoxes.insert(test.checkBox).second) << "check box " << test.checkBox;
            EXPECT_EQ(test.checkBox, TestCheckBox(id));
            EXPECT_GE(test.page, 0) << "a check box stands on a page";
        }
        if (test.profileKey) {
            EXPECT_TRUE(profileKeys.insert(Upper(test.profileKey)).second)
                << "profile key " << test.profileKey;
        }
        EXPECT_EQ(PageOfTest(id), test.page);
    }
    EXPECT_EQ(DescriptionByKeyword("NOSUCHTEST"), nullptr);
    EXPECT_EQ(DescriptionOf(kTestCount), nullptr);
    EXPECT_EQ(DescriptionOf(-1), nullptr);
}

// A test with a figure must be reachable everywhere: the runner has something to do for it, the
// command line and a macro can select it (or it is a score, selected by its group), and its
// count, if it records one, is one the figure can use.
TEST(TestTable, EveryTestWithAFigureCanBeRunSelectedAndRecorded) {
    for (const TestDescription& test : kTests) {
        SCOPED_TRACE(test.name);
        if (!HasFigure(test)) {
            EXPECT_EQ(test.keyword, nullptr) << "a keyword names a record, which needs a figure";
            continue;
        }
        const TestAction& a = test.action;
        EXPECT_EQ((a.routine ? 1 : 0) + (a.routineWithArgument ? 1 : 0) + (a.request ? 1 : 0), 1)
            << "exactly one way to run it";
        if (a.request) {
            EXPECT_TRUE(test.draws) << "a graphics request draws";
        }
        int groups = 0;
        for (const TestGroupName& group : kTestGroupNames)
            groups += group.group != GroupAll && InGroup(test, group.group) ? 1 : 0;
        EXPECT_LE(groups, 1);
        EXPECT_TRUE(Selectable(test) || groups == 1) << "no way to select it";
        EXPECT_EQ(InGroup(test, GroupAll), Selectable(test));
        if (test.record & RecordCount) {
            EXPECT_TRUE(test.figure.kind == FigureKind::Seconds ||
                        test.figure.kind == FigureKind::CountPerSecond);
            if (FixedCount(test) == 0) {
                EXPECT_NE(test.countField, 0) << "a count of its own comes from a field";
            }
        }
        EXPECT_EQ(test.fitLargest > 0, test.countField != 0 && test.profileKey != nullptr)
            << "a fitted count needs its field's largest value";
        EXPECT_LE(test.fitLargest, test.countLimit)
            << "fitting puts no count in the field that it does not take";
        EXPECT_EQ(test.countLimit > 0, test.countField != 0);
        EXPECT_EQ(test.countDigits > 0, test.countField != 0) << "a count field has a length";
        if (test.countField != 0) {
            EXPECT_GE(test.countDefault, 1) << "a new profile runs the test";
            EXPECT_LE(test.countDefault, test.countLimit);
            EXPECT_LE(static_cast<double>(test.countLimit), std::pow(10.0, test.countDigits) - 1)
                << "the field holds every count it takes";
        }
    }
}

} // namespace
