// The macro interface: the macro thread, its REXX functions, the macro file on the Macro page,
// and unattended runs from the command line.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/os.h"
#include "platform/win.h"

extern std::atomic<uint32_t> MacroThreadId; // 0 when no macro runs
extern pf::EventSem* MacroWaitEvent;
extern char MacroFileName[255];

// MacroThread: the macro thread's body (argument unused); started by command 823.
void MacroThread(void* unused);
// ChooseFile: the file dialog for a field of 255 bytes; 0 when a file was chosen, 1 otherwise.
int ChooseFile(char* field, const char* pattern, const char* title);
int LoadMacroFile();
int SaveMacroFile();
// Called by RunFinished handling when a macro runs (releases or stops the macro's wait).
void MacroRunFinished();

// Unattended runs. ParseCommandLine handles --help and --macro FILE before the application
// exists; it returns -1 to go on with start-up, or the exit status to end with at once.
int ParseCommandLine(int argc, char** argv);
// UnattendedStartupComplete: called once at the end of the deferred start-up.
void UnattendedStartupComplete();
// UnattendedExitStatus: what main returns: in an unattended run the macro's outcome (0 when the
// interpreter returned 0, else 1), otherwise status unchanged.
int UnattendedExitStatus(int status);
