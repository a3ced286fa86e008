#include "push/wns_bridge.h"

#include "native_window.h"
#include "notices/notice_config.h"
#include "push/notice_parser.h"

#include "core/platform/method_channel.h"
#include "core/platform/standard_method_codec.h"

#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace trivalo::host {
namespace {

const QString kInvalidArguments = QStringLiteral("invalid_arguments");
const QString kStorage = QStringLiteral("notification_storage");
const QString kInvalidAccountOrLease = QStringLiteral("Invalid account or lease.");
const QString kInvalidLease = QStringLiteral("Invalid lease.");
const QString kConsentUnavailable = QStringLiteral("Consent unavailable.");
const QString kConsentNotCleared = QStringLiteral("Consent could not be cleared.");
const QString kIdentityUnavailable = QStringLiteral("Installation identity unavailable.");

constexpr std::size_t kMaxLeaseBytes = 256;
constexpr std::size_t kMaxQueued = 32;
constexpr std::size_t kMaxRecent = 64;
constexpr int kBoundRefreshMs = 3'600'000;
constexpr int kReleaseRetryMs = 60'000;

// A key counts only when its value has the expected type; anything else reads as absent.
template <typename T>
const T* argument(const platform::EncodableMap* map, const char* key) {
    if (map == nullptr) return nullptr;
    const platform::EncodableValue* value = map->find(platform::EncodableValue(key));
    return value != nullptr ? value->getIf<T>() : nullptr;
}

std::optional<std::string> textArgument(const platform::EncodableMap* map, const char* key) {
    const QString* text = argument<QString>(map, key);
    if (text == nullptr) return std::nullopt;
    return text->toUtf8().toStdString();
}

HostMessage posted(uint32_t id) {
    HostMessage message = HostMessage::of(HostMessageKind::Other);
    message.platformId = id;
    return message;
}

bool isPosted(const HostMessage& message, uint32_t id) {
    return message.kind == HostMessageKind::Other && message.platformId == id;
}

}  // namespace

// What the provider's threads share with the window's thread, all of it under `mutex`. Every
// callback handed to the provider holds a reference, so a late one never reaches freed memory.
struct WnsBridge::Inbox {
    std::mutex mutex;
    PushWindow* window = nullptr;  // null once the bridge shuts down
    std::vector<std::pair<std::uint64_t, std::optional<WnsEndpoint>>> completions;
    std::uint64_t listenerGeneration = 0;
    bool foregroundPosted = false;
    std::optional<WnsNotice> foreground;
    std::deque<WnsNotice> queue;
    std::deque<std::pair<std::string, std::string>> recent;  // (conversationId, messageId)

    // A listener installed before the latest refresh, or after shutdown, delivers nothing.
    void deliver(std::string_view payload, std::uint64_t generation, const std::string& account, bool toHandler) {
        std::optional<WnsNotice> notice = push::parseNotice(payload);
        if (!notice || notice->recipientId != account) return;
        const std::lock_guard lock(mutex);
        if (generation != listenerGeneration || window == nullptr) return;
        if (notice->kind() != WnsNoticeKind::CallEnd && window->isForeground()) {
            // In front of the user an invitation is the app's own to show; a chat notice is
            // offered once per message.
            if (notice->kind() == WnsNoticeKind::CallInvitation) return;
            std::pair<std::string, std::string> key{notice->conversationId, notice->messageId};
            for (const auto& seen : recent) {
                if (seen == key) return;
            }
            if (!foregroundPosted && !window->post(posted(kPushForegroundMessage))) return;
            foregroundPosted = true;
            foreground = std::move(notice);
            recent.push_back(std::move(key));
            if (recent.size() > kMaxRecent) recent.pop_front();
            return;
        }
        if (!toHandler) return;
        if (queue.empty() && !window->post(posted(kPushQueueMessage))) return;
        if (queue.size() >= kMaxQueued) queue.pop_front();
        queue.push_back(std::move(*notice));
    }

    // Called exactly once per request, on any thread.
    void completed(std::uint64_t number, std::optional<WnsEndpoint> endpoint) {
        {
            const std::lock_guard lock(mutex);
            if (window != nullptr && window->post(posted(kPushCompletionsMessage))) {
                completions.emplace_back(number, std::move(endpoint));
                return;
            }
        }
        // Nobody will take it: the channel goes back to the service now.
        if (endpoint && endpoint->release) endpoint->release();
    }
};

