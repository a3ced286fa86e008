/*
 * Derives what the chat bar draws from one stored ChatHeaderInputs value, the presence and typing
 * callbacks and the layout metrics. The getters keep no cached results: they work from that state
 * on each call and build on one another, so title() feeds monogram() and avatarKind() feeds
 * avatarUrl(). Setters replace a piece of state and then publish through _changes, while the
 * refresh calls only publish, since the callbacks are asked again on each read. User actions run
 * the other way: methods such as tapTitle() test the same getters that drive the drawing, then
 * emit a request signal.
 */
#include "features/conversations/presentation/chat/header/chat_header_model.h"

#include "core/localization/ui_language.h"
#include "features/conversations/presentation/chat/header/chat_header_rules.h"

namespace trivalo::conversations {

using localization::translate;

namespace {

// Text made only of whitespace counts as blank, so a saved name of "  " falls through to the
// conversation's own title.
bool nonBlank(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

}  // namespace

ChatHeaderModel::ChatHeaderModel(QObject* parent) : QObject(parent) { _changes.start(); }

ChatHeaderModel::~ChatHeaderModel() = default;

void ChatHeaderModel::setInputs(ChatHeaderInputs inputs) {
    // Equal inputs publish nothing. The comparison is the defaulted one, so a field added to
    // ChatHeaderInputs takes part in it without a change here.
    if (inputs == _inputs) return;
    _inputs = std::move(inputs);
    _changes.publish();
}

// An empty function is accepted: peerPresence() tests it before calling and then reports the
// presence as unknown.
void ChatHeaderModel::setPresenceSource(PresenceOf presenceOf) {
    _presenceOf = std::move(presenceOf);
    _changes.publish();
}

void ChatHeaderModel::setTypingSource(TypingNow typingNow) {
    _typingNow = std::move(typingNow);
    _changes.publish();
}

void ChatHeaderModel::setLayoutMetrics(double width, double textScale) {
    _width = width;
    _textScale = textScale;
    _changes.publish();
}

// No state changes here. The new presence is picked up when the getters call the source again.
void ChatHeaderModel::refreshPresence() { _changes.publish(); }

void ChatHeaderModel::refreshTyping() { _changes.publish(); }

ChatHeaderModel::Mode ChatHeaderModel::mode() const {
    // There is no default branch, so a compiler with switch warnings on can point out a mode added
    // to the inputs but not mapped here.
    switch (_inputs.mode) {
    case ChatHeaderInputs::Mode::selecting: return Mode::Selecting;
    case ChatHeaderInputs::Mode::searching: return Mode::Searching;
    case ChatHeaderInputs::Mode::normal: break;
    }
    return Mode::Normal;
}

std::optional<Contact> ChatHeaderModel::peer() const {
    if (_inputs.group) return std::nullopt;
    return chat_header::peerContact(_inputs.displayed.members, _inputs.currentUserId);
}

QString ChatHeaderModel::title() const {
    // The placeholder must not leak the name of a conversation another session owns.
    if (_inputs.masked) return translate(QStringLiteral("Conversa"));
    // Comes before the saved name, so the personal title wins when both are set. The dereference
    // rests on personal(), which is has_value() of this same optional.
    if (personal()) return *_inputs.personalTitle;
    if (!_inputs.group && nonBlank(_inputs.savedName)) return _inputs.savedName->trimmed();
    return _inputs.displayed.title;
}

ChatHeaderModel::AvatarKind ChatHeaderModel::avatarKind() const {
    if (_inputs.masked) return AvatarKind::Monogram;
    if (_inputs.group) return AvatarKind::Group;
    // Tested before the peer is looked up, so a personal conversation keeps its mark even when a
    // member with a picture could be found.
    if (personal()) return AvatarKind::Bookmark;
    const std::optional<Contact> other = peer();
    // An empty URL counts as no picture, and the letters are drawn instead.
    if (other && other->avatarUrl && !other->avatarUrl->isEmpty()) return AvatarKind::Picture;
    return AvatarKind::Monogram;
}

QString ChatHeaderModel::avatarUrl() const {
    switch (avatarKind()) {
    case AvatarKind::Group: return _inputs.displayed.avatarUrl.value_or(QString());
    // peer() is dereferenced without a check because avatarKind() answers Picture only after
    // finding a peer with a non-empty URL in the same inputs. Loosening that test would make this
    // read an empty optional.
    case AvatarKind::Picture: return peer()->avatarUrl.value_or(QString());
    case AvatarKind::Bookmark:
    case AvatarKind::Monogram: break;
    }
    return {};
}

// Built from title() and not from the stored name, so a masked header shows the placeholder's
// letter: an untranslated "Conversa" gives "C".
QString ChatHeaderModel::monogram() const { return chat_header::monogram(title()); }

bool ChatHeaderModel::showsPeerActivity() const { return !_inputs.group && !_inputs.masked && _inputs.available; }

std::optional<RemotePresence> ChatHeaderModel::peerPresence() const {
    // The current user's id is required because peerContact() without it accepts the first member
    // that has an id, who may be the user.
    if (!showsPeerActivity() || !_presenceOf || !_inputs.currentUserId) return std::nullopt;
    const std::optional<Contact> other = peer();
    if (!other) return std::nullopt;
    return _presenceOf(other->id);
}

bool ChatHeaderModel::typing() const { return showsPeerActivity() && _typingNow && _typingNow(); }

ChatHeaderModel::SubtitleKind ChatHeaderModel::subtitleKind() const {
    if (_inputs.group) return SubtitleKind::MemberCount;
    // The typing line takes the subtitle's place while it shows.
    if (typing()) return SubtitleKind::None;
    const std::optional<RemotePresence> presence = peerPresence();
    if (!presence) return SubtitleKind::None;
    if (presence->status == RemotePresenceStatus::online) return SubtitleKind::Online;
    // An offline peer gets a line only when a last-seen time is known; a status other than online
    // or offline leaves the subtitle empty.
    if (presence->status == RemotePresenceStatus::offline && presence->lastSeen) return SubtitleKind::LastSeen;
    return SubtitleKind::None;
}

QString ChatHeaderModel::subtitleText() const {
    switch (subtitleKind()) {
    case SubtitleKind::MemberCount:
        // A group whose member count is unknown reads as 0.
        return QString::number(_inputs.displayed.memberCount.value_or(0)) + translate(QStringLiteral(" membros"));
    case SubtitleKind::Online: return QStringLiteral("Online");
    case SubtitleKind::LastSeen:
    case SubtitleKind::None: break;
    }
    return {};
}

QDateTime ChatHeaderModel::lastSeenAt() const {
    if (subtitleKind() != SubtitleKind::LastSeen) return {};
    // Both dereferences rely on subtitleKind() having just found a presence with a last-seen time.
    // peerPresence() asks the source again, so the source has to give the same answer within one
    // read.
    return peerPresence()->lastSeen->toDateTime();
}

QString ChatHeaderModel::presenceKey() const { return QStringLiteral("chat-presence-") + _inputs.displayed.id; }

// Excludes the personal conversation, just as titleKey() returns an empty key for it; the two must
// stay in step or titleTapped would carry no key.
bool ChatHeaderModel::titleTappable() const { return mode() == Mode::Normal && !personal(); }

QString ChatHeaderModel::titleKey() const {
    if (personal()) return {};
    return _inputs.group ? QStringLiteral("open-group-details") : QStringLiteral("open-direct-conversation-info");
}

bool ChatHeaderModel::compact() const { return chat_header::isCompact(_width, _textScale); }

double ChatHeaderModel::toolbarHeight() const { return chat_header::toolbarHeight(_textScale); }

bool ChatHeaderModel::callButtonsVisible() const {
    return mode() == Mode::Normal && !_inputs.group && _inputs.available && _inputs.callButtonsOffered;
}

// Includes visibility, so callers that start a call need only this one test to cover mode, group,
// availability and the page's own switch.
bool ChatHeaderModel::callButtonsEnabled() const { return callButtonsVisible() && _inputs.callButtonsEnabled; }

bool ChatHeaderModel::searchButtonVisible() const { return mode() == Mode::Normal && !personal(); }

void ChatHeaderModel::tapTitle() {
    // Checked here as well as in the drawing, because QML can invoke this method whatever the bar
    // shows at that moment.
    if (titleTappable()) emit titleTapped(titleKey());
}

void ChatHeaderModel::startVideoCall() {
    if (callButtonsEnabled()) emit videoCallRequested();
}

void ChatHeaderModel::startVoiceCall() {
    if (callButtonsEnabled()) emit voiceCallRequested();
}

void ChatHeaderModel::forwardSelection() {
    // The mode is tested too: selectionNonEmpty is a separate input and may still be true after
    // the page has left selecting mode.
    if (mode() == Mode::Selecting && _inputs.selectionNonEmpty) emit forwardSelectionRequested();
}

void ChatHeaderModel::copySelection() {
    if (mode() == Mode::Selecting && _inputs.selectionNonEmpty) emit copySelectionRequested();
}

}  // namespace trivalo::conversations
