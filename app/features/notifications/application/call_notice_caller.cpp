/*
 * Answers the host's request to name the caller of a shown call notice. `requested` checks the
 * arguments and keeps a single request with an expiry timer; `resolve` then starts the loader,
 * which goes through the active call, the block status and the local history before it gives a
 * name and a picture. After each wait the work asks again whether the request still stands.
 * `revalidate` sends the bare ids at once, which takes back what was told, and resolves again
 * after a delay. Loads never overlap: a resolve asked for during one runs when it ends.
 */
#include "features/notifications/application/call_notice_caller.h"

#include "base/exception.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/direct_call_peer_identity.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/notifications/application/call_notice_identity_loading.h"
#include "features/profile/data/remote_avatar_repository.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace trivalo::notifications {

using conversations::ConversationListScope;
using conversations::ConversationSummary;
using conversations::DirectConnectionAvailability;

namespace {

// The host refuses a call notice, and so its caller request, that expires further ahead.
constexpr std::int64_t maxNoticeLifetimeMs = 300'000;
// Events of the realtime connection come in bursts (a reconnect brings history and block events
// together): one resolution after the burst instead of one per event.
constexpr std::chrono::milliseconds revalidationDelay{180};

constexpr qsizetype maxImageBytes = 5 * 1024 * 1024;
// The limit itself is allowed: 8192 x 4096 pixels is exactly this many and passes.
constexpr std::int64_t maxImagePixels = 33'554'432;
constexpr int maxThumbnailSide = 96;
constexpr qsizetype maxThumbnailBytes = 65'536;

std::int64_t nowMs(async::Clock& clock) { return clock.now().toMSecsSinceEpoch(); }

// The host's GUID of one shown call notice: 36 characters of lower-case hexadecimal digits and
// hyphens.
bool isNoticeKey(const QString& text) {
    if (text.size() != 36) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || c == u'-';
    });
}

// Times on the notice channel are decimal texts; an integer is taken as it is.
std::optional<std::int64_t> integerOf(const platform::EncodableValue& value) {
    if (const auto* number = value.getIf<int64_t>()) return *number;
    if (const auto* text = value.getIf<QString>()) {
        bool ok = false;
        const qlonglong parsed = text->toLongLong(&ok);
        // A text that does not convert, such as "12a" or a number beyond 64 bits, leaves `ok`
        // false and gives none, as does a value of another type.
        if (ok) return parsed;
    }
    return std::nullopt;
}

// An absent key and a value that is not text both give none, so callers need a single check.
std::optional<QString> textOf(const platform::EncodableMap& map, const char* key) {
    const platform::EncodableValue* value = map.find(platform::EncodableValue(key));
    if (!value) return std::nullopt;
    if (const auto* text = value->getIf<QString>()) return *text;
    return std::nullopt;
}

bool hasMember(const ConversationSummary& summary, const QString& userId) {
    return std::any_of(summary.members().begin(), summary.members().end(),
                       [&](const conversations::Contact& member) { return member.id == userId; });
}

// ---- the session's services ------------------------------------------------------------------

class SessionCallNoticeSources final : public CallNoticeIdentitySources {
public:
    // The call and avatar repositories are held by shared pointer and so live as long as this
    // object, even if the session closes during the load. The history is read from the process
    // container instead.
    SessionCallNoticeSources(state::ProviderContainer& process, state::ProviderContainer& session)
        : _process(&process),
          _calls(session.read(calls::directCallRepositoryProvider)),
          _find(session.read(calls::directCallPeerConversationSourceProvider).find),
          _avatars(session.read(profile::avatarRepositoryProvider)) {
        // Held while the load runs, so that the repository is not released under it.
        _lifecycleHold = session.listen(conversations::directConversationLifecycleRepositoryProvider,
                                        [](const auto&, const auto&) {});
        // This object does not own the repository. The guarded pointer turns null if it is
        // deleted, and blockStatus tests for that before each use.
        _lifecycle = &session.read(conversations::directConversationLifecycleRepositoryProvider.controller);
    }

