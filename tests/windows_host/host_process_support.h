#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QThread>

#include <functional>

namespace trivalo::host::process_tests {

// Generous: the host's process tests wait for real processes and sockets, never for a duration
// to pass.
inline constexpr int kPatienceMs = 60'000;

// A contact-link name no other test process and no instance a person runs can hold.
inline QString uniqueServerName(const char* test) {
    return QStringLiteral("trivalo-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(test));
}

// Serves this process's events until `done`; false when the patience ran out first.
inline bool spinUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(kPatienceMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace trivalo::host::process_tests
