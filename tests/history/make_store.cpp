// Writes a results store for the report check, the benchmarks and the screenshots:
//   history_store known STORE                       the checks' known runs, of this machine (STORE:
//                                                   an SQLite file or a database URL)
//   history_store fleet STORE                       two nights of three machines (FleetRuns)
//   history_store large FILE RUNS RECORDS MACHINES  many runs of plausible CPU figures
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "results/machine.h"
#include "tests/history/fixture.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool known = argc == 3 && std::strcmp(argv[1], "known") == 0;
    bool fleet = argc == 3 && std::strcmp(argv[1], "fleet") == 0;
    bool large = argc == 6 && std::strcmp(argv[1], "large") == 0;
    if (!known && !fleet && !large) {
        std::fputs("usage: history_store known FILE | fleet FILE | large FILE RUNS RECORDS MACHINES\n", stderr);
        return 2;
    }
    QJsonObject stamp = results::TakeMachineStamp(results::DisplayFacts(), {});
    QString path = QString::fromLocal8Bit(argv[2]), error;
    bool written = known ? history_fixture::WriteStore(path, history_fixture::KnownRuns(stamp), &error)
                   : fleet ? history_fixture::WriteStore(path, history_fixture::FleetRuns(stamp), &error)
                         : history_fixture::WriteLargeStore(path, stamp, std::atoi(argv[3]),
                                                            std::atoi(argv[4]), std::atoi(argv[5]), &error);
    if (!written) {
        std::fprintf(stderr, "history_store: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
