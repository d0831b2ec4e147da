// The table of the program's commands and options: the parser, every --help text, the manual
// page's SYNOPSIS, OPTIONS and COMMANDS sections and the bash completion are written from it.
//
// Adding an option is one entry in kOptions (one per command that takes it: the same option in
// two commands is two entries, each with the help text that fits its command), then reading it
// where the command is carried out, with Arguments::isSet("name") for a switch or
// Arguments::value("name") for a value, by the option's longest name. Names are written short
// ones first ("o,output"), without dashes; a one-letter name is given as -o, a longer one as
// --output or --output=VALUE. The help text is one paragraph in the program's words; the manual
// page and the completion follow by themselves.
#include "cli/options.h"

#include <iterator>

namespace cli {
namespace {

using C = Command;
using K = Completion;

// Holds the command line's grammar and its help as two constant arrays, one of commands and one of
// options, and hands them out as read-only views. A row in the option array belongs to a command
// through the Command value in its first field, so a command's options are found by filtering on
// that value, not by position. Nothing here parses or checks anything: limits such as "1 to 100"
// are only words in a help text, and must be kept in step with the code that enforces them. This
// first text is shared by the commands that describe --database alike; the window and results push
// have their own wording.
constexpr char kDatabaseHelp[] =
    "the results store: a file, or a PostgreSQL URI postgresql://user@host:port/db (a socket "
    "directory as ?host=/dir); default KESTRELON_DATABASE, else $XDG_DATA_HOME/kestrelon/results.db";
// Every command has its own h,help row pointing at this one text. A new command needs such a row
// too, since no row applies to more than one command.
constexpr char kHelpHelp[] = "show this text and exit";

// The two numbers are the fewest and the most operands, with -1 for no upper limit: run takes 0 or
// more tests, results compare exactly 2, results report 0 or 1. They must agree with the operand
// text beside them, where brackets mark what may be left out. The last field holds the longer
// explanation and is nullptr for show, export and gui, so a reader has to test it first. A blank
// line inside it, written \n\n, separates paragraphs. Some texts contain a bare percent sign, as
// in "1 % of pairs", so they must be printed as data and never passed as a printf format.
constexpr CommandEntry kCommands[] = {
    {C::Window, "", "", 0, 0, K::Nothing, "Kestrelon is an interactive system benchmark: started without a command it opens its main window.",
     "Where no display is available Kestrelon runs on Qt's offscreen platform, so unattended runs with "
     "--macro need no desktop."},
    {C::Run, "run", "[TEST|GROUP ...]", 0, -1, K::Tests,
     "Runs tests without a window and records every figure in the results store.",
     "TEST is a test by its macro keyword, in any letter case: FLOATINGPOINT, INTEGER, DATAMOVEMENT, "
     "MEMORYACCESS, SIEVE, CYCLES, DHRYSTONE, DISKWRITE, DISKREAD, DISKRANDOM, DISKETTEWRITE, "
     "DISKETTEREAD, DISKETTERANDOM, METAFILE, BITMAPDONTSTRETCH, BITMAPSTRETCH, TEXTDISPLAY, "
     "SIMPLEVECTOR, COMPLEXVECTOR, FILLVECTOR, HANOI, APPLICATIONLOAD, EXCEL, DESCRIBE, USER. GROUP is "
     "cpu, disk, diskette, video, apps, all, cpu-score or composite.\n\n"
     "The Results pane's text goes to standard output (to standard error when an export does), "
     "progress (on a terminal) and the summary table to standard error. An export to a device, a "
     "FIFO or /dev/fd/N is written there in place; one that cannot be written is refused before the "
     "run starts. Exit status: 0 when every test ended ok, 1 when one ended in error or was halted or "
     "an export could not be written whole, 2 for a usage error or an export that cannot be written, "
     "128 + the signal's number after SIGTERM, SIGINT or SIGHUP (the export then holds what ran, or "
     "is not written when nothing ran)."},
    {C::ResultsList, "results list", "", 0, 0, K::Nothing, "The runs of the store, newest first.",
     "With --json, a JSON array with one object per run; with --csv, a header line and one line per "
     "run. Both give each run's id, started (UTC), machine, label, tests and records."},
    {C::ResultsShow, "results show", "RUN", 1, 1, K::Nothing,
     "A run's machine, records and statistics; RUN is a run id, a prefix of one, or last.", nullptr},
    {C::ResultsExport, "results export", "RUN", 1, 1, K::Nothing,
     "A run as JSON (described by results.schema.json) or CSV; RUN is a run id, a prefix of one, or last.",
     nullptr},
    {C::ResultsPush, "results push", "", 0, 0, K::Nothing,
     "Sends the runs that a failed store left in the spool, each to the store it was meant for; pushing "
     "twice sends nothing twice.",
     "A run is sent once it has ended, or once the process that spooled it is gone; one still being "
     "written stays in the spool. With --database only the runs meant for that store are sent (the "
     "same file, or the same database on the same server), unless --all is given. Two pushes at once "
     "take turns. Exit status: 0, also when nothing was left to push; 1 when a store could not take "
     "its runs (they stay in the spool)."},
    {C::ResultsCompare, "results compare", "BASE NEW", 2, 2, K::Nothing,
     "Names the settings and machine fields that differ, then gives per test both medians, the change "
     "(positive when NEW is better) and a verdict: better, worse, no difference, not comparable (the "
     "test's parameters differ, named) or too few.",
     "Better or worse needs a two-sided Mann-Whitney U test at p < 0.05 on at least 5 repetitions a "
     "side and a change beyond the test's drift threshold: the change two runs of the same work exceed in "
     "1 % of pairs, from the spread of the medians of the machine's earlier runs with the same "
     "parameters (at least 3), else 5 %. BASE and NEW are a "
     "run id, a prefix of one, or last.\n\n"
     "Exit status: 0, 1 for a failure, 2 for a usage error, 3 for a regression."},
    {C::ResultsGui, "results gui", "", 0, 0, K::Nothing,
     "Opens the History window over the store; closing it ends the program.", nullptr},
    {C::ResultsReport, "results report", "[RUN]", 0, 1, K::Nothing,
     "Writes one HTML file with the run's machine, settings, figures and memory picture, and with "
     "--baseline its comparison against that run; with --fleet, one page of every machine of the store.",
     "RUN is a run id, a prefix of one, or last. A report needs no display.\n\n"
     "The fleet report has a row per machine, a column per test (the median, coloured by its rank), the "
     "machines' stamps, each test's spread, and the machines whose last run is slower than their "
     "history; of the runs with LABEL, the runs started since DATE (2026-12-01 or 2026-12-01T18:00, "
     "UTC), or each machine's newest."},
};

// The third field decides the kind of option: a word such as FILE names the value it takes,
// nullptr makes it a switch. The same name can differ between commands: json takes a FILE for run
// and compare but is a plain switch for results list and results export, so a name has to be
// looked up together with its command. K::File marks values that are file names; rows that omit
// the last field get its default. Adjacent string pieces are joined by the compiler without a
// space, so each piece that continues a sentence must end with one.
constexpr OptionEntry kOptions[] = {
    // kestrelon
    {C::Window, "macro", "FILE",
     "start as usual and run the REXX macro FILE once start-up is complete; every text the Results "
     "pane receives goes to standard output as it arrives. Then write the log as closing does and "
     "exit: status 0 when the interpreter's return code was 0 and the macro exited or returned with "
     "no number other than 0 (exit 5 gives 1), else 1; 2, before the window starts, when FILE is no "
     "regular file that can be read",
     K::File},
    {C::Window, "database", "URL", "record every run in this results store: a file, or a PostgreSQL URI "
                                   "postgresql://user@host:port/db; default KESTRELON_DATABASE, else "
                                   "$XDG_DATA_HOME/kestrelon/results.db"},
    {C::Window, "no-store", nullptr, "record nothing"},
    {C::Window, "profile", "FILE",
     "read and save the settings in FILE instead of $XDG_CONFIG_HOME/kestrelon/ks.ini "
     "(~/.config/kestrelon/ks.ini); a ks.ini in the current directory is read only when named here",
     K::File},
    {C::Window, "prepare", nullptr,
     "make the prepared program of Application Load and the disk read tests in "
     "$XDG_CACHE_HOME/kestrelon (~/.cache/kestrelon) now, print its path and exit; otherwise the first "
     "test that needs it makes it"},
    {C::Window, "quiet", nullptr, "with --macro, copy none of the Results pane's text to standard output"},
    {C::Window, "V,version", nullptr, "show the version, the build's commit and the Qt version, and exit"},
    {C::Window, "h,help", nullptr, kHelpHelp},
    // kestrelon run
    {C::Run, "repeat", "N", "run each test N times (1 to 100)"},
    {C::Run, "set", "KEY=VALUE",
     "set an option as KS_SetOptions sets it, such as SIEVE=20000, PAUSE=0.5, DISK=D, HANOI=12,14, "
     "USECACHE, OUTPUTINFORMATION=FALSE; may be given more than once"},
    {C::Run, "json", "FILE", "write the run as JSON to FILE (- for standard output)", K::File},
    {C::Run, "csv", "FILE", "write the run's records as CSV to FILE (- for standard output)", K::File},
    {C::Run, "label", "TEXT", "a label for the run in the store"},
    {C::Run, "database", "URL", kDatabaseHelp},
    {C::Run, "no-store", nullptr, "record nothing in the store"},
    {C::Run, "fit", "SECONDS",
     "first fit the tests' counts and repetition factors so that every execution lasts at least "
     "SECONDS (0.01 to 60), then run with them"},
    {C::Run, "pin", "CPU",
     "bind the test runner (and the drawing of video tests) to processor CPU, and keep the program's "
     "other threads off it"},
    {C::Run, "warmup", "N",
     "run each test N times first, recorded as warm-ups and left out of the summary (0 to 100; "
     "default 1 with --repeat 2 or more, else 0)"},
    {C::Run, "profile", "FILE",
     "start from the settings in FILE instead of $XDG_CONFIG_HOME/kestrelon/ks.ini", K::File},
    {C::Run, "quiet", nullptr, "copy none of the Results pane's text to standard output or standard error"},
    {C::Run, "h,help", nullptr, kHelpHelp},
    // kestrelon results list
    {C::ResultsList, "machine", "TEXT", "only the runs of machines whose name or fingerprint contains TEXT"},
    {C::ResultsList, "last", "N", "only the newest N runs"},
    {C::ResultsList, "json", nullptr, "write the list as JSON"},
    {C::ResultsList, "csv", nullptr, "write the list as CSV"},
    {C::ResultsList, "database", "URL", kDatabaseHelp},
    {C::ResultsList, "h,help", nullptr, kHelpHelp},
    // kestrelon results show
    {C::ResultsShow, "database", "URL", kDatabaseHelp},
    {C::ResultsShow, "h,help", nullptr, kHelpHelp},
    // kestrelon results export
    {C::ResultsExport, "json", nullptr, "write the run as JSON"},
    {C::ResultsExport, "csv", nullptr, "write the run's records as CSV"},
    {C::ResultsExport, "o,output", "FILE", "write to FILE instead of standard output", K::File},
    {C::ResultsExport, "database", "URL", kDatabaseHelp},
    {C::ResultsExport, "h,help", nullptr, kHelpHelp},
    // kestrelon results push
    {C::ResultsPush, "database", "URL",
     "send only the runs meant for this results store: a file, or a PostgreSQL URI "
     "postgresql://user@host:port/db (a socket directory as ?host=/dir)"},
    {C::ResultsPush, "all", nullptr, "with --database, send every spooled run to that store"},
    {C::ResultsPush, "h,help", nullptr, kHelpHelp},
    // kestrelon results compare
    {C::ResultsCompare, "json", "FILE",
     "write the comparison as JSON (described by comparison.schema.json) to FILE, or with - to standard "
     "output instead of the text",
     K::File},
    {C::ResultsCompare, "fail-on-regression", "PERCENT",
     "exit 3 when a comparable test is worse by more than PERCENT; each such test is named on standard error"},
    {C::ResultsCompare, "database", "URL", kDatabaseHelp},
    {C::ResultsCompare, "h,help", nullptr, kHelpHelp},
    // kestrelon results gui
    {C::ResultsGui, "database", "URL", kDatabaseHelp},
    {C::ResultsGui, "h,help", nullptr, kHelpHelp},
    // kestrelon results report
    {C::ResultsReport, "baseline", "RUN", "compare the run against the run RUN"},
    {C::ResultsReport, "fleet", nullptr, "the report of every machine of the store instead of one run"},
    {C::ResultsReport, "label", "LABEL", "with --fleet, of the runs with the label LABEL"},
    {C::ResultsReport, "since", "DATE", "with --fleet, of the runs started since DATE"},
    {C::ResultsReport, "o,output", "FILE", "the HTML file to write (required)", K::File},
    {C::ResultsReport, "database", "URL", kDatabaseHelp},
    {C::ResultsReport, "h,help", nullptr, kHelpHelp},
};

} // namespace

// The view refers to the array itself and copies nothing. The array lasts as long as the program,
// so callers may keep the span or references to its entries. Entries come in table order, the
// window's first.
std::span<const CommandEntry> Commands() {
    return kCommands;
}

// Returns the options of all commands together, so a caller that wants one command's options must
// compare each entry's command. Without that filter, names such as database and help turn up once
// for each command that takes them.
std::span<const OptionEntry> Options() {
    return kOptions;
}

// Finds the row by its Command value rather than using the enum as an index, so the order of the
// rows need not follow the order of the enum. The search is linear, which costs nothing noticeable
// on a table this short. If a command ever had two rows, the first would be returned.
const CommandEntry& CommandOf(Command command) {
    for (const CommandEntry& entry : kCommands)
        if (entry.command == command)
            return entry;
    // Reached only for a command without a row. The function returns a reference and so must give
    // some entry, and the first one describes the program started without a command. Keep the
    // window's row at the top of kCommands, or this fallback changes its meaning. A newly added
    // command that lacks a row would show up here as the window's texts, not as an error.
    return kCommands[0];
}

} // namespace cli