WnsBridge::WnsBridge(platform::BinaryMessenger& messenger, NativeWindow& timers, std::unique_ptr<PushWindow> window,
                     std::unique_ptr<WnsProvider> provider, std::unique_ptr<DeviceIdentityStore> store,
                     const Clock& clock)
    : _messenger(messenger),
      _timers(timers),
      _window(std::move(window)),
      _store(std::move(store)),
      _provider(std::move(provider)),
      _clock(clock),
      _inbox(std::make_shared<Inbox>()),
      _registration([this](std::uint64_t number) { requestEndpoint(number); },
                    [this](const std::string& lease, const std::optional<std::string>& token) { report(lease, token); }) {
    _inbox->window = _window.get();
    platform::MethodChannel(channelName, _messenger)
        .setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            handle(call, *result);
        });
}

WnsBridge::~WnsBridge() {
    platform::MethodChannel(channelName, _messenger).setMethodCallHandler({});
    // A provider that keeps its channel across runs keeps it registered with the server too.
    if (!_account.empty() && _provider->keepsChannelOnExit() && consentIsAccount()) _registration.forgetCurrent();
    clear(std::nullopt, false);
    _timers.killTimer(kPushTimerId);
    std::vector<std::pair<std::uint64_t, std::optional<WnsEndpoint>>> completions;
    {
        const std::lock_guard lock(_inbox->mutex);
        _inbox->window = nullptr;
        completions = std::move(_inbox->completions);
        _inbox->completions.clear();
    }
    const std::int64_t now = nowSeconds();
    for (auto& [number, endpoint] : completions) _registration.complete(number, std::move(endpoint), now);
    _provider.reset();
    _store.reset();
}

void WnsBridge::setNoticeHandler(std::function<void(const WnsNotice&)> handler) { _noticeHandler = std::move(handler); }

void WnsBridge::setLaunchNotice(WnsNotice notice) { _launchNotice = std::move(notice); }

void WnsBridge::handle(const platform::MethodCall& call, platform::MethodResult& result) {
    const QString& method = call.method;
    if (method == QLatin1String("configured")) {
        result.success(_provider->isAvailable());
    } else if (method == QLatin1String("installation")) {
        const std::string id = _store->installationId();
        if (id.empty()) {
            result.error(kStorage, kIdentityUnavailable);
        } else {
            result.success(QString::fromStdString(id));
        }
    } else if (method == QLatin1String("takePending")) {
        // Notices reach the app as toasts on this host; nothing waits to be collected.
        result.success();
    } else if (method == QLatin1String("takeForeground")) {
        takeForeground(call, result);
    } else if (method == QLatin1String("stop")) {
        stop(call, result);
    } else if (method == QLatin1String("begin")) {
        begin(call, result);
    } else {
        result.notImplemented();
    }
}

void WnsBridge::begin(const platform::MethodCall& call, platform::MethodResult& result) {
    const auto* arguments = call.arguments.getIf<platform::EncodableMap>();
    const std::optional<std::string> lease = textArgument(arguments, "lease");
    const std::optional<std::string> accountId = textArgument(arguments, "accountId");
    const bool* ask = argument<bool>(arguments, "ask");
    // Arguments first: a malformed call is the app's fault on every device, push or not.
    if (!lease || lease->empty() || lease->size() > kMaxLeaseBytes || !accountId || !notices::isNoticeId(*accountId) ||
        ask == nullptr) {
        result.error(kInvalidArguments, kInvalidAccountOrLease);
        return;
    }
    if (!_provider->isAvailable() || !_store->acquireOwner()) {
        result.success(QStringLiteral("unknown"));
        return;
    }
    if (!_account.empty() && _account != *accountId) clear(std::nullopt, true);
    // Without asking, only the account that consented before, and not since withdrawn, goes on.
    const bool denied = !_provider->hasPermission() || (!*ask && (_cleared || _store->consent() != *accountId));
    if (denied) {
        clear(std::nullopt, true);
        result.success(QStringLiteral("denied"));
        return;
    }
    if (!_store->writeConsent(*accountId)) {
        result.error(kStorage, kConsentUnavailable);
        return;
    }
    const bool changed = _account != *accountId || _lease != *lease;
    _cleared = false;
    _account = *accountId;
    _lease = *lease;
    if (changed) refreshListener(true, true);
    result.success(QStringLiteral("granted"));
    _registration.begin(_account, _lease);
    _timers.setTimer(kPushTimerId, kBoundRefreshMs);
}

