/*
 * Drives one installation's push registration through a single RegistrationCore shared by the
 * public methods, the host callbacks and every queued step. Binding a session or changing the wish
 * updates that state at once, then queues the slow work (reading the stored wish, beginning a
 * lease, registering or revoking) on one serial queue, so those steps never overlap. After a wait,
 * steps compare session, lease or generation with the core before they act on it. A token update
 * from the host completes the path from checking through waiting to on. Notice taps take a
 * separate route outside the queue, ending in the chat opener.
 */
#include "features/notifications/data/notification_registration.h"

#include "features/notifications/data/windows_foreground_notices.h"

#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

namespace trivalo::notifications {
namespace {

using platform::EncodableValue;

// Bounds the memory of opened message ids: when a 65th is appended, the oldest one is dropped and
// could be opened again.
constexpr qsizetype handledTapLimit = 64;

// Everything the registration's steps share. Steps hold it, so a step still waiting on the host
// or the server when the registration goes away finds it disposed instead of freed.
struct RegistrationCore {
    // The registration owns the core, so this back reference is a QPointer: it turns null when the
    // registration is destroyed, and notify() then emits nothing.
    QPointer<NotificationRegistration> owner;
    std::shared_ptr<MobileNotificationChannel> channel;
    std::shared_ptr<LocalNoticePreferences> wishes;
    NoticeChatOpenerFunction opener;
    QPointer<WindowsForegroundNotices> foreground;

    // Set once the host is configured and has given a valid installation id. Until then bind()
    // records the session but queues nothing, and setWanted() and resume() return at once.
    bool available = false;
    QString installationId;
    std::optional<NoticeSession> session;
    bool signedOut = false;
    // The wish in force for the bound session. It changes before the stored copy does, because the
    // store is written in a queued step.
    bool wanted = false;
    NoticeStatus status = NoticeStatus::off;
    // Names the current stretch of push activity towards the host. Clearing or replacing it makes
    // answers and token updates for the earlier lease fail their comparison and be dropped.
    std::optional<QString> lease;
    // Empty means the host has not answered the current begin, which differs from an answer that
    // is not accepted: the tap reader holds a tap in the first case and drops it in the second.
    std::optional<QString> permission;
    std::optional<QString> registeredToken;
    std::optional<QString> registeredApnsEnvironment;
    std::optional<nlohmann::ordered_json> options;
    std::optional<QString> languageCode;
    // Counts bind() and setWanted() calls that took effect, and is separate from
    // NoticeSession::generation. A step queued under 4 finds 5 after another such call and knows
    // it is outdated.
    int64_t generation = 0;
    bool disposed = false;

    // A tap already taken from the host whose opening was interrupted by a missing permission
    // answer. It is kept here and tried before the host is asked again.
    std::optional<ChatNotice> heldTap;
    QList<QString> handledTaps;
    bool tapReading = false;
    // Requests another reader pass. Setting it while a pass is waiting makes the loop run again,
    // so a wake during that wait is not lost.
    bool tapWake = false;

    std::optional<async::Future<void>> initialization;
    // Last: destroyed first, while what its dropped steps would touch still exists.
    async::SerialQueue queue;

