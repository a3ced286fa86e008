/*
 * Turns local descriptions and ICE events into signals stamped with a peer generation and hands
 * them to the signaling client, refusing descriptions that still hold candidate lines and
 * candidates whose type is not relay. The description check and the trickle projection share one
 * line walker, so both agree on what a line is. An ordinary send goes from the bridge into a free
 * coroutine that checks and then emits. The two media senders first bind the generation and
 * project the description, then go through the bridge's own media sends and their stricter check.
 */
#include "features/calls/data/call_signaling_outbound_bridge.h"

#include "features/calls/data/call_peer_connection_engine.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/calls/domain/direct_call_records.h"

#include <optional>

namespace trivalo::calls {

namespace texts = callPeerSignalingOutboundTexts;

QString toName(CallPeerSignalingOutboundFailureKind kind) {
    switch (kind) {
        case CallPeerSignalingOutboundFailureKind::descriptionPrivacy: return QStringLiteral("descriptionPrivacy");
        case CallPeerSignalingOutboundFailureKind::localIcePrivacy: return QStringLiteral("localIcePrivacy");
    }
    return {};
}

CallPeerSignalingOutboundFailure::CallPeerSignalingOutboundFailure(CallPeerSignalingOutboundFailureKind kind)
    : Exception(kind == CallPeerSignalingOutboundFailureKind::descriptionPrivacy ? texts::descriptionPrivacy
                                                                                  : texts::localIcePrivacy),
      _kind(kind) {}

QString CallPeerSignalingOutboundFailure::toString() const {
    return QStringLiteral("CallPeerSignalingOutboundFailure: ") + message();
}

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// The characters no description or candidate may carry: C0 and DEL with the C1 range.
bool isControl(char16_t c) { return c <= 31 || (c >= 127 && c <= 159); }

// Cuts `text` into lines and hands each (content, ending) to `visit`; false when the text is
// malformed or the visitor says no. A line's content stops before its LF, and before a CR right
// in front of that LF; what follows the last LF is the last line, with no ending.
template<class Visitor>
bool walkLines(QStringView text, Visitor&& visit) {
    // Unset until the first LF, which fixes the ending style for the whole text: "a\r\nb\n" fails
    // at its second LF. A text without any LF never sets it.
    std::optional<bool> crlfEndings;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r') {
            // A CR not followed by LF fails at once, also at the very end of the text. The CR of a
            // proper pair is skipped here and cut from the content when the loop reaches its LF.
            if (i + 1 >= text.size() || text[i + 1] != u'\n') return false;
            continue;
        }
        if (c == u'\n') {
            const bool crlf = i > start && text[i - 1] == u'\r';
            if (crlfEndings && *crlfEndings != crlf) return false;
            crlfEndings = crlf;
            // For "ab\r\ncd" the LF is at 3 and contentEnd is 2, so the visitor gets "ab" with the
            // ending "\r\n". The next line then starts at 4.
            const qsizetype contentEnd = crlf ? i - 1 : i;
            if (!visit(text.sliced(start, contentEnd - start), text.sliced(contentEnd, i + 1 - contentEnd))) return false;
            start = i + 1;
            continue;
        }
        if (c != u'\t' && isControl(c)) return false;
    }
    // The tail is visited even when empty: "a\n" gives "a" and then an empty line, and an empty
    // text gives one empty line. Contents and endings joined in order rebuild the input exactly,
    // which the projection relies on.
    return visit(text.sliced(start), QStringView());
}

QStringView trimmedBlanks(QStringView line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlank(line[begin])) ++begin;
    while (end > begin && isBlank(line[end - 1])) --end;
    return line.sliced(begin, end - begin);
}

// Whether `rest` begins with `name` (any ASCII case) followed by its end, ":" or a blank.
bool startsWithAttribute(QStringView rest, QLatin1StringView name) {
    if (rest.size() < name.size()) return false;
    if (rest.first(name.size()).compare(name, Qt::CaseInsensitive) != 0) return false;
    if (rest.size() == name.size()) return true;
    const QChar next = rest[name.size()];
    // The character after the name decides: "candidates" matches the first nine letters of
    // "candidate", but the "s" that follows makes it another attribute.
    return next == u':' || isBlank(next);
}

