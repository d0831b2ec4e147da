// JSON through QJsonDocument (shortest round-trip numbers), CSV through the same number texts.
#include "results/export.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

#include "results/numbers.h"
#include "results/store.h"

namespace results {
namespace {

// JSON has no NaN or infinity, so either is written as null. NumberOf turns null back into NaN,
// which means an exported infinity also returns as NaN.
QJsonValue Number(double value) {
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}
double NumberOf(const QJsonValue& value) {
    return value.isDouble() ? value.toDouble() : std::nan("");
}

// Quotes a field only when it holds a comma, a quote or a line break; other text passes unchanged.
QByteArray CsvField(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r'))
        return bytes;
    // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
    // too: a"b,c becomes "a""b,c".
    bytes.replace("\"", "\"\"");
    return "\"" + bytes + "\"";
}

// A figure that is not finite leaves its field empty, where the JSON export has null.
QByteArray CsvNumber(double value) {
    return std::isfinite(value) ? QByteArray::fromStdString(ExactNumber(value)) : QByteArray();
}

} // namespace

// The keys written here are the ones RunFromJson looks up, so a key renamed on one side only would
// read back as a default without any error.
QJsonObject RunToJson(const Run& run) {
    QJsonObject top;
    top["schema_version"] = kSchemaVersion;
    top["run_id"] = run.runId;
    top["label"] = run.label;
    top["started_utc"] = run.startedUtc;
    // RunFromJson's toString reads null as an empty string, so an empty end time survives the
    // round trip.
    top["ended_utc"] = run.endedUtc.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(run.endedUtc);
    top["machine"] = run.machine;
    top["settings"] = run.settings;
    QJsonArray records;
    for (const Record& r : run.records) {
        QJsonObject o;
        o["test"] = r.test;
        o["repetition"] = r.repetition;
        o["status"] = r.status;
        o["value"] = Number(r.value);
        o["unit"] = r.unit;
        o["better"] = r.better;
        o["elapsed_s"] = Number(r.elapsedSeconds);
        o["too_short"] = r.tooShort;
        o["warmup"] = r.warmup;
        o["params"] = r.params;
        // Empty details are left out altogether; on reading, the missing key gives an empty object
        // again. Empty params are still written.
        if (!r.details.isEmpty())
            o["details"] = r.details;
        o["text"] = r.text;
        o["time_utc"] = r.timeUtc;
        records.append(o);
    }
    top["records"] = records;
    // The statistics are copied as the run holds them, not computed from the records above.
    QJsonArray statistics;
    for (const Statistic& s : run.statistics) {
        QJsonObject o;
        o["test"] = s.test;
        o["n"] = s.n;
        o["median"] = Number(s.median);
        o["min"] = Number(s.min);
        o["max"] = Number(s.max);
        o["mean"] = Number(s.mean);
        o["stdev"] = Number(s.stdev);
        o["cv_percent"] = Number(s.cvPercent);
        o["unit"] = s.unit;
        o["better"] = s.better;
        o["too_short"] = s.tooShort;
        statistics.append(o);
    }
    top["statistics"] = statistics;
    return top;
}

QByteArray ExportJson(const Run& run) {
    return QJsonDocument(RunToJson(run)).toJson(QJsonDocument::Indented);
}

// Carries the records only: the machine, the settings, the statistics and each record's details
// are in the JSON export alone. The order of the fields must match the header row. Params go in as
// compact JSON, which CsvField then quotes: {"count":5} becomes "{""count"":5}". A run without
// records gives just the header.
QByteArray ExportCsv(const Run& run) {
    QByteArray out =
        "run_id,test,repetition,status,value,unit,better,elapsed_s,too_short,warmup,params,text,time_utc\r\n";
    for (const Record& r : run.records) {
        QList<QByteArray> fields = {
            CsvField(run.runId),
            CsvField(r.test),
            QByteArray::number(r.repetition),
            CsvField(r.status),
            CsvNumber(r.value),
            CsvField(r.unit),
            CsvField(r.better),
            CsvNumber(r.elapsedSeconds),
            r.tooShort ? "1" : "0",
            r.warmup ? "1" : "0",
            CsvField(QString::fromUtf8(QJsonDocument(r.params).toJson(QJsonDocument::Compact))),
            CsvField(r.text),
            CsvField(r.timeUtc),
        };
        // The join adds bare commas, so each text field must have gone through CsvField before
        // this point.
        out += fields.join(',') + "\r\n";
    }
    return out;
}

QByteArray ExportRunListJson(const std::vector<RunRow>& rows) {
    QJsonArray list;
    for (const RunRow& row : rows) {
        QJsonObject run;
        run["id"] = row.runId;
        // Here "machine" is the host name, while in RunToJson the same key holds the whole stamp.
        run["started"] = row.startedUtc;
        run["machine"] = row.hostName;
        run["label"] = row.label;
        run["tests"] = QJsonArray::fromStringList(row.tests);
        run["records"] = row.records;
        list.append(run);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

// The columns follow the keys of ExportRunListJson, except that the tests share one field,
// separated by spaces, instead of forming an array.
QByteArray ExportRunListCsv(const std::vector<RunRow>& rows) {
    QByteArray out = "id,started,machine,label,tests,records\r\n";
    for (const RunRow& row : rows) {
        QList<QByteArray> fields = {
            CsvField(row.runId),       CsvField(row.startedUtc), CsvField(row.hostName),
            CsvField(row.label),       CsvField(row.tests.join(' ')), QByteArray::number(row.records),
        };
        out += fields.join(',') + "\r\n";
    }
    return out;
}

// On false, *run is left as it was; once the checks pass, it is overwritten completely. Only the
// version and the type of run_id are checked. Other missing or mistyped fields take their type's
// default, and figures become NaN.
bool RunFromJson(const QByteArray& text, Run* run) {
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return false;
    QJsonObject top = document.object();
    // A missing version reads as 0 and is compared like any other number.
    if (top.value("schema_version").toInt() != kSchemaVersion || !top.value("run_id").isString())
        return false;
    *run = Run();
    run->runId = top.value("run_id").toString();
    run->label = top.value("label").toString();
    run->startedUtc = top.value("started_utc").toString();
    run->endedUtc = top.value("ended_utc").toString();
    run->machine = top.value("machine").toObject();
    run->settings = top.value("settings").toObject();
    // A missing array reads as empty and adds no records. An element that is not an object still
    // adds a record, with empty texts and NaN figures.
    for (const QJsonValue& value : top.value("records").toArray()) {
        QJsonObject o = value.toObject();
        Record r;
        r.test = o.value("test").toString();
        r.repetition = o.value("repetition").toInt();
        r.status = o.value("status").toString();
        r.value = NumberOf(o.value("value"));
        r.unit = o.value("unit").toString();
        r.better = o.value("better").toString();
        r.elapsedSeconds = NumberOf(o.value("elapsed_s"));
        r.tooShort = o.value("too_short").toBool();
        r.warmup = o.value("warmup").toBool(); // absent in exports made before warm-ups
        r.params = o.value("params").toObject();
        r.details = o.value("details").toObject();
        r.text = o.value("text").toString();
        r.timeUtc = o.value("time_utc").toString();
        run->records.push_back(r);
    }
    // Statistics are restored as stored, so they are not checked against the records just read.
    for (const QJsonValue& value : top.value("statistics").toArray()) {
        QJsonObject o = value.toObject();
        Statistic s;
        s.test = o.value("test").toString();
        s.n = o.value("n").toInt();
        s.median = NumberOf(o.value("median"));
        s.min = NumberOf(o.value("min"));
        s.max = NumberOf(o.value("max"));
        s.mean = NumberOf(o.value("mean"));
        s.stdev = NumberOf(o.value("stdev"));
        s.cvPercent = NumberOf(o.value("cv_percent"));
        s.unit = o.value("unit").toString();
        s.better = o.value("better").toString();
        s.tooShort = o.value("too_short").toBool();
        run->statistics.push_back(s);
    }
    return true;
}

} // namespace results