    QCoro::Task<std::optional<calls::DirectCallSession>> activeCall(QString userId) override {
        return _calls->getActiveCall(std::move(userId));
    }

    QCoro::Task<DirectConnectionAvailability> blockStatus(QString userId) override {
        // Nothing in the loader catches this; it travels up to `run`, which then answers with the
        // ids alone.
        if (!_lifecycle) throw Exception(QStringLiteral("The conversation lifecycle is gone."));
        return _lifecycle->fetchBlockStatus(std::move(userId));
    }

    conversations::LocalHistoryViewState history() override {
        // This may be called after a wait, when the container can already be disposed, so it is
        // asked before it is read.
        if (_process->isDisposed()) return {};
        return _process->read(conversations::localHistoryControllerProvider);
    }

    QCoro::Task<std::optional<ConversationSummary>> findConversation(QString conversationId,
                                                                     ConversationListScope scope) override {
        return _find(std::move(conversationId), scope);
    }

    QCoro::Task<QByteArray> downloadAvatar(QString avatarUrl) override {
        return avatarBytes(_avatars, std::move(avatarUrl));
    }

private:
    // Static, with the repository passed by value: the coroutine holds its own share and does not
    // depend on `this` while it is suspended.
    static QCoro::Task<QByteArray> avatarBytes(std::shared_ptr<profile::AvatarRepository> avatars, QString url) {
        QCoro::Task<profile::AvatarImageData> download = avatars->downloadAvatar(std::move(url));
        const profile::AvatarImageData image = co_await std::move(download);
        co_return image.bytes;
    }

    // Not owned: the container object must outlive each load that uses these sources.
    state::ProviderContainer* _process;
    std::shared_ptr<calls::DirectCallRepository> _calls;
    calls::DirectCallPeerConversationFind _find;
    std::shared_ptr<profile::AvatarRepository> _avatars;
    state::Subscription _lifecycleHold;
    QPointer<conversations::DirectConversationLifecycleRepository> _lifecycle;
};

// loadFromOpenSession is a plain function, not a coroutine, so its early exit needs a task to
// return.
QCoro::Task<std::optional<CallNoticeIdentity>> nothingToShow() { co_return std::nullopt; }

// Reads the session scope open at this moment; a session of another identity names nobody.
QCoro::Task<std::optional<CallNoticeIdentity>> loadFromOpenSession(state::ProviderContainer* process,
                                                                   async::Clock* clock,
                                                                   auth::AuthenticatedSessionIdentity identity,
                                                                   QString callId, std::function<bool()> isCurrent) {
    // All use of `session` happens here before the first wait, since this function is not a
    // coroutine. The pointer is not kept; only what the sources took from it goes on.
    state::ProviderContainer* session = auth::openSessionContainer(*process);
    if (!session || session->read(auth::sessionIdentityProvider) != identity) return nothingToShow();
    auto sources = std::make_shared<SessionCallNoticeSources>(*process, *session);
    return loadCallNoticeIdentity(std::move(sources), *clock, std::move(identity), std::move(callId),
                                  std::move(isCurrent));
}

}  // namespace

// ---- the loader ------------------------------------------------------------------------------

