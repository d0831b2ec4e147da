// The real program under a German locale (decimal comma, German day and month names): the pane,
// the log, the header's date and the pauses read from a macro and from ks.ini are those of a run
// in the C locale.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Start a program with the given environment, its output in files; the exit status, or -1 when
// it did not end in time (it is then killed).
int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd,
          const std::string& outPath, const std::string& errPath, int timeoutMs) {
    std::vector<std::string> a = args, e = env;
    std::vector<char*> argv, envp;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : e)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The process environment without anything that chooses a locale, a display or the drives.
std::vector<std::string> BaseEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (name == "LANG" || name == "LANGUAGE" || name == "LOCPATH" || name.rfind("LC_", 0) == 0 ||
            name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" || name == "KSDRIVES" ||
            name.rfind("XDG_", 0) == 0)
            continue;
        env.push_back(entry);
    }
    return env;
}

// Times of day and figures become fixed words; the header's date does only when it is English.
std::string Normalised(std::string text) {
    text = std::regex_replace(text, std::regex(R"(\d\d:\d\d:\d\d)"), "TIME");
    text = std::regex_replace(text, std::regex(R"(\d*\.\d+(e[+-]\d+)?)"), "FIGURE");
    return std::regex_replace(
        text,
        std::regex("Created (Mon|Tue|Wed|Thu|Fri|Sat|Sun) "
                   "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\\d TIME \\d{4}\n"),
        "Created DATE\n");
}

// The seconds a macro printed after the given words, or -1.
double SecondsAfter(const std::string& text, const std::string& words) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(words + R"( (\d*\.\d+))")))
        return -1;
    return std::stod(match[1].str());
}

struct RunResult {
    int status = -1;
    std::string out, err, log;
};

class LocaleRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/ks-locale-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root + "/locales");
        int rc = Spawn({"localedef", "-i", "de_DE", "-f", "UTF-8", root + "/locales/de_DE.UTF-8"},
                       BaseEnvironment(), root, root + "/localedef.out", root + "/localedef.err", 120000);
        // localedef may warn (exit 1) and still write the locale; what counts is that it works.
        setenv("LOCPATH", (root + "/locales").c_str(), 1);
        locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
        unsetenv("LOCPATH");
        ASSERT_NE(german, nullptr) << "localedef gave " << rc << ": " << ReadAll(root + "/localedef.err")
                                   << " (the Debian package locales provides de_DE)";
        ASSERT_STREQ(nl_langinfo_l(RADIXCHAR, german), ",");
        freelocale(german);
    }
    static void TearDownTestSuite() {
        std::error_code error;
        fs::remove_all(root, error);
    }

    // One headless run of the macro in a directory of its own, with the locale variables given.
    RunResult Run(const std::string& name, const std::vector<std::string>& localeVariables) {
        std::string dir = root + "/" + name;
        fs::create_directories(dir + "/c");
        std::string log = dir + "/Output.Log";
        fs::create_directories(dir + "/config/kestrelon");
        std::ofstream(dir + "/config/kestrelon/ks.ini") << "[Kestrelon]\nSieve=500\nPause=0.5\nLogFileName=" << log
                                                        << "\n";
        std::ofstream(dir + "/locale.ksm") << "/* figures, dates and pauses */\n"
                                              "call KS_SetOptions 'LOGWRITEOVER'\n"
                                              "call KS_SelectTest 'FLOATINGPOINT', 'TRUE'\n"
                                              "call KS_SelectTest 'INTEGER', 'TRUE'\n"
                                              "call time 'R'\n"
                                              "call KS_StartSelected\n"
                                              "call KS_OutputMessage 'profile pause' time('E')\n"
                                              "call KS_SetOptions 'PAUSE', '1.5'\n"
                                              "call KS_SelectTest 'FLOATINGPOINT', 'FALSE'\n"
                                              "call KS_SelectTest 'INTEGER', 'TRUE'\n"
                                              "call time 'R'\n"
                                              "call KS_StartSelected\n"
                                              "call KS_OutputMessage 'macro pause' time('E')\n";
        std::vector<std::string> env = BaseEnvironment();
        env.push_back("LOCPATH=" + root + "/locales");
        env.push_back("KSDRIVES=C=" + dir + "/c");
        // The run's profile, log, results and cache lie in its directory.
        for (const char* base : {"DATA=data", "CONFIG=config", "STATE=state", "CACHE=cache"}) {
            std::string pair = base;
            size_t equals = pair.find('=');
            env.push_back("XDG_" + pair.substr(0, equals) + "_HOME=" + dir + "/" + pair.substr(equals + 1));
        }
        env.insert(env.end(), localeVariables.begin(), localeVariables.end());
        RunResult result;
        result.status = Spawn({KS_PROGRAM, "--macro", dir + "/locale.ksm"}, env, dir, dir + "/out.txt",
                              dir + "/err.txt", 120000);
        result.out = ReadAll(dir + "/out.txt");
        result.err = ReadAll(dir + "/err.txt");
        result.log = ReadAll(log);
        return result;
    }

    static std::string root;
};
std::string LocaleRun::root;

TEST_F(LocaleRun, AGermanLocaleGivesTheFiguresDatesAndPausesOfTheCLocale) {
    RunResult plain = Run("c", {"LC_ALL=C"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::string expected = Normalised(plain.out);
    // The comparison has something to compare: English date, figures with '.', both pauses.
    EXPECT_NE(expected.find("Created DATE\n"), std::string::npos) << plain.out;
    EXPECT_NE(expected.find("Integer: Time = FIGURE seconds"), std::string::npos) << plain.out;
    EXPECT_NE(expected.find("macro pause FIGURE"), std::string::npos) << plain.out;
    EXPECT_NE(Normalised(plain.log).find("Integer: Time = FIGURE seconds\r\n"), std::string::npos)
        << plain.log;

    struct Row {
        const char* name;
        std::vector<std::string> variables;
    };
    const Row rows[] = {
        {"LANG", {"LANG=de_DE.UTF-8"}},
        {"LC_ALL", {"LC_ALL=de_DE.UTF-8"}},
        {"LC_NUMERIC and LC_TIME", {"LANG=C.UTF-8", "LC_NUMERIC=de_DE.UTF-8", "LC_TIME=de_DE.UTF-8"}},
    };
    int index = 0;
    for (const Row& row : rows) {
        RunResult german = Run("de" + std::to_string(index++), row.variables);
        ASSERT_EQ(german.status, 0) << row.name << ": " << german.err;
        EXPECT_EQ(Normalised(german.out), expected) << row.name << ": " << german.out;
        EXPECT_EQ(Normalised(german.log), Normalised(plain.log)) << row.name << ": " << german.log;
        // The pause of ks.ini (0.5) and the macro's (1.5) are waited in full before each test.
        EXPECT_GE(SecondsAfter(german.out, "profile pause"), 2 * 0.45) << row.name << ": " << german.out;
        EXPECT_GE(SecondsAfter(german.out, "macro pause"), 1.45) << row.name << ": " << german.out;
    }
}

} // namespace
