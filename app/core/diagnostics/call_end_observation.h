#pragma once

#include "core/diagnostics/call_end_diagnostic.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace trivalo::diagnostics {

// The optional parts of one report.
struct CallEndRecordDetails {
    std::optional<CallEndApiKind> apiKind{};
    std::optional<int> attempt{};
    std::optional<CallEndBodyKind> bodyKind{};
    std::optional<CallEndCause> causeClass{};
    std::optional<int> statusCode{};
    std::optional<CallEndTimeoutSource> timeoutSource{};
};

// Follows one end-call request through the REST transport and turns each reported step into a
// CallEndDiagnostic for the sink. Each (stage, attempt, outcome) is recorded once, at most 31
// steps before the final one, and nothing after it. Whatever it cannot record faithfully (a
// repeat, an overflow, a time going backwards, a sink that throws or reports back into the
// observation) is counted and marks the final event's coverage "incomplete", so a reader can tell
// a partial picture from a whole one. Never throws to the transport.
class CallEndObservation {
public:
    using Sink = std::function<void(const CallEndDiagnostic&)>;
    // Milliseconds since the request began, or nothing.
    using ElapsedSource = std::function<std::optional<std::int64_t>()>;

    CallEndObservation(Sink sink, ElapsedSource elapsed, bool finalOnly = false);

    void record(CallEndStage stage, CallEndOutcome outcome, const CallEndRecordDetails& details = {});
    // The first cause and API kind win; reported as a failure of the last accepted step.
    void failure(CallEndCause cause, std::optional<CallEndApiKind> apiKind = std::nullopt);
    // The final event. After it the observation records nothing more.
    void complete(bool failed = false);
    void markIncomplete() { _incomplete = true; }

    bool isFinished() const { return _finished; }
    bool isIncomplete() const { return _incomplete; }
    std::int64_t omittedCount() const { return _omitted; }

private:
    static constexpr int maxNonFinalEvents = 31;

    void omit();
    void recordStep(CallEndStage stage, CallEndOutcome outcome, const CallEndRecordDetails& details);

    Sink _sink;
    ElapsedSource _elapsed;
    bool _finalOnly;

    QSet<QString> _recordedKeys;
    QSet<int> _sendAttempts;
    bool _recording = false;
    bool _incomplete = false;
    bool _finished = false;
    int _acceptedNonFinal = 0;
    std::int64_t _omitted = 0;
    std::optional<std::int64_t> _lastElapsed;
    std::optional<int> _currentAttempt;
    std::optional<int> _lastStatusCode;
    std::optional<CallEndStage> _lastStage;
    std::optional<CallEndCause> _firstCause;
    std::optional<CallEndApiKind> _firstApiKind;
    std::optional<CallEndTimeoutSource> _timeoutSource;
};

}  // namespace trivalo::diagnostics
