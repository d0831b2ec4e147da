// "Print Results" on a real results pane (the multi-line text control on Qt's offscreen
// platform) through a private scheduler: what the printer receives, the job, the error box and
// the pointer.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/print.h"
#include "platform/win.h"
#include "tests/print/scheduler.h"
#include "ui/ui.h"

namespace {

using kscheck::Scheduler;

// Puts known text into a real text control, prints it and compares it with the bytes that a
// loopback TCP printer receives through a private CUPS scheduler. The control lives in the global
// ResultsPane, and a dialog handler records message boxes in boxes and answers them at once. A
// test starts a scheduler, fills the pane, calls PrintResults and then checks the pointer, the
// boxes, the printer's jobs and the scheduler's job list.
constexpr int kJobTimeoutMs = 20000;

// The pane's text as the printer must receive it: every line end as CR LF.
std::string WithCrLf(const std::string& text) {
    // Expects bare '\n' line ends: "a\nb" becomes "a\r\nb", while a '\r' already there is copied
    // and would be doubled.
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\r\n";
        else
            out.push_back(c);
    }
    return out;
}

std::string LongPane() {
    std::string s = "\nKestrelon Output Log \n";
    // The size is tested before a line is added, so the text ends with the line that takes it past
    // 110,000 bytes. Lines begin with '\n', so the last one has no line end. The seconds run from
    // 10 (i = 0) to 59 (i = 49) and start again, which keeps them at two digits.
    for (int i = 0; s.size() <= 110000; ++i)
        s += "\n12:34:" + std::to_string(10 + i % 50) + " Floating Point: Time " + std::to_string(i) +
             ".125 seconds";
    return s;
}

// One message box as the handler saw it; arrowWhileShown is true when no override pointer was set
// at that moment.
struct BoxRecord {
    std::string text, title;
    bool arrowWhileShown = false;
};

class PrintResultsCheck : public testing::Test {
  protected:
    Scheduler scheduler;
    // Test bodies check this after StartScheduler: a skip or a failed assertion there returns from
    // the helper alone, and the body would go on without a scheduler.
    bool started = false;
    std::vector<BoxRecord> boxes;

    static void SetUpTestSuite() {
        // Static because QGuiApplication refers to argc and argv for as long as it exists.
        static int argc = 1;
        static char name[] = "print_results_checks";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) {
            ASSERT_TRUE(pf::InitializeApplication(argc, argv));
            ASSERT_TRUE(pf::CreateMsgQueue());
        }
    }

    void SetUp() override {
        ResultsPane = pf::CreateWindow(pf::DesktopWindow(), pf::WC_MLE, "",
                                       pf::MLS_BORDER | pf::MLS_VSCROLL | pf::MLS_READONLY, 0, 0, 400, 300,
                                       nullptr, 1003);
        ASSERT_NE(ResultsPane, nullptr);
        pf::SendMsg(ResultsPane, pf::MLM_SETTEXTLIMIT, 0, 0);
        pf::DialogHandler handler;
        handler.messageBox = [this](const pf::MessageBoxRequest& r) {
            // The pointer is read here, inside the call, because it may have changed again by the
            // time PrintResults returns.
            boxes.push_back({r.text, r.title, QGuiApplication::overrideCursor() == nullptr});
            return pf::MBID_OK;
        };
        pf::SetDialogHandler(handler);
    }

    void TearDown() override {
        // The installed handler captures this fixture, so an empty one replaces it before the
        // fixture goes away.
        pf::SetDialogHandler(pf::DialogHandler{});
        if (ResultsPane)
            pf::DestroyWindow(ResultsPane);
        ResultsPane = nullptr;
        scheduler.Stop();
    }

    void StartScheduler(bool makeDefault) {
        std::string why;
        started = scheduler.Start(makeDefault, &why);
        // Scheduler::Start puts "not installed" in its message when a CUPS program or backend is
        // missing; that skips the test, while other start failures fail it.
        if (!started && why.find("not installed") != std::string::npos) {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(started) << why;
    }

    void SetPane(const std::string& text) {
        pf::SendMsg(ResultsPane, pf::MLM_SETTEXT, reinterpret_cast<pf::MParam>(text.c_str()), 0);
    }

    std::string Exported() {
        std::string text;
        pf::SendMsg(ResultsPane, pf::MLM_EXPORT, reinterpret_cast<pf::MParam>(&text), 0);
        return text;
    }
};

