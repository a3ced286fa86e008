/*
 * Decides which call and chat notices reach the desktop and keeps them in step with settings, time
 * and the user until they end. Requests arrive through handleCall from the app or showPushNotice
 * from a push, and both lead to show. Clicks arrive as window messages and become queued actions
 * that the app collects with takePending. Live notices are kept by id, and noticeTick applies to
 * them the same noticeValid test that admitted them. One ring at most plays, tied to one call id,
 * and an ended call is remembered for a while so a late invitation stays silent.
 */
#include "notice_engine.h"

#include "native_window.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <random>

namespace trivalo::host::notices {

namespace {

constexpr std::string_view kCallType = "call.invite";
constexpr std::string_view kChatType = "chat.message";
constexpr int kTickIntervalMs = 1000;
constexpr std::size_t kTitleLimit = 63;
constexpr std::size_t kBodyLimit = 255;
constexpr std::size_t kAppNameLimit = 64;
constexpr std::size_t kCallerNameLimit = 100;
constexpr std::size_t kMaxCallerNameBytes = 4096;
constexpr std::size_t kMinAvatarBytes = 33;
constexpr std::size_t kMaxAvatarBytes = 65536;
constexpr int kMaxAvatarSide = 96;
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// A missing key and a value of another kind both read as empty text. The reference points into the
// map or to the static string, so it must not outlive the arguments.
const std::string& textOf(const NoticeArguments& arguments, std::string_view key) {
    static const std::string empty;
    const auto found = arguments.find(key);
    return found != arguments.end() && found->second.kind == NoticeValue::Kind::Text ? found->second.text : empty;
}

bool switchOf(const NoticeArguments& arguments, std::string_view key, bool fallback) {
    const auto found = arguments.find(key);
    return found != arguments.end() && found->second.kind == NoticeValue::Kind::Bool ? found->second.flag : fallback;
}

// A caller name may not reorder or hide the text around it, nor break the line.
bool blankedInName(char16_t unit) {
    // Goes further than blankedUnit for general text: it also covers the C1 controls, the single
    // direction marks and the line and paragraph separators.
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0x061C || unit == 0x200E || unit == 0x200F ||
           (unit >= 0x2028 && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
}

// A random (version 4) GUID as lower-case text with dashes; empty when no randomness is at hand.
std::string newNoticeKey() {
    std::array<std::uint8_t, 16> bytes{};
    try {
        std::random_device device;
        // Each draw supplies 32 bits, spread over four bytes with the lowest first.
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            const unsigned value = device();
            for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(value >> (8 * k));
        }
    } catch (...) {
        return {};
    }
    // Sets the version and variant bits and leaves the rest random: 0xAB in byte 6 becomes 0x4B,
    // and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    key.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) key.push_back('-');
        key.push_back(digits[bytes[i] >> 4]);
        key.push_back(digits[bytes[i] & 0x0F]);
    }
    return key;
}

bool callAheadInRange(int64_t expiresAt, int64_t now) {
    // The first two tests make both times non-negative and ordered, so the subtraction cannot
    // overflow. A call expiring exactly now is already out of range.
    return now >= 0 && now < expiresAt && expiresAt - now <= NoticeEngine::kMaxCallAheadMs;
}

}  // namespace

NoticeEngine::NoticeEngine(NoticeEngineParts parts)
    : _window(parts.window),
      _clock(parts.clock),
      _shell(std::move(parts.shell)),
      _toastPresenter(std::move(parts.toastPresenter)),
      _pngProbe(std::move(parts.pngProbe)),
      _callApp(std::move(parts.callApp)),
      _taskbarCreatedMessage(parts.taskbarCreatedMessage) {}

NoticeEngine::~NoticeEngine() {
    // Closing notices still uses the shell and the toast presenter, so this has to run before
    // either is released.
    resetNotices();
    _pendingActions.clear();
    _recentKeys.clear();
    _cancelledCalls.clear();
    _toastPresenter.reset();
    _shell.reset();
}

void NoticeEngine::setAccountConfigured(std::function<void(const std::string& accountId)> callback) {
    _accountConfigured = std::move(callback);
}

