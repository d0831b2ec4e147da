// The command line read with QCommandLineParser over the table of options, and the help texts,
// manual page sections and bash completion written from the same table.
#include <QCommandLineParser>
#include <QtGlobal>
#include <cstdio>

#include "cli/options.h"
#include "results/build_info.h"
#include "results/store.h"

namespace cli {
namespace {

// Reads the command line and writes the help, manual sections and shell completion, all by walking
// the same command and option tables. ParseArguments picks the command from the leading words,
// gives Qt's parser only that command's options, and either fills Arguments and returns -1 or
// prints something and returns an exit status. The text writers share small helpers for names,
// labels and command lines, so a name changed in the table changes in the parser and the texts
// alike. Wrap serves the terminal texts and Roff the manual sections.
constexpr int kHelpWidth = 79;
constexpr int kNameColumn = 24; // where an option's help text starts in --help

// The names keep their table order, so "o,output" becomes {"o", "output"}. They are not trimmed,
// so the table must not put a space after a comma.
QStringList NamesOf(const OptionEntry& option) {
    return QString::fromLatin1(option.names).split(QLatin1Char(','));
}

// The option's key in Arguments: its longest name.
QString KeyOf(const OptionEntry& option) {
    // Takes the last name without measuring lengths, so the table has to list the longest one
    // last. Arguments is filled and searched by exactly this name.
    return NamesOf(option).constLast();
}

// Length alone decides the dashes: "o" becomes "-o" and "output" becomes "--output".
// ParseArguments relies on this too, to match raw arguments and to word its errors.
QString Dashed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// "-o, --output FILE"
QString OptionLabel(const OptionEntry& option) {
    QStringList dashed;
    for (const QString& name : NamesOf(option))
        dashed << Dashed(name);
    QString label = dashed.join(QStringLiteral(", "));
    if (option.value)
        label += QLatin1Char(' ') + QLatin1String(option.value);
    return label;
}

QString CommandLine(const CommandEntry& entry) {
    QString words = QStringLiteral("kestrelon");
    // words and operands are dereferenced to test for an empty string, so a table entry needs ""
    // and not nullptr there, unlike details and an option's value, which may be null.
    if (*entry.words)
        words += QLatin1Char(' ') + QLatin1String(entry.words);
    return words;
}

QString UsageLine(const CommandEntry& entry) {
    QString line = CommandLine(entry) + QStringLiteral(" [OPTIONS]");
    if (*entry.operands)
        line += QLatin1Char(' ') + QLatin1String(entry.operands);
    return line;
}

bool InResults(const CommandEntry& entry) {
    // The trailing space leaves out a bare "results" and makes the prefix eight characters long,
    // which is what the mid(8) calls cut off: "results list" becomes "list".
    return QLatin1String(entry.words).startsWith(QLatin1String("results "));
}

// Wrap: text in lines of at most kHelpWidth, each after indent spaces (the first after
// firstIndent, which may be less when a label stands before it).
QString Wrap(const QString& text, int indent) {
    // out collects finished lines and line the one being filled. Runs of spaces collapse to one,
    // and an empty text still yields a single newline.
    QString out, line;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        // The 1 is the space before the word. With an indent of 24, a line of 50 characters still
        // takes a word of 4 (24 + 50 + 1 + 4 = 79), but a word of 5 moves to the next line. A word
        // too long for any line is left whole, because an empty line is never broken.
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > kHelpWidth) {
            out += line + QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return out + line + QLatin1Char('\n');
}

QString Paragraphs(const char* text) {
    QString out;
    if (!text)
        return out;
    // Each paragraph brings its own blank line in front, so the result can be appended straight
    // after other text. Null details add nothing.
    for (const QString& paragraph : QString::fromLatin1(text).split(QStringLiteral("\n\n")))
        out += QLatin1Char('\n') + Wrap(paragraph, 0);
    return out;
}

// groff: a backslash and a minus as groff wants them; a line never starts with a control
// character.
QString Roff(const QString& text) {
    QString out = text;
    // Backslashes must be escaped first. The later steps add backslashes of their own, which this
    // replacement would otherwise turn into "\e".
    out.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    out.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // "\&" prints nothing but keeps the dot or quote from being the first character, where groff
    // would read the line as a request. Only the start of the text is tested.
    if (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('\'')))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

QString ManOption(const OptionEntry& option) {
    QStringList dashed;
    for (const QString& name : NamesOf(option))
        dashed << QStringLiteral("\\fB") + Roff(Dashed(name)) + QStringLiteral("\\fR");
    // The font changes are added after Roff has run on each name, since Roff would escape their
    // backslashes too. "o,output" gives "\fB\-o\fR, \fB\-\-output\fR".
    QString tag = dashed.join(QStringLiteral(", "));
    if (option.value)
        tag += QStringLiteral(" \\fI") + Roff(QLatin1String(option.value)) + QStringLiteral("\\fR");
    // .TP takes the next line as the tag and what follows as its indented text. The full stop is
    // added here, while HelpText prints the same help as it stands, so the table's help texts
    // should not end in one.
    return QStringLiteral(".TP\n") + tag + QLatin1Char('\n') + Roff(QLatin1String(option.help)) +
           QStringLiteral(".\n");
}

QString ManParagraphs(const char* text) {
    QString out;
    if (!text)
        return out;
    // Each paragraph is escaped on its own, so that Roff's guard against control characters covers
    // the start of each one.
    for (const QString& paragraph : QString::fromLatin1(text).split(QStringLiteral("\n\n")))
        out += QStringLiteral(".PP\n") + Roff(paragraph) + QLatin1Char('\n');
    return out;
}

} // namespace

// When an option is repeated the last one wins: "--last 5 --last 10" gives "10". A switch, an
// option not given and an option given an empty value all return an empty string, so isSet is
// needed to tell them apart.
QString Arguments::value(const char* name) const {
    QStringList list = values(name);
    return list.isEmpty() ? QString() : list.constLast();
}

int UsageError(Command command, const QString& problem) {
    // The problem may quote the user's own arguments, a database URL among them, so it passes
    // through MaskPassword before it is printed. The fixed result lets callers report and return
    // in one statement.
    std::fprintf(stderr, "kestrelon: %s\nTry '%s --help' for more information.\n",
                 results::MaskPassword(problem).toLocal8Bit().constData(),
                 CommandLine(CommandOf(command)).toLocal8Bit().constData());
    std::fflush(stderr);
    return 2;
}

// The checks run in a fixed order: command words, missing values, Qt's parsing, too many operands,
// --help and --version, and last too few operands. That is why "results show --help" works without
// a RUN, while a surplus word is refused even beside --help.
int ParseArguments(int argc, char** argv, Arguments* out) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // The command: the longest row of command words that the arguments start with.
    const CommandEntry* command = &CommandOf(Command::Window);
    int wordCount = 0;
    for (const CommandEntry& entry : Commands()) {
        QStringList words = QString::fromLatin1(entry.words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The strict comparison keeps the first of equally long matches, and the window's empty
        // words never match. For "kestrelon results list --json", mid(1, 2) equals {"results",
        // "list"}, so wordCount becomes 2 and parsing later starts at "--json".
        if (words.size() > wordCount && args.mid(1, words.size()) == words) {
            command = &entry;
            wordCount = static_cast<int>(words.size());
        }
    }
    // "kestrelon results" alone, with --help, or with a word that names none of its commands.
    if (command->command == Command::Window && args.size() > 1 && args[1] == QLatin1String("results")) {
        // Getting here means that no results command matched, since a match would have replaced
        // the Window entry. Help is handled by hand because "results" alone has no table entry to
        // parse with.
        if (args.size() > 2 && (args[2] == QLatin1String("--help") || args[2] == QLatin1String("-h"))) {
            std::fputs(ResultsHelpText().toLocal8Bit().constData(), stdout);
            return 0;
        }
        QStringList names;
        for (const CommandEntry& entry : Commands())
            if (InResults(entry))
                names << QString::fromLatin1(entry.words).mid(8);
        // Exactly two arguments means nothing follows "results". Past this return args[2] is sure
        // to exist.
        if (args.size() == 2)
            return UsageError(Command::Window, QStringLiteral("results needs a command: ") + names.join(", "));
        return UsageError(Command::Window, QStringLiteral("unknown command results ") + args[2] +
                                               QStringLiteral(" (the commands are ") + names.join(", ") +
                                               QLatin1Char(')'));
    }

    QCommandLineParser parser;
    // "-ab" is read as "-a -b", not as one long option, and options may also stand after operands.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    std::vector<const OptionEntry*> options;
    for (const OptionEntry& option : Options()) {
        if (option.command != command->command)
            continue;
        // Only the chosen command's options are declared, so one name can mean different things in
        // different commands, and another command's option is reported as unknown. In Qt an option
        // with a value name takes a value and one without is a switch.
        QCommandLineOption qtOption(NamesOf(option));
        if (option.value)
            qtOption.setValueName(QLatin1String(option.value));
        parser.addOption(qtOption);
        options.push_back(&option);
    }
    QStringList rest = args.mid(1 + wordCount);
    // An option's value is never the next option: "--baseline --database x" lacks its RUN.
    for (qsizetype i = 0; i + 1 < rest.size(); ++i) {
        // Qt would take the following word as the value whatever it looks like. Only two leading
        // dashes count as an option here, so "--json -" still passes, as does a value joined on
        // with "=".
        if (!rest[i + 1].startsWith(QLatin1String("--")))
            continue;
        for (const OptionEntry* option : options)
            for (const QString& name : NamesOf(*option))
                if (option->value && rest[i] == Dashed(name))
                    return UsageError(command->command, QStringLiteral("missing value after '%1'").arg(rest[i]));
    }
    // Qt's parse skips the first element as the program name, so one has to be put back after the
    // command words are cut off. The fallback covers an empty argument list.
    rest.prepend(args.value(0, QStringLiteral("kestrelon")));
    if (!parser.parse(rest)) {
        // Qt reports the names without their dashes, and only the first one is shown.
        QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return UsageError(command->command, QStringLiteral("unknown option ") + Dashed(unknown.constFirst()));
        // Qt's message is a sentence, but here it follows "kestrelon: ", so "Missing value after
        // '--output'." loses its capital and its full stop.
        QString error = parser.errorText();
        if (error.endsWith(QLatin1Char('.')))
            error.chop(1);
        if (!error.isEmpty())
            error[0] = error[0].toLower();
        return UsageError(command->command, error);
    }
    // A word where the command takes none (or no more) is as unknown as an unknown option.
    QStringList operands = parser.positionalArguments();
    // A negative maximum means any number. With a maximum of 0, operands.at(0) is the first word
    // too many, and it exists because the size was just compared.
    if (command->maxOperands >= 0 && operands.size() > command->maxOperands)
        return UsageError(command->command, QStringLiteral("unknown option ") + operands.at(command->maxOperands));
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(HelpText(command->command).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (command->command == Command::Window && parser.isSet(QStringLiteral("version"))) {
        std::fputs(VersionText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    // out is filled before the minimum number of operands is checked, so its contents count only
    // when the result is -1.
    out->command = command->command;
    out->operands = parser.positionalArguments();
    for (const OptionEntry* option : options) {
        QString key = KeyOf(*option);
        // A short name on the command line is found under its long key as well, because Qt treats
        // an option's names as aliases. A switch is stored with an empty list, and its presence in
        // the map is what isSet reports.
        if (parser.isSet(key))
            out->given.insert(key, option->value ? parser.values(key) : QStringList());
    }
    if (out->operands.size() < command->minOperands)
        return UsageError(command->command, QLatin1String(command->words) + QStringLiteral(" needs ") +
                                                QLatin1String(command->operands));
    return -1;
}

QString HelpText(Command command) {
    const CommandEntry& entry = CommandOf(command);
    QString text = QStringLiteral("Usage: ") + UsageLine(entry) + QLatin1Char('\n');
    // The window's help doubles as the program's main help, so it also shows the usage of run and
    // the general form of the results commands.
    if (command == Command::Window) {
        for (const CommandEntry& other : Commands())
            if (other.command == Command::Run)
                text += QStringLiteral("       ") + UsageLine(other) + QLatin1Char('\n');
        text += QStringLiteral("       kestrelon results COMMAND [OPTIONS] ...\n");
    }
    text += QLatin1Char('\n') + Wrap(QLatin1String(entry.summary), 0);
    text += QStringLiteral("\nOptions:\n");
    for (const OptionEntry& option : Options()) {
        if (option.command != command)
            continue;
        QString label = QStringLiteral("  ") + OptionLabel(option);
        // At least two spaces must separate label and help. "  -o, --output FILE" has 19
        // characters and is padded to 24, while a label of 23 or more puts its help on the next
        // line at the same column.
        if (label.size() + 2 > kNameColumn)
            label += QLatin1Char('\n') + QString(kNameColumn, QLatin1Char(' '));
        else
            label = label.leftJustified(kNameColumn, QLatin1Char(' '));
        text += label + Wrap(QLatin1String(option.help), kNameColumn);
    }
    text += Paragraphs(entry.details);
    if (command == Command::Window)
        text += QStringLiteral("\nSee kestrelon run --help and kestrelon results --help for the commands.\n");
    return text;
}

QString ResultsHelpText() {
    QString text = QStringLiteral("Usage: kestrelon results COMMAND [OPTIONS] ...\n\nCommands:\n");
    for (const CommandEntry& entry : Commands()) {
        if (!InResults(entry))
            continue;
        QString label = QStringLiteral("  ") + QString::fromLatin1(entry.words).mid(8);
        if (*entry.operands)
            label += QLatin1Char(' ') + QLatin1String(entry.operands);
        text += label.leftJustified(kNameColumn, QLatin1Char(' ')) + Wrap(QLatin1String(entry.summary), kNameColumn);
    }
    text += QStringLiteral("\nSee kestrelon results COMMAND --help for a command's options.\n");
    return text;
}

QString VersionText() {
    // qVersion() gives the version of the Qt library loaded at run time, which can differ from the
    // one the program was built with. The three-argument arg() fills all places at once, so a "%"
    // in a value is not expanded again.
    return QStringLiteral("kestrelon %1 (build %2, Qt %3)\n")
        .arg(QLatin1String(results::kKestrelonVersion), QLatin1String(results::kBuildCommit),
             QLatin1String(qVersion()));
}

QString ManualSynopsis() {
    QString synopsis = QStringLiteral(".SH SYNOPSIS\n");
    for (const CommandEntry& entry : Commands()) {
        synopsis += QStringLiteral("\\fB") + CommandLine(entry) + QStringLiteral("\\fR [\\fIOPTIONS\\fR]");
        if (*entry.operands)
            synopsis += QStringLiteral(" \\fI") + Roff(QLatin1String(entry.operands)) + QStringLiteral("\\fR");
        // .br forces a line break, as groff would otherwise join the commands into one paragraph.
        synopsis += QStringLiteral("\n.br\n");
    }
    return synopsis;
}

QString ManualOptions() {
    // Both sections grow side by side in a single pass, so the window's entry may stand anywhere
    // in the table and OPTIONS still comes first.
    QString options = QStringLiteral(".SH OPTIONS\n");
    QString commands = QStringLiteral(".SH COMMANDS\n");
    for (const CommandEntry& entry : Commands()) {
        QString optionList;
        for (const OptionEntry& option : Options())
            if (option.command == entry.command)
                optionList += ManOption(option);
        if (entry.command == Command::Window) {
            options += optionList + ManParagraphs(entry.details);
            continue;
        }
        commands += QStringLiteral(".SS \"") + CommandLine(entry);
        if (*entry.operands)
            commands += QLatin1Char(' ') + Roff(QLatin1String(entry.operands));
        commands += QStringLiteral("\"\n") + Roff(QLatin1String(entry.summary)) + QLatin1Char('\n');
        // Here the details come before the options, the other way round from the window's entry
        // above.
        commands += ManParagraphs(entry.details) + optionList;
    }
    return options + commands;
}

QString BashCompletion(const QStringList& testWords) {
    // Each command's words, options, the options that take a value (and of those the ones that
    // take a file), and what its operands are.
    QString cases;
    for (const CommandEntry& entry : Commands()) {
        QStringList all, valued, files;
        for (const OptionEntry& option : Options()) {
            if (option.command != entry.command)
                continue;
            for (const QString& name : NamesOf(option)) {
                all << Dashed(name);
                // Every spelling is listed, since the script compares the previous word literally:
                // both "-o" and "--output" must be found.
                if (option.value)
                    valued << Dashed(name);
                if (option.valueCompletion == Completion::File)
                    files << Dashed(name);
            }
        }
        QString operands;
        if (entry.operandCompletion == Completion::Tests)
            operands = testWords.join(QLatin1Char(' '));
        // "-" is the script's own name for "no command word", matching its starting value
        // command=-.
        QString key = *entry.words ? QString::fromLatin1(entry.words) : QStringLiteral("-");
        // The spaces inside the quotes of valued and files let the script search for " $prev " as
        // a whole word, so "--out" does not match within "--output".
        cases += QStringLiteral("        \"%1\")\n"
                                "            options=\"%2\"\n"
                                "            valued=\" %3 \"\n"
                                "            files=\" %4 \"\n"
                                "            operands=\"%5\" ;;\n")
                     .arg(key, all.join(QLatin1Char(' ')), valued.join(QLatin1Char(' ')),
                          files.join(QLatin1Char(' ')), operands);
    }
    QStringList resultsWords;
    for (const CommandEntry& entry : Commands())
        if (InResults(entry))
            resultsWords << QString::fromLatin1(entry.words).mid(8);
    return QStringLiteral(
               "# bash completion for kestrelon, written from the program's table of options.\n"
               "_kestrelon() {\n"
               "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
               "    local command=- first=1\n"
               "    COMPREPLY=()\n"
               "    if [[ ${COMP_WORDS[1]} == run && $COMP_CWORD -gt 1 ]]; then\n"
               "        command=run first=2\n"
               "    elif [[ ${COMP_WORDS[1]} == results ]]; then\n"
               "        if [[ $COMP_CWORD -eq 2 ]]; then\n"
               "            COMPREPLY=($(compgen -W \"%1 --help\" -- \"$cur\"))\n"
               "            return 0\n"
               "        fi\n"
               "        command=\"results ${COMP_WORDS[2]}\" first=3\n"
               "    fi\n"
               "    local options valued files operands\n"
               "    case $command in\n"
               "%2"
               "        *) return 0 ;;\n"
               "    esac\n"
               "    if [[ $COMP_CWORD -gt $first && $valued == *\" $prev \"* ]]; then\n"
               "        [[ $files == *\" $prev \"* ]] && COMPREPLY=($(compgen -f -- \"$cur\"))\n"
               "        return 0\n"
               "    fi\n"
               "    if [[ $cur == -* ]]; then\n"
               "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
               "    elif [[ $command == - && $COMP_CWORD -eq 1 ]]; then\n"
               "        COMPREPLY=($(compgen -W \"run results\" -- \"$cur\"))\n"
               "    elif [[ -n $operands ]]; then\n"
               "        COMPREPLY=($(compgen -W \"$operands\" -- \"${cur,,}\"))\n"
               "    fi\n"
               "    return 0\n"
               "}\n"
               "complete -F _kestrelon kestrelon\n")
        .arg(resultsWords.join(QLatin1Char(' ')), cases);
}

} // namespace cli