TEST_F(PrintResultsCheck, PrintsTheWholePaneUnchangedAsOneJob) {
    StartScheduler(true);
    if (!started)
        return;
    const struct {
        const char* row;
        std::string pane;
    } rows[] = {
        {"ordinary results",
         "\nKestrelon Output Log \nCreated Tue Dec 22 11:00:00 2026\n\n11:00:05 Dhrystone: 1234567 "
         "Dhrystones per second\n11:00:09 Disk Read: 98.250 MB per second\n"},
        {"more than 100,000 characters", LongPane()},
        {"text without a final line end", "Time 0.125 seconds"},
    };
    // The printer keeps the jobs of earlier rows, so the count to wait for grows: 1, 2, then 3.
    size_t delivered = 0;
    for (const auto& r : rows) {
        SetPane(r.pane);
        const std::string expected = WithCrLf(r.pane);
        ASSERT_EQ(Exported(), expected) << r.row << ": the pane does not hold the text it was given";
        const size_t jobsBefore = kscheck::AllJobs().size();
        PrintResults();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << r.row << ": the wait pointer stayed";
        EXPECT_TRUE(boxes.empty()) << r.row << ": " << (boxes.empty() ? "" : boxes[0].text);
        ASSERT_TRUE(scheduler.printer.WaitForJobs(++delivered, kJobTimeoutMs)) << r.row << "\n"
                                                                               << scheduler.ErrorLog();
        {
            // got refers into the vector that the printer's thread appends to, so the lock stays
            // held while it is compared.
            std::lock_guard<std::mutex> hold(scheduler.printer.lock);
            const std::string& got = scheduler.printer.jobs.back();
            EXPECT_EQ(got.size(), expected.size()) << r.row;
            EXPECT_TRUE(got == expected) << r.row << ": the printer received other bytes than the pane's";
        }
        const std::vector<kscheck::JobInfo> jobs = kscheck::AllJobs();
        ASSERT_EQ(jobs.size(), jobsBefore + 1) << r.row << ": one print is one job";
        EXPECT_EQ(jobs.back().title, "Kestrelon") << r.row;
    }
}

TEST_F(PrintResultsCheck, AnEmptyPaneMakesAJobWithNoData) {
    StartScheduler(true);
    if (!started)
        return;
    SetPane("");
    PrintResults();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(boxes.empty());
    const std::vector<kscheck::JobInfo> jobs = kscheck::AllJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].title, "Kestrelon");
    // WaitJobFinished returns 0 on a time-out, so this accepts the final states from canceled
    // upwards and fails for a job still queued.
    EXPECT_GE(kscheck::WaitJobFinished(jobs[0].id, kJobTimeoutMs), kscheck::kJobCanceled);
    // Nothing reached the printer: the next print is the first thing it receives.
    SetPane("next\n");
    PrintResults();
    ASSERT_TRUE(scheduler.printer.WaitForJobs(1, kJobTimeoutMs));
    // Waiting until both jobs have ended gives late data from the empty one time to show up in the
    // count.
    EXPECT_TRUE(kscheck::WaitAllJobsFinished(kJobTimeoutMs));
    std::lock_guard<std::mutex> hold(scheduler.printer.lock);
    ASSERT_EQ(scheduler.printer.jobs.size(), 1u);
    EXPECT_EQ(scheduler.printer.jobs[0], "next\r\n");
}

TEST_F(PrintResultsCheck, WhenNoJobCanBeMadeTheErrorBoxIsShownOnceAndNothingIsSent) {
    const struct {
        const char* row;
        bool makeDefault;
        bool reject;         // the default printer refuses new jobs
        const char* library; // the client library the print loads (nullptr: the system's)
    } rows[] = {
        {"no default printer", false, false, nullptr},
        {"the default printer refuses jobs", true, true, nullptr},
        {"no CUPS client library", true, false, "libkestrelon-check-no-such-cups.so.2"},
    };
    for (const auto& r : rows) {
        // The row has a scheduler of its own, so the default and the reject setting do not carry
        // over to the next.
        Scheduler local;
        std::string why;
        const bool up = local.Start(r.makeDefault, &why);
        if (!up && why.find("not installed") != std::string::npos) {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(up) << r.row << ": " << why;
        if (r.reject) {
            ASSERT_EQ(local.RunTool({"cupsreject", local.queue}), 0) << r.row;
        }
        boxes.clear();
        SetPane("\n11:00:05 Dhrystone: 1234567 Dhrystones per second\n");
        pf::SetPrintLibraryForTesting(r.library);
        PrintResults();
        // Reset before the assertions, which can leave the test early and would carry the library
        // name into later tests.
        pf::SetPrintLibraryForTesting(nullptr);
        ASSERT_EQ(boxes.size(), 1u) << r.row;
        EXPECT_EQ(boxes[0].text, "Error opening default printer") << r.row;
        EXPECT_EQ(boxes[0].title, "Kestrelon - Error Message") << r.row;
        EXPECT_TRUE(boxes[0].arrowWhileShown) << r.row << ": the box is answered with the ordinary pointer";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << r.row;
        EXPECT_TRUE(kscheck::AllJobs().empty()) << r.row;
        EXPECT_EQ(local.printer.JobCount(), 0u) << r.row;
        // The pane keeps its text.
        EXPECT_EQ(Exported(), "\r\n11:00:05 Dhrystone: 1234567 Dhrystones per second\r\n") << r.row;
        local.Stop();
    }
}

} // namespace