QCoro::Task<std::optional<CallNoticeIdentity>> loadCallNoticeIdentity(std::shared_ptr<CallNoticeIdentitySources> sources,
                                                                      async::Clock& clock,
                                                                      auth::AuthenticatedSessionIdentity identity,
                                                                      QString callId, std::function<bool()> isCurrent) {
    // Tasks are awaited from locals: a temporary in an awaited expression may be destroyed twice
    // by this compiler.
    QCoro::Task<std::optional<calls::DirectCallSession>> reading = sources->activeCall(identity.userId);
    const std::optional<calls::DirectCallSession> active = co_await std::move(reading);
    // An expiry equal to the present moment no longer rings: for one at 1000 ms, 999 still rings
    // and 1000 does not.
    const auto ringsAt = [&clock](const calls::DirectCallSession& call) {
        return call.ringExpiresAt.millisecondsSinceEpoch() > nowMs(clock);
    };
    // `active` must be tested before it is dereferenced. Giving none here, rather than a kind
    // alone, means that the host hears nothing but its own ids.
    if (!isCurrent() || !active || active->callId != callId || !active->canAccept(identity.userId) || !ringsAt(*active))
        co_return std::nullopt;
    // The ring expiry read here serves all later checks; the call is not fetched again.
    const calls::DirectCallSession call = *active;
    // To be asked after each wait below, as the request may be replaced or the ringing may end
    // while a task is suspended.
    const auto stillRinging = [&] { return isCurrent() && ringsAt(call); };

    // Nothing at all about a caller the user blocked, or one who blocked the user.
    QCoro::Task<DirectConnectionAvailability> blocking = sources->blockStatus(call.callerUserId);
    const DirectConnectionAvailability availability = co_await std::move(blocking);
    if (!stillRinging() || availability != DirectConnectionAvailability::available) co_return std::nullopt;

    // From here on the call is confirmed, so a caller who cannot be named still yields the kind of
    // call.
    const CallNoticeIdentity kindOnly{call.kind, std::nullopt, std::nullopt};

    const conversations::LocalHistoryViewState history = sources->history();
    // A history view kept for another identity must not name the caller, so it is not searched.
    if (!history.identity || !history.identity->names(identity)) co_return kindOnly;
    const ConversationSummary* known = nullptr;
    for (const ConversationSummary& summary : history.conversations) {
        // Only a direct conversation holding both the caller and the user counts, and the first
        // one found is taken. `known` points into `history`, which must therefore stay alive while
        // it is used.
        if (summary.isGroup() || !hasMember(summary, call.callerUserId) || !hasMember(summary, identity.userId)) continue;
        known = &summary;
        break;
    }
    if (!known) co_return kindOnly;
    const QString conversationId = known->id();
    // The summary supplies just the id and the list to look in; the name shown comes from the
    // resolved peer below.
    const ConversationListScope scope = known->isArchived() ? ConversationListScope::archived : ConversationListScope::active;

    std::optional<calls::DirectCallPeerIdentity> peer;
    try {
        const calls::DirectCallPeerConversationFind find = [sources](QString id, ConversationListScope listScope) {
            return sources->findConversation(std::move(id), listScope);
        };
        const calls::DirectCallPeerIdentityRequest request{identity, call.callerUserId, callId};
        QCoro::Task<std::optional<calls::DirectCallPeerIdentity>> resolving =
            calls::resolveKnownCallPeerIdentity(request, conversationId, scope, find);
        peer = co_await std::move(resolving);
    } catch (...) {
        // A failed lookup costs the name but not the kind, provided that the call still rings;
        // otherwise nothing is given.
        if (stillRinging()) co_return kindOnly;
        co_return std::nullopt;
    }
    if (!stillRinging()) co_return std::nullopt;
    if (!peer) co_return kindOnly;

    std::optional<QByteArray> thumbnail;
    if (peer->avatarUrl() && !peer->avatarUrl()->isEmpty()) {
        try {
            QCoro::Task<QByteArray> download = sources->downloadAvatar(*peer->avatarUrl());
            const QByteArray bytes = co_await std::move(download);
            // Checked before decoding, so that no picture is decoded for a request that has ended.
            if (!stillRinging()) co_return std::nullopt;
            // None, for instance for an oversized picture, still lets the name through.
            thumbnail = callNoticeThumbnail(bytes);
        } catch (...) {
            // An exception from the download or the decoding goes further than a refused
            // thumbnail: the answer falls back to the kind, without the name.
            if (stillRinging()) co_return kindOnly;
            co_return std::nullopt;
        }
    }
    if (!stillRinging()) co_return std::nullopt;
    co_return CallNoticeIdentity{call.kind, peer->displayName(), std::move(thumbnail)};
}