    void notify() {
        if (!disposed && owner) emit owner->changed();
    }
    void show(NoticeStatus next) {
        status = next;
        notify();
    }
    void invalidateForeground(bool newSession = false) {
        if (foreground) foreground->invalidate(newSession);
    }
};

using Core = std::shared_ptr<RegistrationCore>;

// Compares identity only and leaves out the devices pointer. The session generation tells two
// sign-ins of the same account apart, so work for the first does not act on the second.
bool sameSession(const std::optional<NoticeSession>& bound, const NoticeSession& session) {
    return bound && bound->accountKey == session.accountKey && bound->generation == session.generation &&
           bound->accountId == session.accountId;
}

// A session without a device service counts as this build's own platform.
QString platformOf(const NoticeSession& session) {
    return session.devices ? session.devices->platform() : noticePlatform;
}

bool isWindows(const NoticeSession& session) { return platformOf(session) == QStringLiteral("windows"); }

bool accepts(const NoticeSession& session, const std::optional<QString>& permission) {
    return permission && session.devices && session.devices->acceptsPermission(*permission);
}

// Not disposed, the session still bound and push still wanted.
bool currentFor(const Core& c, const NoticeSession& session) {
    return !c->disposed && sameSession(c->session, session) && c->wanted;
}

bool currentFor(const Core& c, const NoticeSession& session, const QString& lease) {
    return currentFor(c, session) && c->lease == lease;
}

// Joins installation and account, so each account on this device has its own stored wish. The
// installation id must be known before this is used, which is why available is set after it.
QString wishKey(const Core& c, const NoticeSession& session) {
    return c->installationId + QLatin1Char('.') + session.accountKey;
}

// Accepts a version 4 UUID in either letter case: the third group starts with 4 and the fourth
// with 8, 9, a or b.
bool isInstallationId(const QString& value) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(value).hasMatch();
}

// 16 to 4096 code units, with no white space or control code anywhere.
bool isUsableToken(const std::optional<QString>& token) {
    if (!token || token->size() < 16 || token->size() > 4096) return false;
    for (const QChar ch : *token) {
        const char16_t unit = ch.unicode();
        // U+FEFF is tested separately because QChar::isSpace() does not count it as white space.
        if (unit < 0x20 || unit == 0x7f || ch.isSpace() || unit == 0xfeff) return false;
    }
    return true;
}

// Ignores the order of the top-level keys, which ordered_json's own comparison does not:
// {"a":1,"b":2} matches {"b":2,"a":1}. Nested objects still compare in order. An empty a matches
// nothing, so the first options always count as a change.
bool sameOptions(const std::optional<nlohmann::ordered_json>& a, const nlohmann::ordered_json& b) {
    if (!a || !a->is_object() || !b.is_object() || a->size() != b.size()) return a && *a == b;
    for (auto entry = b.begin(); entry != b.end(); ++entry) {
        const auto found = a->find(entry.key());
        if (found == a->end() || *found != entry.value()) return false;
    }
    return true;
}

QString newLease() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

WindowsForegroundNotices* foregroundOf(const Core& c);

// ---- the serial queue ------------------------------------------------------------------------

using Step = std::function<QCoro::Task<void>()>;

// A failed step shows as unavailable for the session it was queued for, and goes no further.
QCoro::Task<void> guarded(Core c, NoticeSession session, Step step) {
    bool failed = false;
    try {
        auto running = step();
        co_await std::move(running);
    } catch (...) {
        failed = true;
    }
    // The session check keeps a late failure, such as revoking the previous account's record, from
    // changing the status of the account bound now.
    if (failed && !c->disposed && sameSession(c->session, session)) c->show(NoticeStatus::unavailable);
}

// Completes once the step has run (or failed); never fails.
async::Future<void> enqueue(const Core& c, NoticeSession session, Step step) {
    // The lambda is not a coroutine itself. It calls guarded(), whose by-value parameters are
    // copied into the coroutine frame, so the step keeps its own core, session and callable across
    // its waits.
    return c->queue.enqueue([c, session = std::move(session), step = std::move(step)]() {
        return guarded(c, session, step);
    });
}

QCoro::Task<void> nothing() { co_return; }

// Completes once every step queued before it has ended.
async::Future<void> drained(const Core& c, const NoticeSession& session) {
    return enqueue(c, session, [] { return nothing(); });
}

// ---- host and server steps ---------------------------------------------------------------------

QCoro::Task<void> stopLease(Core c, std::optional<QString> lease) {
    bool failed = false;
    try {
        auto stopping = c->channel->stop(lease);
        co_await std::move(stopping);
    } catch (...) {
        failed = true;
    }
    // A failed stop is shown only while no lease is held. Otherwise the failure of an old lease
    // would overwrite the status of the new one that replaced it.
    if (failed && !c->lease && !c->disposed) c->show(NoticeStatus::unavailable);
}

// Removes the server records a stored wish may stand for. The store is cleared last, so if a
// server call throws, the id and the pending mark survive and a later run tries again.
QCoro::Task<void> revokeWish(Core c, NoticeSession session, NoticePreference wish) {
    if (!wish.pending && !wish.id) co_return;
    if (wish.id) {
        auto revoking = session.devices->revoke(*wish.id);
        co_await std::move(revoking);
    }
    if (wish.pending) {
        // A registration that never confirmed may still have left a record behind.
        auto finding = session.devices->findActive(c->installationId);
        const std::optional<QString> found = co_await std::move(finding);
        // The known id was already revoked above, so only a different record needs a second call.
        if (found && found != wish.id) {
            auto revoking = session.devices->revoke(*found);
            co_await std::move(revoking);
        }
    }
    // The wanted flag is kept. After an account switch {true, false, id} becomes {true, false,
    // none}, and the next sign-in of that account begins push again; with wanted false the store
    // drops the key.
    c->wishes->save(wishKey(c, session), NoticePreference{wish.wanted, false, std::nullopt});
}

QCoro::Task<void> revokeStored(Core c, NoticeSession session) {
    const NoticePreference wish = c->wishes->read(wishKey(c, session));
    auto revoking = revokeWish(c, session, wish);
    co_await std::move(revoking);
}

void wakeTap(const Core& c);

QCoro::Task<void> beginLease(Core c, NoticeSession session, bool ask) {
    // An existing lease is reused, so resume() begins again under the same one and updates already
    // queued for it still match.
    if (!c->lease) c->lease = newLease();
    const QString lease = *c->lease;
    // Clearing these makes foreground takes wait for the new answer and forces the next token to
    // be registered again, even if it is the same one.
    c->permission.reset();
    c->registeredToken.reset();
    c->show(NoticeStatus::checking);

    auto beginning = c->channel->begin(lease, session.accountId, ask);
    const QString answer = co_await std::move(beginning);
    // The state may have changed during the wait. If push was switched off and on meanwhile, the
    // lease is gone or replaced, and this answer must not set the permission for the newer one.
    if (c->disposed || !sameSession(c->session, session) || c->lease != lease) co_return;
    c->permission = answer;

    // An accepted permission is only half the way: the status stays at waiting until a token
    // update arrives and registerToken() succeeds. The permission is stored before the wake-ups
    // below because their checks read it.
    if (accepts(session, answer)) {
        c->show(NoticeStatus::waiting);
        if (isWindows(session)) {
            foregroundOf(c)->retry();
        } else {
            wakeTap(c);
        }
        co_return;
    }
    // Without an accepted permission the lease is dropped before the host is stopped, so token
    // updates still arriving for it are ignored. The stored wish stays, so a later resume() asks
    // the host for its permission answer again.
    c->lease.reset();
    c->invalidateForeground();
    c->heldTap.reset();
    auto stopping = stopLease(c, lease);
    co_await std::move(stopping);
    auto revoking = revokeStored(c, session);
    co_await std::move(revoking);
    if (!c->disposed && sameSession(c->session, session)) {
        c->show(answer == QStringLiteral("denied") ? NoticeStatus::denied : NoticeStatus::off);
    }
}

// Applies the stored wish to the host. The generation is the one from when the step was queued, so
// a newer bind() or setWanted() turns this run into a no-op and its own step does the work.
QCoro::Task<void> syncWish(Core c, NoticeSession session, int64_t generation) {
    const auto unchanged = [&c, &session, generation] {
        return !c->disposed && sameSession(c->session, session) && c->generation == generation;
    };
    if (!unchanged()) co_return;
    const NoticePreference wish = c->wishes->read(wishKey(c, session));
    if (!unchanged()) co_return;
    c->wanted = wish.wanted;
    if (wish.wanted) {
        // Passes false for ask, as this path restores an earlier wish; the path from
        // setWanted(true) passes true.
        auto beginning = beginLease(c, session, false);
        co_await std::move(beginning);
        co_return;
    }
    c->invalidateForeground();
    auto stopping = stopLease(c, std::nullopt);
    co_await std::move(stopping);
    // Also finishes earlier clean-up: a wish stored as not wanted but still holding an id or a
    // pending mark is one whose revoke did not complete.
    auto revoking = revokeWish(c, session, wish);
    co_await std::move(revoking);
    if (unchanged()) c->show(NoticeStatus::off);
}

async::Future<void> restorePreference(const Core& c, const NoticeSession& session) {
    const int64_t generation = c->generation;
    return enqueue(c, session, [c, session, generation] { return syncWish(c, session, generation); });
}

QCoro::Task<void> applyWish(Core c, NoticeSession session, bool wanted, int64_t generation) {
    const QString key = wishKey(c, session);
    const NoticePreference stored = c->wishes->read(key);
    const NoticePreference next{wanted, stored.pending, stored.id};
    // Saved before any host or server work and whatever the generation is now. Steps run in order,
    // so after quick changes of on, off, on, the last one is what stays stored.
    c->wishes->save(key, next);
    if (wanted) {
        if (currentFor(c, session) && c->generation == generation) {
            auto beginning = beginLease(c, session, true);
            co_await std::move(beginning);
        }
        co_return;
    }
    // If this revoke fails, {false, pending, id} is already stored, so the next syncWish() takes
    // it up again.
    auto revoking = revokeWish(c, session, next);
    co_await std::move(revoking);
}

// Turns a token from the host into a confirmed server record and is the step that leads to the
// status on. It rechecks session, lease and wish around its work, since each may change while it
// is queued or waiting.
QCoro::Task<void> registerToken(Core c, NoticeSession session, NotificationTokenUpdate update) {
    const QString lease = update.lease;
    const std::function<bool()> current = [c, session, lease] { return currentFor(c, session, lease); };
    if (!current()) co_return;
    if (!accepts(session, c->permission)) co_return;
    if (!isUsableToken(update.token)) {
        c->show(NoticeStatus::unavailable);
        co_return;
    }
    const QString token = *update.token;
    // A repeated update with the same token and environment needs no server call while the status
    // is on. Any other status lets it through, so a registration that failed before can be
    // retried.
    if (c->registeredToken == token && c->registeredApnsEnvironment == update.apnsEnvironment &&
        c->status == NoticeStatus::on) {
        co_return;
    }
    const QString key = wishKey(c, session);
    const NoticePreference stored = c->wishes->read(key);
    if (!current()) co_return;
    // Pending until the server confirms: a record may exist from here on that the app does not
    // know the id of, and a later revoke must look for it.
    c->wishes->save(key, NoticePreference{true, true, stored.id});
    if (!current()) co_return;
    auto registering = session.devices->registerDevice(c->installationId, token, *c->permission,
                                                       update.apnsEnvironment, current, c->languageCode, c->options);
    const QString id = co_await std::move(registering);
    // Saved even if the session or lease has changed meanwhile. On a switch from account A to B
    // during the call, A's revoke step is queued behind this one and needs the id stored here to
    // remove the record.
    c->wishes->save(key, NoticePreference{true, false, id});
    if (!current()) co_return;
    c->registeredToken = token;
    c->registeredApnsEnvironment = update.apnsEnvironment;
    c->show(NoticeStatus::on);
}

std::optional<async::Future<void>> receive(const Core& c, NotificationTokenUpdate update) {
    // Drops updates for another lease before they reach the queue. With no lease held the
    // comparison is unequal too, so those are dropped as well.
    if (!c->session || update.lease != c->lease) return std::nullopt;
    const NoticeSession session = *c->session;
    return enqueue(c, session, [c, session, update] { return registerToken(c, session, update); });
}

// ---- the tap reader (hosts whose push notices can be tapped) ----------------------------------

QCoro::Task<void> readTaps(Core c) {
    // Marks the single running reader. wakeTap() starts another only while this is false, so two
    // passes cannot take or open taps at the same time.
    c->tapReading = true;
    while (c->tapWake && !c->disposed) {
        c->tapWake = false;
        if (!c->session || !c->lease || !c->opener) break;
        const NoticeSession session = *c->session;
        const QString lease = *c->lease;
        // A tap read while the permission answer is still out is kept for a later pass instead of
        // being counted as handled.
        auto waiting = std::make_shared<bool>(false);
        // Handed to the opener as well, so it can be asked again after each of the opener's waits.
        // It notes in waiting that it refused for lack of a permission answer and not because the
        // tap is outdated.
        const std::function<bool()> check = [c, session, lease, waiting] {
            if (!currentFor(c, session, lease)) return false;
            if (!c->permission) {
                *waiting = true;
                return false;
            }
            return accepts(session, c->permission);
        };
        // Nothing has been taken from the host yet, so a refusal here loses no tap. Once the
        // permission is accepted, beginLease() wakes the reader again.
        if (!check()) continue;

        std::optional<ChatNotice> notice;
        try {
            if (c->heldTap) {
                notice = c->heldTap;
                c->heldTap.reset();
                // The held tap used up this pass without asking the host, so one more pass is
                // requested to fetch what is pending there.
                c->tapWake = true;
            } else {
                auto taking = c->channel->takePending(lease);
                const EncodableValue answer = co_await std::move(taking);
                notice = ChatNotice::parse(answer);
            }
            if (notice && notice->recipientId == session.accountId && !c->handledTaps.contains(notice->messageId) &&
                check()) {
                auto opening = c->opener(session, *notice, check);
                co_await std::move(opening);
                // A tap whose opening was cut short is not recorded, or the held copy would later
                // be skipped as already handled.
                if (!*waiting && currentFor(c, session, lease)) {
                    c->handledTaps.append(notice->messageId);
                    while (c->handledTaps.size() > handledTapLimit) c->handledTaps.removeFirst();
                }
            }
        } catch (...) {
        }
        // Covers a begin that starts while the tap is being fetched or opened, for example through
        // resume(): permission is empty again, so the tap is held until beginLease() wakes the
        // reader.
        if (*waiting && currentFor(c, session, lease) && notice && notice->recipientId == session.accountId) {
            c->heldTap = notice;
        }
    }
    c->tapReading = false;
}

void wakeTap(const Core& c) {
    // Windows sessions use the foreground notices instead of the tap reader.
    if (c->session && isWindows(*c->session)) return;
    c->tapWake = true;
    if (!c->tapReading) readTaps(c);
}

// ---- the foreground notices' access ------------------------------------------------------------

QCoro::Task<EncodableValue> takeForeground(Core c, QString lease) {
    auto taking = c->channel->takeForeground(lease);
    EncodableValue answer = co_await std::move(taking);
    // A take during a begin waits for the begin's answer, so the banner acts under a settled
    // permission.
    if (c->session && c->lease == lease && !c->permission) {
        auto settled = drained(c, *c->session);
        co_await std::move(settled);
    }
    co_return answer;
}

// Gives the foreground notices what they need to act for the current lease, or nothing when no
// session, lease or opener exists or the permission is not accepted. The session and lease are
// copied, so a binding stops being valid once either changes.
std::optional<ForegroundBinding> foregroundBinding(const Core& c) {
    if (!c->session || !isWindows(*c->session) || !c->lease || !c->opener) return std::nullopt;
    const NoticeSession session = *c->session;
    const QString lease = *c->lease;
    // A weak reference, so a binding kept by the foreground object does not keep the core alive;
    // once the core is gone the check answers false.
    std::weak_ptr<RegistrationCore> weak = c;
    std::function<bool()> check = [weak, session, lease] {
        const Core c = weak.lock();
        return c && !c->disposed && sameSession(c->session, session) && c->available && c->wanted &&
               c->lease == lease && accepts(session, c->permission);
    };
    if (!check()) return std::nullopt;
    NoticeChatOpenerFunction opener = c->opener;
    return ForegroundBinding{
        session.accountId, check, lease,
        [opener, session](ChatNotice notice, std::function<bool()> isCurrent) {
            return opener(session, std::move(notice), std::move(isCurrent));
        }};
}

// Creates the foreground notices on first use. The QPointer empties itself if that object is
// destroyed, so a later call creates a new one.
WindowsForegroundNotices* foregroundOf(const Core& c) {
    if (!c->foreground) {
        std::weak_ptr<RegistrationCore> weak = c;
        c->foreground = new WindowsForegroundNotices(
            [weak](QString lease) -> QCoro::Task<EncodableValue> {
                if (const Core c = weak.lock()) return takeForeground(c, std::move(lease));
                return [] () -> QCoro::Task<EncodableValue> { co_return EncodableValue(); }();
            },
            [weak]() -> std::optional<ForegroundBinding> {
                const Core c = weak.lock();
                return c ? foregroundBinding(c) : std::nullopt;
            },
            c->owner.data());
    }
    return c->foreground.data();
}

// ---- start-up ----------------------------------------------------------------------------------

void installHandler(const Core& c) {
    // Strong references here would keep the core alive for as long as the host handler is
    // installed.
    std::weak_ptr<RegistrationCore> weak = c;
    c->channel->listen(
        [weak](NotificationTokenUpdate update) {
            if (const Core c = weak.lock()) receive(c, std::move(update));
        },
        [weak] {
            if (const Core c = weak.lock()) wakeTap(c);
        },
        [weak] {
            const Core c = weak.lock();
            if (!c || !c->session || !isWindows(*c->session) || !c->wanted || !c->lease) return;
            foregroundOf(c)->received();
        });
}

// Push becomes available only after the host is configured and its installation id is valid. An
// early return or an exception leaves it unavailable, while bind() goes on recording sessions.
QCoro::Task<void> initializeOnce(Core c) {
    try {
        if (!c->channel) co_return;
        auto asking = c->channel->configured();
        const bool configured = co_await std::move(asking);
        if (!configured || c->disposed) co_return;
        auto naming = c->channel->installation();
        const QString installationId = co_await std::move(naming);
        if (c->disposed || !isInstallationId(installationId)) co_return;
        c->installationId = installationId;
        c->available = true;
        installHandler(c);
        c->notify();
        // Catches up on a bind() that came before push was available: it recorded the session or
        // the sign-out but left the host and the stored wish alone.
        if (c->session) {
            restorePreference(c, *c->session);
        } else if (c->signedOut) {
            stopLease(c, std::nullopt);
        }
    } catch (...) {
        // Push simply stays unavailable.
    }
}

}  // namespace