// Any spelling the engine or a peer would still read as a candidate or end-of-candidates
// attribute: "A = Candidate:…" counts, "a=candidates" does not.
bool isSafeLine(QStringView line) {
    // For " A = Candidate:1" the trimmed text has "A" at 0 and "=" at 2, so the rest starts at 4
    // as "Candidate:1" and the line is refused. A line that is not an "a" attribute, such as
    // "m=audio", passes without a look at its value.
    const QStringView trimmed = trimmedBlanks(line);
    qsizetype i = 0;
    if (i >= trimmed.size() || (trimmed[i] != u'a' && trimmed[i] != u'A')) return true;
    ++i;
    while (i < trimmed.size() && isBlank(trimmed[i])) ++i;
    if (i >= trimmed.size() || trimmed[i] != u'=') return true;
    ++i;
    while (i < trimmed.size() && isBlank(trimmed[i])) ++i;
    const QStringView rest = trimmed.sliced(i);
    return !startsWithAttribute(rest, QLatin1StringView("candidate"))
        && !startsWithAttribute(rest, QLatin1StringView("end-of-candidates"));
}

CallPeerSignalingOutboundFailure privacyFailure(CallPeerSignalingOutboundFailureKind kind) {
    return CallPeerSignalingOutboundFailure(kind);
}

void requireSafeDescription(const CallSessionDescription& description) {
    if (!callIcePrivacy::isSafeDescription(description.sdp())) {
        throw privacyFailure(CallPeerSignalingOutboundFailureKind::descriptionPrivacy);
    }
}

// The sends are free coroutines over copies: a bridge is a value the caller may drop while its
// send waits for the acknowledgement. QCoro tasks start at once, so every check below runs, and
// refuses, before the client emits anything.

QCoro::Task<QString> sendDescriptionTask(std::shared_ptr<CallSignalingRealtimeClient> client, std::int64_t peerGeneration,
                                         QString callId, CallSessionDescription description) {
    // The record first, so that a description the wire cannot carry fails as a format fault.
    std::optional<CallSignal> signal;
    // Any type but answer goes out as an offer. The empty media revision keeps both apart from the
    // renegotiation signals, which carry one.
    if (description.type() == CallSessionDescriptionType::answer) {
        signal.emplace(CallAnswerSignal(peerGeneration, std::nullopt, description.sdp()));
    } else {
        signal.emplace(CallOfferSignal(peerGeneration, std::nullopt, description.sdp()));
    }
    requireSafeDescription(description);
    co_return co_await client->sendSignal(std::move(callId), std::move(*signal));
}

QCoro::Task<QString> sendLocalIceTask(std::shared_ptr<CallSignalingRealtimeClient> client, std::int64_t peerGeneration,
                                      QString callId, CallLocalIceEventPtr event) {
    std::optional<CallSignal> signal;
    // A null event fails both casts and ends in the ArgumentError below, so it never reaches the
    // client.
    if (const auto* found = dynamic_cast<const CallLocalIceCandidateEvent*>(event.get())) {
        const CallIceCandidate& candidate = found->candidate();
        // Judged before the signal is built, so a candidate that is not relay is reported as
        // localIcePrivacy whatever its other fields hold.
        if (!callIcePrivacy::isRelayCandidate(candidate.candidate())) {
            throw privacyFailure(CallPeerSignalingOutboundFailureKind::localIcePrivacy);
        }
        std::optional<std::int64_t> lineIndex;
        // The condition tests presence, not value: line index 0 is passed on, and a missing index
        // stays missing.
        if (candidate.sdpMLineIndex()) lineIndex = *candidate.sdpMLineIndex();
        signal.emplace(CallIceCandidateSignal(peerGeneration, candidate.candidate(), candidate.sdpMid(), lineIndex));
    } else if (dynamic_cast<const CallLocalIceGatheringCompleteEvent*>(event.get())) {
        signal.emplace(CallIceEndSignal(peerGeneration));
    } else {
        throw formatting::ArgumentError(QStringLiteral("event: Must be a local ICE event."));
    }
    // The signal is set by now, because each branch above either fills it or throws.
    co_return co_await client->sendSignal(std::move(callId), std::move(*signal));
}

