/*
 * Keeps one record per notice id and drives the desktop's notification service from those records.
 * Showing a notice draws a fresh random key, which tags the toast, prefixes its buttons' arguments
 * and later identifies a click. A call may be recorded but not yet shown; its caller's details or
 * the deferral timer then send it through the update path. Clicks run the other way: any thread
 * queues them in a locked inbox and posts a wake-up, and the window's thread matches them against
 * the records. The records themselves have no lock, so they must stay on that thread.
 */
#include "toast_presenter.h"

#include "native_window.h"
#include "system_notice_shell.h"
#include "toast_platform.h"

#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <span>
#include <vector>

namespace trivalo::host::notices {
namespace {

// A caller toast waits this long for its caller's name and picture before it shows generic texts.
constexpr int kCallerWaitMs = 700;
// Clicks the window has not taken yet; a burst beyond this loses its oldest.
constexpr std::size_t kInboxCapacity = 32;
// A key alone (32) up to a key with the longest verb ("/decline", 40).
constexpr std::size_t kShortestArgument = 32;
constexpr std::size_t kLongestArgument = 40;
// Of these 16 digits 15 are random and the thirteenth is the fixed version digit, so two live
// toasts practically never share a tag.
constexpr std::size_t kTagLength = 16;
// In bytes. A picture of exactly this size is still written; a larger one is left out and the
// toast shows without it.
constexpr std::size_t kLargestAvatar = 65536;

// A toast's buttons: what they say, and the argument suffix and action a click on them brings back.
struct Verb {
    std::u16string_view suffix;
    const char* action;
    std::u16string_view portuguese;
    std::u16string_view english;
};
constexpr Verb kCallVerbs[] = {
    {u"/accept", "accept", u"Aceitar", u"Accept"},
    {u"/decline", "decline", u"Recusar", u"Decline"},
};
constexpr Verb kChatVerbs[] = {
    {u"/reply", "reply", u"Responder", u"Reply"},
    {u"/read", "read", u"Marcar como lida", u"Mark as read"},
    {u"/mute", "mute", u"Silenciar", u"Mute"},
};

// The buttons a toast shows and the clicks accepted for it both come from this table, so they stay
// in step. A suffix longer than eight characters also needs a larger kLongestArgument, or its
// clicks are dropped before they are queued.
std::span<const Verb> verbsOf(bool isCall) {
    if (isCall) return kCallVerbs;
    return kChatVerbs;
}

// 32 upper-case hexadecimal digits of a random (version 4) UUID; empty when no randomness is at hand.
std::u16string newToastKey() {
    uint8_t bytes[16];
    // The random source may throw. The empty key then makes showToast fail and writeAvatar go
    // without a picture.
    try {
        std::random_device device;
        for (std::size_t i = 0; i < sizeof bytes; i += 4) {
            const uint32_t word = device();
            for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = uint8_t(word >> (8 * j));
        }
    } catch (...) {
        return {};
    }
    // The high half of byte 6 becomes 4, so 0xA7 turns into 0x47; the top two bits of byte 8
    // become 10, so 0xFF turns into 0xBF.
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    constexpr char16_t digits[] = u"0123456789ABCDEF";
    std::u16string key;
    key.reserve(32);
    for (const uint8_t byte : bytes) {
        key.push_back(digits[byte >> 4]);
        key.push_back(digits[byte & 0x0F]);
    }
    return key;
}

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only files this presenter could have written are swept: anything else in the folder stays.
bool isLeftoverAvatar(const std::u16string& name) {
    constexpr std::u16string_view extension = u".png";
    // Exactly 36 characters: the 32 digits writeAvatar takes from newToastKey, then the extension.
    if (name.size() != 32 + extension.size() || !name.ends_with(extension)) return false;
    for (std::size_t i = 0; i < 32; ++i) {
        if (!isHexDigit(name[i])) return false;
    }
    return true;
}

// Shared with the platform's activation path, which may outlive the presenter and call from any
// thread: it holds the inbox weakly, so late clicks find nothing to queue into.
struct Inbox {
    // Guards `arguments` only. `post` is set in the presenter's constructor, before the platform
    // is started, and is only read after that.
    std::mutex mutex;
    std::deque<std::u16string> arguments;
    PostToWindow post;

    void push(const std::u16string& argument) {
        // Only the length is checked here; whether the text belongs to a toast is decided by match
        // on the window's thread, where the records may be read.
        if (argument.size() < kShortestArgument || argument.size() > kLongestArgument) return;
        {
            std::lock_guard lock(mutex);
            if (arguments.size() >= kInboxCapacity) arguments.pop_front();
            arguments.push_back(argument);
        }
        // Posted after the lock is released, so a post that led straight into take() would not
        // deadlock.
        HostMessage wake = HostMessage::of(HostMessageKind::Other);
        wake.platformId = kToastActivationMessage;
        if (post) post(wake);
    }

