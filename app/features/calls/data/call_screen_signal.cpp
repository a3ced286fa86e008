/*
 * Reads screen share signals and their envelopes strictly, and reduces an SDP text to a short
 * layout string. The checks go through require, so the first broken rule throws and no partly read
 * value gets out. CallScreenSignalEvent::fromJson first ties the envelope to its scope and then
 * leaves the inner signal to CallScreenSignal::fromJson, which looks at the length of an SDP but
 * not at its content. The content is checked separately by callScreenSdpLayout, which splits the
 * text into a header and media sections and has sectionEntry check them in order.
 */
#include "features/calls/data/call_screen_signal.h"

#include <QStringList>

#include <string_view>
#include <vector>

namespace trivalo::calls {

using namespace formatting;

namespace {

// Being noreturn, it lets the compiler know that nothing after a call to it runs.
[[noreturn]] void reject() { throw FormatException(invalidScreenSignalingText()); }

void require(bool condition) {
    if (!condition) reject();
}

// A JSON string of 1 to `maximum` UTF-16 code units.
bool isTextUpTo(const Json& value, qsizetype maximum) {
    if (!isText(value)) return false;
    const qsizetype length = utf16Length(toQString(value));
    return length >= 1 && length <= maximum;
}

// A value that is not an integer gives an empty integerValue and is refused. With minimum and
// maximum equal this is a test for one exact number, as used for the version and the revisions.
bool isIntegerIn(const Json& value, std::int64_t minimum, std::int64_t maximum) {
    const auto number = integerValue(value);
    return number && *number >= minimum && *number <= maximum;
}

// The order matters as well as the names: CallScreenSignal::fromJson builds its copy in this
// order. The views point at string literals, so they stay valid after the return.
std::vector<std::string_view> keysOf(CallScreenSignalType type) {
    switch (type) {
    case CallScreenSignalType::offer:
    case CallScreenSignalType::answer:
        return {"type", "sdp"};
    case CallScreenSignalType::iceCandidate:
        return {"type", "candidate", "sdpMid", "sdpMLineIndex"};
    case CallScreenSignalType::iceEnd:
        return {"type"};
    }
    return {};
}

// The caller must have made sure that the value is a JSON string. The comparison is exact, so
// "Offer" gives no type.
std::optional<CallScreenSignalType> signalTypeOf(const Json& value) {
    for (auto type : {CallScreenSignalType::offer, CallScreenSignalType::answer, CallScreenSignalType::iceCandidate,
                      CallScreenSignalType::iceEnd}) {
        if (toQString(value) == toWire(type)) return type;
    }
    return std::nullopt;
}

// The keys of `object` are exactly `keys` (ordered_json cannot hold a key twice).
bool hasExactly(const Json& object, std::initializer_list<std::string_view> keys) {
    if (object.size() != keys.size()) return false;
    for (auto key : keys) {
        if (!hasKey(object, key)) return false;
    }
    return true;
}

// Only ASCII digits count, and empty text is refused. That also catches doubled or trailing spaces
// in a media line, which leave an empty field after the split.
bool isDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

// The allowed characters leave out space, colon and comma. Mids can therefore be joined by spaces
// in the bundle line and by ":" and "," in the layout without becoming ambiguous.
bool isMidValue(const QString& text) {
    if (text.isEmpty() || text.size() > 32) return false;
    for (QChar c : text) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                             c == u'_' || c == u'-';
        if (!allowed) return false;
    }
    return true;
}

// Tab, line feed and carriage return are let through; the other characters below 0x20 are not.
bool isForbiddenControl(QChar c) {
    const char16_t u = c.unicode();
    return u <= 0x08 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F);
}

bool isDirectionLine(const QString& line) {
    return line == u"a=sendrecv" || line == u"a=sendonly" || line == u"a=recvonly" || line == u"a=inactive";
}