const state::Provider<CallNoticeIdentityLoader> callNoticeIdentityLoaderProvider{
    [](state::Ref& ref) -> CallNoticeIdentityLoader {
        // The process container is captured, not a session: the open session is looked up on each
        // call, so one loader serves successive sessions.
        state::ProviderContainer* process = &ref.container();
        async::Clock* clock = ref.watch(platform::clockProvider);
        return [process, clock](auth::AuthenticatedSessionIdentity identity, QString callId,
                                std::function<bool()> isCurrent) {
            return loadFromOpenSession(process, clock, std::move(identity), std::move(callId), std::move(isCurrent));
        };
    },
    {.name = QStringLiteral("callNoticeIdentityLoader")}};

// ---- the thumbnail ---------------------------------------------------------------------------

std::optional<QByteArray> callNoticeThumbnail(const QByteArray& image) {
    // Two outcomes to keep apart: empty input, an exceeded limit or a failed write gives none,
    // while a picture that cannot be decoded throws. The loader keeps the name in the first case
    // and drops it in the second.
    if (image.isEmpty() || image.size() > maxImageBytes) return std::nullopt;
    QBuffer input;
    // The data has to be set before opening, since QBuffer ignores setData while it is open.
    input.setData(image);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // The header alone says how large the picture is: a huge one is refused before any pixel is
    // decoded.
    const QSize size = reader.size();
    // isValid accepts a side of zero; isEmpty refuses it, which also keeps the divisor of the
    // scale above zero.
    if (!size.isValid() || size.isEmpty())
        throw Exception(QStringLiteral("The avatar cannot be decoded: %1").arg(reader.errorString()));
    // The cast makes the product 64-bit: 65536 x 65536 would overflow an int.
    if (static_cast<std::int64_t>(size.width()) * size.height() > maxImagePixels) return std::nullopt;

    // Capped at 1, so small pictures are not enlarged. For 400 x 200 the scale is 96 / 400 = 0.24
    // and the target 96 x 48.
    const double scale = std::min(1.0, double(maxThumbnailSide) / std::max(size.width(), size.height()));
    // At least one pixel stays on each side: for 9600 x 20 the scale is 0.01, and the height of
    // 0.2 rounds to 0 and is raised to 1.
    const QSize target(std::max(1, int(std::lround(size.width() * scale))),
                       std::max(1, int(std::lround(size.height() * scale))));
    // Set before read(), so that a format which supports it can decode straight to the small size.
    if (target != size) reader.setScaledSize(target);
    QImage frame = reader.read();
    if (frame.isNull())
        throw Exception(QStringLiteral("The avatar cannot be decoded: %1").arg(reader.errorString()));
    // The target already carries the proportions, rounding included, so the aspect ratio is not
    // applied a second time.
    if (frame.size() != target) frame = frame.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QBuffer output;
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "png");
    if (!writer.write(frame)) return std::nullopt;
    // Measured on the encoded PNG: 65,536 bytes pass, one more gives none.
    if (output.data().size() > maxThumbnailBytes) return std::nullopt;
    return output.data();
}

// ---- the caller request ----------------------------------------------------------------------

namespace {
// The three fields that open each answer to the host. Sent by themselves they tell nothing about
// the caller, which is how a refusal, a failure and a redaction look on the channel.
struct CallerRequest {
    QString callId;
    QString recipientId;
    QString noticeKey;

    platform::EncodableMap toMap() const {
        return {{"callId", callId}, {"recipientId", recipientId}, {"noticeKey", noticeKey}};
    }
};
}  // namespace