struct NotificationRegistration::Private {
    Core core = std::make_shared<RegistrationCore>();
};

NotificationRegistration::NotificationRegistration(std::shared_ptr<MobileNotificationChannel> channel,
                                                   std::shared_ptr<LocalNoticePreferences> wishes,
                                                   NoticeChatOpenerFunction opener, QObject* parent)
    : QObject(parent), _d(std::make_unique<Private>()) {
    const Core& c = _d->core;
    c->owner = this;
    c->channel = std::move(channel);
    c->wishes = std::move(wishes);
    c->opener = std::move(opener);
}

NotificationRegistration::~NotificationRegistration() { dispose(); }

QCoro::Task<void> NotificationRegistration::initialize() {
    const Core c = _d->core;
    // The future is kept, so later or simultaneous callers wait for the same run, and a run that
    // ended without push is not repeated.
    if (!c->initialization) c->initialization = async::toFuture(initializeOnce(c));
    const async::Future<void> initialization = *c->initialization;
    co_await initialization;
}

// Replaces the session at once and leaves server work to the queue. The state is reset even when
// push is unavailable, so session() and changed() still follow sign-ins. Binding the same session
// again with the same signedOut value does nothing, which keeps its lease.
void NotificationRegistration::bind(std::optional<NoticeSession> session, bool signedOut) {
    const Core& c = _d->core;
    if (c->disposed) return;
    const bool sameBinding = session ? c->session && c->session->accountKey == session->accountKey &&
                                           c->session->generation == session->generation
                                     : !c->session;
    if (sameBinding && signedOut == c->signedOut) return;

    c->signedOut = signedOut;
    ++c->generation;
    const std::optional<NoticeSession> old = c->session;
    const std::optional<QString> oldLease = c->lease;
    c->session = session;
    c->options.reset();
    c->languageCode.reset();
    c->invalidateForeground(true);
    c->handledTaps.clear();
    c->heldTap.reset();
    c->lease.reset();
    c->registeredToken.reset();
    c->permission.reset();
    c->wanted = false;
    c->show(NoticeStatus::off);

    if (!c->available) return;
    // Called directly and not queued, so the host is told to stop without waiting for earlier
    // steps.
    if (old || signedOut) stopLease(c, oldLease);
    if (old) {
        const Core core = c;
        const NoticeSession previous = *old;
        // Queued before the new session's restore, so the previous account's record is dealt with
        // first. The step holds the old session and uses that session's own client for the server
        // calls.
        enqueue(c, previous, [core, previous] { return revokeStored(core, previous); });
    }
    if (session) restorePreference(c, *session);
}

