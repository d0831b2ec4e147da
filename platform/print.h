// Printing services of the Kestrelon platform layer: raw text jobs on the desktop's default
// printer, implemented on the CUPS client library, which is loaded on the first print.
//
// Application code includes only this header, never a CUPS header. The calls block the calling
// thread until the scheduler has accepted (or refused) the job; the printer itself is driven by
// the scheduler afterwards. A scheduler that stays silent for 30 seconds ends a call with an error.
#pragma once

#include <cstdint>
#include <string>

namespace pf {

// ---- return codes ------------------------------------------------------------------------------
constexpr uint32_t PRINT_OK = 0;
constexpr uint32_t PRINTERR_NO_DEFAULT = 1; // no default printer (no scheduler to ask, no client library)
constexpr uint32_t PRINTERR_CREATE_JOB = 2; // the default printer refused to create the job
constexpr uint32_t PRINTERR_TRANSFER = 3;   // the document could not be sent; the job is cancelled

// DefaultPrinterName: the name of the default printer, or "" when there is none.
std::string DefaultPrinterName();

// PrintRawJob: send data unchanged, as one raw job named jobName, to the default printer.
// *jobId (when given) receives the scheduler's job number, 0 when no job was created.
// NOTE: empty data still makes a job; the scheduler closes it without sending anything to the
// printer. A job whose document fails part way is cancelled, so no half job stays queued.
// Broken connections never raise SIGPIPE in the caller.
uint32_t PrintRawJob(const std::string& jobName, const std::string& data, int* jobId = nullptr);

// SetPrintLibraryForTesting: the file name of the CUPS client library that the next print loads;
// nullptr restores the system's "libcups.so.2".
// NOTE: a library loaded before stays loaded; only the next load looks for the file named here.
void SetPrintLibraryForTesting(const char* fileName);

// SetPrintTimeoutForTesting: how long the scheduler may stay silent (milliseconds); 0 restores
// the default of 30 seconds.
void SetPrintTimeoutForTesting(int milliseconds);

} // namespace pf
