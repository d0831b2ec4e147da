// The program's entry: the command line's "run" and "results" commands, or the window (and
// --macro) with recording set up around it.
#pragma once

int KestrelonMain(int argc, char** argv);

// The commands; argv[0] is the command's own name.
int RunCommand(int argc, char** argv);
int ResultsCommand(int argc, char** argv);