// Changes the visible state immediately and stores the wish in a queued step. The returned task
// ends when that step has; a failure appears as the status unavailable and not as an exception.
QCoro::Task<void> NotificationRegistration::setWanted(bool wanted) {
    const Core c = _d->core;
    if (!c->available || !c->session || c->disposed) co_return;
    const int64_t generation = ++c->generation;
    c->wanted = wanted;
    c->status = wanted ? NoticeStatus::checking : NoticeStatus::off;
    if (!wanted) {
        c->invalidateForeground();
        c->heldTap.reset();
        const std::optional<QString> oldLease = c->lease;
        // The old lease is copied before it is cleared: the host still needs its name to stop it,
        // while updates that arrive for it from now on no longer match.
        c->lease.reset();
        c->permission.reset();
        c->registeredToken.reset();
        stopLease(c, oldLease);
    }
    c->notify();
    const NoticeSession session = *c->session;
    auto applying = enqueue(c, session, [c, session, wanted, generation] {
        return applyWish(c, session, wanted, generation);
    });
    co_await applying;
}

QCoro::Task<void> NotificationRegistration::updateOptions(QString accountId, nlohmann::ordered_json options,
                                                          std::optional<QString> languageCode) {
    const Core c = _d->core;
    if (c->disposed || !c->session || c->session->accountId != accountId) co_return;
    if (sameOptions(c->options, options) && c->languageCode == languageCode) co_return;
    c->options = std::move(options);
    c->languageCode = std::move(languageCode);
    // Without a registered token there is nothing to send again; the stored options go out with
    // the next registerToken().
    if (!c->registeredToken || !c->lease || !c->wanted) co_return;
    // The record goes to the server again, now carrying the new options.
    const NotificationTokenUpdate update{*c->lease, c->registeredToken, c->registeredApnsEnvironment};
    // Otherwise registerToken() would see the same token with the status on and return without
    // sending the options. The update above already holds its own copy.
    c->registeredToken.reset();
    receive(c, update);
    // The empty step is queued behind the registration, so waiting for it means the registration
    // has ended, whether or not it succeeded.
    auto settled = drained(c, *c->session);
    co_await settled;
}

