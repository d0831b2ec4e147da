// Reporting: line headers, message types, score displays, the status word, and the
// cross-thread path to the pane and the error box.
#include "tests/engine/fixture.h"

using namespace kscheck;

namespace {
class Reporting : public testing::Test {
protected:
    void SetUp() override { ResetEngine(); }
    void TearDown() override { ResetEngine(); }
};

// Work for a second thread. The object lives on the test's stack and is passed by address, so the
// test waits for done before it leaves the scope.
struct ThreadCall {
    std::function<void()> body;
    std::atomic<bool> done{false};
};

// Entry point in the form StartThread takes. done is stored after the body returns, so a main
// thread that reads true may also read the plain variables the body wrote, such as lengthSeen.
void RunThreadCall(void* raw) {
    auto* call = static_cast<ThreadCall*>(raw);
    call->body();
    call->done.store(true);
}
} // namespace

TEST_F(Reporting, StatusSelectsTheHeaderAndTrailer) {
    struct Row {
        int32_t status;
        MessageType type;
        std::string expected;
        int32_t statusAfter;
    };
    // A status of zero or below gets the time header and stays as it was (-3 remains -3). The
    // positive status 9 gets no time, takes the same wording as Halted and is set back to 0.
    std::vector<Row> rows = {
        {Ok, Results, "Cycles: result\n", 0},
        {-3, Results, "Cycles: result\n", -3},
        {Error, Errors, "\nCycles: ended in Error\n", 0},
        {Halted, Errors, "\nCycles: was Halted\n", 0},
        {9, Errors, "\nCycles: was Halted\n", 0},
    };
    for (const Row& row : rows) {
        // Resets for each row so that the pane holds exactly one report.
        ResetEngine();
        CopyField(TestTable[TestCycles].Message, "result\n");
        TestTable[TestCycles].Status = row.status;
        ReportTest(TestCycles, row.type);
        std::string text = PaneText();
        if (row.status <= 0) {
            // The header is a newline, HH:MM:SS and a blank, 10 characters, which puts the first
            // colon at index 3. The length is asserted first because substr(10) throws on a
            // shorter text.
            ASSERT_GE(text.size(), 10u);
            EXPECT_EQ(text.substr(0, 1), "\n");
            EXPECT_EQ(text[3], ':');
            EXPECT_EQ(text.substr(10), row.expected) << "status " << row.status;
        } else {
            EXPECT_EQ(text, row.expected) << "status " << row.status;
        }
        EXPECT_EQ(TestTable[TestCycles].Status, row.statusAfter) << "status " << row.status;
    }
}

TEST_F(Reporting, MessageTypesFilterWhatIsShown) {
    RunOptions.OutputTypes[Errors] = 0;
    TestTable[TestCycles].Status = Halted;
    ReportTest(TestCycles, Errors);
    EXPECT_EQ(PaneText(), "");
    // The filter hides only the line in the pane: the report still builds its message and clears
    // the status.
    EXPECT_EQ(TestTable[TestCycles].Status, 0);
    EXPECT_STREQ(TestTable[TestCycles].Message, "was Halted\n");

    for (int32_t& type : RunOptions.OutputTypes)
        type = 0;
    WriteMessage("\nhidden", Information);
    WriteMessage("\nshown", Always);
    EXPECT_EQ(PaneText(), "\nshown");
    // "\nshown" is 6 characters; the hidden message must not be counted.
    EXPECT_EQ(RunState.ResultsCharCount.load(), 6);

    // While a composite is active even Always text is held back, and ReportTest returns 1 with the
    // Error status left in place for its caller to find.
    RunState.CompositeActive.store(1);
    WriteMessage("\nduring composite", Always);
    TestTable[TestCycles].Status = Error;
    EXPECT_EQ(ReportTest(TestCycles, Errors), 1);
    EXPECT_EQ(TestTable[TestCycles].Status, Error);
    RunState.CompositeActive.store(0);
    EXPECT_EQ(PaneText(), "\nshown");
}