void WnsBridge::stop(const platform::MethodCall& call, platform::MethodResult& result) {
    const auto* arguments = call.arguments.getIf<platform::EncodableMap>();
    const platform::EncodableValue* leaseValue =
        arguments != nullptr ? arguments->find(platform::EncodableValue("lease")) : nullptr;
    if (arguments == nullptr || (leaseValue != nullptr && !leaseValue->isNull() && !leaseValue->is<QString>())) {
        result.error(kInvalidArguments, kInvalidLease);
        return;
    }
    const std::optional<std::string> lease = textArgument(arguments, "lease");
    if (!clear(lease, true)) {
        result.error(kStorage, kConsentNotCleared);
        return;
    }
    result.success();
}

void WnsBridge::takeForeground(const platform::MethodCall& call, platform::MethodResult& result) {
    const std::optional<std::string> lease = textArgument(call.arguments.getIf<platform::EncodableMap>(), "lease");
    if (!lease || lease->empty() || *lease != _lease || !foregroundCheck()) {
        result.success();
        return;
    }
    std::optional<WnsNotice> notice;
    {
        const std::lock_guard lock(_inbox->mutex);
        notice = std::exchange(_inbox->foreground, std::nullopt);
    }
    if (!notice || notice->recipientId != _account) {
        result.success();
        return;
    }
    result.success(platform::EncodableMap{
        {"type", QStringLiteral("chat.message")},
        {"recipientId", QString::fromStdString(notice->recipientId)},
        {"conversationId", QString::fromStdString(notice->conversationId)},
        {"messageId", QString::fromStdString(notice->messageId)},
    });
}

bool WnsBridge::clear(const std::optional<std::string>& lease, bool forGood) {
    // Another binding's leftover stop must not end the binding that replaced it.
    if (lease && *lease != _lease) return true;
    refreshListener(false, true);
    bool cleared = true;
    if (forGood) {
        cleared = _store->acquireOwner() && _store->writeConsent({});
        _launchNotice.reset();
        _cleared = true;
    }
    _account.clear();
    _lease.clear();
    _timers.killTimer(kPushTimerId);
    _registration.stop(lease);
    _provider->closeChannel();
    if (_registration.hasPendingReleases()) _timers.setTimer(kPushTimerId, kReleaseRetryMs);
    return cleared;
}

void WnsBridge::refreshListener(bool listen, bool reset) {
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(_inbox->mutex);
        generation = ++_inbox->listenerGeneration;
        _inbox->foreground.reset();
        if (reset) {
            _inbox->queue.clear();
            _inbox->recent.clear();
        } else {
            // A call end still matters once the app is out of sight: its ringing must stop.
            std::erase_if(_inbox->queue, [](const WnsNotice& notice) { return !notice.callEnded; });
        }
        _inbox->foregroundPosted = false;
    }
    const bool toHandler = static_cast<bool>(_noticeHandler);
    if ((listen || (toHandler && !reset)) && !_lease.empty() && !_account.empty()) {
        _provider->setCallback([inbox = _inbox, generation, account = _account, toHandler](std::string_view payload) {
            inbox->deliver(payload, generation, account, toHandler);
        });
    } else {
        _provider->setCallback({});
    }
}

void WnsBridge::requestEndpoint(std::uint64_t number) {
    _provider->requestChannel([inbox = _inbox, number](std::optional<WnsEndpoint> endpoint) {
        inbox->completed(number, std::move(endpoint));
    });
}

void WnsBridge::report(const std::string& lease, const std::optional<std::string>& token) {
    if (lease != _lease || _account.empty()) return;
    platform::EncodableMap arguments{{"lease", QString::fromStdString(lease)}};
    if (token) arguments.insert("token", QString::fromStdString(*token));
    send(QStringLiteral("registration"), arguments);
}

bool WnsBridge::consentIsAccount() { return _store->consent() == _account; }

