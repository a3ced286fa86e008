/*
 * Measures how far the process's peak resident memory rises above its resident size at
 * construction, both read in KiB from /proc.
 */
#include "support/memory_watch.h"

#include <QCoreApplication>
#include <QFile>

#include <malloc.h>

namespace trivalo::testing {

namespace {

qint64 statusKib(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

}  // namespace

MemoryWatch::MemoryWatch() {
    QCoreApplication::processEvents();
    // processEvents need not run pending deleteLater deletions, so they are forced before the
    // trim.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    _beforeKib = statusKib("VmRSS:");
}

// A baseline of 51200 KiB and a peak of 61440 give 10.0.
double MemoryWatch::growthMib() const { return double(statusKib("VmHWM:") - _beforeKib) / 1024.0; }

}  // namespace trivalo::testing