// Numbers travel as decimal text. Missing, malformed, negative and overflowing values all give -1:
// "12x", "+5" and "-5" alike. Callers rely on that: as an expiry -1 is long past, and as
// quietUntil it silences every notice.
int64_t NoticeEngine::readNumber(const NoticeArguments& arguments, std::string_view key) {
    const std::string& text = textOf(arguments, key);
    const char* first = text.data();
    const char* last = first + text.size();
    const std::size_t digitsFrom = !text.empty() && text.front() == '-' ? 1 : 0;
    if (text.size() == digitsFrom) return -1;
    if (!std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digitsFrom), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || value < 0) return -1;
    return value;
}

std::u16string NoticeEngine::callerName(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > kMaxCallerNameBytes) return {};
    std::optional<std::u16string> name = noticeTextFromUtf8(utf8);
    if (!name) return {};
    for (char16_t& unit : *name) {
        if (blankedInName(unit)) unit = u' ';
    }
    if (name->size() > kCallerNameLimit) {
        name->resize(kCallerNameLimit);
        // If unit 100 is the first half of a surrogate pair it is dropped, leaving 99 units.
        if (name->back() >= 0xD800 && name->back() <= 0xDBFF) name->pop_back();
    }
    // Tested after blanking, so a name made up of controls alone also counts as no name.
    if (std::all_of(name->begin(), name->end(), [](char16_t unit) { return unit == u' '; })) return {};
    return std::move(*name);
}

// The size and signature are checked before the probe has to parse anything. Without a probe no
// picture is accepted.
bool NoticeEngine::avatarAccepted(std::span<const std::uint8_t> png, const PngProbe& probe) {
    if (png.size() < kMinAvatarBytes || png.size() > kMaxAvatarBytes) return false;
    if (!std::equal(kPngSignature.begin(), kPngSignature.end(), png.begin())) return false;
    if (!probe) return false;
    const std::optional<PngImageInfo> info = probe(png);
    return info && info->frameCount == 1 && info->width >= 1 && info->width <= kMaxAvatarSide && info->height >= 1 &&
           info->height <= kMaxAvatarSide && info->pixelsReadable;
}

// The one rule for whether a notice may exist, used on showing, on each tick and again on a click.
// An empty account id refuses everything, a quiet time of -1 never ends, and a notice is already
// over at the moment it expires.
bool NoticeEngine::noticeValid(const LiveNotice& notice, int64_t now) const {
    if (_config.accountId.empty() || _config.accountId != notice.recipientId) return false;
    if (_config.quietUntil < 0 || now < _config.quietUntil) return false;
    if (now >= notice.expiresAt) return false;
    return notice.isCall() ? _config.calls : _config.messages;
}

// Expired entries can linger until rememberCancelledCall trims them, so the time is compared here
// as well.
bool NoticeEngine::isCallCancelled(std::string_view callId, int64_t now) const {
    return std::any_of(_cancelledCalls.begin(), _cancelledCalls.end(),
                       [&](const auto& entry) { return entry.first == callId && now < entry.second; });
}

// Just a definite "off" counts; an unknown setting or a missing presenter does not block notices.
bool NoticeEngine::toastsKnownDisabled() {
    if (!_toastPresenter) return false;
    const ToastSetting setting = _toastPresenter->toastSetting(_config);
    return setting.known && !setting.enabled;
}

void NoticeEngine::invokeApp(std::string_view method, const NoticeTextMap* arguments) {
    if (_callApp) _callApp(method, arguments);
}

// Arguments that a method refuses still get a null reply; "not implemented" is kept for unknown
// method names.
NoticeReply NoticeEngine::handleCall(std::string_view method, const NoticeArguments& arguments) {
    if (method == "configure") {
        configure(arguments);
    } else if (method == "show") {
        show(arguments);
    } else if (method == "updateCaller") {
        updateCaller(arguments);
    } else if (method == "cancelCall") {
        cancelCall(textOf(arguments, "callId"));
    } else if (method == "foregroundRingtone") {
        foregroundRingtone(arguments);
    } else if (method == "permission") {
        return NoticeReply::of(permission());
    } else if (method == "openSettings") {
        return NoticeReply::of(_shell->openSettings());
    } else if (method == "takePending") {
        return takePending(arguments);
    } else {
        return NoticeReply::notImplemented();
    }
    return NoticeReply::null();
}