bool WnsBridge::foregroundCheck() {
    if (!_account.empty() && !_lease.empty() && _window->isForeground()) {
        if (_provider->hasPermission() && consentIsAccount()) return true;
        clear(std::nullopt, true);
        return false;
    }
    const std::lock_guard lock(_inbox->mutex);
    _inbox->foreground.reset();
    return false;
}

bool WnsBridge::handleWindowMessage(const HostMessage& message) {
    switch (message.kind) {
    case HostMessageKind::Activate:
        // The low word says whether the window was activated or deactivated.
        if (!_lease.empty()) refreshListener((message.wParam & 0xFFFF) != 0, false);
        return false;
    case HostMessageKind::Resize:
        if (message.background && !_lease.empty()) refreshListener(false, false);
        return false;
    case HostMessageKind::Show:
        if (!message.shown && !_lease.empty()) refreshListener(false, false);
        return false;
    case HostMessageKind::Timer:
        if (message.timerId != kPushTimerId) return false;
        if (_lease.empty()) {
            _registration.tick(nowSeconds());
            if (!_registration.hasPendingReleases()) _timers.killTimer(kPushTimerId);
        } else if (_provider->hasPermission()) {
            _registration.tick(nowSeconds());
        } else {
            clear(std::nullopt, true);
        }
        return true;
    default:
        break;
    }
    if (isPosted(message, kPushCompletionsMessage)) {
        handleCompletions();
        return true;
    }
    if (isPosted(message, kPushForegroundMessage)) {
        handleForeground();
        return true;
    }
    if (isPosted(message, kPushQueueMessage)) {
        handleQueue();
        return true;
    }
    return false;
}

void WnsBridge::handleCompletions() {
    std::vector<std::pair<std::uint64_t, std::optional<WnsEndpoint>>> completions;
    {
        const std::lock_guard lock(_inbox->mutex);
        completions = std::move(_inbox->completions);
        _inbox->completions.clear();
    }
    if (!_lease.empty() && !_provider->hasPermission()) clear(std::nullopt, true);
    const std::int64_t now = nowSeconds();
    for (auto& [number, endpoint] : completions) _registration.complete(number, std::move(endpoint), now);
    if (_lease.empty() && _registration.hasPendingReleases()) _timers.setTimer(kPushTimerId, kReleaseRetryMs);
}

void WnsBridge::handleForeground() {
    bool waiting = false;
    {
        const std::lock_guard lock(_inbox->mutex);
        _inbox->foregroundPosted = false;
        waiting = _inbox->foreground.has_value();
    }
    if (waiting && foregroundCheck()) send(QStringLiteral("received"), {});
}

void WnsBridge::handleQueue() {
    std::deque<WnsNotice> queue;
    {
        const std::lock_guard lock(_inbox->mutex);
        queue.swap(_inbox->queue);
    }
    if (!_lease.empty() && !_provider->hasPermission()) clear(std::nullopt, true);
    if (!_noticeHandler || _account.empty() || _lease.empty() || !_provider->hasPermission() || !consentIsAccount()) {
        return;
    }
    for (const WnsNotice& notice : queue) {
        if (notice.recipientId != _account) continue;
        // The window came to the front meanwhile: the app shows it itself.
        if (!notice.callEnded && _window->isForeground()) continue;
        _noticeHandler(notice);
    }
}

void WnsBridge::deliverLaunchNotice(const std::string& accountId) {
    if (!_launchNotice || accountId.empty()) return;
    const WnsNotice notice = std::move(*_launchNotice);
    _launchNotice.reset();
    if (notice.recipientId == accountId && _store->acquireOwner() && _store->consent() == accountId &&
        _provider->hasPermission() && _noticeHandler) {
        _noticeHandler(notice);
    }
}

void WnsBridge::send(const QString& method, const platform::EncodableValue& arguments) {
    const QByteArray message = platform::StandardMethodCodec::encodeMethodCall({method, arguments});
    // Nothing waits for the app: a call it does not handle is simply dropped.
    _messenger.send(channelName, message, [](std::optional<QByteArray>) {});
}

std::int64_t WnsBridge::nowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(_clock.wallNow().time_since_epoch()).count();
}

}  // namespace trivalo::host
