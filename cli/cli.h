// The program's entry: the command line's "run" and "results" commands, or the window (and
// --macro) with recording set up around it.
#pragma once

#include <QStringList>

#include "cli/options.h"

int KestrelonMain(int argc, char** argv);

// The commands, over the parsed command line.
int RunCommand(const cli::Arguments& arguments);
int ResultsCommand(const cli::Arguments& arguments);
// RunOperandWords: the words "kestrelon run" takes as tests, in lower case (for the completion).
QStringList RunOperandWords();