void NoticeEngine::configure(const NoticeArguments& arguments) {
    const std::string& language = textOf(arguments, "language");
    noticeLanguage.store(static_cast<int>(language == "en"   ? NoticeLanguage::English
                                          : language == "pt" ? NoticeLanguage::Portuguese
                                                             : NoticeLanguage::System));
    NoticeConfig next;
    next.appName = sanitizeNoticeText(textOf(arguments, "appName"), kAppNameLimit, u"Trivalo");
    const std::string& accountId = textOf(arguments, "accountId");
    // A malformed id becomes empty, which makes noticeValid refuse every notice until a proper
    // account is configured.
    next.accountId = isNoticeId(accountId) ? accountId : std::string();
    next.messages = switchOf(arguments, "messages", false);
    next.calls = switchOf(arguments, "calls", false);
    next.preview = switchOf(arguments, "preview", false);
    // Unlike the other switches this one defaults to on, so leaving it out hides content rather
    // than exposing it.
    next.lockContent = switchOf(arguments, "lockContent", true);
    next.messageSound = switchOf(arguments, "messageSound", false);
    next.callSound = switchOf(arguments, "callSound", false);
    next.callTone = callToneNumber(textOf(arguments, "callTone"));
    next.quietUntil = readNumber(arguments, "quietUntil");

    // Has to be worked out while _config still holds the old account, since it is replaced below.
    const bool newAccount = next.accountId != _config.accountId;
    // What was shown under the old rules must not outlive them: another account's notices, or
    // content the user just chose to hide.
    if (newAccount || (_config.preview && !next.preview) || (!_config.lockContent && next.lockContent)) {
        resetNotices();
    }
    // For the same account the list is kept even through a reset, so an ended call stays
    // suppressed after a settings change.
    if (newAccount) _cancelledCalls.clear();
    _config = std::move(next);
    // Applies the new switches, quiet time and tone at once to what is still live, including a
    // ring in progress.
    noticeTick();
    if (_accountConfigured) _accountConfigured(_config.accountId);
}

// Ids run from 1 to 65535 and then start again at 1, as 65535 % 65535 + 1 = 1. They must fit 16
// bits because the tray callback carries the id in half of lParam, and 0 means no popup. Ids still
// in use are skipped.
uint32_t NoticeEngine::nextNoticeId() {
    do {
        _lastNoticeId = (_lastNoticeId % 65535) + 1;
    } while (_liveNotices.contains(_lastNoticeId));
    return _lastNoticeId;
}

