// Printing the results: the whole text of the results pane as one raw job on the default printer.
#include <string>

#include "engine/engine.h"
#include "platform/print.h"
#include "ui/ui.h"

namespace {
const char* const kPrintJobName = "Kestrelon";
const char* const kPrinterOpenError = "Error opening default printer";
} // namespace

// PrintResults: print the pane's text, unchanged, with its CR LF line ends. The whole text goes
// out, however long: results beyond the first 99998 characters are printed too.
void PrintResults() {
    pf::SetWaitPointer();
    std::string text;
    if (ResultsPane)
        pf::SendMsg(ResultsPane, pf::MLM_EXPORT, reinterpret_cast<pf::MParam>(&text), 0);
    const uint32_t rc = pf::PrintRawJob(kPrintJobName, text);
    // The arrow comes back before the box, so the user answers it with the ordinary pointer.
    pf::SetArrowPointer();
    if (rc == pf::PRINTERR_NO_DEFAULT || rc == pf::PRINTERR_CREATE_JOB)
        ShowErrorMessage(kPrinterOpenError);
}