QCoro::Task<QString> sendMediaTask(std::shared_ptr<CallSignalingRealtimeClient> client, std::int64_t peerGeneration,
                                   CallSessionDescriptionType expected, QString callId, CallSessionDescription description,
                                   QString eventId, std::int64_t mediaRevision) {
    // Thrown inside the coroutine, so the caller meets this failure when it awaits the task and
    // not at the call itself.
    if (description.type() != expected) {
        throw CallSignalFormatException(expected == CallSessionDescriptionType::offer ? texts::mediaOfferRequired
                                                                                      : texts::mediaAnswerRequired);
    }
    requireSafeDescription(description);
    if (expected == CallSessionDescriptionType::offer) {
        // The event id is the caller's own and the client compares the backend's echo with it,
        // whereas sendSignal answers with an id that the backend chose.
        CallOfferSignal signal(peerGeneration, mediaRevision, description.sdp());
        co_return co_await client->sendMediaOffer(std::move(callId), std::move(eventId), std::move(signal));
    }
    CallAnswerSignal signal(peerGeneration, mediaRevision, description.sdp());
    co_return co_await client->sendMediaAnswer(std::move(callId), std::move(eventId), std::move(signal));
}

// Takes the unbound bridge by value, so the sender object may go away while the send waits. The
// bound copy also lives in this coroutine until the send has finished. Binding comes before
// projecting, so a generation out of range is reported ahead of any fault in the description.
QCoro::Task<QString> sendBoundMediaTask(CallPeerSignalingOutboundBridge unbound, CallSessionDescriptionType expected,
                                        QString callId, CallSessionDescription local, QString eventId,
                                        std::int64_t mediaRevision, std::int64_t peerGeneration) {
    const CallPeerSignalingOutboundBridge bound = unbound.forPeerGeneration(peerGeneration);
    // Without this step a relay candidate line that the engine wrote into the applied description
    // would make sendMediaTask's check refuse the whole send.
    CallSessionDescription projected = CallPeerSignalingOutboundBridge::projectAppliedLocalDescriptionForTrickle(local);
    if (expected == CallSessionDescriptionType::offer) {
        co_return co_await bound.sendMediaOffer(std::move(callId), std::move(projected), std::move(eventId), mediaRevision);
    }
    co_return co_await bound.sendMediaAnswer(std::move(callId), std::move(projected), std::move(eventId), mediaRevision);
}

}  // namespace

namespace callIcePrivacy {

bool isSafeDescription(QStringView sdp) {
    // The walk ends at the first refused line, and the form of the text is judged on the way. An
    // empty text passes, as one empty line.
    return walkLines(sdp, [](QStringView content, QStringView) { return isSafeLine(content); });
}

bool isRelayCandidate(QStringView candidate) {
    // The empty test has to come first, since front() and back() need at least one character.
    if (candidate.isEmpty() || candidate.front().isSpace() || candidate.back().isSpace()) return false;
    for (const QChar c : candidate) {
        if (isControl(c.unicode())) return false;
    }
    // Splitting keeps empty parts, so two spaces in a row give an empty field, which is refused
    // below. "candidate:1 1 udp 99 h 5000 typ relay" gives eight fields, with "typ" at index 6 and
    // "relay" at index 7.
    const auto fields = candidate.split(u' ');
    if (fields.size() < 8) return false;
    for (const QStringView field : fields) {
        if (field.isEmpty()) return false;
    }
    static const auto prefix = QLatin1StringView("candidate:");
    // Something must follow the prefix, so a bare "candidate:" is refused. The comparison is
    // case-sensitive, unlike the one in isSafeLine: there loose matching refuses more, while here
    // it would accept more.
    if (!fields[0].startsWith(prefix) || fields[0].size() <= prefix.size()) return false;
    return fields[6] == QLatin1StringView("typ") && fields[7] == QLatin1StringView("relay");
}

}  // namespace callIcePrivacy

// Zero is itself a valid generation, so a send through the unbound bridge is stamped with 0 and
// does not fail for being unbound.
CallPeerSignalingOutboundBridge::CallPeerSignalingOutboundBridge(std::shared_ptr<CallSignalingRealtimeClient> client)
    : CallPeerSignalingOutboundBridge(std::move(client), 0) {}