// Checks the request, makes room, then tries the toast, with the tray balloon as its fallback. A
// call also tries the popup and the ring. The notice is recorded when at least one of these
// worked; a request that fails a check is dropped silently.
void NoticeEngine::show(const NoticeArguments& arguments) {
    const std::string& type = textOf(arguments, "type");
    const bool isCall = type == kCallType;
    if (!isCall && type != kChatType) return;
    const int64_t now = this->now();
    LiveNotice notice;
    notice.recipientId = textOf(arguments, "recipientId");
    notice.conversationId = textOf(arguments, "conversationId");
    notice.itemId = textOf(arguments, isCall ? "callId" : "messageId");
    // A chat notice gets a fixed lifetime from now. A call without a readable expiry gets -1 and
    // is refused by noticeValid.
    notice.expiresAt = isCall ? readNumber(arguments, "expiresAt") : now + kChatLifetimeMs;
    if (!isNoticeId(notice.itemId)) return;
    if (isCall) {
        if (!notice.conversationId.empty() || notice.expiresAt - now > kMaxCallAheadMs) return;
        if (isCallCancelled(notice.itemId, now)) return;
    } else if (!isNoticeId(notice.conversationId)) {
        return;
    }
    if (!noticeValid(notice, now)) return;
    if (_shell->isAppForeground() || !_shell->toastsEnabled()) return;
    // The type is part of the key, so a call and a message with the same id do not hide each
    // other. The same item arriving both by push and from the app is shown once.
    std::string key = type + notice.itemId;
    if (std::find(_recentKeys.begin(), _recentKeys.end(), key) != _recentKeys.end()) return;

    // Clears expired notices first, so a valid one is not evicted while a dead one still takes a
    // place.
    noticeTick();
    if (_liveNotices.size() >= kMaxLiveNotices) {
        // The map runs in ascending id, so the first of equal expiries is the lowest id.
        const auto earliest = std::min_element(_liveNotices.begin(), _liveNotices.end(), [](const auto& a, const auto& b) {
            return a.second.expiresAt < b.second.expiresAt;
        });
        closeNotice(earliest->first, false);
    }
    const uint32_t id = nextNoticeId();

    std::u16string title;
    std::u16string body;
    if (isCall) {
        title = localizedNoticeText(text::callTitlePt, text::callTitleEn);
        body = localizedNoticeText(text::callBodyPt, text::callBodyEn);
    } else {
        const std::u16string genericTitle = localizedNoticeText(text::chatTitlePt, text::chatTitleEn);
        const std::u16string genericBody = localizedNoticeText(text::chatBodyPt, text::chatBodyEn);
        // The sender's words are shown just when previews are on and lock-screen hiding is off;
        // otherwise the generic texts stand in.
        if (_config.preview && !_config.lockContent) {
            title = sanitizeNoticeText(textOf(arguments, "title"), kTitleLimit, genericTitle);
            body = sanitizeNoticeText(textOf(arguments, "body"), kBodyLimit, genericBody);
        } else {
            title = genericTitle;
            body = genericBody;
        }
    }
    const bool chatSound = !isCall && _config.messageSound;
    const bool showCaller = isCall && _config.preview && !_config.lockContent;

    bool presented = false;
    bool toastShown = false;
    if (_toastPresenter) {
        const ToastShowResult result =
            _toastPresenter->showToast(_config, id, title, body, isCall, chatSound, notice.expiresAt, showCaller);
        // Toasts switched off is the user's choice, so it ends the whole notice: no balloon, popup
        // or ring follows. Other failures go on to the balloon.
        if (result == ToastShowResult::SwitchedOff) return;
        toastShown = result == ToastShowResult::ShownOrDeferred;
        presented = toastShown;
    }
    if (!toastShown) presented = _shell->showBalloon(id, title, body, chatSound, isCall);
    bool ringing = false;
    if (isCall) {
        // Tried even when the toast or balloon failed, since the popup or the ring alone is enough
        // to keep the call.
        notice.popupShown = _shell->canShowPopup() && _shell->showCallPopup(id, _config);
        ringing = _config.callSound && _shell->acceptsNotifications() && startRingtone(notice.itemId, notice.expiresAt);
    }
    // Nothing reached the user, so no key is remembered and a later delivery of the same item can
    // try again.
    if (!presented && !notice.popupShown && !ringing) return;

    // Stored before the caller is requested, because updateCaller looks the notice up in the map
    // and compares the key kept there.
    LiveNotice& live = _liveNotices[id] = std::move(notice);
    // A balloon has no place for caller details, so a request is made just when a popup or toast
    // can take them.
    if (isCall && (live.popupShown || toastShown)) requestCaller(live, now);
    _recentKeys.push_back(std::move(key));
    if (_recentKeys.size() > kMaxRecentKeys) _recentKeys.pop_front();
    _window.setTimer(kNoticeTickTimerId, kTickIntervalMs);
}

