// What the command line's commands share: the headless platform, boxes answered on standard
// error, checks of output paths, the warning for a password in a URL and the summary table.
#pragma once

#include <QString>
#include <cstdio>

#include "results/record.h"

// SelectHeadlessPlatform: Qt's offscreen platform where neither X nor Wayland is named and no
// platform is asked for.
void SelectHeadlessPlatform();
// AnswerBoxesOnStandardError: a box's text goes to standard error and is answered at once.
void AnswerBoxesOnStandardError();
// CheckWritable: whether a file can be written at path (its directory exists and takes files,
// the path is no directory); the problem in words when not.
bool CheckWritable(const QString& path, QString* problem);
// WarnOfPasswordInUrl: a password written into a URL is seen by every user of the machine (the
// process list, the shell's history): say so, and how to give it instead.
void WarnOfPasswordInUrl(const QString& target);
// PrintSummaryTable: per test n, median, min, max, CV and unit, with a frame.
void PrintSummaryTable(const results::Run& run, FILE* out);
