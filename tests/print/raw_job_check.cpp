// Raw print jobs through a private scheduler to a printer of our own: the bytes that arrive,
// the job's name, empty jobs and the missing default printer.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "tests/print/scheduler.h"
#include "platform/print.h"

namespace {

using kscheck::JobInfo;
using kscheck::Scheduler;

// Sends byte strings through pf::PrintRawJob and compares them with what a loopback printer behind
// a private CUPS scheduler received. The fixture's tests start the scheduler with or without a
// default printer, submit jobs, wait for them and read the printer's list under its lock. The last
// two tests run no real scheduler: one points CUPS at a path with nothing behind it, the other at
// a socket that does not answer. The CUPS server setting is process-wide, so it must be made
// before printing.
constexpr int kJobTimeoutMs = 20000;

std::string AllByteValues() {
    std::string s;
    // Gives 1024 bytes: the values 0 to 255 four times over, so NUL, a lone CR, a lone LF and the
    // step from 255 back to 0 occur inside the text.
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b)
            s.push_back(static_cast<char>(b));
    return s;
}

std::string LongResults() {
    std::string s;
    // A line is 51 bytes, since the seconds keep two digits and the number seven. After 2941 lines
    // the text has 149,991 bytes, so one more is added and it ends at 150,042.
    for (int i = 0; s.size() <= 150000; ++i)
        s += "12:00:" + std::to_string(10 + i % 50) + " Dhrystone: Dhrystones per second " +
             std::to_string(1000000 + i) + "\r\n";
    return s;
}

JobInfo FindJob(int id) {
    for (const JobInfo& j : kscheck::AllJobs())
        if (j.id == id)
            return j;
    // An unknown id gives a record with an empty title, so the caller's comparison fails.
    return JobInfo{};
}

class RawJobCheck : public testing::Test {
  protected:
    Scheduler scheduler;
    bool started = false;