// Asks the app who is calling and ties the answer to this notice by a fresh random key. The old
// request is cleared first, so when a check fails no key remains and updateCaller refuses any
// answer.
void NoticeEngine::requestCaller(LiveNotice& notice, int64_t now) {
    notice.callerRequest = {};
    const bool allowed = _config.preview && !_config.lockContent;
    if (!allowed || !isNoticeId(notice.recipientId) || !isNoticeId(notice.itemId)) return;
    if (!callAheadInRange(notice.expiresAt, now)) return;
    std::string key = newNoticeKey();
    if (key.empty()) return;
    // Filled in before the app is called, so an answer that comes back during the call already
    // finds its key.
    notice.callerRequest = {notice.recipientId, notice.itemId, std::move(key), notice.expiresAt};
    const NoticeTextMap request = {
        {"type", std::string(kCallType)},
        {"recipientId", notice.callerRequest.recipientId},
        {"callId", notice.callerRequest.callId},
        {"expiresAt", std::to_string(notice.callerRequest.expiresAt)},
        {"noticeKey", notice.callerRequest.noticeKey},
    };
    invokeApp("callerRequested", &request);
}

// Accepts caller details for a live call when recipient, call id and notice key all equal those
// sent by requestCaller. An answer to an earlier notice of the same call carries another key and
// is ignored.
void NoticeEngine::updateCaller(const NoticeArguments& arguments) {
    const int64_t now = this->now();
    const std::string& callId = textOf(arguments, "callId");
    auto found = std::find_if(_liveNotices.begin(), _liveNotices.end(), [&](const auto& entry) {
        const LiveNotice& notice = entry.second;
        return notice.isCall() && notice.itemId == callId && !_config.accountId.empty() &&
               notice.recipientId == _config.accountId && noticeValid(notice, now);
    });
    if (found == _liveNotices.end()) return;
    const uint32_t id = found->first;
    const LiveNotice& notice = found->second;
    const CallerRequest& request = notice.callerRequest;
    if (request.noticeKey.empty() || request.recipientId != _config.accountId) return;
    if (!callAheadInRange(request.expiresAt, now)) return;
    const auto exact = [&](std::string_view key, const std::string& expected) {
        const auto value = arguments.find(key);
        return value != arguments.end() && value->second.kind == NoticeValue::Kind::Text && value->second.text == expected;
    };
    if (!exact("recipientId", request.recipientId) || !exact("callId", request.callId) ||
        !exact("noticeKey", request.noticeKey)) {
        return;
    }

    CallerInfo info;
    // The settings are checked again at this point. If content must stay hidden, the update goes
    // out with empty caller fields.
    if (_config.preview && !_config.lockContent) {
        const std::string& kind = textOf(arguments, "callKind");
        if (kind == "video") info.kindText = localizedNoticeText(text::videoCallPt, text::videoCallEn);
        if (kind == "voice") info.kindText = localizedNoticeText(text::voiceCallPt, text::voiceCallEn);
        info.name = callerName(textOf(arguments, "name"));
        const auto thumbnail = arguments.find("thumbnail");
        // A picture is passed on just together with a usable name.
        if (!info.name.empty() && thumbnail != arguments.end() && thumbnail->second.kind == NoticeValue::Kind::Bytes &&
            avatarAccepted(thumbnail->second.bytes, _pngProbe)) {
            info.avatarPng = thumbnail->second.bytes;
        }
    }
    if (_toastPresenter) _toastPresenter->updateToast(id, info);
    if (notice.popupShown && _shell->canShowPopup()) _shell->updateCallPopup(id, info);
}

// Ends whatever belongs to the call: its ring, its notices and any queued action, so a click made
// before the cancellation does not open a dead call.
void NoticeEngine::cancelCall(const std::string& callId) {
    if (!_ringingCallId.empty() && _ringingCallId == callId) stopRingtone();
    // Ids are gathered first because closeNotice erases from the map and would invalidate the
    // loop's iterator.
    std::vector<uint32_t> closing;
    for (const auto& [id, notice] : _liveNotices) {
        if (notice.isCall() && notice.itemId == callId) closing.push_back(id);
    }
    for (const uint32_t id : closing) closeNotice(id, false);
    std::erase_if(_pendingActions, [&](const LiveNotice& action) { return action.isCall() && action.itemId == callId; });
}