struct CallNoticeCaller::Private {
    Private(async::Clock& clock, CallNoticeIdentityLoader loader, Context context)
        : clock(clock), loader(std::move(loader)), context(std::move(context)) {}

    async::Clock& clock;
    CallNoticeIdentityLoader loader;
    Context context;

    // Compared by address: a new request for the same call is still another request.
    std::shared_ptr<const CallerRequest> request;
    // Grows on each forget and revalidate, so a load begun earlier finds itself out of date even
    // if the request is the same.
    std::int64_t generation = 0;
    // Stays true until the running load ends, even when its request has been forgotten meanwhile.
    bool resolving = false;
    bool resolveAgain = false;
    bool disposed = false;
    std::unique_ptr<async::Timer> expiryTimer;
    std::unique_ptr<async::Timer> revalidationTimer;

    // Ends the request and outdates its load. `resolving` is left as it is, because the load may
    // still be running and clears it itself.
    void forget() {
        ++generation;
        revalidationTimer.reset();
        expiryTimer.reset();
        request.reset();
        resolveAgain = false;
    }

    void send(platform::EncodableMap arguments) const {
        if (context.updateCaller) context.updateCaller(std::move(arguments));
    }

    static void resolve(CallNoticeCaller* owner);
    static QCoro::Task<void> run(QPointer<CallNoticeCaller> owner, std::shared_ptr<const CallerRequest> request,
                                 auth::AuthenticatedSessionIdentity identity, std::function<bool()> isCurrent);
};

void CallNoticeCaller::Private::resolve(CallNoticeCaller* owner) {
    Private& d = *owner->_d;
    if (d.disposed || !d.request) return;
    const std::optional<auth::AuthenticatedSessionIdentity> identity = d.context.identity();
    if (!identity) return;
    // A second load is not started beside the first; the mark makes `run` resolve once more at its
    // end, with the request held by then.
    if (d.resolving) {
        d.resolveAgain = true;
        return;
    }
    const QPointer<CallNoticeCaller> self(owner);
    const std::shared_ptr<const CallerRequest> request = d.request;
    const std::int64_t generation = d.generation;
    // The closure shares ownership of the request, so its address cannot be reused by a newer one
    // during the load. Comparing addresses relies on this.
    std::function<bool()> isCurrent = [self, request, generation, identity = *identity] {
        // The owner is tested first, since its private state goes with it.
        if (!self) return false;
        const Private& now = *self->_d;
        return !now.disposed && now.request == request && now.generation == generation &&
               now.context.identity() == identity && now.context.mayDisplayCaller();
    };
    // Set before the call: a QCoro task starts at once and may finish, clearing the flag, before
    // `run` returns. The returned task is dropped, and the coroutine still runs to its end.
    d.resolving = true;
    run(self, request, *identity, std::move(isCurrent));
}

QCoro::Task<void> CallNoticeCaller::Private::run(QPointer<CallNoticeCaller> owner,
                                                 std::shared_ptr<const CallerRequest> request,
                                                 auth::AuthenticatedSessionIdentity identity,
                                                 std::function<bool()> isCurrent) {
    std::optional<CallNoticeIdentity> record;
    bool failed = false;
    try {
        // Copied into the coroutine, because the owner and its own loader may be deleted during
        // the wait.
        const CallNoticeIdentityLoader loader = owner->_d->loader;
        QCoro::Task<std::optional<CallNoticeIdentity>> loading = loader(identity, request->callId, isCurrent);
        record = co_await std::move(loading);
    } catch (...) {
        failed = true;
    }
    // With the owner gone there is no state left to update and nobody to send through.
    if (!owner) co_return;
    Private& d = *owner->_d;
    if (isCurrent()) {
        // The ids go out even without a record. A record adds the kind, and the name and thumbnail
        // only where it has them.
        platform::EncodableMap arguments = request->toMap();
        if (record && !failed) {
            arguments.insert("callKind", calls::toWire(record->kind));
            if (record->name) arguments.insert("name", *record->name);
            if (record->thumbnail) arguments.insert("thumbnail", *record->thumbnail);
        }
        d.send(std::move(arguments));
    }
    // Reached by outdated loads too, which send nothing but must still release the flag. It has to
    // fall before resolve is called, or that call would only set the mark again.
    d.resolving = false;
    if (d.resolveAgain) {
        d.resolveAgain = false;
        resolve(owner);
    }
}