    std::optional<std::u16string> take() {
        std::lock_guard lock(mutex);
        if (arguments.empty()) return std::nullopt;
        std::u16string argument = std::move(arguments.front());
        arguments.pop_front();
        return argument;
    }
};

// `title` and `body` stay the texts given to showToast. An update does not overwrite them, so one
// without a name or kind text falls back to them. `shown` is false while a call waits for its
// caller.
struct ToastRecord {
    std::u16string key;
    std::u16string title;
    std::u16string body;
    bool isCall = false;
    bool sound = false;
    bool shown = false;
    int64_t expiresAt = 0;
    std::optional<AvatarFile> avatar;

    std::u16string tag() const { return key.substr(0, kTagLength); }
};

}  // namespace

struct ToastPresenter::State {
    NativeWindow& window;
    std::unique_ptr<ToastPlatform> platform;
    const Clock& clock;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    bool started = false;
    bool avatarsUsable = false;
    std::map<uint32_t, ToastRecord> toasts;

    State(NativeWindow& w, std::unique_ptr<ToastPlatform> p, const Clock& c) : window(w), platform(std::move(p)), clock(c) {}

    bool start(const NoticeConfig& config) {
        std::weak_ptr<Inbox> weakInbox = inbox;
        const bool ok = platform->start(config.appName, [weakInbox](const std::u16string& argument) {
            if (const auto alive = weakInbox.lock()) alive->push(argument);
        });
        if (!ok) return false;
        started = true;
        avatarsUsable = platform->prepareAvatarFolder();
        if (avatarsUsable) {
            // No picture of this run exists yet, since writeAvatar refuses until `avatarsUsable`
            // is set, so a matching name cannot belong to a live record.
            for (const std::u16string& name : platform->avatarFolderFiles()) {
                if (isLeftoverAvatar(name)) platform->deleteAvatarFile(name);
            }
        }
        // Toasts of an earlier run would bring back keys no record knows.
        platform->removeGroup(std::u16string(kToastGroup));
        return true;
    }

    // The file gets a random name of its own rather than the toast's key, so a new picture can lie
    // beside the one it replaces. No result means a toast without a picture, not a failed update.
    std::optional<AvatarFile> writeAvatar(const std::vector<uint8_t>& png) {
        if (!avatarsUsable || png.empty() || png.size() > kLargestAvatar) return std::nullopt;
        const std::u16string key = newToastKey();
        if (key.empty()) return std::nullopt;
        return platform->createAvatarFile(key + u".png", png);
    }

    void dropAvatar(std::optional<AvatarFile>& avatar) {
        if (avatar) platform->deleteAvatarFile(avatar->name);
        avatar.reset();
    }

    // The texts come in separately because they may be the caller's instead of the record's. Tag
    // and group are the same for every content of one record, which is what makes a second show
    // replace the first.
    static ToastContent contentOf(const ToastRecord& record, const std::u16string& title, const std::u16string& body,
                                  const std::optional<AvatarFile>& avatar, bool suppressPopup) {
        ToastContent content;
        content.key = record.key;
        content.tag = record.tag();
        content.title = title;
        content.body = body;
        for (const Verb& verb : verbsOf(record.isCall)) {
            content.buttons.push_back({localizedNoticeText(verb.portuguese, verb.english), record.key + std::u16string(verb.suffix)});
        }
        content.isCall = record.isCall;
        content.silent = !record.sound;
        content.expiresAt = record.expiresAt;
        content.avatar = avatar;
        content.suppressPopup = suppressPopup;
        return content;
    }