// With the app in front, the request itself starts or stops the ring after the full set of checks.
// In the background it can just stop a ring that no valid call notice stands behind.
void NoticeEngine::foregroundRingtone(const NoticeArguments& arguments) {
    const int64_t now = this->now();
    const std::string& callId = textOf(arguments, "callId");
    const int64_t expiresAt = readNumber(arguments, "expiresAt");
    if (isCallCancelled(callId, now)) return;
    if (_shell->isAppForeground()) {
        // The expiry is compared with now before the subtraction, so an unreadable expiry of -1
        // fails early.
        const bool ring = !_config.accountId.empty() && textOf(arguments, "recipientId") == _config.accountId &&
                          isNoticeId(callId) && now < expiresAt && expiresAt - now <= kMaxCallAheadMs &&
                          _config.callSound && _config.quietUntil >= 0 && now >= _config.quietUntil;
        if (ring) {
            startRingtone(callId, expiresAt);
        } else {
            stopRingtone();
        }
        return;
    }
    // Behind other windows the call's own notice decides about the ring.
    const bool governed =
        isRinging() && std::any_of(_liveNotices.begin(), _liveNotices.end(), [&](const auto& entry) {
            return entry.second.isCall() && entry.second.itemId == _ringingCallId && noticeValid(entry.second, now);
        });
    if (!governed) stopRingtone();
}

// The same call with the same tone keeps playing without a restart, and its first deadline stands.
// Otherwise the old ring stops before the new one starts. On failure no call id or deadline is
// recorded, and false is returned.
bool NoticeEngine::startRingtone(const std::string& callId, int64_t deadline) {
    const int tone = _config.callTone;
    if (isRinging() && _ringingCallId == callId && _ringingTone == tone) return true;
    stopRingtone();
    if (!_shell->playRingtone(true, tone)) return false;
    _ringingTone = tone;
    _ringingCallId = callId;
    _ringDeadline = deadline;
    _window.setTimer(kNoticeTickTimerId, kTickIntervalMs);
    return true;
}

void NoticeEngine::stopRingtone() {
    if (!isRinging()) return;
    _shell->playRingtone(false, _ringingTone);
    _ringingCallId.clear();
    _ringDeadline = 0;
}

// Removes a notice from each place it may appear. keepRingtone is set when the user opens the app
// from the notice, so the ring goes on while the app comes forward. An unknown id is ignored,
// which makes repeated calls harmless.
void NoticeEngine::closeNotice(uint32_t noticeId, bool keepRingtone) {
    const auto found = _liveNotices.find(noticeId);
    if (found == _liveNotices.end()) return;
    const LiveNotice& notice = found->second;
    if (!keepRingtone && notice.isCall() && isRinging() && notice.itemId == _ringingCallId) stopRingtone();
    if (notice.popupShown) _shell->closeCallPopup(noticeId);
    // `notice` refers into the map, so it must not be used after this erase.
    _liveNotices.erase(found);
    // The tray icon is removed when the presenter is absent or reports that it removed no toast
    // for this id, mirroring the fallback in show.
    if (!_toastPresenter || !_toastPresenter->removeToast(noticeId)) _shell->removeTrayIcon(noticeId);
}

// Brings ring, notices and queued actions in line with the current time and settings. It runs on
// the timer, but also after "configure" and before show and takePending act, so those work on
// fresh state.
void NoticeEngine::noticeTick() {
    const int64_t now = this->now();
    if (isRinging()) {
        // With the app in front, sound switch, quiet time and deadline are enough. In the
        // background the call switch and the system's notification state must allow the ring too.
        const bool mayRing = now < _ringDeadline && _config.callSound && _config.quietUntil >= 0 &&
                             now >= _config.quietUntil &&
                             (_shell->isAppForeground() || (_config.calls && _shell->toastsEnabled() &&
                                                            _shell->acceptsNotifications() && !toastsKnownDisabled()));
        if (!mayRing) stopRingtone();
    }
    // A tone changed by "configure" takes over the ring that plays.
    if (isRinging()) startRingtone(std::string(_ringingCallId), _ringDeadline);

    // Closing a notice changes the map, so the walk uses a copy of the ids and looks each one up
    // again.
    std::vector<uint32_t> ids;
    ids.reserve(_liveNotices.size());
    for (const auto& entry : _liveNotices) ids.push_back(entry.first);
    for (const uint32_t id : ids) {
        const auto found = _liveNotices.find(id);
        if (found == _liveNotices.end()) continue;
        LiveNotice& notice = found->second;
        if (!noticeValid(notice, now)) {
            closeNotice(id, false);
            continue;
        }
        // Here just the popup goes. The notice stays live, so its toast or tray icon can still be
        // clicked.
        if (notice.popupShown && (_shell->isAppForeground() || !_shell->toastsEnabled() || !_shell->canShowPopup() ||
                                  toastsKnownDisabled())) {
            _shell->closeCallPopup(id);
            notice.popupShown = false;
        }
    }
    std::erase_if(_pendingActions, [&](const LiveNotice& action) { return !noticeValid(action, now); });
    // The timer stops when nothing is left to watch; show and startRingtone set it again.
    if (_liveNotices.empty() && !isRinging()) _window.killTimer(kNoticeTickTimerId);
}