CallNoticeCaller::CallNoticeCaller(async::Clock& clock, CallNoticeIdentityLoader loader, Context context, QObject* parent)
    : QObject(parent), _d(std::make_unique<Private>(clock, std::move(loader), std::move(context))) {}

CallNoticeCaller::~CallNoticeCaller() = default;

// Each check that fails returns before anything is changed, so a refused request leaves the
// earlier one and its timers in force.
void CallNoticeCaller::requested(const platform::EncodableValue& arguments) {
    Private& d = *_d;
    if (d.disposed) return;
    const auto* map = arguments.getIf<platform::EncodableMap>();
    if (!map) return;
    const std::optional<auth::AuthenticatedSessionIdentity> identity = d.context.identity();
    if (!identity || !d.context.ready()) return;
    // An absent key gives none, which differs from any text, so it is refused along with a wrong
    // type.
    if (textOf(*map, "type") != QStringLiteral("call.invite")) return;
    if (textOf(*map, "recipientId") != identity->userId) return;
    const std::optional<QString> callId = textOf(*map, "callId");
    if (!callId || !calls::isBackendObjectId(*callId)) return;
    if (!d.context.mayDisplayCaller()) return;
    const std::optional<QString> noticeKey = textOf(*map, "noticeKey");
    if (!noticeKey || !isNoticeKey(*noticeKey)) return;
    const std::optional<std::int64_t> expiresAt = integerOf(map->value("expiresAt"));
    if (!expiresAt) return;
    // With the clock at 1,000,000 ms, an expiry of 1,300,000 leaves 300,000 and is accepted;
    // 1,300,001 is too far ahead, and 1,000,000 has already expired.
    const std::int64_t remaining = *expiresAt - nowMs(d.clock);
    if (remaining <= 0 || remaining > maxNoticeLifetimeMs) return;

    // Must come before the new request is stored, since it would otherwise clear that one.
    d.forget();
    d.request = std::make_shared<const CallerRequest>(CallerRequest{*callId, identity->userId, *noticeKey});
    // When the notice expires the request goes with it, and a load that ends later sends nothing.
    d.expiryTimer = d.clock.createTimer(std::chrono::milliseconds(remaining), [this] { _d->forget(); });
    Private::resolve(this);
}

void CallNoticeCaller::revalidate(bool redactOnly) {
    Private& d = *_d;
    if (d.disposed || !d.request) return;
    // Outdates a running load before the redaction is sent, so its result cannot put the name back
    // afterwards.
    ++d.generation;
    d.revalidationTimer.reset();
    // Without this, the end of the running load would resolve at once instead of waiting for the
    // delay.
    d.resolveAgain = false;
    d.send(d.request->toMap());
    // The request is kept, so a later call without `redactOnly` can still name the caller.
    if (redactOnly) return;
    // Each call replaces the timer: events at 0, 100 and 200 ms lead to one resolution at 380 ms.
    d.revalidationTimer = d.clock.createTimer(revalidationDelay, [this] { Private::resolve(this); });
}

void CallNoticeCaller::forget() { _d->forget(); }

std::optional<QString> CallNoticeCaller::requestedCallId() const {
    if (!_d->request) return std::nullopt;
    return _d->request->callId;
}

void CallNoticeCaller::dispose() {
    // Set for good: `requested`, `revalidate` and `resolve` return at once from now on, and a load
    // still running sends nothing.
    _d->disposed = true;
    _d->forget();
}

}  // namespace trivalo::notifications
