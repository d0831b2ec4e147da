// Unattended runs of the real program: "kestrelon --macro FILE" on a machine without a display,
// its standard output, its log and its exit status.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace {
// The run's profile, below its own configuration directory.
const char* const kProfile = "config/kestrelon/ks.ini";

// At most one of status and signal is set by the child's end. A run that timed out was killed by
// Run itself, so it has timedOut, signal SIGKILL and status -1; a program that could not be
// started leaves all the defaults.
struct Outcome {
    int status = -1; // exit status, or -1
    int signal = 0;  // the signal that ended it, or 0
    bool timedOut = false;
    std::string out, err;
};

// Gives each check a new directory below /tmp that serves the program as home for its profile,
// log, results, cache and drive C. Write puts files there, Run starts the real program in it and
// collects its Outcome, and TearDown removes it with whatever the program left.
class Unattended : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be an array of its
        // own and not a pointer to a literal.
        char pattern[] = "/tmp/ks-unattended-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Write creates no directories, so the one for the profile has to exist before a check
        // writes kProfile. The directory c is what Run gives the program as its drive C.
        std::filesystem::create_directories(dir + "/c");
        std::filesystem::create_directories(dir + "/config/kestrelon");
    }
    void TearDown() override {
        // With an error code the removal reports a failure instead of throwing out of TearDown.
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }
    // Replaces a file of the same name, which the checks with several rows rely on. Binary mode
    // keeps line ends as given. The stream is a temporary and closes at the end of its statement,
    // so the text is in the file before a program is started on it.
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    }
    // Run the program in the check's directory without a display; SIGTERM goes to it once the
    // file signalWhenExists exists (when one is named).
    // With closedOutput, nobody reads the program's standard output from the start.
    Outcome Run(std::vector<std::string> args, int timeoutMs = 60000,
                const std::string& signalWhenExists = "", bool closedOutput = false) {
        // The child's environment is this process's own, read anew at each call, less the entries
        // filtered below. A check can therefore pass a variable with setenv before Run, as long as
        // the filter lets it through: names starting with XDG_ do not get through.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("KSDRIVES=", 0) == 0 ||
                entry.rfind("XDG_", 0) == 0)
                continue;
            env.push_back(entry);
        }
        // The program's own settings are added after the old entries of the same names were
        // dropped, so no name is there twice and no value from the user's session decides the
        // result.
        env.push_back("KSDRIVES=C=" + dir + "/c");
        // The run's profile (config/kestrelon/ks.ini), log, results and cache lie in its directory.
        env.push_back("XDG_DATA_HOME=" + dir + "/data");
        env.push_back("XDG_CONFIG_HOME=" + dir + "/config");
        env.push_back("XDG_STATE_HOME=" + dir + "/state");
        env.push_back("XDG_CACHE_HOME=" + dir + "/cache");
        // These hold pointers into the strings of env, args and program, so none of those may
        // change from here until the program is started. Both lists must end with a null pointer,
        // which is how the started program finds their end.
        std::vector<char*> envp, argv;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // A copy, because argv needs a writable char pointer and the macro is a literal.
        std::string program = KS_PROGRAM;
        argv.push_back(program.data());
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int outPipe[2], errPipe[2];
        EXPECT_EQ(pipe(outPipe), 0);
        EXPECT_EQ(pipe(errPipe), 0);
        // These actions are carried out in the child, in the order they are added: the write ends
        // become its standard output and error, then the read ends are closed. If the child kept a
        // read end, its output pipe would still have a reader and closedOutput would have no
        // effect.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        posix_spawn_file_actions_addclose(&actions, outPipe[0]);
        posix_spawn_file_actions_addclose(&actions, errPipe[0]);
        // Lets a check name its macro by a relative path, and leaves files the program writes to
        // its current directory where TearDown removes them.
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        pid_t pid = 0;
        // posix_spawn returns the error number itself, and 0 when the child was started; pid is
        // only meaningful in the second case.
        int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // Without closing these, this process would itself hold the pipes open for writing. The
        // reads below would never see an end, and every run would last until its timeout.
        close(outPipe[1]);
        close(errPipe[1]);
        Outcome outcome;
        if (rc != 0) {
            close(outPipe[0]);
            close(errPipe[0]);
            ADD_FAILURE() << "cannot start " << program;
            return outcome;
        }
        auto start = std::chrono::steady_clock::now();
        bool signalled = false;
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        // Counts the pipes that have not reached their end; the loop below runs until it is 0.
        int open = 2;
        if (closedOutput) {
            close(outPipe[0]);
            // poll passes over a negative descriptor and sets no events for it, so the loop then
            // reads standard error alone.
            fds[0].fd = -1;
            open = 1;
        }
        // Both pipes are read in turn while the program runs. Waiting for its end first would
        // block both sides as soon as the program had filled a pipe that nobody empties.
        while (open > 0) {
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
            // Looked at again at least every 20 ms or so, because the poll below waits no longer
            // than that. The flag keeps the signal to a single one even though the file goes on
            // existing.
            if (!signalWhenExists.empty() && !signalled && std::filesystem::exists(signalWhenExists)) {
                kill(pid, SIGTERM);
                signalled = true;
            }
            // What was read so far stays in the outcome, so a failure message can still show the
            // program's last words.
            if (elapsed > timeoutMs) {
                outcome.timedOut = true;
                kill(pid, SIGKILL);
                break;
            }
            // Covers both a wait without any output and one that was interrupted; either way the
            // time and the file are looked at again.
            if (poll(fds, 2, 20) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                // A pipe whose writer is gone may report POLLHUP alone. It has to be read then
                // too, since only a read that returns 0 closes it here and lowers the count.
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                char buffer[4096];
                ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                } else {
                    (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<size_t>(got));
                }
            }
        }
        // Descriptors are left open here only after a timeout; the normal way out of the loop has
        // closed both.
        for (auto& fd : fds)
            if (fd.fd >= 0)
                close(fd.fd);
        int status = 0;
        // Collects the child, which would otherwise remain as a zombie, and tells how it ended.
        // The two tests below exclude each other, so one of status and signal keeps its default.
        waitpid(pid, &status, 0);
        if (WIFEXITED(status))
            outcome.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            outcome.signal = WTERMSIG(status);
        return outcome;
    }
    std::string dir;
};