TEST_F(Reporting, ScoreDisplaysShowPositiveScoresEvenWithResultsOff) {
    RunOptions.OutputTypes[Results] = 0;
    struct Row {
        int id;
        double result;
        std::string cpu;
        std::string composite;
    };
    // The rows build on each other, with no reset between them. 100.04 is shown with one decimal,
    // padded to 7 characters; 12345678.9 needs 10 and must not be cut. The scores 0.0 and -4.0
    // leave the earlier text standing.
    std::vector<Row> rows = {
        {TestCpuComposite, 100.04, "  100.0", ""},
        {TestCpuComposite, 0.0, "  100.0", ""},
        {TestFullComposite, 12345678.9, "  100.0", "12345678.9"},
        {TestFullComposite, -4.0, "  100.0", "12345678.9"},
    };
    for (const Row& row : rows) {
        TestTable[row.id].Result = row.result;
        CopyField(TestTable[row.id].Message, "Score\n");
        ReportTest(row.id, Results);
        EXPECT_EQ(DisplayText(ScoreDisplays[0]), row.cpu) << row.result;
        EXPECT_EQ(DisplayText(ScoreDisplays[1]), row.composite) << row.result;
    }
    EXPECT_EQ(PaneText(), "");
}

// "Idle" is shorter than "Running", so any letters left over from the first word would show.
TEST_F(Reporting, StatusWordReplacesTheLastOne) {
    SetStatusText("Running", 12);
    SetStatusText("Idle", 1);
    EXPECT_EQ(DisplayText(StatusIndicator), "Idle");
}

TEST_F(Reporting, AnAppendFromAnotherThreadIsInThePaneWhenTheCallReturns) {
    ThreadCall call;
    int32_t lengthSeen = -1;
    call.body = [&] {
        WriteMessage("\nfrom the runner", Results);
        // Asked on the worker right after WriteMessage returns, before the main thread could catch
        // up later: the newline and 15 characters must already be there, 16 in all.
        lengthSeen = static_cast<int32_t>(pf::SendMsg(ResultsPane, pf::MLM_QUERYTEXTLENGTH, 0, 0));
    };
    pf::ThreadId tid = 0;
    ASSERT_EQ(pf::StartThread(RunThreadCall, &call, 32767, &tid), pf::NO_ERROR);
    // The main thread has to keep serving while it waits, because the worker's text reaches the
    // pane through it. A plain wait for the thread here would leave both stuck until the time-out.
    ASSERT_TRUE(ServeUntil([&] { return call.done.load(); }, 10000));
    pf::WaitThread(tid, 1000);
    EXPECT_EQ(lengthSeen, 16);
    EXPECT_EQ(PaneText(), "\nfrom the runner");
}

TEST_F(Reporting, AnErrorBoxFromAnotherThreadBlocksOnlyThatThread) {
    pf::EventSem* release = nullptr;
    pf::CreateEventSem(&release, false);
    std::atomic<bool> boxShown{false};
    pf::DialogHandler handler;
    // Holds the box open until the test posts release. The 10-second limit lets the worker go on
    // even if the test stops early.
    handler.messageBox = [&](const pf::MessageBoxRequest& request) {
        EXPECT_EQ(request.title, "Kestrelon - Error Message");
        EXPECT_EQ(request.helpId, 1001);
        boxShown.store(true);
        pf::WaitEventSem(release, 10000);
        return pf::MBID_OK;
    };
    pf::SetDialogHandler(handler);
    ThreadCall call;
    call.body = [] { ShowErrorMessage("Unable to open log file. Check Log file name."); };
    pf::ThreadId tid = 0;
    pf::StartThread(RunThreadCall, &call, 32767, &tid);
    ASSERT_TRUE(ServeUntil([&] { return boxShown.load(); }, 10000));
    // The main thread goes on serving while the box is up.
    WriteMessage("\nstill responsive", Results);
    EXPECT_EQ(PaneText(), "\nstill responsive");
    // The call must still be inside ShowErrorMessage, since its handler is waiting for release.
    EXPECT_FALSE(call.done.load());
    pf::PostEventSem(release);
    EXPECT_TRUE(ServeUntil([&] { return call.done.load(); }, 10000));
    pf::WaitThread(tid, 1000);
    // Closed only after the worker has ended, because the handler waits on this semaphore.
    pf::CloseEventSem(release);
    // The handler above refers to local variables of this test, so it is replaced before they go
    // out of scope.
    InstallRecordingHandler();
}
