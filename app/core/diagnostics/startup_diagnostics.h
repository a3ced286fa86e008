#pragma once

#include <QString>
#include <QStringList>

namespace trivalo::diagnostics {

// Start-up timing marks. Start-up code touches the process-wide instance; its switch is off in
// this build, so nothing is ever recorded.
class StartupDiagnostics {
public:
    static StartupDiagnostics& instance();

    bool isEnabled() const { return _enabled; }
    const QStringList& events() const { return _events; }

    // Keeps the mark only while the switch is on.
    void mark(const QString& event);

private:
    StartupDiagnostics() = default;

    bool _enabled = false;
    QStringList _events;
};

}  // namespace trivalo::diagnostics
