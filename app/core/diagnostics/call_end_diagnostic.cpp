/*
 * Checks and builds the structured events that describe one end-call request. tryCreate runs a
 * chain of independent rules over the stage, outcome, coverage and optional details, and the first
 * broken rule yields nothing instead of a corrected event. Only when all of them hold are the
 * fields written, with the name overloads supplying the text of each enumeration value. The code
 * keeps no state between events, so rules about order or repetition are left to the caller.
 */
#include "core/diagnostics/call_end_diagnostic.h"

namespace trivalo::diagnostics {
namespace {

// The overload of name is chosen by the type of the value, while the prefix is plain text that
// each toString has to match to its own enumeration.
template <class E>
QString qualified(const char* type, E value) {
    return QString::fromLatin1(type) + QLatin1Char('.') + name(value);
}

// Says which outcomes a stage can report: prepare and send can start or fail, headers can only
// complete, and the final stage can complete or fail but not start.
bool outcomeAllowed(CallEndStage stage, CallEndOutcome outcome) {
    switch (stage) {
    case CallEndStage::prepare:
    case CallEndStage::send:
        return outcome != CallEndOutcome::completed;
    case CallEndStage::headers:
        return outcome == CallEndOutcome::completed;
    case CallEndStage::logicalCompletion:
        return outcome != CallEndOutcome::started;
    case CallEndStage::body:
    case CallEndStage::bodyDecode:
    case CallEndStage::refreshWait:
    case CallEndStage::httpResponse:
    case CallEndStage::authorityDecode:
        return true;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new stage is not handled.
    return false;
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

// These texts go into the event fields, so changing one changes what readers of the events see. A
// value outside the enumeration gives a null string, here and in the other overloads.
QString name(CallEndStage value) {
    switch (value) {
    case CallEndStage::prepare: return QStringLiteral("prepare");
    case CallEndStage::send: return QStringLiteral("send");
    case CallEndStage::headers: return QStringLiteral("headers");
    case CallEndStage::body: return QStringLiteral("body");
    case CallEndStage::bodyDecode: return QStringLiteral("bodyDecode");
    case CallEndStage::refreshWait: return QStringLiteral("refreshWait");
    case CallEndStage::httpResponse: return QStringLiteral("httpResponse");
    case CallEndStage::authorityDecode: return QStringLiteral("authorityDecode");
    case CallEndStage::logicalCompletion: return QStringLiteral("logicalCompletion");
    }
    return {};
}

QString name(CallEndOutcome value) {
    switch (value) {
    case CallEndOutcome::started: return QStringLiteral("started");
    case CallEndOutcome::completed: return QStringLiteral("completed");
    case CallEndOutcome::failed: return QStringLiteral("failed");
    }
    return {};
}

QString name(CallEndCoverage value) {
    switch (value) {
    case CallEndCoverage::observed: return QStringLiteral("observed");
    case CallEndCoverage::logicalOnly: return QStringLiteral("logicalOnly");
    case CallEndCoverage::incomplete: return QStringLiteral("incomplete");
    }
    return {};
}

QString name(CallEndApiKind value) {
    switch (value) {
    case CallEndApiKind::network: return QStringLiteral("network");
    case CallEndApiKind::timeout: return QStringLiteral("timeout");
    case CallEndApiKind::server: return QStringLiteral("server");
    case CallEndApiKind::invalidResponse: return QStringLiteral("invalidResponse");
    }
    return {};
}

QString name(CallEndCause value) {
    switch (value) {
    case CallEndCause::httpResponse: return QStringLiteral("httpResponse");
    case CallEndCause::unknown: return QStringLiteral("unknown");
    case CallEndCause::exceptionTimeout: return QStringLiteral("exceptionTimeout");
    case CallEndCause::unexpected: return QStringLiteral("unexpected");
    case CallEndCause::clientTransport: return QStringLiteral("clientTransport");
    case CallEndCause::invalidAuthority: return QStringLiteral("invalidAuthority");
    }
    return {};
}

QString name(CallEndTimeoutSource value) {
    switch (value) {
    case CallEndTimeoutSource::unknown: return QStringLiteral("unknown");
    }
    return {};
}

QString name(CallEndBodyKind value) {
    switch (value) {
    case CallEndBodyKind::empty: return QStringLiteral("empty");
    case CallEndBodyKind::json: return QStringLiteral("json");
    case CallEndBodyKind::nonJson: return QStringLiteral("nonJson");
    }
    return {};
}

QString toString(CallEndStage value) { return qualified("CallEndStage", value); }
QString toString(CallEndOutcome value) { return qualified("CallEndOutcome", value); }
QString toString(CallEndCoverage value) { return qualified("CallEndCoverage", value); }
QString toString(CallEndApiKind value) { return qualified("CallEndApiKind", value); }
QString toString(CallEndCause value) { return qualified("CallEndCause", value); }
QString toString(CallEndTimeoutSource value) { return qualified("CallEndTimeoutSource", value); }
QString toString(CallEndBodyKind value) { return qualified("CallEndBodyKind", value); }

std::optional<CallEndDiagnostic> CallEndDiagnostic::tryCreate(CallEndStage stage, CallEndOutcome outcome,
                                                              CallEndCoverage coverage,
                                                              const CallEndDiagnosticDetails& d) {
    const bool final = stage == CallEndStage::logicalCompletion;
    if (!outcomeAllowed(stage, outcome)) return std::nullopt;

    // An attempt is 1 or 2 wherever it is given. Steps of the HTTP exchange must carry one; the
    // final event may go without.
    if (d.attempt && *d.attempt != 1 && *d.attempt != 2) return std::nullopt;
    if (!final && !d.attempt) return std::nullopt;

    if (d.elapsedMs && (*d.elapsedMs < 0 || *d.elapsedMs > callEndElapsedLimitMs)) return std::nullopt;
    // The truncation mark is valid only with a time of exactly the limit, 3,600,000 ms. A missing
    // time compares unequal to it and is refused as well.
    if (d.elapsedTruncated && d.elapsedMs != callEndElapsedLimitMs) return std::nullopt;

    // Coverage logicalOnly means that the exchange itself was not followed, so an event for one of
    // its steps would contradict it.
    if (coverage == CallEndCoverage::logicalOnly && !final) return std::nullopt;

    if (d.statusCode) {
        if (*d.statusCode < 100 || *d.statusCode > 599) return std::nullopt;
        // Besides the final event, only a completed body may carry the status: 200 with body and
        // completed passes, while 200 with headers and completed is refused.
        const bool bodyCompleted = stage == CallEndStage::body && outcome == CallEndOutcome::completed;
        if (!final && !bodyCompleted) return std::nullopt;
    }

    // What the body turned out to be is known only once decoding has succeeded.
    if (d.bodyKind && !(stage == CallEndStage::bodyDecode && outcome == CallEndOutcome::completed)) {
        return std::nullopt;
    }

    // An error kind or a cause describes a failure, so a started or completed step cannot have
    // one. Neither is required on a failed step.
    if ((d.apiKind || d.causeClass) && outcome != CallEndOutcome::failed) return std::nullopt;

    // The timeout cause and the timeout source come as a pair: each is refused without the other,
    // because an empty optional also differs from unknown.
    const bool timeoutCause = d.causeClass == CallEndCause::exceptionTimeout;
    if (d.timeoutSource && !timeoutCause) return std::nullopt;
    if (timeoutCause && d.timeoutSource != CallEndTimeoutSource::unknown) return std::nullopt;

    // The number of sends belongs to the final event and runs from 0 to 2, matching the two
    // possible attempts. Under logicalOnly no sends were watched, so even a 0 would claim too
    // much.
    if (d.dispatchCount) {
        if (!final || *d.dispatchCount < 0 || *d.dispatchCount > 2) return std::nullopt;
        if (coverage == CallEndCoverage::logicalOnly) return std::nullopt;
    }

    // Omissions are reported only on a final event already marked incomplete. None at all is
    // expressed by leaving the field out, so 0 is refused.
    if (d.omittedEvents) {
        if (!final || coverage != CallEndCoverage::incomplete) return std::nullopt;
        if (*d.omittedEvents < 1 || *d.omittedEvents > callEndOmittedLimit) return std::nullopt;
    }

    // ordered_json keeps the order of insertion, where the default json type sorts its keys; the
    // order of the assignments below is therefore the order in the event.
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    fields["schemaVersion"] = 1;
    fields["route"] = "callEnd";
    fields["stage"] = utf8(name(stage));
    fields["outcome"] = utf8(name(outcome));
    fields["coverage"] = utf8(name(coverage));
    if (d.attempt) fields["attempt"] = *d.attempt;
    if (d.elapsedMs) fields["elapsedMs"] = *d.elapsedMs;
    if (d.elapsedTruncated) fields["elapsedTruncated"] = true;
    if (d.statusCode) fields["statusCode"] = *d.statusCode;
    if (d.bodyKind) fields["bodyKind"] = utf8(name(*d.bodyKind));
    if (d.apiKind) fields["apiKind"] = utf8(name(*d.apiKind));
    if (d.causeClass) fields["causeClass"] = utf8(name(*d.causeClass));
    if (d.timeoutSource) fields["timeoutSource"] = utf8(name(*d.timeoutSource));
    if (d.dispatchCount) fields["dispatchCount"] = *d.dispatchCount;
    if (d.omittedEvents) fields["omittedEvents"] = *d.omittedEvents;
    return CallEndDiagnostic(stage, outcome, coverage, std::move(fields));
}

}  // namespace trivalo::diagnostics
