// The command line's shared pieces.
#include "cli/cli_common.h"

#include <cmath>
#include <iterator>
#include <string>

#include "platform/os.h"
#include "platform/win.h"
#include "results/numbers.h"
#include "results/store.h"

// Gives the commands a setup that needs no display and the helpers for what they print or write.
// The two setup functions act on the whole process, and the platform must be chosen before the Qt
// application object exists, because Qt reads QT_QPA_PLATFORM at that point. An output file goes
// through OpenOutput first and WriteOutput last, with the slow work in between.
void SelectHeadlessPlatform() {
    std::string value;
    // A variable that is set but empty counts as no display.
    bool x11 = pf::ScanEnv("DISPLAY", &value) == pf::NO_ERROR && !value.empty();
    bool wayland = pf::ScanEnv("WAYLAND_DISPLAY", &value) == pf::NO_ERROR && !value.empty();
    if (!x11 && !wayland)
        pf::SetEnv("QT_QPA_PLATFORM", "offscreen", false);
}

// Every box gets the answer OK, whatever buttons it offers, and a file dialog counts as cancelled
// with its path left unset.
void AnswerBoxesOnStandardError() {
    pf::DialogHandler handler;
    handler.messageBox = [](const pf::MessageBoxRequest& request) {
        std::fprintf(stderr, "kestrelon: %s: %s\n", request.title.c_str(), request.text.c_str());
        std::fflush(stderr);
        return pf::MBID_OK;
    };
    handler.fileDialog = [](const pf::FileDialogRequest& request, std::string*) {
        std::fprintf(stderr, "kestrelon: %s: cancelled in a run without a window\n", request.title.c_str());
        return false;
    };
    pf::SetDialogHandler(handler);
}

pf::OutputFile* OpenOutput(const QString& path, const char* prefix) {
    std::string reason;
    pf::OutputFile* output = pf::OpenOutputFile(path.toLocal8Bit().toStdString(), &reason);
    if (!output)
        std::fprintf(stderr, "%s: cannot write %s: %s\n", prefix, path.toLocal8Bit().constData(),
                     reason.c_str());
    return output;
}

// The output is closed whether or not the write succeeded, so the caller must not use the pointer
// again.
bool WriteOutput(pf::OutputFile* output, const QString& path, const QByteArray& bytes, const char* prefix) {
    std::string reason;
    bool written = pf::WriteOutputFile(output, bytes.toStdString(), &reason);
    pf::CloseOutputFile(output);
    if (!written)
        std::fprintf(stderr, "%s: cannot write %s: %s\n", prefix, path.toLocal8Bit().constData(),
                     reason.c_str());
    return written;
}

void WarnOfPasswordInUrl(const QString& target) {
    // Masking changes the text only where it finds a password, so any difference is the test.
    if (results::MaskPassword(target) != target)
        std::fputs("kestrelon: warning: a password in the database URL can be seen by other users of this "
                   "machine; give it in PGPASSWORD or ~/.pgpass instead\n",
                   stderr);
}

QString Printable(const QString& text) {
    // Indexed by character code, 0 to 13. The nullptr entries, codes 1 to 6, fall through to the
    // \x form.
    static const char* const kNamed[] = {"\\0", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         "\\a", "\\b",   "\\t",   "\\n",   "\\v",   "\\f",   "\\r"};
    QString shown;
    shown.reserve(text.size());
    for (QChar c : text) {
        char16_t u = c.unicode();
        // U+2028 and U+2029 break lines but are separators by category, not controls, so they are
        // tested by value.
        bool control = c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029;
        if (!control) {
            shown += c;
        } else if (u < std::size(kNamed) && kNamed[u]) {
            shown += QLatin1String(kNamed[u]);
        } else if (u < 0x80) {
            shown += QStringLiteral("\\x%1").arg(static_cast<uint>(u), 2, 16, QLatin1Char('0'));
        } else {
            shown += QStringLiteral("\\u%1").arg(static_cast<uint>(u), 4, 16, QLatin1Char('0'));
        }
    }
    return shown;
}

void PrintSummaryTable(const results::Run& run, FILE* out) {
    if (run.records.empty())
        return;
    // Statistics the run already carries are used as they are; they are computed from the records
    // only when there are none.
    std::vector<results::Statistic> statistics =
        run.statistics.empty() ? results::ComputeStatistics(run.records) : run.statistics;
    // Any status but "ok" counts as failed, and a failed warm-up is in both counts.
    int failed = 0, warmups = 0;
    for (const results::Record& record : run.records) {
        failed += record.status == QLatin1String("ok") ? 0 : 1;
        warmups += record.warmup ? 1 : 0;
    }
    // Decimals shrink as the magnitude grows: 1234.56 is given 1, 12.5 is given 4 and 0.5 is given
    // 6. NaN and infinity show as a dash.
    auto figure = [](double v) {
        if (!std::isfinite(v))
            return std::string("-");
        return results::FixedNumber(v, std::fabs(v) >= 1000 ? 1 : (std::fabs(v) >= 1 ? 4 : 6));
    };
    // Each run of dashes is its column's printf width plus two spaces, 17 + 2 = 19 for the test
    // name, so change both together.
    const char* rule =
        "+-------------------+-----+----------------+----------------+----------------+---------+\n";
    std::fputs(rule, out);
    std::fprintf(out, "| %-17s | %3s | %14s | %14s | %14s | %7s |\n", "test", "n", "median", "min", "max",
                 "CV %");
    std::fputs(rule, out);
    for (const results::Statistic& s : statistics) {
        std::string cv = std::isfinite(s.cvPercent) ? results::FixedNumber(s.cvPercent, 2) : "-";
        // The unit stands after the last bar, where its length cannot disturb the frame.
        std::fprintf(out, "| %-17s | %3d | %14s | %14s | %14s | %7s | %s\n", s.test.toLatin1().constData(),
                     s.n, figure(s.median).c_str(), figure(s.min).c_str(), figure(s.max).c_str(), cv.c_str(),
                     s.unit.toLatin1().constData());
    }
    std::fputs(rule, out);
    if (warmups > 0)
        std::fprintf(out, "run %s: %zu records (%d warm-ups, in no figure above), %d not ok\n",
                     run.runId.toLatin1().constData(), run.records.size(), warmups, failed);
    else
        std::fprintf(out, "run %s: %zu records, %d not ok\n", run.runId.toLatin1().constData(),
                     run.records.size(), failed);
    std::fflush(out);
}