// Drops everything shown, queued or remembered as shown, but keeps the cancelled calls. With the
// recent keys gone, the same item may be shown again.
void NoticeEngine::resetNotices() {
    stopRingtone();
    _window.killTimer(kNoticeTickTimerId);
    while (!_liveNotices.empty()) closeNotice(_liveNotices.begin()->first, false);
    _pendingActions.clear();
    _recentKeys.clear();
}

// Hands over the oldest queued action, one for each call, so the app repeats the request until it
// gets null. A request for another account leaves the queue as it is.
NoticeReply NoticeEngine::takePending(const NoticeArguments& arguments) {
    noticeTick();
    if (_pendingActions.empty() || textOf(arguments, "accountId") != _config.accountId || _config.accountId.empty() ||
        !_shell->toastsEnabled()) {
        return NoticeReply::null();
    }
    const LiveNotice action = std::move(_pendingActions.front());
    _pendingActions.pop_front();
    const bool isCall = action.isCall();
    NoticeTextMap map = {{"type", std::string(isCall ? kCallType : kChatType)}, {"recipientId", action.recipientId}};
    // Opening is the default meaning, so "open" is left out of the reply and the other actions are
    // named.
    if (!action.action.empty() && action.action != "open") map.emplace_back("action", action.action);
    if (isCall) {
        map.emplace_back("callId", action.itemId);
        map.emplace_back("expiresAt", std::to_string(action.expiresAt));
    } else {
        map.emplace_back("conversationId", action.conversationId);
        map.emplace_back("messageId", action.itemId);
    }
    return NoticeReply::of(std::move(map));
}

std::string NoticeEngine::permission() {
    if (!_shell->toastsEnabled()) return "denied";
    // The presenter is asked just when an account is set and at least one kind of notice is on.
    if (!_config.accountId.empty() && (_config.messages || _config.calls) && toastsKnownDisabled()) return "denied";
    return "granted";
}

// Turns a click into a queued action and tells the app to fetch it. The notice closes in any case;
// if it has expired or toasts are off, nothing is queued.
void NoticeEngine::userAction(uint32_t noticeId, const std::string& action) {
    const auto found = _liveNotices.find(noticeId);
    if (found == _liveNotices.end()) return;
    // closeNotice erases the map entry, so the action needs its own copy.
    LiveNotice copy = found->second;
    closeNotice(noticeId, action == "open");
    if (!noticeValid(copy, now()) || !_shell->toastsEnabled() || toastsKnownDisabled()) return;
    copy.action = action;
    // A full queue loses its oldest action, so the latest click is kept.
    if (_pendingActions.size() >= kMaxPendingActions) _pendingActions.pop_front();
    _pendingActions.push_back(std::move(copy));
    // Reading, muting or declining is done from the notice itself; only the others need the app.
    if (action != "read" && action != "mute" && action != "decline") _shell->bringToFront();
    // Carries no arguments: the app learns what was chosen by calling takePending.
    invokeApp("opened", nullptr);
}

