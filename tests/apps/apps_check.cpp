// Application Load, Excel, DeScribe and User Test 1 with real processes: what the programs are
// given, what the results pane shows, and every failure path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/engine.h"
#include "runner/tests.h"
#include "workloads/apps/apps.h"
#include "workloads/prepared/prepared_program.h"

namespace {
// A piece of a regular expression that the tests join with others and match against the whole pane
// text with regex_match, so that one extra or missing line in the pane fails the test.
const char* const kTime = "[0-9]{2}:[0-9]{2}:[0-9]{2}";
// The blank before the line end is part of what is reported, and the seconds carry exactly three
// decimals.
const char* const kTimeLine = "Time [0-9]+\\.[0-9]{3} \n";

// Drops a '\r' only where '\n' follows it, so the tests can write their expected text with plain
// line ends: "a\r\nb" becomes "a\nb", while a lone '\r' stays and would show up as a difference.
std::string PaneText() {
    std::string text, out;
    pf::SendMsg(ResultsPane, pf::MLM_EXPORT, reinterpret_cast<pf::MParam>(&text), 0);
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

// A file that cannot be opened gives an empty list, as an empty file does. The tests use this to
// say that no program ran.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// lstat takes the name literally and does not follow a link, so a dangling link still counts as
// being there.
bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// copy_file without an error code throws when it fails, so a test cannot go on with a missing
// program.
void CopyProgram(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    chmod(to.c_str(), 0755);
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next line uses or starts it. An existing file is replaced.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Gives each test its own directory tree, a reset test table and an empty results pane. The pane
// itself is made once in main and shared by all tests, and so are the table, the run options and
// the environment, so whatever a test changes there has to be put right in SetUp, in TearDown or
// by the test itself.
class AppTests : public testing::Test {
  protected:
    std::string root, program, excel, describe, record;
    void SetUp() override {
        std::string pattern = std::string(KS_SCRATCH_DIR) + "/apps-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
        // terminating zero. The fatal check also keeps the test body from running without a
        // directory.
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        root = buffer.data();
        program = root + "/program dir"; // a blank in the name must not split any argument
        excel = root + "/EXCEL";
        describe = root + "/DESCRIBE";
        record = root + "/record.txt";
        for (const std::string& dir : {program, excel, excel + "/xlstart", describe})
            mkdir(dir.c_str(), 0755);
        WriteText(program + "/X$$$KS00.XLM", "macro\n");
        WriteText(program + "/x$$$ks00.dml", "document\n");
        SetAppsProgramDirectory(program);
        setenv("KS_RECORD", record.c_str(), 1);
        // A value left in the environment would make the macro vanish in tests that expect it to
        // stay.
        unsetenv("KS_RECORD_DELETE");
        // Comes before the two paths are written, so that they stand on top of the reset table.
        ResetTestTable();
        CopyField(TestTable[TestExcel].Path, excel.c_str());
        CopyField(TestTable[TestDeScribe].Path, describe.c_str());
        for (int32_t& type : RunOptions.OutputTypes)
            type = 1;
        RunState.CompositeActive.store(0);
        // Starts at position 0 with the largest 32-bit length, which covers whatever text the
        // previous test left.
        pf::SendMsg(ResultsPane, pf::MLM_DELETE, 0, 0x7FFFFFFF);
    }
    void TearDown() override {
        SetAppsProgramDirectory("");
        unsetenv("KS_RECORD");
        unsetenv("KS_RECORD_DELETE");
        // With an error code remove_all does not throw, so a file that cannot be removed does not
        // turn into a test failure.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    void SetUser(int entry, const std::string& path, const std::string& arguments) {
        CopyField(TestTable[entry].Path, path.c_str());
        CopyField(TestTable[entry].Arguments, arguments.c_str());
    }
    // the time reported in the entry's Message
    double ReportedTime(int testId) {
        // Stays at -1 when the Message holds no time, so that the lower bounds in the tests fail
        // instead of passing on a stray value.
        double seconds = -1;
        std::sscanf(TestTable[testId].Message, "Time %lf", &seconds);
        return seconds;
    }
};
} // namespace

TEST_F(AppTests, ApplicationLoadRunsThePreparedProgram) {
    // The prepared program made in the cache from the build's small program, as a user's first run
    // makes it.
    SetAppsProgramDirectory("");
    SetLoadProgramSource(KS_LOAD_PROGRAM);
    SetPreparedProgramCache(root + "/cache");
    EXPECT_EQ(AppLoadTest(), 0);
    // The source and the cache directory outlast the test and TearDown resets only the program
    // directory, so they are cleared here.
    SetLoadProgramSource("");
    SetPreparedProgramCache("");
    EXPECT_TRUE(std::regex_match(PaneText(),
                                 std::regex(std::string("\n") + kTime + " Application Load: " + kTimeLine)))
        << PaneText();
    struct stat info;
    ASSERT_EQ(stat((root + "/cache/x$$$ks00.exe").c_str(), &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), kPreparedProgramBytes);
}

TEST_F(AppTests, ApplicationLoadEndsInErrorWhenTheCacheCannotBeWritten) {
    // The cache directory would lie below a plain file: no user, root neither, can make it.
    WriteText(root + "/plain", "x");
    SetAppsProgramDirectory("");
    SetLoadProgramSource(KS_LOAD_PROGRAM);
    SetPreparedProgramCache(root + "/plain/kestrelon");
    EXPECT_EQ(AppLoadTest(), 1);
    SetLoadProgramSource("");
    SetPreparedProgramCache("");
    // Searched for and not matched whole, because the system's own reason follows the last colon.
    EXPECT_NE(PaneText().find("\nUnable to prepare x$$$ks00.exe: cannot make the cache directory " + root +
                              "/plain/kestrelon: "),
              std::string::npos)
        << PaneText();
    EXPECT_NE(PaneText().find("Unable to execute Application Load"), std::string::npos) << PaneText();
}

// In the recorded line the name the program was started under follows the group mark, then come
// its arguments. Here the name is "k" and not the path of the file, unlike the Excel and DeScribe
// lines, which show the full path.
TEST_F(AppTests, ApplicationLoadGivesTheProgramTheNameAndArgumentK) {
    CopyProgram(ARGS_RECORDER, program + "/x$$$ks00.exe");
    EXPECT_EQ(AppLoadTest(), 0);
    EXPECT_EQ(Lines(record), std::vector<std::string>{"own-group|k|k"});
    EXPECT_TRUE(std::regex_match(TestTable[TestAppLoad].Message, std::regex(kTimeLine)));
}

TEST_F(AppTests, ProgramsThatCannotBeStartedFail) {
    // The message is spelled out for each row because it does not always agree with the table's
    // name: the DeScribe row expects "Describe" in the first line, while the second line takes its
    // name from TestTable.
    struct Row {
        const char* name;
        int (*run)();
        int testId;
        const char* message;
    };
    const Row rows[] = {
        {"Application Load", AppLoadTest, TestAppLoad, "\nUnable to execute Application Load"},
        {"Excel", ExcelTest, TestExcel, "\nUnable to execute Excel"},
        {"DeScribe", DeScribeTest, TestDeScribe, "\nUnable to execute Describe"},
    };
    // A file that is there but not a program fails like a missing one.
    WriteText(describe + "/describe.exe", "not a program");
    for (const Row& row : rows) {
        pf::SendMsg(ResultsPane, pf::MLM_DELETE, 0, 0x7FFFFFFF);
        EXPECT_EQ(row.run(), 1) << row.name;
        EXPECT_EQ(PaneText(),
                  std::string(row.message) + "\n" + TestTable[row.testId].Name + ": ended in Error\n")
            << row.name;
    }
    // The spreadsheet that never ran leaves no macro behind.
    EXPECT_FALSE(Exists(excel + "/xlstart/X$$$KS00.XLM"));
}

// The script's \$\$\$ keeps the shell from replacing $$ by its process number inside the double
// quotes. The recorded word "macro" is the content SetUp wrote into the program directory, so it
// proves both that the copy was made and that it was made before the start.
TEST_F(AppTests, ExcelRunsWithTheMacroInItsStartupDirectory) {
    // The stand-in spreadsheet records whether the macro is in place while it runs.
    WriteText(excel + "/excel.exe",
              "#!/bin/sh\ncat \"$(dirname \"$0\")/xlstart/X\\$\\$\\$KS00.XLM\" >> \"$KS_RECORD\"\n");
    // A file written through a stream has no execute permission, and without it the start would
    // fail.
    chmod((excel + "/excel.exe").c_str(), 0755);
    EXPECT_EQ(ExcelTest(), 0);
    EXPECT_EQ(Lines(record), std::vector<std::string>{"macro"});
    EXPECT_FALSE(Exists(excel + "/xlstart/X$$$KS00.XLM"));
    EXPECT_TRUE(std::regex_match(PaneText(), std::regex(std::string("\n") + kTime + " Excel: " + kTimeLine)))
        << PaneText();
}

TEST_F(AppTests, ExcelCopyAndDeleteFailures) {
    CopyProgram(ARGS_RECORDER, excel + "/excel.exe");
    // No directory found: the copy fails and nothing is timed or run.
    CopyField(TestTable[TestExcel].Path, "(not found)");
    EXPECT_EQ(ExcelTest(), 1);
    EXPECT_EQ(PaneText(), "\nUnable to copy macro to xlstart\nExcel: ended in Error\n");
    // The missing record shows that the spreadsheet was not started after the failed copy.
    EXPECT_FALSE(Exists(record));
    // No macro in the program directory: the same.
    pf::SendMsg(ResultsPane, pf::MLM_DELETE, 0, 0x7FFFFFFF);
    CopyField(TestTable[TestExcel].Path, excel.c_str());
    std::remove((program + "/X$$$KS00.XLM").c_str());
    EXPECT_EQ(ExcelTest(), 1);
    EXPECT_EQ(PaneText(), "\nUnable to copy macro to xlstart\nExcel: ended in Error\n");
    EXPECT_FALSE(Exists(record));
    WriteText(program + "/X$$$KS00.XLM", "macro\n");

    // The macro is gone when the run ends: the time is reported first, then the error.
    pf::SendMsg(ResultsPane, pf::MLM_DELETE, 0, 0x7FFFFFFF);
    CopyField(TestTable[TestExcel].Path, excel.c_str());
    // Makes the macro disappear during the run, so that ExcelTest's own removal afterwards finds
    // nothing to delete.
    setenv("KS_RECORD_DELETE", (excel + "/xlstart/X$$$KS00.XLM").c_str(), 1);
    EXPECT_EQ(ExcelTest(), 1);
    EXPECT_TRUE(std::regex_match(
        PaneText(), std::regex(std::string("\n") + kTime + " Excel: " + kTimeLine +
                               "\nUnable to delete Kestrelon Excel macro\nExcel: ended in Error\n")))
        << PaneText();
    EXPECT_EQ(Lines(record), std::vector<std::string>{"own-group|" + excel + "/excel.exe"});
}

TEST_F(AppTests, DeScribeGetsTheDocumentAfterSlashM) {
    CopyProgram(ARGS_RECORDER, describe + "/describe.exe");
    EXPECT_EQ(DeScribeTest(), 0);
    // The option and the document arrive as two arguments, and the blank in "program dir" does not
    // split the second.
    EXPECT_EQ(Lines(record), std::vector<std::string>{"own-group|" + describe + "/describe.exe|/m|" +
                                                      program + "/x$$$ks00.dml"});
    EXPECT_TRUE(
        std::regex_match(PaneText(), std::regex(std::string("\n") + kTime + " DeScribe: " + kTimeLine)));
}

// The three sleeps add up to 0.8 s. The reported time has to stay near the 0.2 s of the middle
// one, while the whole call must last at least 0.795 s, which leaves 5 ms for the clocks'
// rounding.
TEST_F(AppTests, UserTestTimesOnlyTheTimedCommand) {
    SetUser(TestUser, "/bin/sleep", "0.3");
    SetUser(TestUserTimed, "/bin/sleep", "0.2");
    SetUser(TestUserCleanup, "/bin/sleep", "0.3");
    double start = pf::MonotonicSeconds();
    EXPECT_EQ(UserTest(), 0);
    double whole = pf::MonotonicSeconds() - start;
    double timed = ReportedTime(TestUser);
    EXPECT_GE(timed, 0.195);
    EXPECT_LT(timed, 0.6);
    EXPECT_GE(whole, 0.795); // setup and cleanup ran, untimed, and were waited for
    EXPECT_TRUE(
        std::regex_match(PaneText(), std::regex(std::string("\n") + kTime + " User Test 1: " + kTimeLine)))
        << PaneText();
}

// The parameters show the word rules end to end: "two words" stays together, the empty quotes give
// an empty argument, seen as || in the record, and x"y z" becomes the one word xy z.
TEST_F(AppTests, UserCommandsRunInOrderAsSessionsWithTheirWords) {
    SetUser(TestUser, ARGS_RECORDER, "setup");
    SetUser(TestUserTimed, ARGS_RECORDER, "one \"two words\" three \"\" x\"y z\"");
    SetUser(TestUserCleanup, ARGS_RECORDER, "");
    EXPECT_EQ(UserTest(), 0);
    std::string recorder = ARGS_RECORDER;
    EXPECT_EQ(Lines(record),
              (std::vector<std::string>{
                  "own-group|" + recorder + "|setup", "own-group|" + recorder + "|one|two words|three||xy z",
                  "own-group|" + recorder, // empty parameters: no arguments at all
              }));
    // The queue outlives the run, which is why AStaleNoticeDoesNotEndTheWait looks for it before
    // making one.
    EXPECT_NE(pf::FindQueue(kTerminationQueueName), nullptr);
}

// The text is cut at blanks and nothing else happens to it, so "$(touch" and the marker's name
// with its ")" are two separate words. Had a shell seen the line, the marker file would exist.
TEST_F(AppTests, ShellCharactersReachTheProgramUnchanged) {
    std::string marker = root + "/made-by-a-shell";
    SetUser(TestUserTimed, ARGS_RECORDER, "$(touch " + marker + ") `touch " + marker + "` ; | > * &");
    EXPECT_EQ(UserTest(), 0);
    EXPECT_EQ(Lines(record),
              std::vector<std::string>{"own-group|" + std::string(ARGS_RECORDER) + "|$(touch|" + marker +
                                       ")|`touch|" + marker + "`|;|||>|*|&"});
    EXPECT_FALSE(Exists(marker));
    EXPECT_FALSE(Exists(root + "/*"));
}

// A step that cannot be started ends the test there: after a failed set-up nothing runs, and after
// a failed timed command the clean-up is left out. When only the clean-up fails, the time has
// already been reported and stands before the error. An empty command is skipped without an error,
// and with all three empty a time below 0.1 s is still reported.
TEST_F(AppTests, UserStepsThatCannotBeStartedEndTheTest) {
    struct Row {
        const char* name;
        const char *setup, *timed, *cleanup;
        std::string pane; // a pattern
        std::vector<std::string> ran;
    };
    std::string recorder = ARGS_RECORDER;
    const Row rows[] = {
        {"setup",
         "does-not-exist",
         ARGS_RECORDER,
         ARGS_RECORDER,
         "\nUnable to start setup program\nUser Test 1: ended in Error\n",
         {}},
        {"timed",
         ARGS_RECORDER,
         "does-not-exist",
         ARGS_RECORDER,
         "\nUnable to start time program\nUser Test 1: ended in Error\n",
         {"own-group|" + recorder + "|s"}},
        {"cleanup",
         ARGS_RECORDER,
         ARGS_RECORDER,
         "/nonexistent/cleanup",
         std::string("\n") + kTime + " User Test 1: " + kTimeLine +
             "\nUnable to start cleanup program\nUser Test 1: ended in Error\n",
         {"own-group|" + recorder + "|s", "own-group|" + recorder + "|s"}},
        {"empty setup and cleanup",
         "",
         ARGS_RECORDER,
         "",
         std::string("\n") + kTime + " User Test 1: " + kTimeLine,
         {"own-group|" + recorder + "|s"}},
        {"nothing at all", "", "", "", std::string("\n") + kTime + " User Test 1: Time 0\\.0[0-9]{2} \n", {}},
    };
    for (const Row& row : rows) {
        // The record grows by appending, so lines of the row before would otherwise be counted for
        // this one.
        std::remove(record.c_str());
        pf::SendMsg(ResultsPane, pf::MLM_DELETE, 0, 0x7FFFFFFF);
        SetUser(TestUser, row.setup, "s");
        SetUser(TestUserTimed, row.timed, "s");
        SetUser(TestUserCleanup, row.cleanup, "s");
        // The expected result follows from the pattern: 1 where it holds "Unable", 0 otherwise.
        EXPECT_EQ(UserTest(),
                  std::string(row.name) == "cleanup" ? 1 : (row.pane.find("Unable") != std::string::npos))
            << row.name;
        EXPECT_TRUE(std::regex_match(PaneText(), std::regex(row.pane))) << row.name << ": " << PaneText();
        EXPECT_EQ(Lines(record), row.ran) << row.name;
    }
}

TEST_F(AppTests, AStaleNoticeDoesNotEndTheWait) {
    pf::Queue* queue = pf::FindQueue(kTerminationQueueName);
    // The queue is there if an earlier test has run a user command, but not when this test runs
    // alone.
    if (!queue) {
        ASSERT_EQ(pf::CreateQueue(&queue, kTerminationQueueName), pf::NO_ERROR);
    }
    pf::QueueElement stale;
    // Names a session this test did not start. Written before the run, the notice is read first,
    // and taking it for the end of the sleep would give a time near zero instead of 0.2 s.
    stale.sessionId = 0xFFFFFFFF;
    pf::WriteQueue(queue, stale);
    SetUser(TestUserTimed, "/bin/sleep", "0.2");
    EXPECT_EQ(UserTest(), 0);
    EXPECT_GE(ReportedTime(TestUser), 0.195);
}

// Double quotes only switch the meaning of blanks and may begin inside a word, so x"a b"y z gives
// "xa by" and "z". A quote left open runs to the end of the text; backslashes and single quotes
// are ordinary characters.
TEST(ArgumentWords, BlanksAndDoubleQuotes) {
    struct Row {
        const char* text;
        std::vector<std::string> words;
    };
    const Row rows[] = {
        {"", {}},
        {"   ", {}},
        {"a", {"a"}},
        {"  a   b\tc  ", {"a", "b", "c"}},
        {"\"a b\"", {"a b"}},
        {"x\"a b\"y z", {"xa by", "z"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"unclosed quote", {"unclosed quote"}},
        {"back\\slash 'single'", {"back\\slash", "'single'"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(pf::SplitArguments(row.text), row.words) << "row '" << row.text << "'";
}

TEST(Queues, NamedFirstInFirstOut) {
    pf::Queue* queue = nullptr;
    ASSERT_EQ(pf::CreateQueue(&queue, "\\QUEUES\\CHECK.QUE"), pf::NO_ERROR);
    pf::Queue* again = nullptr;
    // Names are compared without regard to case, so this is the same queue and a second one is
    // refused.
    EXPECT_EQ(pf::CreateQueue(&again, "\\queues\\check.que"), pf::ERROR_QUE_DUPLICATE);
    EXPECT_EQ(pf::FindQueue("\\Queues\\Check.Que"), queue);
    EXPECT_EQ(pf::FindQueue("\\QUEUES\\OTHER.QUE"), nullptr);
    pf::QueueElement element;
    EXPECT_EQ(pf::ReadQueue(queue, &element, false), pf::ERROR_QUE_EMPTY);
    // Only the first of the three is read below; 6 and 7 stay behind for PurgeQueue to remove.
    for (uint32_t id : {5u, 6u, 7u}) {
        pf::QueueElement e;
        e.sessionId = id;
        EXPECT_EQ(pf::WriteQueue(queue, e), pf::NO_ERROR);
    }
    ASSERT_EQ(pf::ReadQueue(queue, &element, true), pf::NO_ERROR);
    EXPECT_EQ(element.sessionId, 5u);
    EXPECT_EQ(pf::PurgeQueue(queue), pf::NO_ERROR);
    EXPECT_EQ(pf::ReadQueue(queue, &element, false), pf::ERROR_QUE_EMPTY);

    // A session's end wakes a waiting reader; closing the queue releases one too.
    uint32_t session = 0;
    // The session's end arrives as an element in the named queue, with the session's number and
    // its exit code, 0 for /bin/true.
    ASSERT_EQ(pf::StartSession("/bin/true", {}, "\\QUEUES\\CHECK.QUE", &session), pf::NO_ERROR);
    ASSERT_EQ(pf::ReadQueue(queue, &element, true), pf::NO_ERROR);
    EXPECT_EQ(element.sessionId, session);
    EXPECT_EQ(element.resultCode, 0);
    // The pause gives the main thread time to enter its waiting read, so that the close has a
    // reader to release.
    std::thread closer([queue] {
        pf::SleepMs(50);
        pf::CloseQueue(queue);
    });
    EXPECT_EQ(pf::ReadQueue(queue, &element, true), pf::ERROR_QUE_INVALID_HANDLE);
    closer.join();
    EXPECT_EQ(pf::FindQueue("\\QUEUES\\CHECK.QUE"), nullptr);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs neither the application nor the pane, so it returns before either is
    // set up.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!pf::InitializeApplication(argc, argv) || !pf::CreateMsgQueue())
        return 2;
    ResultsPane = pf::CreateWindow(pf::DesktopWindow(), pf::WC_MLE, "", pf::MLS_READONLY, 0, 0, 600, 300,
                                   nullptr, 9999);
    if (!ResultsPane)
        return 2;
    // The result is kept so that the window can be destroyed before the message queue it depends
    // on. The 2 returned above differs from the 0 or 1 of a test run.
    int rc = RUN_ALL_TESTS();
    pf::DestroyWindow(ResultsPane);
    ResultsPane = nullptr;
    pf::DestroyMsgQueue();
    return rc;
}

// A halt ends the program under way with everything it started, at once, and the test as halted.
TEST_F(AppTests, AHaltEndsTheRunningProgramWithItsProcessGroup) {
    struct Row {
        const char* name;
        int (*run)();
        int testId;
        std::string program; // where the stand-in program goes; empty: the user's timed command
    };
    const Row rows[] = {
        {"Application Load", AppLoadTest, TestAppLoad, program + "/x$$$ks00.exe"},
        {"Excel", ExcelTest, TestExcel, excel + "/excel.exe"},
        {"DeScribe", DeScribeTest, TestDeScribe, describe + "/describe.exe"},
        {"User Test 1", UserTest, TestUser, ""},
    };
    // Together with the process number the row makes each sleep time unique: process 4321 in row 1
    // gives the mark 31.43211, the child sleeping 31.432111 s and the program itself 31.432112 s.
    // The exec replaces the shell, so both show up as /bin/sleep with the same beginning.
    int row = 0;
    for (const Row& r : rows) {
        // A program that starts a child of its own and then waits, as a real application might;
        // the numbers are unique, so the processes can be found.
        std::string mark = "31." + std::to_string(getpid()) + std::to_string(++row);
        std::string script = root + "/program-" + std::to_string(row);
        WriteText(script, "#!/bin/sh\n/bin/sleep " + mark + "1 &\nexec /bin/sleep " + mark + "2\n");
        chmod(script.c_str(), 0755);
        if (r.program.empty()) {
            SetUser(TestUserTimed, script, "");
        } else {
            std::filesystem::copy_file(script, r.program, std::filesystem::copy_options::overwrite_existing);
            chmod(r.program.c_str(), 0755);
        }
        pf::SendMsg(ResultsPane, pf::MLM_DELETE, 0, 0x7FFFFFFF);
        // Cleared before the halter starts, since a request left standing would end the program
        // before it was under way.
        RunState.HaltRequested.store(0);
        std::thread halter([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            RunState.HaltRequested.store(1);
        });
        double start = pf::MonotonicSeconds();
        int rc = r.run();
        double took = pf::MonotonicSeconds() - start;
        // Joined before the flag is cleared, or a run that ended early would have its late request
        // carried into the next row.
        halter.join();
        RunState.HaltRequested.store(0);
        // A halt returns 1 just as an error does; only the pane's text tells the two apart.
        EXPECT_EQ(rc, 1) << r.name;
        EXPECT_EQ(PaneText(), std::string("\n") + TestTable[r.testId].Name + ": was Halted\n") << r.name;
        // Left alone, the program would sleep for more than 31 s, so 5 s is ample even on a slow
        // machine.
        EXPECT_LT(took, 5.0) << r.name << ": the program ran to its end";
        // pgrep gives 0 when it finds a match. The pattern stops before the last digit and so
        // covers both the program and its child, and the ^ keeps it from matching the shell that
        // system starts, whose command line also holds the mark.
        int found = std::system(("pgrep -f '^/bin/sleep " + mark + "' >/dev/null").c_str());
        EXPECT_NE(found, 0) << r.name << ": a process of the halted program is still there";
        // The macro has to be removed after a halted run too; in the other rows it was never
        // copied.
        EXPECT_FALSE(Exists(excel + "/xlstart/X$$$KS00.XLM")) << r.name;
    }
}
