// The test table: one description per test, in TestId order, and the questions the rest of the
// program asks of it.
#pragma once

#include <vector>

#include "engine/engine.h"
#include "engine/test_description.h"

// The lengths of the count fields, which the notebook gives its entry fields.
constexpr int kSieveDigits = 5;
// Ten digits, so that runs long enough to measure on today's processors can be asked for (a
// million passes take a few hundredths of a second).
constexpr int kDhrystoneDigits = 10;

// kTests: every test's description; kTests[id].id == id.
extern const TestDescription kTests[kTestCount];
// DescriptionOf: the description of testId; nullptr for a number that is no TestId.
const TestDescription* DescriptionOf(int testId);
// DescriptionByKeyword: the test of a keyword, letter case aside; nullptr when none has it.
const TestDescription* DescriptionByKeyword(const char* keyword);
// HasFigure: the test's executions give a figure and a record.
inline bool HasFigure(const TestDescription& test) {
    return test.keyword && test.figure.unit;
}
// Selectable: the test has a check box, so a macro, the command line and a group select it.
inline bool Selectable(const TestDescription& test) {
    return test.keyword && test.checkBox != 0;
}
// InGroup: the test belongs to group (GroupAll: every selectable test).
bool InGroup(const TestDescription& test, TestGroup group);
// FixedCount: the count the runner gives a counted test; 0 when the count field's is used or the
// test has no count.
int32_t FixedCount(const TestDescription& test);

// ResetTestTable: names from the descriptions, every other field empty (program start and checks).
void ResetTestTable();
// PageOfTest: the notebook page that holds the check box of testId; -1 for the composites.
int PageOfTest(int testId);

// The tunable tests in TestId order: those with a count field and those whose work is fixed, which
// fitting gives a repetition factor.
const std::vector<TunableTest>& TunableTests();
// IsTunable: testId is one of TunableTests().
bool IsTunable(int testId);