CallPeerSignalingOutboundBridge CallPeerSignalingOutboundBridge::forPeerGeneration(std::int64_t peerGeneration) const {
    if (peerGeneration < 0 || peerGeneration > maxWireCounter) throw CallSignalFormatException(texts::invalidPeerGeneration);
    return CallPeerSignalingOutboundBridge(_client, peerGeneration);
}

QCoro::Task<QString> CallPeerSignalingOutboundBridge::sendDescription(QString callId, CallSessionDescription description) const {
    return sendDescriptionTask(_client, _peerGeneration, std::move(callId), std::move(description));
}

QCoro::Task<QString> CallPeerSignalingOutboundBridge::sendLocalIceEvent(QString callId, CallLocalIceEventPtr event) const {
    return sendLocalIceTask(_client, _peerGeneration, std::move(callId), std::move(event));
}

// Rebuilds the text line by line from what may stay. From "v=0", a relay candidate line and
// "a=mid:0" it keeps the first and the last, each with its own ending. One refused line discards
// the whole result, so no partly cleaned description gets out.
CallSessionDescription CallPeerSignalingOutboundBridge::projectAppliedLocalDescriptionForTrickle(
    const CallSessionDescription& description) {
    static const auto candidatePrefix = QLatin1StringView("a=candidate:");
    static const auto endOfCandidates = QLatin1StringView("a=end-of-candidates");
    QString kept;
    bool dropped = false;
    const bool walked = walkLines(description.sdp(), [&](QStringView content, QStringView ending) {
        if (content.startsWith(candidatePrefix)) {
            // Skips the two characters of "a=", because isRelayCandidate expects the text to begin
            // at "candidate:".
            if (!callIcePrivacy::isRelayCandidate(content.sliced(2))) return false;
            dropped = true;
            return true;
        }
        if (content == endOfCandidates) {
            // Appending nothing removes the line together with its ending, so no blank line is
            // left behind.
            dropped = true;
            return true;
        }
        // Only the two exact spellings above are dropped. A variant such as "A=candidate:1" or "a
        // = end-of-candidates" arrives here and fails the projection.
        if (!isSafeLine(content)) return false;
        kept.append(content);
        kept.append(ending);
        return true;
    });
    if (!walked) throw privacyFailure(CallPeerSignalingOutboundFailureKind::descriptionPrivacy);
    if (!dropped) return description;
    return CallSessionDescription(description.type(), std::move(kept));
}

QCoro::Task<QString> CallPeerSignalingOutboundBridge::sendMediaOffer(QString callId, CallSessionDescription description,
                                                                     QString eventId, std::int64_t mediaRevision) const {
    return sendMediaTask(_client, _peerGeneration, CallSessionDescriptionType::offer, std::move(callId), std::move(description),
                         std::move(eventId), mediaRevision);
}

QCoro::Task<QString> CallPeerSignalingOutboundBridge::sendMediaAnswer(QString callId, CallSessionDescription description,
                                                                      QString eventId, std::int64_t mediaRevision) const {
    return sendMediaTask(_client, _peerGeneration, CallSessionDescriptionType::answer, std::move(callId), std::move(description),
                         std::move(eventId), mediaRevision);
}

QCoro::Task<QString> CallPeerMediaOfferSender::sendMediaOffer(QString callId, CallSessionDescription localOffer, QString eventId,
                                                              std::int64_t mediaRevision, std::int64_t peerGeneration) const {
    return sendBoundMediaTask(_bridge, CallSessionDescriptionType::offer, std::move(callId), std::move(localOffer),
                              std::move(eventId), mediaRevision, peerGeneration);
}

QCoro::Task<QString> CallPeerMediaAnswerSender::sendMediaAnswer(QString callId, CallSessionDescription localAnswer, QString eventId,
                                                                std::int64_t mediaRevision, std::int64_t peerGeneration) const {
    return sendBoundMediaTask(_bridge, CallSessionDescriptionType::answer, std::move(callId), std::move(localAnswer),
                              std::move(eventId), mediaRevision, peerGeneration);
}

async::Future<void> CallPeerMediaAnswerRemoteDescriptionPeer::setRemoteDescription(CallSessionDescription description) const {
    return _engine->setRemoteDescription(std::move(description));
}

}  // namespace trivalo::calls