QCoro::Task<void> NotificationRegistration::resume() {
    const Core c = _d->core;
    if (c->disposed || !c->available || !c->session) co_return;
    // Reads the stored wish again under the current generation. If push is wanted, this repeats
    // the begin with the existing lease and picks up a changed permission.
    auto restoring = restorePreference(c, *c->session);
    co_await restoring;
}

NoticeStatus NotificationRegistration::status() const { return _d->core->status; }
bool NotificationRegistration::available() const { return _d->core->available; }
bool NotificationRegistration::wanted() const { return _d->core->wanted; }
const std::optional<NoticeSession>& NotificationRegistration::session() const { return _d->core->session; }

WindowsForegroundNotices* NotificationRegistration::foreground() { return foregroundOf(_d->core); }

void NotificationRegistration::dispose() {
    const Core& c = _d->core;
    if (c->disposed) return;
    // Set first, so whatever the calls below set off finds the core disposed and emits no change.
    // A second call, such as the destructor's after an explicit dispose(), returns above.
    c->disposed = true;
    if (c->foreground) c->foreground->dispose();
    c->session.reset();
    if (c->available) {
        c->channel->listen({});
        // Stops the host but queues no revoke, so the stored wish and the server record stay for
        // the next start. stopLease() holds the core by value, which keeps it alive until the host
        // answers.
        stopLease(c, c->lease);
    }
}

}  // namespace trivalo::notifications
