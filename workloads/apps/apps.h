// Shared pieces of the application and user tests.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"

// ---- the tests ------------------------------------------------------------------------------------
// Each runs on the runner's thread and reports its own outcome; 0 on success, 1 after an error or
// a halt.
int AppLoadTest();
int ExcelTest();
int DeScribeTest();
int UserTest();

// ---- shared pieces --------------------------------------------------------------------------------

extern const char* const kTerminationQueueName; // "\QUEUES\TERMQ.QUE"

// AppsProgramDirectory: where the spreadsheet macro and the document lie (the program's shared
// data directory).
std::string AppsProgramDirectory();
// JoinAppPath: a directory and a name joined with one '/'.
std::string JoinAppPath(const std::string& directory, const char* name);
// FailAppTest: the error text, Status Error, the test's error report; returns 1.
int FailAppTest(int testId, const char* message);
// ReportAppTime: "Time %.3f \n" from timer slot 1 into the entry's Message, and its report.
void ReportAppTime(int testId);
// AppsPreparedProgram: the prepared program Application Load starts, made in the cache on first
// use; false with the reason in *problem.
bool AppsPreparedProgram(std::string* path, std::string* problem);
// RunTestProgram: run program and wait for its end; a halt ends it at once (ERROR_INTERRUPT).
uint32_t RunTestProgram(const std::string& program, const std::vector<std::string>& args);
// ReportAppHalted: Status Halted and the test's "was Halted" report; returns 1.
int ReportAppHalted(int testId);

// Seam for the checks: one directory that holds the macro, the document and the prepared program,
// in place of the shared data and the cache (empty restores the real ones).
void SetAppsProgramDirectory(const std::string& directory);
