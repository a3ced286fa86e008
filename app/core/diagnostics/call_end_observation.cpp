/*
 * Turns the steps reported by the transport into checked events and hands them to the sink. record
 * guards against re-entry, late steps and exceptions, then recordStep drops repeats, adds time and
 * coverage, and updates its memory only after tryCreate accepts the event. failure and complete go
 * through the same path, filling in the first cause and the last status code remembered from
 * earlier steps. The flags and counters have no lock, so calls must not overlap across threads.
 */
#include "core/diagnostics/call_end_observation.h"

namespace trivalo::diagnostics {
namespace {

// Clears the recording flag however the step ends.
class RecordingGuard {
public:
    explicit RecordingGuard(bool& flag) : _flag(flag) { _flag = true; }
    ~RecordingGuard() { _flag = false; }
    RecordingGuard(const RecordingGuard&) = delete;
    RecordingGuard& operator=(const RecordingGuard&) = delete;

private:
    bool& _flag;
};

}  // namespace

CallEndObservation::CallEndObservation(Sink sink, ElapsedSource elapsed, bool finalOnly)
    : _sink(std::move(sink)), _elapsed(std::move(elapsed)), _finalOnly(finalOnly) {}

void CallEndObservation::omit() {
    _incomplete = true;
    // The count stops at the largest value tryCreate accepts, so the final event is not refused
    // because of it.
    if (_omitted < callEndOmittedLimit) ++_omitted;
}

void CallEndObservation::record(CallEndStage stage, CallEndOutcome outcome, const CallEndRecordDetails& details) {
    // A sink that reports back into the observation would otherwise record out of order.
    if (_recording) {
        omit();
        return;
    }
    if (_finished) return;
    RecordingGuard guard(_recording);
    // Steps skipped in this mode are not counted as omitted; the final event says logicalOnly
    // instead.
    if (_finalOnly && stage != CallEndStage::logicalCompletion) return;
    try {
        recordStep(stage, outcome, details);
    } catch (...) {
        omit();
    }
}

void CallEndObservation::recordStep(CallEndStage stage, CallEndOutcome outcome, const CallEndRecordDetails& details) {
    const bool final = stage == CallEndStage::logicalCompletion;
    // A new attempt forgets the status of the one before. If attempt 1 got a 401 and attempt 2 got
    // no answer, the final event carries no status.
    if (stage == CallEndStage::prepare && outcome == CallEndOutcome::started) {
        _currentAttempt = details.attempt;
        _lastStatusCode.reset();
    }
    const std::optional<int> attempt = details.attempt ? details.attempt : _currentAttempt;

    // The final step uses a fixed "0", so it is keyed apart from attempts. A key looks like
    // "body:1:completed".
    const QString attemptText = final ? QStringLiteral("0")
                                      : (attempt ? QString::number(*attempt) : QStringLiteral("null"));
    const QString key = name(stage) + QLatin1Char(':') + attemptText + QLatin1Char(':') + name(outcome);
    if (_recordedKeys.contains(key)) {
        omit();
        return;
    }
    if (!final && _acceptedNonFinal >= maxNonFinalEvents) {
        omit();
        return;
    }

    CallEndDiagnosticDetails event;
    std::optional<std::int64_t> elapsed;
    bool elapsedKnown = false;
    try {
        if (_elapsed) elapsed = _elapsed();
        elapsedKnown = true;
    } catch (...) {
    }
    // A missing, negative or backward time costs the event only its elapsedMs: the step is still
    // recorded, with coverage incomplete, and is not counted as omitted.
    if (!elapsedKnown || !elapsed || *elapsed < 0 || (_lastElapsed && *elapsed < *_lastElapsed)) {
        _incomplete = true;
    } else {
        // The uncapped time is kept for the next comparison. At 3,600,001 ms the event shows
        // 3,600,000 and the truncation mark.
        _lastElapsed = elapsed;
        if (*elapsed > callEndElapsedLimitMs) {
            event.elapsedMs = callEndElapsedLimitMs;
            event.elapsedTruncated = true;
        } else {
            event.elapsedMs = elapsed;
        }
    }

    // Incomplete takes precedence over the other two, and once set it holds for all later events.
    const CallEndCoverage coverage = _incomplete ? CallEndCoverage::incomplete
                                     : _finalOnly ? CallEndCoverage::logicalOnly
                                                  : CallEndCoverage::observed;
    if (final) {
        // Counts distinct attempts whose send was accepted as started, not the number of send
        // reports.
        if (!_finalOnly) event.dispatchCount = static_cast<int>(_sendAttempts.size());
        if (_omitted >= 1) event.omittedEvents = _omitted;
    } else {
        event.attempt = attempt;
    }
    event.statusCode = details.statusCode;
    event.bodyKind = details.bodyKind;
    event.apiKind = details.apiKind;
    event.causeClass = details.causeClass;
    event.timeoutSource = details.timeoutSource;

    std::optional<CallEndDiagnostic> diagnostic = CallEndDiagnostic::tryCreate(stage, outcome, coverage, event);
    if (!diagnostic) {
        omit();
        return;
    }

    // State changes only from here on, so a refused event leaves its key free and does not use up
    // one of the 31 places.
    _recordedKeys.insert(key);
    if (final) {
        _finished = true;
    } else {
        ++_acceptedNonFinal;
        _lastStage = stage;
    }
    if (stage == CallEndStage::send && outcome == CallEndOutcome::started && attempt) {
        _sendAttempts.insert(*attempt);
    }
    if (details.statusCode) _lastStatusCode = details.statusCode;
    // The event is already accepted here, so a throwing sink does not undo it. If that happens on
    // the final event, only isIncomplete and omittedCount can still show it.
    try {
        if (_sink) _sink(*diagnostic);
    } catch (...) {
        omit();
    }
}

void CallEndObservation::failure(CallEndCause cause, std::optional<CallEndApiKind> apiKind) {
    // Calls made from inside the sink are ignored without being counted, unlike a nested record.
    if (_recording || _finished) return;
    if (!_firstCause) _firstCause = cause;
    if (!_firstApiKind) _firstApiKind = apiKind;
    if (_firstCause == CallEndCause::exceptionTimeout) _timeoutSource = CallEndTimeoutSource::unknown;
    // Before any step was accepted there is no step to fail; the kept cause still reaches the
    // final event.
    if (!_lastStage) return;
    CallEndRecordDetails details;
    details.apiKind = _firstApiKind;
    details.causeClass = _firstCause;
    details.timeoutSource = _timeoutSource;
    record(*_lastStage, CallEndOutcome::failed, details);
}

void CallEndObservation::complete(bool failed) {
    if (_recording || _finished) return;
    CallEndRecordDetails details;
    details.statusCode = _lastStatusCode;
    if (failed) {
        details.apiKind = _firstApiKind;
        // A failed completion without any earlier failure call still gets a cause, namely unknown.
        details.causeClass = _firstCause ? _firstCause : CallEndCause::unknown;
        details.timeoutSource = _timeoutSource;
    }
    record(CallEndStage::logicalCompletion, failed ? CallEndOutcome::failed : CallEndOutcome::completed, details);
}

}  // namespace trivalo::diagnostics
