// What the command line's commands share: the headless platform, boxes answered on standard
// error, checks of output paths, the warning for a password in a URL, texts made printable and the
// summary table.
#pragma once

#include <QString>
#include <cstdio>

#include "platform/os.h"
#include "results/record.h"

// SelectHeadlessPlatform: Qt's offscreen platform where neither X nor Wayland is named and no
// platform is asked for.
void SelectHeadlessPlatform();
// AnswerBoxesOnStandardError: a box's text goes to standard error and is answered at once.
void AnswerBoxesOnStandardError();
// OpenOutput: the file an export or report goes to, checked (and opened, when it is written in
// place) before the work that fills it; nullptr after the line "PREFIX: cannot write FILE:
// REASON" on standard error. "-" is no file: the caller writes standard output itself.
pf::OutputFile* OpenOutput(const QString& path, const char* prefix);
// WriteOutput: bytes as the output's whole content, then the output is released; false after
// the line "PREFIX: cannot write FILE: REASON" (a regular file is then left as it was).
bool WriteOutput(pf::OutputFile* output, const QString& path, const QByteArray& bytes, const char* prefix);
// WarnOfPasswordInUrl: a password written into a URL is seen by every user of the machine (the
// process list, the shell's history): say so, and how to give it instead.
void WarnOfPasswordInUrl(const QString& target);
// Printable: the text with its control characters written as escapes (\n, \t, \x1b, \u0085), so
// a label or a host name from the store cannot move the cursor, clear the screen or fake a line.
QString Printable(const QString& text);
// PrintSummaryTable: per test n, median, min, max, CV and unit, with a frame.
void PrintSummaryTable(const results::Run& run, FILE* out);