    void StartScheduler(bool makeDefault) {
        std::string why;
        started = scheduler.Start(makeDefault, &why);
        if (!started && why.find("not installed") != std::string::npos) {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(started) << why;
    }
    void TearDown() override { scheduler.Stop(); }
};

TEST_F(RawJobCheck, DeliversEveryByteUnchangedAsOneJobNamedAsAsked) {
    StartScheduler(true);
    if (!started)
        return;
    EXPECT_EQ(pf::DefaultPrinterName(), scheduler.queue);
    const struct {
        const char* row;
        std::string data;
    } rows[] = {
        {"ordinary results", "\r\n12:00:00 Header: Kestrelon 1.01\r\n12:00:01 Dhrystone: 1234567\r\n"},
        {"every byte value", AllByteValues()},
        {"more than 100,000 characters", LongResults()},
        {"no line end at the end", "Time 1.234 seconds"},
    };
    size_t delivered = 0;
    for (const auto& r : rows) {
        int id = 0;
        ASSERT_EQ(pf::PrintRawJob("Kestrelon", r.data, &id), pf::PRINT_OK) << r.row;
        ASSERT_GT(id, 0) << r.row;
        EXPECT_EQ(kscheck::WaitJobFinished(id, kJobTimeoutMs), kscheck::kJobCompleted)
            << r.row << "\n"
            << scheduler.ErrorLog();
        // The job's end at the scheduler and its arrival in the printer's list are separate
        // events, so both are waited for.
        ASSERT_TRUE(scheduler.printer.WaitForJobs(++delivered, kJobTimeoutMs)) << r.row;
        // Held to the end of the row and released before the next WaitForJobs, which takes the
        // same lock.
        std::lock_guard<std::mutex> hold(scheduler.printer.lock);
        const std::string& got = scheduler.printer.jobs.back();
        EXPECT_EQ(got.size(), r.data.size()) << r.row;
        EXPECT_TRUE(got == r.data) << r.row << ": the printer received different bytes";
        const JobInfo job = FindJob(id);
        EXPECT_EQ(job.title, "Kestrelon") << r.row;
        EXPECT_EQ(job.queue, scheduler.queue) << r.row;
    }
}

TEST_F(RawJobCheck, EmptyDataMakesAJobThatSendsNothing) {
    StartScheduler(true);
    if (!started)
        return;
    int id = 0;
    ASSERT_EQ(pf::PrintRawJob("Kestrelon", std::string(), &id), pf::PRINT_OK);
    ASSERT_GT(id, 0);
    // The job ends at once instead of waiting, held, for a document that never comes.
    const int state = kscheck::WaitJobFinished(id, kJobTimeoutMs);
    // The final state may be canceled, aborted or completed; a time-out gives 0 and fails here.
    EXPECT_GE(state, kscheck::kJobCanceled) << "job still queued\n" << scheduler.ErrorLog();
    EXPECT_EQ(FindJob(id).title, "Kestrelon");
    // A job printed afterwards is the first thing the printer receives.
    ASSERT_EQ(pf::PrintRawJob("Kestrelon", "after\r\n", &id), pf::PRINT_OK);
    ASSERT_TRUE(scheduler.printer.WaitForJobs(1, kJobTimeoutMs));
    EXPECT_TRUE(kscheck::WaitAllJobsFinished(kJobTimeoutMs));
    std::lock_guard<std::mutex> hold(scheduler.printer.lock);
    std::string all;
    // The texts are joined, so a connection that carried no bytes makes no difference to the
    // result.
    for (const std::string& j : scheduler.printer.jobs)
        all += j;
    EXPECT_EQ(all, "after\r\n");
}

TEST_F(RawJobCheck, WithoutADefaultPrinterNothingIsQueued) {
    StartScheduler(false); // the queue exists, but nobody made it the default
    if (!started)
        return;
    EXPECT_EQ(pf::DefaultPrinterName(), "");
    // Starts at -1 so that the 0 checked below must have been written by the failed call.
    int id = -1;
    EXPECT_EQ(pf::PrintRawJob("Kestrelon", "text\r\n", &id), pf::PRINTERR_NO_DEFAULT);
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(kscheck::AllJobs().empty());
    EXPECT_EQ(scheduler.printer.JobCount(), 0u);
}

TEST_F(RawJobCheck, APrinterThatRefusesJobsGetsNone) {
    StartScheduler(true);
    if (!started)
        return;
    // The tool inherits CUPS_SERVER from this process, so cupsreject changes the private
    // scheduler's queue.
    ASSERT_EQ(scheduler.RunTool({"cupsreject", scheduler.queue}), 0);
    int id = -1;
    EXPECT_EQ(pf::PrintRawJob("Kestrelon", "text\r\n", &id), pf::PRINTERR_CREATE_JOB);
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(kscheck::AllJobs().empty());
    // Accepting again, the next job goes through as usual.
    ASSERT_EQ(scheduler.RunTool({"cupsaccept", scheduler.queue}), 0);
    ASSERT_EQ(pf::PrintRawJob("Kestrelon", "text\r\n", &id), pf::PRINT_OK);
    ASSERT_TRUE(scheduler.printer.WaitForJobs(1, kJobTimeoutMs));
    std::lock_guard<std::mutex> hold(scheduler.printer.lock);
    EXPECT_EQ(scheduler.printer.jobs[0], "text\r\n");
}

TEST(RawJobWithoutScheduler, ReportsNoDefaultPrinter) {
    // No scheduler runs behind the socket: the same answer as a missing default, and quickly.
    kscheck::UseServer("/tmp/ks-no-such-scheduler/cups.sock", "/tmp/ks-no-such-scheduler");
    int id = -1;
    EXPECT_EQ(pf::PrintRawJob("Kestrelon", "text\r\n", &id), pf::PRINTERR_NO_DEFAULT);
    EXPECT_EQ(id, 0);
}

TEST(RawJobSilentScheduler, GivesUpInsteadOfHanging) {
    // A "scheduler" that accepts connections and never answers.
    char dir[] = "/tmp/kssilent.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/cups.sock";
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // With listen but no accept the kernel still completes connections up to the backlog, so the
    // client connects and then waits for an answer.
    ASSERT_EQ(listen(fd, 8), 0);
    kscheck::UseServer(path, dir);
    pf::SetPrintTimeoutForTesting(500);
    int id = -1;
    // Runs in a thread of its own so the wait can be bounded: the print time-out is set to 500 ms,
    // and 20 s without a return counts as a hang. The call writes id by reference, so id is read
    // after get().
    auto call = std::async(std::launch::async, [&] { return pf::PrintRawJob("Kestrelon", "text\r\n", &id); });
    const bool returned = call.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    shutdown(fd, SHUT_RDWR); // lets a call that still waits go
    close(fd);
    // Blocks until the call ends, which is why the socket is shut down and closed first.
    const uint32_t rc = call.get();
    pf::SetPrintTimeoutForTesting(0);
    unlink(path.c_str());
    rmdir(dir);
    EXPECT_TRUE(returned) << "the call waited for the silent scheduler";
    EXPECT_EQ(rc, pf::PRINTERR_NO_DEFAULT);
    EXPECT_EQ(id, 0);
}

} // namespace
