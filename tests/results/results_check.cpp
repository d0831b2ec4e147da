// The results library on its own: statistics against independently computed values, database
// URLs, the SQLite store's schema, idempotent writes and reads, and the exports.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>

#include "results/export.h"
#include "results/figures.h"
#include "results/numbers.h"
#include "results/statistics.h"
#include "results/store.h"

using namespace results;

namespace {

// ---- statistics --------------------------------------------------------------------------------------
// Expected values from Python's statistics module (median, mean, stdev).
TEST(Statistics, SummaryMatchesPythonsStatisticsModule) {
    struct Row {
        // Each row gives the sample first and then the four expected figures. cv is 100 times
        // stdev over mean, so the first row has 0.20736 / 3.14 = 6.604 percent. The second row has
        // an even count, so its median lies halfway between the two middle values, 0.0123 and
        // 0.0127. The third has no spread at all, and both its stdev and its cv must come out as
        // 0, not NaN.
        std::vector<double> values;
        double median, mean, stdev, cv;
    } rows[] = {
        {{3.1, 2.9, 3.4, 3.0, 3.3}, 3.1, 3.14, 0.20736441353327717, 6.603962214435579},
        {{0.0123, 0.0127, 0.0119, 0.0131}, 0.0125, 0.0125, 0.000516397779494322, 4.131182235954576},
        {{41234.5, 41234.5}, 41234.5, 41234.5, 0.0, 0.0},
    };
    int row = 0;
    for (const Row& r : rows) {
        Summary s = Summarize(r.values);
        EXPECT_EQ(s.n, static_cast<int>(r.values.size())) << "row " << row;
        // The tolerance scales with the expected value because the rows run from about 0.01 to
        // about 41000, and one absolute limit would be too loose for the first or too tight for
        // the second.
        EXPECT_NEAR(s.median, r.median, 1e-12 * std::fabs(r.median)) << "row " << row;
        EXPECT_NEAR(s.mean, r.mean, 1e-12 * std::fabs(r.mean)) << "row " << row;
        EXPECT_NEAR(s.stdev, r.stdev, 1e-12) << "row " << row;
        EXPECT_NEAR(s.cvPercent, r.cv, 1e-9) << "row " << row;
        ++row;
    }
    // A sample standard deviation divides by n - 1, which is 0 here. The summary still has a
    // median, and its spread is NaN rather than 0, so that one run is not taken for a perfectly
    // steady one.
    Summary one = Summarize({7.0});
    EXPECT_EQ(one.median, 7.0);
    EXPECT_TRUE(std::isnan(one.stdev) && std::isnan(one.cvPercent)) << "one value has no spread";
    EXPECT_EQ(Summarize({}).n, 0);
}

// Expected U, z and p from a pairwise count (not ranks) and Python's NormalDist, with the same
// tie-corrected variance and continuity correction.
TEST(Statistics, MannWhitneyMatchesAnIndependentComputation) {
    struct Row {
        // The expected u counts the pairs in which the value from a is larger, with a tie as one
        // half. In the last row 10, 20, 30, 40 and 50 exceed 0, 1, 2, 3 and 4 values of b, which
        // makes 10. In the second row 15 larger pairs and 6 ties make 18, exactly half of the 36
        // pairs, so z is 0 and p is 1.
        std::vector<double> a, b;
        // For the first row the mean of U is 5 * 5 / 2 = 12.5 and its deviation is sqrt(25 * 11 /
        // 12) = 4.787. The continuity correction takes off 0.5, so z = (12.5 - 0 - 0.5) / 4.787 =
        // 2.507. The expected z is positive although a holds the smaller values, so it does not
        // tell the direction.
        double u, z, p;
    } rows[] = {
        {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, 0, 2.5067182457620487, 0.0121857803553449},
        {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 18, 0.0, 1.0},
        {{1, 2, 2, 3, 3, 3, 4}, {2, 3, 3, 4, 4, 5, 5, 6}, 11, 1.9609535902338044, 0.04988443697992606},
        {{10, 20, 30, 40, 50}, {15, 25, 35, 45, 55}, 10, 0.4177863742936748, 0.6761033140231469},
    };
    int row = 0;
    for (const Row& r : rows) {
        MannWhitney m = MannWhitneyU(r.a, r.b);
        EXPECT_DOUBLE_EQ(m.u, r.u) << "row " << row;
        EXPECT_NEAR(m.z, r.z, 1e-12) << "row " << row;
        EXPECT_NEAR(m.p, r.p, 1e-12) << "row " << row;
        ++row;
    }
    // A constant on both sides has no variance: no difference, not a division by zero.
    EXPECT_EQ(MannWhitneyU({2, 2, 2, 2, 2}, {2, 2, 2, 2, 2}).p, 1.0);
}

// The published table of critical values of U (two-sided, 0.05): U <= 2 for 5 and 5, U <= 23
// for 10 and 10. The approximation must agree at the edge.
TEST(Statistics, MannWhitneyAgreesWithThePublishedCriticalValues) {
    struct Row {
        int n, critical;
    } rows[] = {{5, 2}, {10, 23}};
    for (const Row& r : rows) {
        // Both sides of the edge are tried: the critical U must be significant and the next one
        // must not. For 5 and 5, U = 2 gives z = 10 / 4.787 = 2.09 and p of about 0.037, while U =
        // 3 gives p of about 0.060.
        for (int u : {r.critical, r.critical + 1}) {
            // Samples with exactly u pairs where the first is larger, and no ties: each of a's
            // values lies just above k of b's values.
            std::vector<double> a, b;
            for (int i = 0; i < r.n; ++i)
                b.push_back(10.0 * (i + 1));
            // left is the number of larger pairs still to hand out. Each value of a takes as many
            // as it can, at most n, until none remain. For n = 10 and u = 23 the values of k are
            // 10, 10, 3 and then zeros.
            int left = u;
            for (int i = 0; i < r.n; ++i) {
                int k = std::min(r.n, left);
                left -= k;
                // The 5 puts the value midway between two neighbours in b, so it exceeds exactly k
                // of them: k = 3 gives 35, above 10, 20 and 30. The 0.01 * i keeps the values of a
                // apart from each other, since equal ones would be ties and change the variance.
                a.push_back(10.0 * k + 5 + 0.01 * i);
            }
            MannWhitney m = MannWhitneyU(a, b);
            // This checks the construction above first. If U were not the intended one, the
            // comparison with the table below would mean nothing.
            ASSERT_DOUBLE_EQ(m.u, u) << "n " << r.n << " u " << u;
            EXPECT_EQ(m.p < kSignificance, u <= r.critical) << "n " << r.n << " u " << u << " p " << m.p;
        }
    }
}

// ---- numbers and figures ---------------------------------------------------------------------------
TEST(Numbers, TextsAreTheCLocalesAndReadBackExactly) {
    // The values include ones with no exact binary form, a small one that may be written with an
    // exponent, and a whole number. Each must come back equal to the last bit, so the comparison
    // has no tolerance.
    for (double v : {0.1, 1e-05, 0.45055404599997930, 123456789.125, 3.0}) {
        double back = 0;
        ASSERT_TRUE(ReadNumber(ExactNumber(v), &back)) << ExactNumber(v);
        EXPECT_EQ(back, v) << ExactNumber(v);
        // A comma from the user's locale would split a CSV field and would not read back, as the
        // refusal of "1,5" below shows.
        EXPECT_EQ(ExactNumber(v).find(','), std::string::npos);
    }
    EXPECT_EQ(ExactNumber(std::nan("")), "null");
    EXPECT_EQ(FixedNumber(2.0 / 3.0, 2), "0.67");
    EXPECT_EQ(SignificantNumber(41234.567, 6), "41234.6");
    double v = 0;
    // The whole text has to be a plain finite number: an empty text, trailing letters, a leading
    // plus sign and an infinity are all refused, not read as far as they go.
    for (const char* bad : {"", "1,5", "abc", "1.5x", "+1", "inf"})
        EXPECT_FALSE(ReadNumber(bad, &v)) << bad;
}

TEST(Figures, EachTestHasOneFigureAndTheValuesFollowFromTheInterval) {
    int rows = 0;
    // The figures form one contiguous table walked by pointer. Comparing the found pointer with f
    // itself also proves that keywords and test ids are unique, because a lookup can return only
    // one of two rows that share a key.
    for (const Figure* f = FiguresBegin(); f != FiguresEnd(); ++f, ++rows) {
        // The keyword is put in lower case first, so the lookup has to ignore case.
        EXPECT_EQ(FigureByKeyword(QString::fromLatin1(f->keyword).toLower()), f) << f->keyword;
        EXPECT_EQ(FigureOf(f->testId), f) << f->keyword;
    }
    EXPECT_EQ(rows, 27) << "25 tests and 2 composites";
    EXPECT_EQ(FigureOf(25), nullptr);
    struct Row {
        const char* keyword;
        // The same three inputs serve every figure, and each figure takes what it needs. SIEVE
        // returns the elapsed time itself, DHRYSTONE gives 1000000 / 0.5 = 2000000 per second, and
        // DISKREAD gives 64 MiB / 2 s = 32. Inputs that a row leaves at 0 must not disturb its
        // result.
        double elapsed, count, bytes, value;
    } values[] = {
        {"SIEVE", 0.25, 20000, 0, 0.25},
        {"DHRYSTONE", 0.5, 1000000, 0, 2000000},
        {"CYCLES", 0.1, 0, 0, 1500},
        {"DISKREAD", 2.0, 0, 64.0 * 1048576, 32},
        {"CPUSCORE", 243.5411 / 100, 0, 0, 100},
    };
    for (const Row& r : values)
        EXPECT_NEAR(FigureValue(*FigureByKeyword(r.keyword), r.elapsed, r.count, r.bytes), r.value, 1e-9)
            << r.keyword;
    EXPECT_TRUE(std::isnan(FigureValue(*FigureByKeyword("DHRYSTONE"), 0.0, 5, 0))) << "no rate of no time";
}

// ---- targets -------------------------------------------------------------------------------------------
TEST(Targets, ConnectionUrisGiveTheirPartsAndNeverShowThePassword) {
    struct Row {
        const char* text;
        StoreTarget::Kind kind;
        // The host loses its percent-encoding and the brackets of an IPv6 address, and it may come
        // from the host parameter when the part after '@' is empty. With no path, the database
        // takes the user's name, as in the fourth row.
        const char *host, *user, *database;
        // A port of -1 means that the URL gave none.
        int port;
        const char* display;
    } rows[] = {
        {"postgresql://bench@db.lab:5433/kestrelon", StoreTarget::Postgres, "db.lab", "bench", "kestrelon",
         5433, "postgresql://bench@db.lab:5433/kestrelon"},
        {"postgresql://bench@/kdb?host=/tmp/pg%20sock", StoreTarget::Postgres, "/tmp/pg sock", "bench", "kdb",
         -1, "postgresql://bench@/kdb?host=/tmp/pg sock"},
        {"postgres://ana:s3cr%40t@[::1]:6000/x?sslmode=require", StoreTarget::Postgres, "::1", "ana", "x",
         6000, "postgresql://ana:****@::1:6000/x?sslmode=require"},
        {"postgresql://bench@host", StoreTarget::Postgres, "host", "bench", "bench", -1,
         "postgresql://bench@host/bench"},
        {"off", StoreTarget::Off, "", "", "", -1, "off"},
    };
    for (const Row& r : rows) {
        StoreTarget t;
        QString error;
        ASSERT_TRUE(ParseTarget(r.text, &t, &error)) << r.text << ": " << error.toStdString();
        EXPECT_EQ(t.kind, r.kind) << r.text;
        EXPECT_EQ(t.host, r.host) << r.text;
        EXPECT_EQ(t.user, r.user) << r.text;
        EXPECT_EQ(t.database, r.database) << r.text;
        EXPECT_EQ(t.port, r.port) << r.text;
        EXPECT_EQ(t.display(), r.display) << r.text;
    }
    StoreTarget t;
    QString error;
    ASSERT_TRUE(ParseTarget("postgres://ana:s3cr%40t@h/x", &t, &error));
    // The password is decoded for the login, with %40 read as '@'. Only the displayed form hides
    // it.
    EXPECT_EQ(t.password, "s3cr@t");
    // Every URL's secrets are masked in any text: a PostgreSQL password (also one with a '/'),
    // any other scheme's whole user-info, a password= parameter.
    struct Masked {
        // Masking works on free text such as an error message, so it must find the URLs within a
        // sentence, more than one if need be, and leave text without a secret exactly as it was.
        // In a scheme other than PostgreSQL's, the user-info may be a bare token, so all of it is
        // hidden.
        const char *text, *shown;
    } masked[] = {
        {"cannot reach postgresql://ana:s3cr@h/x", "cannot reach postgresql://ana:****@h/x"},
        {"postgresql://bench:S3cr3t/Tail@db/k is bad", "postgresql://bench:****@db/k is bad"},
        {"postgresql://bench@/k?host=/run/pg", "postgresql://bench@/k?host=/run/pg"},
        {"mysql://u:pw@h/db and https://T0ken@example.org/x",
         "mysql://****@h/db and https://****@example.org/x"},
        {"postgresql:///k?user=a&password=pw", "postgresql:///k?user=a&password=****"},
        {"a file /home/ana/results.db", "a file /home/ana/results.db"},
    };
    for (const Masked& m : masked)
        EXPECT_EQ(MaskPassword(m.text), m.shown) << m.text;
    // A spooled run's destination: the URL without its password, read back as the same store.
    ASSERT_TRUE(
        ParseTarget("postgresql://ana:s3cr%40t@/x%20y?host=/tmp/pg%20sock&sslmode=require", &t, &error));
    // Unlike display(), the destination keeps the percent-encoding, because it has to be parsed
    // again. A decoded space or '@' in it could be read wrongly.
    EXPECT_EQ(t.destination(), "postgresql://ana@/x%20y?host=/tmp/pg%20sock&sslmode=require");
    StoreTarget back;
    ASSERT_TRUE(ParseTarget(t.destination(), &back, &error)) << error.toStdString();
    // The two differ in the password, so this also shows that the password plays no part in which
    // store it is.
    EXPECT_TRUE(back.sameStore(t));
    EXPECT_TRUE(back.password.isEmpty());
    ASSERT_TRUE(ParseTarget("postgresql://other@/x%20y?host=/tmp/pg%20sock&port=5432", &back, &error));
    // This URL also spells out port 5432 and leaves out sslmode, so a missing port counts as the
    // PostgreSQL default, and sslmode does not tell stores apart.
    EXPECT_TRUE(back.sameStore(t)) << "another role logs in to the same store";
    ASSERT_TRUE(ParseTarget("postgresql://ana@/other?host=/tmp/pg%20sock", &back, &error));
    EXPECT_FALSE(back.sameStore(t));
    ASSERT_TRUE(ParseTarget("results.db", &t, &error));
    EXPECT_EQ(t.kind, StoreTarget::Sqlite);
    // A text without a scheme is a SQLite file. Its path is made absolute at once, so a later
    // change of the working directory cannot lead to another file.
    EXPECT_TRUE(QDir::isAbsolutePath(t.path));

    // Each bad URL is refused with a message naming what is wrong.
    struct Bad {
        // The second text must appear in the message. The sslmode row hides a second setting
        // behind an encoded space, and would slip it into a connection string made of
        // space-separated settings if the value were passed on unchecked.
        const char *text, *named;
    } bad[] = {
        {"postgresql://h:70000/x", "port"},
        {"postgresql://h:port/x", "port"},
        {"postgresql://h/x?colour=red", "colour"},
        {"postgresql://h/x?sslmode=require%20host=evil", "sslmode"},
        {"mysql://h/x", "mysql://h/x"},
        {"postgresql://[::1/x", "["},
        {"postgresql://bench:S3cr3t/Tail@db/k", "'/' before its '@'"},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(ParseTarget(b.text, &t, &error)) << b.text;
        EXPECT_TRUE(error.contains(b.named)) << b.text << ": " << error.toStdString();
        // A message may be printed or logged, so it must not quote the password even when the URL
        // is refused because of that password.
        EXPECT_FALSE(error.contains("S3cr3t")) << b.text << ": " << error.toStdString();
    }
}

// ---- the SQLite store ---------------------------------------------------------------------------------
Run SampleRun(const QString& id, int records) {
    // A run that exercises the awkward cases: quotes and commas in its texts, a nested detail,
    // and, from four records on, a halted one without a value. Even records are SIEVE and odd ones
    // DHRYSTONE, so six records give three repetitions of each.
    Run run;
    run.runId = id;
    run.label = "sample, \"quoted\"";
    run.startedUtc = "2026-01-02T03:04:05.678Z";
    run.machine["host_name"] = "bench1";
    run.machine["fingerprint"] = "0123456789abcdef";
    run.settings["repeat"] = records;
    for (int i = 0; i < records; ++i) {
        Record r;
        r.test = i % 2 ? "DHRYSTONE" : "SIEVE";
        r.repetition = i / 2 + 1;
        r.status = i == 3 ? "halted" : "ok";
        // The thirds have no short decimal form, so a round trip that drops digits shows up. NaN
        // stands for the missing value of the halted record.
        r.value = i == 3 ? std::nan("") : 0.1 + i / 3.0;
        r.unit = "seconds";
        r.better = "lower";
        r.elapsedSeconds = r.value;
        r.params["count"] = 20000;
        r.text = "22:42:16 Sieve: 20000 iterations in 0.29 seconds, with a comma";
        r.timeUtc = "2026-01-02T03:04:06.000Z";
        if (i == 0) {
            QJsonArray ranges;
            ranges.append(QJsonObject{{"bytes", 256}, {"seconds", 0.0123456789}});
            r.details["ranges"] = ranges;
        }
        run.records.push_back(r);
    }
    // The statistics are derived from the records and are not updated by themselves, so a test
    // that changes the records afterwards has to compute them again.
    run.statistics = ComputeStatistics(run.records);
    run.endedUtc = "2026-01-02T03:05:00.000Z";
    return run;
}

// Gives each test its own temporary directory and a SQLite target in it. The directory is removed
// with the fixture, so no test sees another's store.
class SqliteStore : public testing::Test {
  protected:
    QTemporaryDir dir;
    StoreTarget target;
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        target.kind = StoreTarget::Sqlite;
        target.path = dir.filePath("sub/results.db");
        // SQLite creates a missing file but not a missing directory, and some tests write to this
        // path before any Store has opened it.
        QDir().mkpath(dir.filePath("sub"));
    }
    int Count(const QString& sql) {
        // This is a second connection with its own name, so the tables are read without going
        // through Store, whose own reading might hide what it wrote wrongly.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
        db.setDatabaseName(target.path);
        // A count is never negative, so -1 tells a failed open or query from an empty table.
        int n = -1;
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                n = q.value(0).toInt();
        }
        // Qt asks that no query or handle still uses a connection when it is removed. The query
        // went out of scope above, and this assignment drops the last handle.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("count");
        return n;
    }
};

