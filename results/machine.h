// The machine's stamp: what the figures of a run came from, and a fingerprint of its stable parts
// that names the machine across runs.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace results {

// What only the host with its display knows (filled on the main thread).
struct DisplayFacts {
    QString platform; // the Qt platform plugin ("xcb", "offscreen")
    int screenWidth = 0, screenHeight = 0, screenDepth = 0;
};

// What a disk test's drive is.
struct DriveFacts {
    QString letter;    // "C:"
    QString directory; // its root directory
};

// SystemRoot: the directory the system's facts are read below ("/" unless a check sets another).
void SetSystemRoot(const QString& root);

// TakeMachineStamp: the stamp now: host, processor, memory, system, Qt, display, the drives of
// the disk tests, the load average, Kestrelon's version and build. Members the system does not tell
// are left out. The "fingerprint" member is set.
QJsonObject TakeMachineStamp(const DisplayFacts& display, const std::vector<DriveFacts>& drives);

// Fingerprint: 16 hexadecimal digits over the stable parts of a stamp (host name, processor
// model, core counts, cache sizes, memory to the nearest 256 MiB); kernel, load, Qt and build left
// out, so an update of the system keeps the machine's identity.
QString Fingerprint(const QJsonObject& stamp);

} // namespace results