// One media section: its "kind:mid" entry, after checking the section's own rules.
QString sectionEntry(const QStringList& section, bool includeSystemAudio, bool offer, QStringList& kinds,
                     QStringList& mids) {
    // Drops the "m=" and splits the rest: "m=video 9 UDP/TLS/RTP/SAVPF 96" gives the kind "video",
    // the port "9", the protocol and one payload type. Fewer than four fields would mean no
    // payload type, and the indexing below relies on the count.
    const QStringList fields = section.front().mid(2).split(u' ');
    require(fields.size() >= 4);
    const QString& kind = fields[0];
    require(kind == u"video" || (includeSystemAudio && kind == u"audio"));
    // kinds and mids are shared by the calls for one SDP and filled at the end of each, so a
    // second video section or a repeated mid is found when the later section is read.
    require(!kinds.contains(kind));
    const QString& port = fields[1];
    require(isDigits(port));
    // Past its leading zeros, a port of more than five digits is out of range (and would overflow).
    qsizetype firstDigit = 0;
    while (firstDigit + 1 < port.size() && port[firstDigit] == u'0') ++firstDigit;
    // "00443" has two leading zeros and three digits left, giving 443. "000" keeps its last zero
    // and then fails the range check as 0. Five digits are at most 99999, which toInt can hold.
    require(port.size() - firstDigit <= 5);
    const int portValue = port.mid(firstDigit).toInt();
    require(portValue >= 1 && portValue <= 65535);
    require(fields[2] == u"UDP/TLS/RTP/SAVPF");
    for (qsizetype i = 3; i < fields.size(); ++i) require(isDigits(fields[i]));

    std::optional<QString> mid;
    std::optional<QString> direction;
    bool rtcpMux = false;
    // Only the section's own lines are looked at. A direction or "a=rtcp-mux" standing in the
    // header does not count for the section.
    for (const QString& line : section) {
        if (line.startsWith(u"a=mid:")) {
            require(!mid);
            mid = line.mid(6);
        }
        // A second direction line is refused even if it repeats the first, so the section can
        // never carry two conflicting directions.
        if (isDirectionLine(line)) {
            require(!direction);
            direction = line;
        }
        rtcpMux = rtcpMux || line == u"a=rtcp-mux";
    }
    // The test of mid comes first because the two after it dereference it; a section without
    // "a=mid:" ends here.
    require(mid && isMidValue(*mid) && !mids.contains(*mid));
    require(direction && *direction == (offer ? u"a=sendonly" : u"a=recvonly"));
    require(rtcpMux);
    kinds.append(kind);
    mids.append(*mid);
    return kind + u':' + *mid;
}

}  // namespace

QString invalidScreenSignalingText() { return QStringLiteral("Invalid screen signaling"); }

QString toWire(CallScreenSignalType type) {
    switch (type) {
    case CallScreenSignalType::offer:
        return QStringLiteral("offer");
    case CallScreenSignalType::answer:
        return QStringLiteral("answer");
    case CallScreenSignalType::iceCandidate:
        return QStringLiteral("iceCandidate");
    case CallScreenSignalType::iceEnd:
        return QStringLiteral("iceEnd");
    }
    return {};
}

// Checks in stages: object, known type, exact key set, then the values. Matching the key count and
// finding each expected key leaves no room for an extra one, and makes the at() calls below
// certain to find their key.
CallScreenSignal CallScreenSignal::fromJson(const Json& value) {
    require(value.is_object());
    const Json* typeValue = findField(value, "type");
    require(typeValue && isText(*typeValue));
    const auto type = signalTypeOf(*typeValue);
    require(type.has_value());
    const auto keys = keysOf(*type);
    require(value.size() == keys.size());
    for (auto key : keys) require(hasKey(value, key));

    switch (*type) {
    case CallScreenSignalType::offer:
    case CallScreenSignalType::answer:
        require(isTextUpTo(value.at("sdp"), callScreenSignalLimits::maxSdpLength));
        break;
    case CallScreenSignalType::iceCandidate: {
        require(isTextUpTo(value.at("candidate"), callScreenSignalLimits::maxCandidateLength));
        const Json& mid = value.at("sdpMid");
        require(mid.is_null() || isTextUpTo(mid, callScreenSignalLimits::maxSdpMidLength));
        const Json& index = value.at("sdpMLineIndex");
        require(index.is_null() || isIntegerIn(index, 0, callScreenSignalLimits::maxSdpMLineIndex));
        break;
    }
    case CallScreenSignalType::iceEnd:
        break;
    }

    // The copy is rebuilt in the order of keysOf, so {"sdp", "type"} on the way in becomes
    // {"type", "sdp"}. Two signals that differ only in the order of their top-level keys therefore
    // compare equal and serialize to the same text.
    Json copy = Json::object();
    for (auto key : keys) copy[std::string(key)] = value.at(std::string(key));
    return CallScreenSignal(*type, std::move(copy));
}

QString CallScreenSignal::sdp() const {
    const Json* value = findField(*_json, "sdp");
    return value ? toQString(*value) : QString();
}

