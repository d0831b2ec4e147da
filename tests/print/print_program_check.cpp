// The real program prints: "kestrelon --macro FILE" with a macro that calls KS_PrintResults,
// against a private scheduler; the printer must receive the Results pane's text exactly.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/print/scheduler.h"

namespace {

using kscheck::Scheduler;

constexpr int kJobTimeoutMs = 20000;
constexpr int kProgramTimeoutMs = 120000;

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\r\n";
        else
            out.push_back(c);
    }
    return out;
}

class PrintProgramCheck : public testing::Test {
  protected:
    Scheduler scheduler;
    bool started = false;

    void SetUp() override {
        std::string why;
        started = scheduler.Start(true, &why);
        if (!started && why.find("not installed") != std::string::npos) {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(started) << why;
        // An unattended run on the offscreen platform, its drives inside the scratch directory.
        mkdir((scheduler.dir + "/run").c_str(), 0755);
        mkdir((scheduler.dir + "/drive").c_str(), 0755);
        setenv("KSDRIVES", ("C=" + scheduler.dir + "/drive").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override { scheduler.Stop(); }

    // Run the program with a macro; *pane gets what it wrote to standard output (the pane at the
    // macro's end). A wrapper (a command and its arguments) may go before the program.
    int RunMacro(const std::string& macro, std::string* pane, std::string* err,
                 std::vector<std::string> wrapper = {}) {
        const std::string file = scheduler.dir + "/run/print.ksm";
        std::ofstream(file) << macro;
        wrapper.insert(wrapper.end(), {KS_PROGRAM_PATH, "--macro", file});
        return kscheck::RunProgram(wrapper, scheduler.dir + "/run", kProgramTimeoutMs, pane, err);
    }
};

TEST_F(PrintProgramCheck, KsPrintResultsSendsThePaneTextToTheDefaultPrinter) {
    if (!started)
        return;
    const struct {
        const char* row;
        std::string macro;
        std::string lastLine; // the pane's last line when it is printed
        size_t atLeast;       // bytes the printer must receive at least
    } rows[] = {
        {"ordinary results", "call KS_OutputMessage 'Kestrelon print check'\ncall KS_PrintResults\n",
         "Kestrelon print check", 20},
        {"more than 100,000 characters",
         "do i = 1 to 2200\n"
         "  call KS_OutputMessage 'Line' right(i, 5, '0') 'of the long results, forty-eight chars'\n"
         "end\n"
         "call KS_OutputMessage 'End of the long results'\n"
         "call KS_PrintResults\n",
         "End of the long results", 100000},
    };
    size_t delivered = 0;
    for (const auto& r : rows) {
        std::string pane, err;
        const int rc = RunMacro(r.macro, &pane, &err);
        ASSERT_EQ(rc, 0) << r.row << "\nstderr:\n" << err;
        ASSERT_TRUE(scheduler.printer.WaitForJobs(++delivered, kJobTimeoutMs))
            << r.row << ": nothing reached the printer\n"
            << scheduler.ErrorLog() << "\nstderr:\n"
            << err;
        std::string got;
        {
            std::lock_guard<std::mutex> hold(scheduler.printer.lock);
            got = scheduler.printer.jobs.back();
        }
        EXPECT_GE(got.size(), r.atLeast) << r.row;
        // The printed text is the pane as it stood at the print, which is the pane at the end
        // of the macro (standard output adds a final line end where the pane has none).
        const std::string expected = WithCrLf(pane);
        ASSERT_LE(got.size(), expected.size()) << r.row;
        EXPECT_TRUE(expected.compare(0, got.size(), got) == 0) << r.row << ": the printed text differs";
        EXPECT_LE(expected.size() - got.size(), 2u) << r.row << ": the end of the pane was not printed";
        const std::string tail = got.substr(got.size() - std::min(got.size(), r.lastLine.size() + 2));
        EXPECT_NE(tail.find(r.lastLine), std::string::npos)
            << r.row << ": printed text ends \"" << tail << "\"";
        EXPECT_NE(got.find("\r\n"), std::string::npos) << r.row << ": lines end in CR LF";
    }
    EXPECT_TRUE(kscheck::WaitAllJobsFinished(kJobTimeoutMs));
    for (const kscheck::JobInfo& j : kscheck::AllJobs())
        EXPECT_EQ(j.title, "Kestrelon");
}

// A machine without the CUPS client library: the program runs in a mount namespace of its own
// where the library's file is an empty one. It starts, runs the macro and answers the print with
// the error box, naming the missing library on standard error.
TEST_F(PrintProgramCheck, WithoutTheClientLibraryTheProgramRunsAndPrintingShowsTheErrorBox) {
    if (!started)
        return;
    if (kscheck::RunAndWait({"unshare", "--mount", "--propagation", "private", "true"}, 10000) != 0)
        GTEST_SKIP() << "no mount namespace for this user";
    Dl_info where{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&cupsServer), &where), 0);
    char* library = realpath(where.dli_fname, nullptr);
    ASSERT_NE(library, nullptr) << where.dli_fname;
    const std::string empty = scheduler.dir + "/run/empty.so";
    std::ofstream(empty).flush();
    std::string pane, err;
    const int rc = RunMacro("call KS_OutputMessage 'Kestrelon without CUPS'\ncall KS_PrintResults\nexit 0\n",
                            &pane, &err,
                            {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                             "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh", empty, library});
    free(library);
    EXPECT_EQ(rc, 0) << err;
    EXPECT_NE(pane.find("Kestrelon without CUPS"), std::string::npos) << pane;
    EXPECT_NE(err.find("Kestrelon - Error Message: Error opening default printer"), std::string::npos) << err;
    EXPECT_NE(err.find("printing needs the CUPS client library libcups.so.2"), std::string::npos) << err;
    EXPECT_EQ(scheduler.printer.JobCount(), 0u);
}

} // namespace
