// The real program's command line against its table of options: every command's --help and the
// manual page name each option of the table with its help text and no other; an unknown option
// or word ends every command with status 2 at once; --version names the build.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "cli/options.h"
#include "runner/tests.h"

namespace {

// The result of one run. finished is false when the time limit passed and also when the program
// could not be started, and only with finished true does status hold an exit code the program
// chose itself, so the tests assert finished before they look at status.
struct Outcome {
    int status = -1;
    bool finished = false;
    QString out, err;
};

// Runs the real program to its end and collects its exit code and both output streams. The call
// blocks for up to timeoutMs milliseconds; a program still running then is killed and reported
// through finished instead of hanging the checks.
Outcome RunProgram(const QStringList& args, int timeoutMs = 20000) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program does not inherit the session's display or platform choice, so the outcome
    // depends less on the desktop the checks are started from.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    // Settings, results and caches go to folders of their own below the temporary directory, away
    // from those of the user who runs the checks. The names are fixed, so successive runs share
    // these folders.
    env.insert("XDG_DATA_HOME", QDir::tempPath() + "/ks-cli-check-data");
    env.insert("XDG_CONFIG_HOME", QDir::tempPath() + "/ks-cli-check-config");
    env.insert("XDG_STATE_HOME", QDir::tempPath() + "/ks-cli-check-state");
    env.insert("XDG_CACHE_HOME", QDir::tempPath() + "/ks-cli-check-cache");
    env.insert("KESTRELON_DATABASE", "off");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KS_PROGRAM), args);
    Outcome outcome;
    outcome.finished = process.waitForFinished(timeoutMs);
    if (!outcome.finished) {
        // The second wait lets the killed process end, so that the output read below is complete
        // and the QProcess is not destroyed while its program still runs.
        process.kill();
        process.waitForFinished();
    }
    outcome.status = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// Turns every run of white space into one space, so that a text matches however its lines were
