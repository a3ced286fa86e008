#pragma once

#include "core/state/controller.h"

#include <QString>
#include <QVariantMap>

namespace trivalo::diagnostics {

enum class HistoryDiagnosticStatus { ready, writerFailure };

struct HistoryDiagnosticSnapshot {
    bool enabled = false;
    HistoryDiagnosticStatus status = HistoryDiagnosticStatus::ready;

    bool operator==(const HistoryDiagnosticSnapshot&) const = default;
};

// The local history journal's switch and health. Recording is off in this build, so the snapshot
// stays {enabled: false, status: ready}; the controller exists so the history code has one place
// to report to, and a journal can be switched on later without touching its callers.
class HistoryDiagnosticController final : public state::Controller<HistoryDiagnosticSnapshot> {
    Q_OBJECT
public:
    using Controller::Controller;

    // Does nothing while recording is off.
    void record(const QString& event, const QVariantMap& details = {});
};

// Process-wide access to the one journal controller, created at first use.
class HistoryDiagnostics {
public:
    static HistoryDiagnosticController& controller();
    // Called by the local history and its synchronisation at many points; records nothing in
    // this build.
    static void record(const QString& event, const QVariantMap& details = {});
};

}  // namespace trivalo::diagnostics
