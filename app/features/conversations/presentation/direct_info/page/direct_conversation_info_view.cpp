/*
 * Computes what the direct conversation info page shows from one bundle of inputs. The steps
 * depend on their order: session and history ownership decide whether the page is hidden, and
 * visibility and block state then decide whether personal details, avatar and status may be used.
 * The only memory between calls is the present key, which the caller keeps and passes back in. A
 * second function words the mute state in Portuguese or English.
 */
#include "features/conversations/presentation/direct_info/page/direct_conversation_info_view.h"

#include "core/localization/ui_language.h"

namespace trivalo::conversations {

namespace {

// Returns a copy of the first match, so the result does not depend on the list staying alive.
std::optional<Contact> memberWithId(const QList<Contact>& members, const QString& id) {
    for (const Contact& member : members) {
        if (member.id == id) return member;
    }
    return std::nullopt;
}

// The summary's own mute, for a page without a repository to ask.
bool initiallyMuted(const std::optional<ConversationSummary>& summary, const formatting::Instant& now) {
    // A mute without an expiry lasts indefinitely. With one, the comparison is strict: a mute
    // expiring at 10:00 is already over at 10:00.
    if (!summary || !summary->isMuted()) return false;
    return !summary->muteExpiresAt() || now < *summary->muteExpiresAt();
}

// Pads to at least two digits: 7 becomes 07, and 12 stays 12.
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

// The present key is both input and output: it must survive between calls for the same page, or a
// removed conversation cannot be told from one never seen. The details reader is called at most
// once, and may be empty.
DirectInfoView deriveDirectInfoView(const DirectInfoInputs& in, std::optional<DirectInfoPresentKey>& presentKey,
                                    const std::function<std::optional<contacts::ContactPersonalDetails>()>& readDetails) {
    DirectInfoView v;
    const QString& peerId = in.args.peerUserId;
    v.apiMode = in.apiMode;

    // Lifecycle state and lookup.
    const std::optional<DirectConversationLifecycleState>& lifecycle = in.apiMode ? in.lifecycle : std::nullopt;
    // Outside API mode the lookup and lifecycle inputs are ignored, even if the caller filled them
    // in.
    DirectConversationLookupState lookup = in.apiMode ? in.lookup : DirectConversationLookupState{};
    v.lookupPhase = lookup.phase;
    v.summary = lookup.conversation;

    // Remote contact.
    if (v.summary) v.remoteContact = memberWithId(v.summary->members(), peerId);

    // Local conversation.
    if (in.apiMode) v.localConversation = in.localConversation;

    // History readiness and owner.
    v.historyNotReady = in.localHistoryEnabled && (in.historyReading || in.historyIssue);
    // With local history off there is no owner to compare. With it on, both user and generation
    // must agree: history of user u1 at generation 2 does not match a current generation of 3.
    v.historyOwnerMatches = !in.localHistoryEnabled ||
                            (in.historyIdentity && in.currentUserId && in.historyIdentity->userId == *in.currentUserId &&
                             in.historyIdentity->generation == in.currentGeneration);

    // Same session.
    v.sameSession = in.currentIdentity.has_value() && in.currentIdentity == in.capturedIdentity;

    // Present key.
    if (in.apiMode && v.sameSession && v.historyOwnerMatches && v.localConversation) {
        // Written only when the conversation is really present. The identity can be dereferenced
        // because sameSession already requires it to be set.
        presentKey = DirectInfoPresentKey{*in.currentIdentity, in.args.conversationId, peerId};
    }

    // Hidden.
    if (in.apiMode) {
        // Tells a conversation that vanished from one not yet known. If c1 was shown for this
        // identity and peer and is now missing, the page hides; if it was never present, the page
        // falls back to the remote or route data.
        const bool seenThenGone = !v.localConversation && in.currentIdentity && presentKey &&
                                  *presentKey == DirectInfoPresentKey{*in.currentIdentity, in.args.conversationId, peerId};
        // A missing conversation also hides the page while history is still reading or has an
        // issue, since its absence proves nothing yet.
        v.hidden = !v.sameSession || !v.historyOwnerMatches || (!v.localConversation && v.historyNotReady) || seenThenGone;
    }

    // Peer member.
    if (v.localConversation) v.peerMember = memberWithId(v.localConversation->members, peerId);

    // Block status.
    if (lifecycle) {
        // A peer without an entry leaves the block status empty, which is treated as available
        // below.
        const auto found = lifecycle->blockStatuses.find(peerId);
        if (found != lifecycle->blockStatuses.end()) v.blockStatus = found->second;
    }
    v.availability = v.blockStatus.value_or(DirectConnectionAvailability::available);
    // Set only when a status is known, so a missing status is not reported as an explicit answer.
    if (v.blockStatus) v.blockedByMe = v.availability == DirectConnectionAvailability::pausedByCurrentUser;
    v.available = v.availability == DirectConnectionAvailability::available;

    // Personal details.
    if (in.apiMode && !v.hidden && v.available && v.sameSession && !peerId.isEmpty() && readDetails) {
        // Runs after hidden and availability are settled, so a hidden page, a paused connection or
        // an empty peer id never triggers a read of details.
        v.personalDetails = readDetails();
    }

    // Display name.
    const std::optional<QString> detailsName = v.personalDetails ? v.personalDetails->displayName() : std::nullopt;
    // A name from the personal details wins over every other source. It cannot leak onto a hidden
    // page, because details are not read for one.
    if (detailsName) {
        v.displayName = *detailsName;
    } else if (v.hidden) {
        v.displayName = localization::ptEn(QStringLiteral("Conversa"), QStringLiteral("Chat"));
    } else if (!v.localConversation) {
        if (v.remoteContact) {
            v.displayName = v.remoteContact->name;
        } else if (v.summary) {
            // Reached when the summary does not list the peer among its members; the route's
            // fallback name is used only without any summary.
            v.displayName = v.summary->title();
        } else {
            v.displayName = in.args.fallback.name;
        }
    } else {
        v.displayName = v.peerMember ? v.peerMember->name : v.localConversation->title;
    }

    // Avatar URL: the first source that exists decides, even with an empty address.
    if (!v.hidden && v.available) {
        if (!v.localConversation) {
            if (v.remoteContact) {
                v.avatarUrl = v.remoteContact->avatarUrl;
            } else if (v.summary) {
                v.avatarUrl = v.summary->avatarUrl();
            } else {
                v.avatarUrl = in.args.fallback.avatarUrl;
            }
        } else if (v.peerMember) {
            // When a local conversation exists but the peer is not among its members, no other
            // source is tried and the avatar is left unset.
            v.avatarUrl = v.peerMember->avatarUrl;
        }
    }

    // Muted, pinned, archived.
    v.muted = in.hasRepository ? in.effectivelyMuted : initiallyMuted(v.summary, in.now);
    // Without a summary, both flags are false.
    v.pinned = v.summary && v.summary->isPinned();
    v.archived = v.summary && v.summary->isArchived();

    // Status user id.
    if (in.apiMode && v.sameSession && !v.hidden && v.available && !peerId.isEmpty()) v.statusUserId = peerId;
    return v;
}

QString directInfoMuteDescription(bool hasRepository, bool effectivelyMuted,
                                  const std::optional<ConversationSummary>& summary, bool english) {
    // Only a repository can establish that notifications are on. Without one, the text is chosen
    // from the summary alone.
    if (hasRepository && !effectivelyMuted) return localization::translate(QStringLiteral("As notificações estão ativas."));
    if (!summary || !summary->muteExpiresAt()) return QStringLiteral("Silenciada sempre.");
    // Converted to local time before being split, since the day as well as the hour can differ
    // between zones.
    const QDateTime at = summary->muteExpiresAt()->toLocal().toDateTime();
    const QDate date = at.date();
    const QTime time = at.time();
    const QString clock = twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute()) + QLatin1Char('.');
    // The month comes first in English and the day first in Portuguese: 5 March 2031 at 07:04
    // reads 03/05/2031, 07:04 here and 05/03/2031, 07:04 below.
    if (english) {
        return QStringLiteral("Muted until ") + twoDigits(date.month()) + QLatin1Char('/') + twoDigits(date.day()) +
               QLatin1Char('/') + QString::number(date.year()) + QStringLiteral(", ") + clock;
    }
    return QStringLiteral("Silenciada até ") + twoDigits(date.day()) + QLatin1Char('/') + twoDigits(date.month()) +
           QLatin1Char('/') + QString::number(date.year()) + QStringLiteral(", ") + clock;
}

}  // namespace trivalo::conversations
