// The machine's stamp from /proc, /sys, uname, statfs and the build's own facts.
#include "results/machine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTextStream>
#include <cmath>
#include <sys/utsname.h>
#include <unistd.h>

#include "results/build_info.h"

namespace results {
namespace {

// Prefix for the files read from /proc, /sys and /etc, shared by the functions here and set
// through SetSystemRoot. What comes from uname, sysconf, QStorageInfo and QSysInfo does not follow
// it.
QString systemRoot; // "" for "/"

QString SystemPath(const QString& path) {
    return systemRoot.isEmpty() ? path : systemRoot + path;
}

// A file that can't be opened gives the same empty string as an empty file, and callers then leave
// the field out or fall back. Trimming removes the line feed that ends the values in /sys.
QString ReadText(const QString& path) {
    QFile file(SystemPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

// The "key : value" lines of /proc/cpuinfo, one map per processor.
QList<QMap<QString, QString>> CpuInfo() {
    QList<QMap<QString, QString>> processors;
    QMap<QString, QString> current;
    const QStringList lines = ReadText("/proc/cpuinfo").split('\n');
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) {
            // A blank line closes a processor's block. The check keeps repeated blank lines, or an
            // unreadable file, from adding empty maps.
            if (!current.isEmpty())
                processors.append(current);
            current.clear();
            continue;
        }
        int colon = line.indexOf(':');
        // The split is at the first colon, so a value may contain more of them; lines without a
        // key are skipped.
        if (colon > 0)
            current.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    // ReadText has trimmed the blank line at the end of the file, so the last processor is still
    // open here.
    if (!current.isEmpty())
        processors.append(current);
    return processors;
}

// Sizes such as "32K", "1024K", "16M" in bytes.
qint64 CacheBytes(const QString& text) {
    QString t = text.trimmed().toUpper();
    qint64 factor = 1;
    if (t.endsWith('K'))
        factor = 1024;
    else if (t.endsWith('M'))
        factor = 1024 * 1024;
    if (factor != 1)
        t.chop(1);
    bool ok = false;
    qint64 n = t.toLongLong(&ok);
    // "32K" gives 32 * 1024 = 32768. Text that is no number, including the empty text of a missing
    // file, gives -1, which AddProcessor takes as a cache to skip.
    return ok ? n * factor : -1;
}

// What can't be found out is left out of the stamp rather than written as zero or empty.
void AddProcessor(QJsonObject& stamp) {
    const auto processors = CpuInfo();
    if (!processors.isEmpty()) {
        QString model = processors.first().value("model name");
        if (model.isEmpty())
            model = processors.first().value("Model"); // some non-x86 systems
        if (!model.isEmpty())
            stamp["cpu_model"] = model;
    }
    long logical = sysconf(_SC_NPROCESSORS_ONLN);
    if (logical > 0)
        stamp["logical_cores"] = static_cast<int>(logical);
    // Physical cores: distinct (package, core) pairs of the online processors.
    QSet<QString> cores;
    const QStringList cpus = QDir(SystemPath("/sys/devices/system/cpu")).entryList({"cpu[0-9]*"}, QDir::Dirs);
    for (const QString& cpu : cpus) {
        QString base = "/sys/devices/system/cpu/" + cpu + "/topology/";
        // Core ids can repeat between packages, so the package is part of the pair: "0/0" and
        // "1/0" are two cores, while two hardware threads of one core both give "0/0" and count
        // once.
        QString package = ReadText(base + "physical_package_id"), core = ReadText(base + "core_id");
        if (!core.isEmpty())
            cores.insert(package + "/" + core);
    }
    if (!cores.isEmpty())
        stamp["physical_cores"] = static_cast<int>(cores.size());
    // The kernel gives kHz: 3600000 becomes 3600 MHz. Frequency, governor and caches are read from
    // cpu0 alone, so cores of another kind do not show.
    QString maxKhz = ReadText("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    if (!maxKhz.isEmpty())
        stamp["max_frequency_mhz"] = maxKhz.toDouble() / 1000.0;
    QString governor = ReadText("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
    if (!governor.isEmpty())
        stamp["governor"] = governor;
    QJsonArray caches;
    // Sorting by name keeps the caches in a stable order, which Fingerprint needs because it
    // hashes them in sequence.
    const QStringList indexes = QDir(SystemPath("/sys/devices/system/cpu/cpu0/cache"))
                                    .entryList({"index[0-9]*"}, QDir::Dirs, QDir::Name);
    for (const QString& index : indexes) {
        QString base = "/sys/devices/system/cpu/cpu0/cache/" + index + "/";
        qint64 bytes = CacheBytes(ReadText(base + "size"));
        if (bytes < 0)
            continue;
        QJsonObject cache;
        cache["level"] = ReadText(base + "level").toInt();
        cache["type"] = ReadText(base + "type");
        cache["bytes"] = static_cast<double>(bytes);
        caches.append(cache);
    }
    if (!caches.isEmpty())
        stamp["caches"] = caches;
}

void AddMemoryAndSystem(QJsonObject& stamp) {
    const QStringList lines = ReadText("/proc/meminfo").split('\n');
    for (const QString& line : lines) {
        if (line.startsWith("MemTotal:")) {
            // The 9 characters of "MemTotal:" are skipped and the first word after them is the
            // size in units of 1024 bytes: 16384 kB becomes 16777216.
            QString kb = line.mid(9).trimmed().section(' ', 0, 0);
            stamp["memory_bytes"] = kb.toDouble() * 1024.0;
        }
    }
    utsname names{};
    if (uname(&names) == 0) {
        stamp["kernel"] = QString::fromUtf8(names.release);
        stamp["architecture"] = QString::fromUtf8(names.machine);
    }
    QString pretty;
    // The value starts after the 12 characters of "PRETTY_NAME=", and its quotes are removed.
    const QStringList release = ReadText("/etc/os-release").split('\n');
    for (const QString& line : release)
        if (line.startsWith("PRETTY_NAME="))
            pretty = line.mid(12).remove('"');
    stamp["distribution"] = pretty.isEmpty() ? QSysInfo::prettyProductName() : pretty;
    QString load = ReadText("/proc/loadavg");
    if (!load.isEmpty()) {
        QJsonArray averages;
        const QStringList parts = load.split(' ');
        // Only the first three fields of the file are load averages; the process counts and the
        // last process id follow them.
        for (int i = 0; i < 3 && i < parts.size(); ++i)
            averages.append(parts[i].toDouble());
        stamp["load_average"] = averages;
    }
}

// The model of the block device a file system lives on: the device itself or, for a partition,
// its disk.
QString BlockDeviceModel(const QString& device) {
    // File systems without a device node, such as tmpfs or a network share, have no model to look
    // up.
    if (!device.startsWith("/dev/"))
        return QString();
    // Resolves links, since /sys/class/block lists the kernel's names: a /dev/mapper entry may
    // lead to dm-0. The path is empty when the node does not exist, and the last part of the given
    // name is used then.
    QString name = QFileInfo(device).canonicalFilePath().section('/', -1);
    if (name.isEmpty())
        name = device.section('/', -1);
    // The resolved directory of a partition lies inside that of its disk, so the parent tried
    // second in the loop is the disk.
    QString block = QFileInfo(SystemPath("/sys/class/block/" + name)).canonicalFilePath();
    for (QString dir : {block, QFileInfo(block).path()}) {
        if (dir.isEmpty())
            continue;
        // Opened directly and not through ReadText, because block already includes the system root
        // and would get it twice.
        QFile file(dir + "/device/model");
        if (file.open(QIODevice::ReadOnly)) {
            QString model = QString::fromUtf8(file.readAll()).trimmed();
            if (!model.isEmpty())
                return model;
        }
    }
    return QString();
}

void AddDrives(QJsonObject& stamp, const std::vector<DriveFacts>& drives) {
    QJsonArray list;
    for (const DriveFacts& drive : drives) {
        QJsonObject entry;
        entry["drive"] = drive.letter;
        entry["directory"] = drive.directory;
        QStorageInfo storage(drive.directory);
        // A directory without a valid file system keeps its entry, with only the letter and the
        // directory.
        if (storage.isValid()) {
            entry["file_system"] = QString::fromUtf8(storage.fileSystemType());
            entry["device"] = QString::fromUtf8(storage.device());
            QString model = BlockDeviceModel(QString::fromUtf8(storage.device()));
            if (!model.isEmpty())
                entry["device_model"] = model;
        }
        list.append(entry);
    }
    if (!list.isEmpty())
        stamp["drives"] = list;
}

} // namespace

void SetSystemRoot(const QString& root) {
    // "/" is stored as empty so that paths do not begin with two slashes. The root holds for later
    // reads until it is set again.
    systemRoot = root == "/" ? QString() : root;
}

QJsonObject TakeMachineStamp(const DisplayFacts& display, const std::vector<DriveFacts>& drives) {
    QJsonObject stamp;
    stamp["host_name"] = QSysInfo::machineHostName();
    AddProcessor(stamp);
    AddMemoryAndSystem(stamp);
    stamp["qt_version"] = QString::fromLatin1(qVersion());
    if (!display.platform.isEmpty())
        stamp["qt_platform"] = display.platform;
    if (display.screenWidth > 0) {
        stamp["screen_width"] = display.screenWidth;
        stamp["screen_height"] = display.screenHeight;
        stamp["screen_depth"] = display.screenDepth;
    }
    AddDrives(stamp, drives);
    stamp["kestrelon_version"] = QString::fromLatin1(kKestrelonVersion);
    stamp["build_commit"] = QString::fromLatin1(kBuildCommit);
    stamp["compiler"] = QString::fromLatin1(kCompiler);
    stamp["build_type"] = QString::fromLatin1(kBuildType);
    // Must come after AddProcessor and AddMemoryAndSystem, whose fields it hashes; earlier, they
    // would count as empty.
    stamp["fingerprint"] = Fingerprint(stamp);
    return stamp;
}

// Covers the host name and the hardware, so a new kernel, governor, drive or build keeps the
// fingerprint. Changing the parts, their order or the rounding gives the same machine a new one,
// which no longer matches those already stored.
QString Fingerprint(const QJsonObject& stamp) {
    QStringList parts;
    for (const char* key : {"host_name", "cpu_model", "logical_cores", "physical_cores", "architecture"})
        parts << QString::fromLatin1(key) + "=" + stamp.value(key).toVariant().toString();
    for (const QJsonValue& cache : stamp.value("caches").toArray()) {
        QJsonObject c = cache.toObject();
        parts << QString("cache=%1/%2/%3")
                     .arg(c.value("level").toInt())
                     .arg(c.value("type").toString())
                     .arg(static_cast<qint64>(c.value("bytes").toDouble()));
    }
    // The memory the kernel reports can shift a little between boots, so it is rounded to steps of
    // 256 MiB: 16290000 kB and 16300000 kB both give 62.
    double quarterGiB = 256.0 * 1024 * 1024;
    parts << QString("memory=%1")
                 .arg(static_cast<qint64>(std::llround(stamp.value("memory_bytes").toDouble() / quarterGiB)));
    QByteArray digest = QCryptographicHash::hash(parts.join('\n').toUtf8(), QCryptographicHash::Sha256);
    // Keeps the first 16 hex digits, which are 64 bits of the digest.
    return QString::fromLatin1(digest.toHex().left(16));
}

} // namespace results