QString CallScreenSignal::toString() const {
    return QStringLiteral("CallScreenSignal(%1, redacted)").arg(toWire(_type));
}

CallScreenSignalEvent CallScreenSignalEvent::fromJson(const Json& envelope, const CallScreenSignalScope& scope) {
    require(envelope.is_object());
    require(hasExactly(envelope, {"version", "callId", "callRevision", "screenRevision", "peerGeneration", "shareId",
                                  "eventId", "sequence", "signal"}));
    require(isIntegerIn(envelope.at("version"), 1, 1));
    // Checked before shareId is dereferenced below. A scope that is not accepted, or has no share,
    // refuses even an envelope that is otherwise well formed.
    require(scope.accepted && scope.shareId.has_value());
    const auto sameText = [&](const char* key, const QString& expected) {
        const Json& value = envelope.at(key);
        return isText(value) && toQString(value) == expected;
    };
    const auto sameInteger = [&](const char* key, std::int64_t expected) {
        return isIntegerIn(envelope.at(key), expected, expected);
    };
    require(sameText("callId", scope.callId));
    require(sameInteger("callRevision", scope.expectedCallRevision));
    require(sameInteger("peerGeneration", scope.peerGeneration));
    require(sameInteger("screenRevision", scope.screenRevision));
    require(sameText("shareId", *scope.shareId));
    const Json& eventId = envelope.at("eventId");
    require(isText(eventId) && isCallScreenId(toQString(eventId)));
    // Only the range is checked here. Whether the number follows the previous one is for the
    // receiver to decide, since this reader keeps no state.
    require(isIntegerIn(envelope.at("sequence"), 1, callScreenSignalLimits::maxEnvelopes));
    return CallScreenSignalEvent{toQString(eventId), *integerValue(envelope.at("sequence")),
                                 CallScreenSignal::fromJson(envelope.at("signal"))};
}

QString CallScreenSignalEvent::toString() const {
    return QStringLiteral("CallScreenSignalEvent(%1, redacted)").arg(sequence);
}

QString callScreenSdpLayout(const QString& sdp, bool includeSystemAudio, bool offer) {
    // split returns at least one piece even for empty text, so front() is valid; the empty piece
    // then fails the comparison with "v=0".
    QStringList lines = sdp.split(u'\n');
    // The last piece has no line feed after it, so a carriage return there ends no line.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].endsWith(u'\r')) lines[i].chop(1);
    }
    require(lines.front() == u"v=0");
    for (const QString& line : lines) {
        for (QChar c : line) require(!isForbiddenControl(c));
    }

    QStringList header;
    std::vector<QStringList> sections;
    // Lines before the first "m=" form the header, and later ones belong to the latest section. If
    // the text ends in a line feed, the empty last piece lands in the last section, where it
    // matches no rule and does no harm.
    for (const QString& line : lines) {
        if (line.startsWith(u"m=")) {
            sections.push_back({line});
        } else if (sections.empty()) {
            header.append(line);
        } else {
            sections.back().append(line);
        }
    }
    // Together with the ban on repeated kinds, this count means that a share with system audio has
    // exactly one video and one audio section, in either order.
    require(sections.size() == (includeSystemAudio ? 2u : 1u));

    QStringList kinds;
    QStringList mids;
    QStringList entries;
    for (const QStringList& section : sections) {
        entries.append(sectionEntry(section, includeSystemAudio, offer, kinds, mids));
    }

    std::optional<QString> bundle;
    for (const QString& line : header) {
        if (line.startsWith(u"a=group:BUNDLE")) {
            require(!bundle);
            bundle = line;
        }
    }
    // The bundle must list the mids in section order. For "video:0,audio:1" only "a=group:BUNDLE 0
    // 1" passes; "a=group:BUNDLE 1 0" is refused.
    require(bundle && *bundle == QStringLiteral("a=group:BUNDLE ") + mids.join(u' '));
    return entries.join(u',');
}

// Takes copies of the values, so the scope keeps describing this state when a newer one arrives. A
// newer screen revision needs a new scope.
CallScreenSignalScope CallScreenSignalScope::of(const CallScreenState& state) {
    return CallScreenSignalScope{state.context.callId(),
                                 state.context.expectedCallRevision(),
                                 state.context.peerGeneration(),
                                 state.screenRevision,
                                 state.status == CallScreenShareStatus::accepted,
                                 state.share ? std::optional<QString>(state.share->shareId) : std::nullopt};
}

}  // namespace trivalo::calls