// wrapped or indented: "a\n    b" and "a b" compare equal. Both sides of a comparison have to go
// through it.
QString Flat(QString text) {
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

// The words as separate arguments: "results list" gives two. Skipping empty parts matters for an
// entry without words, which has to give no argument at all rather than one empty argument.
QStringList Words(const cli::CommandEntry& entry) {
    return QString::fromLatin1(entry.words).split(' ', Qt::SkipEmptyParts);
}

// "-o, --output FILE" as the table names the option.
QString Label(const cli::OptionEntry& option) {
    // The table keeps the names without dashes, separated by commas, and the length decides the
    // dashes: "o,output" with the value "FILE" becomes "-o, --output FILE". An option without a
    // value has a null pointer there and gets nothing appended.
    QStringList dashed;
    for (const QString& name : QString::fromLatin1(option.names).split(','))
        dashed << (name.size() == 1 ? "-" : "--") + name;
    return dashed.join(", ") + (option.value ? " " + QString::fromLatin1(option.value) : QString());
}

// Picks one command's options in the table's order. The pointers refer to the entries of
// cli::Options() itself, so they hold only as long as that table stays in place.
std::vector<const cli::OptionEntry*> OptionsOf(cli::Command command) {
    std::vector<const cli::OptionEntry*> list;
    for (const cli::OptionEntry& option : cli::Options())
        if (option.command == command)
            list.push_back(&option);
    return list;
}

// Compares in both directions: each table entry has to appear in the flattened output with its
// help right after its label, and each option line of the unflattened output has to carry a label
// collected from the table on the way.
TEST(CommandLine, HelpOfEveryCommandIsItsTable) {
    for (const cli::CommandEntry& entry : cli::Commands()) {
        QStringList args = Words(entry);
        args << "--help";
        Outcome outcome = RunProgram(args);
        SCOPED_TRACE(args.join(' ').toStdString());
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
        QString flat = Flat(outcome.out);
        EXPECT_TRUE(flat.contains(Flat(QString::fromLatin1(entry.summary))));
        QStringList labels;
        for (const cli::OptionEntry* option : OptionsOf(entry.command)) {
            labels << Label(*option);
            EXPECT_TRUE(flat.contains(Label(*option) + " " + Flat(QString::fromLatin1(option->help))))
                << "no " << Label(*option).toStdString() << " with its help in:\n"
                << outcome.out.toStdString();
        }
        // Every option the text lists is one of the table's.
        for (const QString& line : outcome.out.split('\n')) {
            // An option line starts with exactly two spaces and a dash; help text continued on a
            // deeper indented line is passed over.
            if (!line.startsWith("  -"))
                continue;
            // The label ends at the first gap of two or more blanks, so the single spaces inside
            // it survive: "-o, --output FILE   Write" gives "-o, --output FILE".
            QString label = line.trimmed().section(QRegularExpression("\\s{2,}"), 0, 0);
            EXPECT_TRUE(labels.contains(label)) << "not in the table: " << label.toStdString();
        }
    }
}

// The run command's help names every test a run takes by its keyword and every group, in the
// test table's order: a test added to the table is added to the help too.
TEST(CommandLine, RunHelpNamesEveryTestAndGroupOfTheTable) {
    QStringList keywords, groups;
    for (const TestDescription& test : kTests)
        if (Selectable(test))
            keywords << QLatin1String(test.keyword);
    for (const TestGroupName& group : kTestGroupNames)
        groups << QLatin1String(group.name);
    // The last group is taken off because it is joined with "or" instead of a comma: a, b and c
    // read "a, b or c". The list must not be empty here.
    QString last = groups.takeLast();
    QString expected = "TEST is a test by its macro keyword, in any letter case: " + keywords.join(", ") +
                       ". GROUP is " + groups.join(", ") + " or " + last + ".";
    QString details = QLatin1String(cli::CommandOf(cli::Command::Run).details);
    // Only the beginning is compared, as the details may go on after the groups. On a failure, 40
    // characters more than expected are shown to make the point of difference visible.
    EXPECT_TRUE(details.startsWith(expected)) << details.left(expected.size() + 40).toStdString() << "\n/\n"
                                              << expected.toStdString();
}

TEST(CommandLine, ManualPageIsTheTable) {
    if (QProcess::execute("sh", {"-c", "command -v man >/dev/null"}) != 0)
        GTEST_SKIP() << "man is not installed (scripts/setup.sh installs man-db)";
    QProcess man;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A wide page keeps headings and labels from being broken over lines, and cat as the pager
    // keeps man from waiting for a key.
    env.insert("MANWIDTH", "200");
    env.insert("MANPAGER", "cat");
    man.setProcessEnvironment(env);
    man.start("man", {"-l", "-Tutf8", KS_MANUAL_PAGE});
    ASSERT_TRUE(man.waitForFinished(30000));
    ASSERT_EQ(man.exitCode(), 0) << man.readAllStandardError().toStdString();
    QString page = QString::fromUtf8(man.readAllStandardOutput());
    // In this C++ string \b is the backspace character itself, not the word boundary of regular
    // expressions. Removing it with the character before it turns "N\bN" and "_\bN" both into "N";
    // without this no bold heading would be found.
    page.remove(QRegularExpression(".\b")); // bold and underline come as overstrikes
    page.replace(QChar(0x2010), '-');       // groff's hyphen
    page.replace(QChar(0x2212), '-');       // and its minus
    // Each command's part: OPTIONS for the window, then one subsection per command.
    auto part = [&](const cli::CommandEntry& entry) {
        QString heading, next;
        if (entry.command == cli::Command::Window) {
            heading = "\nOPTIONS\n";
            next = "\nCOMMANDS\n";
        } else {
            heading = "\n   kestrelon " + QString::fromLatin1(entry.words);
            next = "\n   kestrelon ";
        }
        qsizetype start = page.indexOf(heading);
        if (start < 0)
            return QString();
        // The part ends at the next command's heading or at the next line starting with a capital
        // letter, whichever comes first. Both searches start behind the part's own heading so that
        // it cannot match itself. If neither is found, the part runs to the end of the page.
        qsizetype end = page.indexOf(next, start + heading.size());
        qsizetype section = page.indexOf(QRegularExpression("\n[A-Z]"), start + heading.size());
        if (end < 0 || (section >= 0 && section < end))
            end = section;
        return page.mid(start, end < 0 ? -1 : end - start);
    };
    for (const cli::CommandEntry& entry : cli::Commands()) {
        SCOPED_TRACE(std::string("kestrelon ") + entry.words);
        QString text = Flat(part(entry));
        ASSERT_FALSE(text.isEmpty()) << "the page has no part for this command";
        QStringList listed;
        for (const cli::OptionEntry* option : OptionsOf(entry.command)) {
            // The page closes each help text with a full stop that the table's text does not have,
            // hence the added ".".
            EXPECT_TRUE(text.contains(Label(*option) + " " + Flat(QString::fromLatin1(option->help)) + "."))
                << "no " << Label(*option).toStdString() << " with its help in:\n"
                << text.toStdString();
        }
        // No option that the table does not give this command.
        QRegularExpression tag("(?:^| )(--[a-z][a-z-]*)");
        // Looks at long options only, at the start of the part or after a space. The two dashes
        // are cut off because the table's names have none, and whole names are compared, so "out"
        // would not pass for "output".
        for (auto it = tag.globalMatch(part(entry)); it.hasNext();) {
            QString name = it.next().captured(1).mid(2);
            bool known = false;
            for (const cli::OptionEntry* option : OptionsOf(entry.command))
                known = known || QString::fromLatin1(option->names).split(',').contains(name);
            // Texts may name the options of the command they speak of (--macro in the window's).
            EXPECT_TRUE(known || QString::fromLatin1(entry.details ? entry.details : "").contains("--" + name) ||
                        QString::fromLatin1(entry.summary).contains("--" + name))
                << "--" << name.toStdString() << " is not an option of this command";
        }
    }
}

// Every command, given an option or a word it does not know, says so in one line and ends with
// 2 at once: none of them opens a window or starts a run first.
TEST(CommandLine, UnknownOptionsAndWordsEndEveryCommand) {
    // The rows also cover a bad argument after good ones, an option standing where a value is due,
    // and "-V extra", which must fail without printing the version. A value joined with "=" is
    // left out of the message.
    const struct {
        QStringList args;
        const char* line;
    } cases[] = {
        {{"-q"}, "kestrelon: unknown option -q"},
        {{"foo"}, "kestrelon: unknown option foo"},
        {{"--frobnicate=1"}, "kestrelon: unknown option --frobnicate"},
        {{"--macro", "x.ksm", "-q"}, "kestrelon: unknown option -q"},
        {{"-V", "extra"}, "kestrelon: unknown option extra"},
        {{"run", "-q"}, "kestrelon: unknown option -q"},
        {{"run", "sieve", "--nope"}, "kestrelon: unknown option --nope"},
        {{"run", "nosuchtest"}, "kestrelon: unknown test or group 'nosuchtest'"},
        {{"results", "list", "-q"}, "kestrelon: unknown option -q"},
        {{"results", "list", "extra"}, "kestrelon: unknown option extra"},
        {{"results", "show", "last", "-q"}, "kestrelon: unknown option -q"},
        {{"results", "export", "last", "--json", "--repeat", "3"}, "kestrelon: unknown option --repeat"},
        {{"results", "push", "x"}, "kestrelon: unknown option x"},
        {{"results", "compare", "a", "b", "c"}, "kestrelon: unknown option c"},
        {{"results", "gui", "-q"}, "kestrelon: unknown option -q"},
        {{"results", "report", "last", "-o", "r.html", "-q"}, "kestrelon: unknown option -q"},
        {{"results", "frob"}, "kestrelon: unknown command results frob"},
        {{"run", "sieve", "--fit"}, "kestrelon: missing value after '--fit'"},
        {{"results", "report", "last", "--baseline", "--output", "r.html"}, "kestrelon: missing value after '--baseline'"},
        {{"results", "show"}, "kestrelon: results show needs RUN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // A command that opened a window or began a run before looking at its arguments would show
        // up here as not finished.
        Outcome outcome = RunProgram(c.args, 10000);
        ASSERT_TRUE(outcome.finished) << "still running after 10 s";
        EXPECT_EQ(outcome.status, 2);
        // Only the first line counts, and only up to " (", so a remark in brackets after the
        // message is not compared.
        EXPECT_EQ(outcome.err.section('\n', 0, 0).section(" (", 0, 0).toStdString(), c.line)
            << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.isEmpty()) << outcome.out.toStdString();
    }
}

TEST(CommandLine, VersionNamesTheBuildAndQt) {
    for (const char* option : {"--version", "-V"}) {
        Outcome outcome = RunProgram({option});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.status, 0);
        // The pattern is anchored at both ends, so the version has to be the whole output, in one
        // line.
        EXPECT_TRUE(QRegularExpression("^kestrelon \\d+\\.\\d+ \\(build ([0-9a-f]{7,}|unknown), Qt 6\\.\\d+\\.\\d+\\)\n$")
                        .match(outcome.out)
                        .hasMatch())
            << outcome.out.toStdString();
        // qVersion() is the Qt this check runs with, so the program has to run with the same one.
        EXPECT_TRUE(outcome.out.contains(QString::fromLatin1(qVersion())));
    }
}

} // namespace

int main(int argc, char** argv) {
    // A core application is enough, since the checks open no window themselves.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
