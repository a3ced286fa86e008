#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace trivalo::diagnostics {

// The steps of one end-call request. logicalCompletion is the final step; every other one is a
// step of the HTTP exchange.
enum class CallEndStage {
    prepare,
    send,
    headers,
    body,
    bodyDecode,
    refreshWait,
    httpResponse,
    authorityDecode,
    logicalCompletion,
};
enum class CallEndOutcome { started, completed, failed };
enum class CallEndCoverage { observed, logicalOnly, incomplete };
// Named after the REST error kinds.
enum class CallEndApiKind { network, timeout, server, invalidResponse };
enum class CallEndCause { httpResponse, unknown, exceptionTimeout, unexpected, clientTransport, invalidAuthority };
enum class CallEndTimeoutSource { unknown };
enum class CallEndBodyKind { empty, json, nonJson };

// The member name, as it appears in an event ("bodyDecode").
QString name(CallEndStage value);
QString name(CallEndOutcome value);
QString name(CallEndCoverage value);
QString name(CallEndApiKind value);
QString name(CallEndCause value);
QString name(CallEndTimeoutSource value);
QString name(CallEndBodyKind value);

// "CallEndStage.bodyDecode" and likewise for the other enumerations.
QString toString(CallEndStage value);
QString toString(CallEndOutcome value);
QString toString(CallEndCoverage value);
QString toString(CallEndApiKind value);
QString toString(CallEndCause value);
QString toString(CallEndTimeoutSource value);
QString toString(CallEndBodyKind value);

inline constexpr std::int64_t callEndElapsedLimitMs = 3'600'000;
inline constexpr std::int64_t callEndOmittedLimit = 2'147'483'647;

// The optional parts of an event; absent ones are left out of it.
struct CallEndDiagnosticDetails {
    std::optional<int> attempt{};
    std::optional<std::int64_t> elapsedMs{};
    bool elapsedTruncated = false;
    std::optional<int> statusCode{};
    std::optional<CallEndBodyKind> bodyKind{};
    std::optional<CallEndApiKind> apiKind{};
    std::optional<CallEndCause> causeClass{};
    std::optional<CallEndTimeoutSource> timeoutSource{};
    std::optional<int> dispatchCount{};
    std::optional<std::int64_t> omittedEvents{};
};

// One structured end-call event. Only tryCreate makes one, so every event that exists is
// consistent: a reader never has to guess what a field means on a stage that cannot carry it.
class CallEndDiagnostic {
public:
    // The event, or nothing when the combination breaks a rule of the event's shape.
    static std::optional<CallEndDiagnostic> tryCreate(CallEndStage stage, CallEndOutcome outcome,
                                                      CallEndCoverage coverage,
                                                      const CallEndDiagnosticDetails& details = {});

    // The fields in their fixed order: schemaVersion, route, stage, outcome, coverage, then the
    // optional ones that are set.
    const nlohmann::ordered_json& fields() const { return _fields; }

    CallEndStage stage() const { return _stage; }
    CallEndOutcome outcome() const { return _outcome; }
    CallEndCoverage coverage() const { return _coverage; }

private:
    CallEndDiagnostic(CallEndStage stage, CallEndOutcome outcome, CallEndCoverage coverage,
                      nlohmann::ordered_json fields)
        : _stage(stage), _outcome(outcome), _coverage(coverage), _fields(std::move(fields)) {}

    CallEndStage _stage;
    CallEndOutcome _outcome;
    CallEndCoverage _coverage;
    nlohmann::ordered_json _fields;
};

}  // namespace trivalo::diagnostics