// The three profiles differ only in the log they name, so the log file that appears tells which of
// them was read.
TEST_F(Unattended, TheProfileNamedOnTheCommandLineIsReadInPlaceOfTheUsersOwn) {
    // The user's own profile and one in the current directory say otherwise; neither is read.
    Write(kProfile, "[Kestrelon]\nSieve=500\nLogFileName=" + dir + "/own.log\n");
    Write("ks.ini", "[Kestrelon]\nSieve=500\nLogFileName=" + dir + "/here.log\n");
    // Passed by its full path, in contrast to ks.ini, which lies in the program's current
    // directory without being named to it.
    std::string lab = Write("lab.ini", "[Kestrelon]\nSieve=500\nLogFileName=" + dir + "/lab.log\n");
    std::string macro = Write("one.ksm", "/* */\ncall KS_SetOptions 'LOGWRITEOVER'\n"
                                         "call KS_OutputMessage 'logged by the named profile'\n");
    Outcome outcome = Run({"--profile", lab, "--macro", macro});
    ASSERT_FALSE(outcome.timedOut) << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::ifstream in(dir + "/lab.log", std::ios::binary);
    std::stringstream logText;
    logText << in.rdbuf();
    EXPECT_NE(logText.str().find("logged by the named profile"), std::string::npos) << logText.str();
    EXPECT_FALSE(std::filesystem::exists(dir + "/own.log"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/here.log"));
    // The option without its value is an error of the command line, which gives status 2 and not
    // the 1 of a macro that failed.
    EXPECT_EQ(Run({"--profile"}).status, 2);
}

TEST_F(Unattended, TwoCpuTestsArePrintedAndExitZero) {
    std::string log = dir + "/unattended.log";
    Write(kProfile, "[Kestrelon]\nSieve=500\nLogFileName=" + log + "\n");
    // This macro has carriage returns at its line ends, so the check also shows that such a file
    // runs and that none of them reaches standard output.
    std::string macro = Write("two.ksm", "/* two CPU tests */\r\n"
                                         "call KS_SetOptions 'LOGWRITEOVER'\r\n"
                                         "call KS_SelectTest 'INTEGER', 'TRUE'\r\n"
                                         "call KS_SelectTest 'SIEVE', 'TRUE'\r\n"
                                         "call KS_StartSelected\r\n"
                                         "call KS_OutputMessage 'two tests done'\r\n");
    Outcome outcome = Run({"--macro", macro});
    ASSERT_FALSE(outcome.timedOut) << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // A result line is a time of day, the test's name and at least one more character, as in
    // "12:34:56 Integer: ..."; the figures themselves differ from machine to machine and are not
    // compared.
    EXPECT_TRUE(std::regex_search(outcome.out, std::regex("\\d\\d:\\d\\d:\\d\\d Integer: [^\\n]+\\n")))
        << outcome.out;
    EXPECT_TRUE(std::regex_search(outcome.out, std::regex("\\d\\d:\\d\\d:\\d\\d Sieve: [^\\n]+\\n")))
        << outcome.out;
    EXPECT_NE(outcome.out.find("two tests done"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find('\r'), std::string::npos);
    // Closing flushed the pane into the log.
    std::ifstream in(log, std::ios::binary);
    std::stringstream logText;
    logText << in.rdbuf();
    EXPECT_NE(logText.str().find("two tests done"), std::string::npos) << logText.str();
}

// More text than one pane's worth between log flushes: standard output still holds every line,
// once, in order; with the log appended to, it is exactly what the log received.
TEST_F(Unattended, StandardOutputHoldsEveryTextOfALongRunOnce) {
    // With the log off, standard output is the only place that receives the text; with LOGAPPEND
    // the log can be compared with it as a whole. Each mode has a log of its own name, so the
    // appended one starts without a file.
    for (const char* mode : {"LOGOFF", "LOGAPPEND"}) {
        std::string log = dir + "/" + mode + ".log";
        Write(kProfile, "[Kestrelon]\nSieve=500\nLogFileName=" + log + "\n");
        std::string macro = Write("long.ksm", std::string("/* */\n"
                                                          "call KS_SetOptions '") +
                                                  mode +
                                                  "'\n"
                                                  "call KS_SetOptions 'REPEAT', '10'\n"
                                                  "call KS_SelectTest 'FLOATINGPOINT', 'TRUE'\n"
                                                  "call KS_SelectTest 'INTEGER', 'TRUE'\n"
                                                  "call KS_SelectTest 'SIEVE', 'TRUE'\n"
                                                  "call KS_SelectTest 'CYCLES', 'TRUE'\n"
                                                  "do run = 1 to 10\n"
                                                  "  call KS_StartSelected\n"
                                                  "  call KS_OutputMessage 'run' run 'done'\n"
                                                  "end\n");
        Outcome outcome = Run({"--macro", macro}, 240000);
        ASSERT_FALSE(outcome.timedOut) << mode << ": " << outcome.err;
        EXPECT_EQ(outcome.status, 0) << mode << ": " << outcome.err;
        // Makes sure the run was long enough to mean something: with little output the counts
        // below would hold without the pane ever having been emptied.
        EXPECT_GT(outcome.out.size(), 30000u) << mode;
        std::istringstream lines(outcome.out);
        std::string line;
        // nextRun is the number the next closing line has to carry. A line lost, doubled or out of
        // order breaks either that number or the count of results that goes with it.
        int results = 0, headers = 0, nextRun = 1;
        while (std::getline(lines, line)) {
            // Only one of the four tests is counted, standing for each run. With REPEAT at 10 it
            // prints ten lines a run, so the closing line of run 3 must find 30.
            if (std::regex_match(line, std::regex("\\d\\d:\\d\\d:\\d\\d Floating Point: Time .*")))
                ++results;
            // The blank at the end belongs to the text compared; without it no header would be
            // counted.
            if (line == "Kestrelon Output Log ")
                ++headers;
            if (line.rfind("run ", 0) == 0) {
                EXPECT_EQ(line, "run " + std::to_string(nextRun) + " done") << mode;
                // Each run's forty results come before its closing line.
                EXPECT_EQ(results, 10 * nextRun) << mode << ": " << line;
                ++nextRun;
            }
        }
        // Ten runs of ten repeats give 100 lines. The header may come only once, however often the
        // pane is emptied, and nextRun stands at 11 after the tenth closing line.
        EXPECT_EQ(results, 100) << mode;
        EXPECT_EQ(headers, 1) << mode;
        EXPECT_EQ(nextRun, 11) << mode;
        if (std::string(mode) == "LOGAPPEND") {
            std::ifstream in(log, std::ios::binary);
            std::stringstream logged;
            logged << in.rdbuf();
            // The log ends its lines with carriage return and line feed, standard output with line
            // feed alone, so the log is brought to the second form before the two are compared.
            std::string text = std::regex_replace(logged.str(), std::regex("\r\n"), "\n");
            // Standard output only ends the last line.
            if (!text.empty() && text.back() != '\n')
                text += '\n';
            EXPECT_EQ(outcome.out, text);
        }
    }
}

TEST_F(Unattended, AClosedStandardOutputEndsNeitherTheRunNorTheLog) {
    std::string log = dir + "/closed.log";
    Write(kProfile, "[Kestrelon]\nSieve=500\nLogFileName=" + log + "\n");
    std::string macro = Write("closed.ksm", "/* */\ncall KS_SetOptions 'LOGWRITEOVER'\n"
                                            "call KS_SelectTest 'SIEVE', 'TRUE'\n"
                                            "call KS_StartSelected\n"
                                            "call KS_OutputMessage 'after the run'\n");
    // The last argument makes Run close its read end right after the start. Writing to a pipe
    // without a reader raises SIGPIPE, which by default ends a process.
    Outcome outcome = Run({"--macro", macro}, 60000, "", true);
    ASSERT_FALSE(outcome.timedOut) << outcome.err;
    // No signal means that the broken pipe did not end the program. Status 0 adds that lost output
    // does not count as a failed macro, and the message on standard error is the only trace of it.
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("standard output cannot be written"), std::string::npos) << outcome.err;
    std::ifstream in(log, std::ios::binary);
    std::stringstream logged;
    logged << in.rdbuf();
    EXPECT_NE(logged.str().find("after the run"), std::string::npos) << logged.str();
}

// Without a runtime directory of the session, Qt gets a private one that goes with the process,
// whether the macro ends well or not; standard error holds only Kestrelon's own text.
TEST_F(Unattended, WithoutARuntimeDirectoryNothingButKestrelonsTextIsOnStandardError) {
    // Has to be empty at the end, which shows that every private runtime directory was removed
    // again.
    std::string tmp = dir + "/tmp";
    std::filesystem::create_directories(tmp);
    // The values are copied into strings at once, because what getenv returned may no longer be
    // valid after the environment is changed.
    const char* saved = getenv("XDG_RUNTIME_DIR");
    std::string savedValue = saved ? saved : "";
    unsetenv("XDG_RUNTIME_DIR");
    // Changed in this process because Run hands its environment on. Everything is put back right
    // after the second run, before the results are looked at.
    setenv("TMPDIR", tmp.c_str(), 1);
    // A sanitizer build's own summary is not the program's text.
    const char* lsan = getenv("LSAN_OPTIONS");
    std::string savedLsan = lsan ? lsan : "";
    // Options already set are kept, with the new one joined on by a colon: "a=1" becomes
    // "a=1:print_suppressions=0".
    setenv("LSAN_OPTIONS", (savedLsan + (lsan ? ":" : "") + "print_suppressions=0").c_str(), 1);
    std::string good =
        Write("runtime.ksm", "/* */\ncall KS_SelectTest 'SIEVE', 'TRUE'\ncall KS_StartSelected\n"
                             "call KS_OutputMessage 'runtime' value('XDG_RUNTIME_DIR',,'ENVIRONMENT')\n");
    std::string bad = Write("bad.ksm", "/* */\nif then else ((\n");
    // What a killed run left is cleared at the next start; a live process's directory is not.
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10);
    // Two leftovers of equal age and content, so that only the lock taken below tells them apart.
    for (const char* name : {"kestrelon-runtime-Killed", "kestrelon-runtime-Living"}) {
        // The subdirectory makes the leftover one that cannot be removed as an empty directory. It
        // is created before the time is set, because creating it gives the parent a new
        // modification time.
        std::filesystem::create_directories(tmp + "/" + name + "/inside");
        std::filesystem::last_write_time(tmp + "/" + name, old);
    }
    // Plays the live process: the lock lasts as long as this descriptor is open, so it must not be
    // closed before the first run has ended. LOCK_NB makes the call fail instead of wait if the
    // lock cannot be had.
    int living = open((tmp + "/kestrelon-runtime-Living").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(living, LOCK_EX | LOCK_NB), 0);
    Outcome ok = Run({"--macro", good});
    EXPECT_FALSE(std::filesystem::exists(tmp + "/kestrelon-runtime-Killed"));
    EXPECT_TRUE(std::filesystem::exists(tmp + "/kestrelon-runtime-Living/inside"));
    close(living);
    // Removed by the check itself, since the program had to leave it alone; otherwise the
    // directory could not be empty at the end.
    std::filesystem::remove_all(tmp + "/kestrelon-runtime-Living");
    Outcome failed = Run({"--macro", bad});
    unsetenv("TMPDIR");
    if (saved)
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    if (lsan)
        setenv("LSAN_OPTIONS", savedLsan.c_str(), 1);
    else
        unsetenv("LSAN_OPTIONS");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "");
    // The macro printed the variable as it stood in its own process, so this shows that the
    // private directory was made below TMPDIR and was in use while the macro ran.
    EXPECT_NE(ok.out.find("runtime " + tmp + "/kestrelon-runtime-"), std::string::npos) << ok.out;
    EXPECT_EQ(failed.status, 1);
    // Qt's warning about a missing runtime directory begins with this name. Here standard error is
    // not empty, as it carries the macro's error, so the warning is looked for by itself.
    EXPECT_EQ(failed.err.find("QStandardPaths"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("kestrelon: the macro ended with rc = -64"), std::string::npos) << failed.err;
    // The message is built only when the expectation fails, which is when there is an entry for
    // the iterator to name.
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << std::filesystem::directory_iterator(tmp)->path();
}

TEST_F(Unattended, SyntaxErrorExitsOne) {
    std::string macro = Write("bad.ksm", "/* */\nif then else ((\n");
    Outcome outcome = Run({"--macro", macro});
    ASSERT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
}

// Holds because Run starts the program in the directory that Write puts the file in; the check's
// own current directory plays no part.
TEST_F(Unattended, ARelativeMacroNameIsRun) {
    Write("rel.ksm", "/* */\nreturn 'fine'\n");
    Outcome outcome = Run({"--macro", "rel.ksm"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// The number a macro exits or returns with is its outcome: anything but 0 is a failure.
TEST_F(Unattended, TheNumberAMacroExitsWithGivesItsStatus) {
    // Blanks and leading zeros do not matter: ' 007 ' counts as 7 and '00' as 0. A number too
    // large for an int is reported as the largest one, 2147483647, and a text that is no number
    // counts as success. Whatever the number, the exit status is only 0 or 1, so 70000 cannot wrap
    // around into some other status.
    struct Row {
        const char* ending;
        int status;
        const char* says; // on standard error, or nullptr for nothing
    } rows[] = {
        {"exit 5", 1, "the macro returned 5"},
        {"exit -1", 1, "the macro returned -1"},
        {"return 70000", 1, "the macro returned 70000"},
        {"exit 99999999999999999999", 1, "the macro returned 2147483647"},
        {"exit ' 007 '", 1, "the macro returned 7"},
        {"exit 0", 0, nullptr},
        {"exit '00'", 0, nullptr},
        {"exit", 0, nullptr},
        {"exit 'done'", 0, nullptr},
    };
    for (const Row& row : rows) {
        std::string macro =
            Write("end.ksm", std::string("/* */\ncall KS_OutputMessage 'ran'\n") + row.ending + "\n");
        Outcome outcome = Run({"--macro", macro});
        EXPECT_EQ(outcome.status, row.status) << row.ending << ": " << outcome.err;
        // The output has to arrive with a failing status too, not only when the macro ends well.
        EXPECT_NE(outcome.out.find("ran"), std::string::npos) << row.ending;
        if (row.says)
            EXPECT_NE(outcome.err.find(row.says), std::string::npos) << row.ending << ": " << outcome.err;
        else
            EXPECT_EQ(outcome.err.find("the macro"), std::string::npos) << row.ending << ": " << outcome.err;
    }
}

// A macro path that names no file to read is refused before the window starts.
TEST_F(Unattended, AMacroThatIsNoReadableFileIsRefusedBeforeTheWindow) {
    std::filesystem::create_directory(dir + "/folder.ksm");
    ASSERT_EQ(mkfifo((dir + "/pipe.ksm").c_str(), 0600), 0);
    // Each row is refused for a reason of its own: /dev/null exists and can be read, yet is not a
    // regular file, just like the pipe.
    struct Row {
        std::string path, says;
    } rows[] = {
        {dir + "/folder.ksm", "it is a directory"},
        {dir + "/missing.ksm", "there is no such file"},
        {"/dev/null", "it is no regular file"},
        {dir + "/pipe.ksm", "it is no regular file"}, // reading it would wait for a writer
    };
    for (const Row& row : rows) {
        // A short limit, so that a program that did open the pipe is stopped after 20 seconds
        // instead of waiting on.
        Outcome outcome = Run({"--macro", row.path}, 20000);
        ASSERT_FALSE(outcome.timedOut) << row.path;
        EXPECT_EQ(outcome.status, 2) << row.path << ": " << outcome.err;
        EXPECT_NE(outcome.err.find("kestrelon: cannot run the macro " + row.path + ": " + row.says),
                  std::string::npos)
            << outcome.err;
        // Nothing started: no header of a log, no state directory for it.
        EXPECT_EQ(outcome.out, "") << row.path;
        // Run names this directory as XDG_STATE_HOME, and SetUp does not create it, so if it
        // exists the program made it.
        EXPECT_FALSE(std::filesystem::exists(dir + "/state")) << row.path;
    }
}

TEST_F(Unattended, HelpNamesTheMacroOption) {
    Outcome outcome = Run({"--help"}, 10000);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("--macro FILE"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("offscreen"), std::string::npos) << outcome.out;
    // The option one letter short is refused and not taken as an abbreviation of --macro.
    Outcome wrong = Run({"--macr", "x"}, 10000);
    EXPECT_EQ(wrong.status, 2);
}

// Calls that nest without end: the macro ends with the interpreter's error for it (rc = -11),
// status 1, one line on standard error and the log written, never with SIGSEGV or a hang; also a
// macro that traps the halt of its depth and nests on until its stack has run out (stopped where
// it stood, which may be inside the allocator: then only its line is sure, not the log).
TEST_F(Unattended, UnboundedRecursionEndsTheMacroWithAnErrorAndTheLogWritten) {
    if (KS_SANITIZED)
        GTEST_SKIP() << "the interpreter's report of an error 20 or more calls deep writes past its "
                        "buffer, which a sanitizer ends the process for";
    // trap is a clause put in front of the first call, empty for none. logged says whether the
    // error text is expected on standard output and in the log; the row without it is judged by
    // its status and its line on standard error alone.
    struct Row {
        const char* name;
        const char* trap;
        bool logged;
    };
    const Row rows[] = {
        {"nesting", "", true},
        {"nesting on after a trapped halt", "call on halt name again\n", false},
    };
    for (const Row& row : rows) {
        std::string log = dir + "/deep.log";
        // The macro appends to the log, so the text of the row before would otherwise still be
        // there and could satisfy the searches.
        std::filesystem::remove(log);
        Write(kProfile, "[Kestrelon]\nSieve=500\nLogFileName=" + log + "\n");
        // With "call on halt" the routine again returns to where the halt struck, so the nesting
        // goes on; with "signal on" the calls would have been abandoned. The exit 0 would give
        // status 0 if the recursion ever ended by itself, which the expected status 1 rules out.
        std::string macro = Write("deep.ksm", std::string("/* */\ncall KS_SetOptions 'LOGAPPEND'\n"
                                                          "call KS_OutputMessage 'before the recursion'\n") +
                                                  row.trap +
                                                  "call deeper 1\nexit 0\n"
                                                  "again:\n  call KS_OutputMessage 'halt trapped'\n  return\n"
                                                  "deeper: procedure\n  call deeper arg(1) + 1\n  return\n");
        Outcome outcome = Run({"--macro", macro}, 60000);
        ASSERT_FALSE(outcome.timedOut) << row.name << ": " << outcome.err;
        EXPECT_EQ(outcome.signal, 0) << row.name << ": ended by signal " << outcome.signal;
        EXPECT_EQ(outcome.status, 1) << row.name << ": " << outcome.err;
        // Finding the text at position 0 and counting a single line end together mean that this
        // line is the whole of standard error, with nothing before or after it.
        EXPECT_EQ(outcome.err.rfind("kestrelon: the macro ended with rc = -11", 0), 0u) << row.name << ": " << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << row.name << ": " << outcome.err;
        if (!row.logged)
            continue;
        EXPECT_NE(outcome.out.find("Macro error 11: Control stack full"), std::string::npos) << row.name;
        std::ifstream in(log, std::ios::binary);
        std::stringstream logText;
        logText << in.rdbuf();
        // The error is searched for from this position on, so it must follow the macro's first
        // message in the log. If that message is missing, the second search fails as well.
        size_t before = logText.str().find("before the recursion");
        EXPECT_NE(before, std::string::npos) << row.name << ": " << logText.str();
        EXPECT_NE(logText.str().find("Macro error 11: Control stack full", before), std::string::npos)
            << row.name << ": " << logText.str();
    }
}

// The macro creates the marker with the first lineout and closes it with the second, which has no
// text, and then loops without end. Run sends SIGTERM when it sees the file, so the signal comes
// when the macro is known to be running.
TEST_F(Unattended, TermEndsTheProgramWhileAMacroRuns) {
    std::string marker = dir + "/looping";
    std::string macro = Write("loop.ksm", "/* */\ncall KS_OutputMessage 'looping'\n"
                                          "call lineout '" +
                                              marker + "', 'x'\ncall lineout '" + marker +
                                              "'\n"
                                              "do forever\n  nop\nend\n");
    Outcome outcome = Run({"--macro", macro}, 30000, marker);
    EXPECT_TRUE(std::filesystem::exists(marker)) << outcome.err;
    EXPECT_FALSE(outcome.timedOut);
    // Ended by SIGTERM as the process's own handling says, not by a crash.
    EXPECT_TRUE(outcome.signal == SIGTERM || outcome.status >= 0) << "signal " << outcome.signal;
    // These two would mean a crash or an abort while the macro thread was still busy, which is no
    // orderly answer to the signal.
    EXPECT_NE(outcome.signal, SIGSEGV);
    EXPECT_NE(outcome.signal, SIGABRT);
}

} // namespace

// A box needs someone to close it, and in an unattended run there is nobody. Its title and text
// have to appear on standard error instead, and the macro has to go on to its own end.
TEST_F(Unattended, AnErrorBoxGoesToStandardErrorAndTheRunEnds) {
    // No print scheduler at all: printing fails with its box, which nobody could answer.
    setenv("CUPS_SERVER", (dir + "/no-scheduler").c_str(), 1);
    std::string macro = Write("print.ksm", "/* */\ncall KS_OutputMessage 'before print'\n"
                                           "call KS_PrintResults\nreturn 0\n");
    Outcome outcome = Run({"--macro", macro}, 60000);
    // Taken back before the first assertion, since a failed ASSERT leaves the function at once and
    // the setting would then reach the programs of later checks.
    unsetenv("CUPS_SERVER");
    ASSERT_FALSE(outcome.timedOut) << outcome.err;
    // The macro's own return 0 decides the status; the failed printing does not change it.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("Kestrelon - Error Message: Error opening default printer"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.out.find("before print"), std::string::npos) << outcome.out;
}
