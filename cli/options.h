// The command line's one table: every command of the program, every option of each, and the
// parser, the --help texts, the manual page's command-line sections and the bash completion
// written from it.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <span>

namespace cli {

// The program's commands; Window is "kestrelon" with no command word.
enum class Command {
    Window,
    Run,
    ResultsList,
    ResultsShow,
    ResultsExport,
    ResultsPush,
    ResultsCompare,
    ResultsGui,
    ResultsReport,
};

// What the shell offers for a value or an operand.
enum class Completion {
    Nothing,
    File,
    Tests, // the run command's test keywords and groups
};

struct CommandEntry {
    Command command;
    const char* words;    // after "kestrelon": "" for the window, "run", "results list"
    const char* operands; // the words it takes, as the usage line shows them: "RUN", "[TEST|GROUP ...]"
    int minOperands, maxOperands; // maxOperands -1: any number
    Completion operandCompletion;
    const char* summary; // one sentence
    const char* details; // further paragraphs (blank lines between), or nullptr
};

struct OptionEntry {
    Command command;
    const char* names; // comma-separated, short names first: "o,output"
    const char* value; // the value's name ("FILE"), or nullptr for a switch
    const char* help;  // one paragraph
    Completion valueCompletion = Completion::Nothing;
};

std::span<const CommandEntry> Commands();
std::span<const OptionEntry> Options();
const CommandEntry& CommandOf(Command command);

// The parsed command line: the command, the options given (by their longest name, each with the
// values given in order; a switch has none) and the operands.
struct Arguments {
    Command command = Command::Window;
    QMap<QString, QStringList> given;
    QStringList operands;

    bool isSet(const char* name) const { return given.contains(QLatin1String(name)); }
    // value: the last value given for the option, empty when it was not given.
    QString value(const char* name) const;
    QStringList values(const char* name) const { return given.value(QLatin1String(name)); }
};

// ParseArguments: the command and its options; -1 to go on, else the exit status: 0 after
// --help or --version (their text on standard output), 2 after a usage error (one line on
// standard error).
int ParseArguments(int argc, char** argv, Arguments* out);

// UsageError: "kestrelon: PROBLEM" and where to read more on standard error; the exit status 2.
int UsageError(Command command, const QString& problem);

// The texts written from the table.
QString HelpText(Command command);
QString ResultsHelpText();
QString VersionText();
// The manual page's SYNOPSIS section, and its OPTIONS and COMMANDS sections (groff).
QString ManualSynopsis();
QString ManualOptions();
// BashCompletion: a script for bash's "complete"; testWords are the run command's operands.
QString BashCompletion(const QStringList& testWords);

} // namespace cli