    // The bare key is a click on the toast itself. Otherwise the whole rest must equal a suffix of
    // this kind of toast: the key with "/reply" gives "reply" for a chat and nothing for a call.
    // The returned pointers are string literals and so outlive the record.
    std::optional<const char*> match(const ToastRecord& record, const std::u16string& argument) const {
        if (!argument.starts_with(record.key)) return std::nullopt;
        const std::u16string_view rest = std::u16string_view(argument).substr(record.key.size());
        if (rest.empty()) return "open";
        for (const Verb& verb : verbsOf(record.isCall)) {
            if (rest == verb.suffix) return verb.action;
        }
        return std::nullopt;
    }
};

ToastPresenter::ToastPresenter(NativeWindow& window, std::unique_ptr<ToastPlatform> platform, const Clock& clock,
                               PostToWindow post)
    : _state(std::make_unique<State>(window, std::move(platform), clock)) {
    _state->inbox->post = std::move(post);
}

ToastPresenter::~ToastPresenter() {
    _state->window.killTimer(kDeferredToastTimerId);
    while (!_state->toasts.empty()) removeToast(_state->toasts.begin()->first);
    // Comes after the withdrawals, which still call the platform. It also ends the platform before
    // the inbox; plain member destruction would take them in the opposite order.
    _state->platform.reset();
}

ToastSetting ToastPresenter::toastSetting(const NoticeConfig& config) {
    if (!_state->started && !_state->start(config)) return {false, false};
    return _state->platform->setting();
}

ToastShowResult ToastPresenter::showToast(const NoticeConfig& config, uint32_t noticeId, const std::u16string& title,
                                          const std::u16string& body, bool isCall, bool sound, int64_t expiresAt,
                                          bool showCaller) {
    const ToastSetting setting = toastSetting(config);
    if (!setting.known) return ToastShowResult::Failed;
    if (!setting.enabled) return ToastShowResult::SwitchedOff;
    ToastRecord record{newToastKey(), title, body, isCall, sound, false, expiresAt, std::nullopt};
    if (record.key.empty()) return ToastShowResult::Failed;
    // A record left under a reused id would keep its toast and picture for ever.
    removeToast(noticeId);
    // Only a call toast ever receives its caller; a chat toast that waited would never show.
    const bool waits = showCaller && isCall && _state->window.setTimer(kDeferredToastTimerId, kCallerWaitMs);
    // When the timer cannot be set, `waits` is false and the call shows at once with its generic
    // texts instead of waiting for a timer that will not fire.
    if (!waits) {
        if (!_state->platform->show(State::contentOf(record, title, body, std::nullopt, false))) {
            return ToastShowResult::Failed;
        }
        record.shown = true;
    }
    // emplace leaves an existing entry untouched, so this relies on the removeToast above having
    // cleared the id.
    _state->toasts.emplace(noticeId, std::move(record));
    return ToastShowResult::ShownOrDeferred;
}

bool ToastPresenter::updateToast(uint32_t noticeId, const CallerInfo& info) {
    const auto found = _state->toasts.find(noticeId);
    if (found == _state->toasts.end() || !found->second.isCall) return false;
    ToastRecord& record = found->second;
    // The new picture is written before the show and the old one deleted only after it, so the
    // toast on screen does not lose its file while it is being replaced.
    std::optional<AvatarFile> avatar = _state->writeAvatar(info.avatarPng);
    const std::u16string& title = info.name.empty() ? record.title : info.name;
    const std::u16string& body = info.kindText.empty() ? record.body : info.kindText;
    // The last argument is `shown`: false for a call that waited, so it pops up now, and true for
    // one already on screen, which is replaced quietly.
    if (!_state->platform->show(State::contentOf(record, title, body, avatar, record.shown))) {
        // The record does not own the new picture yet, so removeToast would miss it; that call
        // deletes only the previous one.
        _state->dropAvatar(avatar);
        removeToast(noticeId);
        return false;
    }
    record.shown = true;
    // Runs for an update without a picture too, since the toast now showing no longer refers to
    // the old file.
    _state->dropAvatar(record.avatar);
    record.avatar = std::move(avatar);
    return true;
}

bool ToastPresenter::removeToast(uint32_t noticeId) {
    const auto found = _state->toasts.find(noticeId);
    if (found == _state->toasts.end()) return false;
    ToastRecord& record = found->second;
    const std::u16string tag = record.tag();
    // Only a call already shown is taken off the screen; a chat toast is just removed from the
    // history.
    if (record.isCall && record.shown) _state->platform->hide(tag);
    _state->platform->removeFromHistory(tag, std::u16string(kToastGroup));
    _state->dropAvatar(record.avatar);
    // Must come last, because `record` refers into the erased entry.
    _state->toasts.erase(found);
    return true;
}

void ToastPresenter::showDeferredToasts() {
    _state->window.killTimer(kDeferredToastTimerId);
    const int64_t now = wallMs(_state->clock);
    // The ids are collected first because updateToast erases the record when showing fails, which
    // would invalidate the loop over the map.
    std::vector<uint32_t> waiting;
    for (const auto& [id, record] : _state->toasts) {
        // The comparison is strict: a call that expires at 5000 is no longer shown when the clock
        // reads 5000.
        if (!record.shown && record.expiresAt > now) waiting.push_back(id);
    }
    // Empty caller details make updateToast use the record's own title and body.
    for (const uint32_t id : waiting) updateToast(id, CallerInfo{});
}

std::optional<ToastActivation> ToastPresenter::takeActivation() {
    // A click that matches no record, such as one on a toast removed meanwhile, is discarded and
    // the next is tried. The first match returns at once and leaves later clicks queued for
    // another call.
    while (const std::optional<std::u16string> argument = _state->inbox->take()) {
        for (const auto& [id, record] : _state->toasts) {
            if (const auto action = _state->match(record, *argument)) return ToastActivation{id, *action};
        }
    }
    return std::nullopt;
}

void ToastPresenter::pushActivation(const std::u16string& argument) {
    _state->inbox->push(argument);
}

}  // namespace trivalo::host::notices