TEST_F(SqliteStore, ARunWrittenTwiceIsThereOnceAndReadsBackWhole) {
    // The name is qualified because a test body is a member of a class derived from testing::Test,
    // which has a member called Run that would be found first.
    results::Run run = SampleRun("8d0c6f0e-1111-4222-8333-944455556666", 6);
    {
        Store store;
        QString error;
        ASSERT_TRUE(store.open(target, &error)) << error.toStdString();
        ASSERT_TRUE(store.writeRun(run, &error)) << error.toStdString();
        // Writing again must neither fail on the existing keys nor add rows. The counts below stay
        // at 6 records and 1 run after this and the partial write that follows.
        ASSERT_TRUE(store.writeRun(run, &error)) << error.toStdString();
        ASSERT_TRUE(store.writeRecords(run, 2, &error)) << error.toStdString();
        results::Run back;
        ASSERT_TRUE(store.loadRun(run.runId, &back, &error)) << error.toStdString();
        // The runs are compared as JSON because the halted record's value is NaN, which is not
        // equal even to itself. As JSON it is null on both sides.
        EXPECT_EQ(RunToJson(back), RunToJson(run)) << ExportJson(back).toStdString();
        EXPECT_EQ(store.schemaVersion(&error), results::kStoreSchemaVersion);
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM records"), 6);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM runs"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM statistics"), 2);
    // Record 3 is the only halted one, and its NaN must be stored as NULL.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM records WHERE value IS NULL AND status = 'halted'"), 1);
    EXPECT_TRUE(QFile::exists(target.path + "-wal") || Count("PRAGMA journal_mode") != -1);
}

TEST_F(SqliteStore, RunsAreFoundByPrefixOrLastAndAmbiguityIsSaid) {
    Store store;
    QString error;
    ASSERT_TRUE(store.open(target, &error)) << error.toStdString();
    results::Run a = SampleRun("aaaa0000-0000-4000-8000-000000000001", 2);
    results::Run b = SampleRun("aaaa0000-0000-4000-8000-000000000002", 2);
    // SampleRun gives every run the same start time, so b gets a later one for "last" to have a
    // clear answer.
    b.startedUtc = "2026-02-01T00:00:00.000Z";
    ASSERT_TRUE(store.writeRun(a, &error) && store.writeRun(b, &error)) << error.toStdString();
    EXPECT_EQ(store.findRun("last", &error), b.runId);
    EXPECT_EQ(store.findRun("AAAA0000-0000-4000-8000-000000000001", &error), a.runId);
    // Both runs begin with these digits. An ambiguous prefix gives an empty id, as an unknown one
    // does, and only the message tells the two apart.
    EXPECT_EQ(store.findRun("aaaa", &error), "");
    EXPECT_TRUE(error.contains("more than one")) << error.toStdString();
    EXPECT_EQ(store.findRun("bbbb", &error), "");
    EXPECT_TRUE(error.contains("no run")) << error.toStdString();
    EXPECT_EQ(store.findRun("a%", &error), "") << "a pattern is no prefix";
    // Both runs were made on bench1, so the single result comes from the limit of 1.
    EXPECT_EQ(store.listRuns("bench1", 1, &error).size(), 1u);
    EXPECT_EQ(store.listRuns("nobody", 0, &error).size(), 0u);
    ASSERT_TRUE(store.deleteRun(a.runId, &error)) << error.toStdString();
    EXPECT_EQ(store.runIds(&error), QStringList({b.runId}));
}

TEST_F(SqliteStore, AStoreItCannotUseIsRefusedWithTheReason) {
    {
        QFile rubbish(target.path);
        ASSERT_TRUE(rubbish.open(QIODevice::WriteOnly));
        // The file needs content: SQLite takes an empty file for a new database, while these bytes
        // lack its header.
        rubbish.write(QByteArray(8192, 'x'));
    }
    Store store;
    QString error;
    EXPECT_FALSE(store.open(target, &error));
    EXPECT_TRUE(error.contains("not a database")) << error.toStdString();

    // A store written by a newer Kestrelon is left alone.
    StoreTarget newer = target;
    newer.path = dir.filePath("newer.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
        db.setDatabaseName(newer.path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The version table alone is enough, since the store must turn away on the version before
        // it needs any other table.
        ASSERT_TRUE(q.exec("CREATE TABLE schema_version (version INTEGER NOT NULL)"));
        ASSERT_TRUE(q.exec("INSERT INTO schema_version VALUES (99)"));
        // The query is finished and the connection closed before its name is removed, so that
        // nothing still holds the file when the store tries it.
        q.finish();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("newer");
    }
    EXPECT_FALSE(store.open(newer, &error));
    EXPECT_TRUE(error.contains("99")) << error.toStdString();
}

// ---- exports ------------------------------------------------------------------------------------------
TEST(Exports, CsvQuotesWhatNeedsItAndJsonReadsBackTheSameRun) {
    results::Run run = SampleRun("8d0c6f0e-1111-4222-8333-944455556666", 4);
    QList<QByteArray> lines = ExportCsv(run).split('\n');
    EXPECT_EQ(lines[0],
              "run_id,test,repetition,status,value,unit,better,elapsed_s,too_short,warmup,params,text,time_utc\r");
    // The JSON in params holds quotes, so its field is quoted and each inner quote doubled. The
    // text is quoted for its comma, while plain fields stay bare.
    EXPECT_EQ(
        lines[1],
        "8d0c6f0e-1111-4222-8333-944455556666,SIEVE,1,ok,0.1,seconds,lower,0.1,0,0,\"{\"\"count\"\":20000}\","
        "\"22:42:16 Sieve: 20000 iterations in 0.29 seconds, with a comma\",2026-01-02T03:04:06.000Z\r");
    // The halted record leaves value and elapsed_s empty, but the columns remain, so later fields
    // do not shift.
    EXPECT_TRUE(lines[4].contains(",halted,,seconds,lower,,0,")) << lines[4].toStdString();
    results::Run back;
    ASSERT_TRUE(RunFromJson(ExportJson(run), &back));
    EXPECT_EQ(RunToJson(back), RunToJson(run));
    QJsonObject json = RunToJson(run);
    EXPECT_TRUE(json["records"].toArray()[3].toObject()["value"].isNull());
    // Of the four records, 0 and 2 are SIEVE's, which makes 2.
    EXPECT_EQ(json["statistics"].toArray()[0].toObject()["n"].toInt(), 2);
}

// A warm-up execution is kept everywhere a record goes, marked, and counts in no statistic; a store
// made before warm-ups existed is brought forward with its records taken as measured ones.
TEST_F(SqliteStore, WarmupsAreKeptMarkedAndLeftOutOfTheStatistics) {
    results::Run run = SampleRun("8d0c6f0e-1111-4222-8333-944455556667", 2);
    Record warm = run.records[0];
    warm.warmup = true;
    warm.value = warm.elapsedSeconds = 100.0; // would move every statistic of SIEVE
    // The copy has the same test and repetition as the measured record behind it. Both must
    // survive the store, so those two fields alone cannot identify a record.
    run.records.insert(run.records.begin(), warm);
    run.statistics = ComputeStatistics(run.records);
    ASSERT_EQ(run.statistics.size(), 2u);
    EXPECT_EQ(run.statistics[0].test, "SIEVE");
    EXPECT_EQ(run.statistics[0].n, 1);
    // With 100.0 counted, the maximum would be 100. Only the measured record's 0.1 is left.
    EXPECT_DOUBLE_EQ(run.statistics[0].max, 0.1);

    QJsonArray records = RunToJson(run)["records"].toArray();
    EXPECT_TRUE(records[0].toObject()["warmup"].toBool());
    // The comparison is with a JSON false because toBool() would give false for a missing key as
    // well.
    EXPECT_EQ(records[1].toObject()["warmup"], QJsonValue(false));
    QList<QByteArray> csv = ExportCsv(run).split('\n');
    // The end of this pattern reads elapsed 100, too_short 0, warmup 1, and then the quoted
    // params.
    EXPECT_TRUE(csv[1].contains(",100,0,1,\"{")) << csv[1].toStdString();
    EXPECT_TRUE(csv[2].contains(",0.1,0,0,\"{")) << csv[2].toStdString();
    results::Run back;
    ASSERT_TRUE(RunFromJson(ExportJson(run), &back));
    EXPECT_TRUE(back.records[0].warmup);
    EXPECT_FALSE(back.records[1].warmup);

    QString error;
    {
        Store store;
        ASSERT_TRUE(store.open(target, &error)) << error.toStdString();
        ASSERT_TRUE(store.writeRun(run, &error)) << error.toStdString();
        ASSERT_TRUE(store.loadRun(run.runId, &back, &error)) << error.toStdString();
        // back already held the run read from JSON, so equality here also shows that loading
        // replaces the records and does not append to them.
        EXPECT_EQ(RunToJson(back), RunToJson(run));
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM records WHERE warmup = 1"), 1);

    // Take the store back to the schema before warm-ups, as an older Kestrelon left it.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "older");
        db.setDatabaseName(target.path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The deletion comes first because it needs the column that the next statement drops. An
        // older store could not have held this record.
        ASSERT_TRUE(q.exec("DELETE FROM records WHERE warmup = 1"));
        ASSERT_TRUE(q.exec("ALTER TABLE records DROP COLUMN warmup")) << q.lastError().text().toStdString();
        // The version must go back along with the column, since it is what tells the store on
        // opening that an upgrade is due.
        ASSERT_TRUE(q.exec("UPDATE schema_version SET version = 2"));
        q.finish();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("older");
    }
    Store store;
    ASSERT_TRUE(store.open(target, &error)) << error.toStdString();
    EXPECT_EQ(store.schemaVersion(&error), results::kStoreSchemaVersion);
    ASSERT_TRUE(store.loadRun(run.runId, &back, &error)) << error.toStdString();
    ASSERT_EQ(back.records.size(), 2u);
    EXPECT_FALSE(back.records[0].warmup);
}

} // namespace

int main(int argc, char** argv) {
    // Qt's SQL drivers are plugins and need an application object, so it is made before any test
    // runs. It keeps references to argc and lives until main returns.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