// Entries are added at the back with one fixed lifetime, so the oldest sit in front and trimming
// can stop at the first one still valid. A full list gives up its oldest entry. A call already
// remembered keeps its first expiry.
void NoticeEngine::rememberCancelledCall(const std::string& callId, int64_t now) {
    while (!_cancelledCalls.empty() &&
           (_cancelledCalls.front().second <= now || _cancelledCalls.size() >= kMaxCancelledCalls)) {
        _cancelledCalls.pop_front();
    }
    if (!isCallCancelled(callId, now)) _cancelledCalls.emplace_back(callId, now + kCancelledCallMs);
}

void NoticeEngine::showPushNotice(const WnsNotice& notice) {
    if (notice.callEnded) {
        if (notice.recipientId != _config.accountId || !isNoticeId(notice.callId)) return;
        // Remembered even when no notice is live, because the end of a call can arrive before its
        // invitation.
        rememberCancelledCall(notice.callId, now());
        cancelCall(notice.callId);
        return;
    }
    // Builds the arguments that "show" takes from the app, so a push passes the same checks. It
    // sets no title or body, so a chat notice gets the generic texts.
    NoticeArguments arguments{{"recipientId", NoticeValue::of(notice.recipientId)}};
    if (!notice.callId.empty()) {
        arguments["type"] = NoticeValue::of(std::string(kCallType));
        arguments["callId"] = NoticeValue::of(notice.callId);
        arguments["expiresAt"] = NoticeValue::of(notice.expiresAt);
    } else {
        arguments["type"] = NoticeValue::of(std::string(kChatType));
        arguments["conversationId"] = NoticeValue::of(notice.conversationId);
        arguments["messageId"] = NoticeValue::of(notice.messageId);
    }
    show(arguments);
}

// Routes the window messages meant for notices; true means the message was consumed. Toast
// messages without a presenter fall through to the later tests.
bool NoticeEngine::handleWindowMessage(const HostMessage& message) {
    const bool other = message.kind == HostMessageKind::Other;
    const bool timer = message.kind == HostMessageKind::Timer;
    if (other && message.platformId == kPopupDecisionMessage) {
        // Reads until nothing is left, since one message need not match one decision. A decision
        // whose notice has gone, or whose popup was already closed by a tick, is dropped.
        for (PopupDecision decision = _shell->popupState(); decision.present; decision = _shell->popupState()) {
            const auto found = _liveNotices.find(decision.noticeId);
            if (found != _liveNotices.end() && found->second.popupShown) {
                userAction(decision.noticeId, decision.accepted ? "accept" : "decline");
            }
        }
        return true;
    }
    if (timer && message.timerId == kDeferredToastTimerId && _toastPresenter) {
        _toastPresenter->showDeferredToasts();
        return true;
    }
    if (other && message.platformId == kToastActivationMessage && _toastPresenter) {
        // Activations are drained in the same way, and each one ends in userAction like a popup or
        // tray click.
        while (std::optional<ToastActivation> activation = _toastPresenter->takeActivation()) {
            userAction(activation->noticeId, activation->action);
        }
        return true;
    }
    if (other && _taskbarCreatedMessage != 0 && message.platformId == _taskbarCreatedMessage) {
        // Every tray icon went with the old taskbar.
        resetNotices();
        // Acted on but reported as not consumed, so the caller can still handle the broadcast
        // itself.
        return false;
    }
    if (timer && message.timerId == kNoticeTickTimerId) {
        noticeTick();
        return true;
    }
    if (other && message.platformId == kTrayCallbackMessage) {
        // The upper half holds the notice id and the lower half the event: 0x00070405 is event
        // 0x0405 for notice 7.
        const auto lParam = static_cast<uint32_t>(message.lParam);
        const uint32_t noticeId = (lParam >> 16) & 0xFFFF;
        const uint32_t event = lParam & 0xFFFF;
        // userAction closes the notice, so a second event from the same click finds no live id and
        // does nothing.
        if (_liveNotices.contains(noticeId) &&
            (event == kTraySelect || event == kTrayKeySelect || event == kTrayBalloonClick)) {
            userAction(noticeId, "open");
        }
        return true;
    }
    return false;
}

}  // namespace trivalo::host::notices
