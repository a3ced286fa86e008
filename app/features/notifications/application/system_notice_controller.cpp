/*
 * Decides for the bound account when the host shows or cancels a notice or rings for a call, and
 * carries out what a person chose on a notice. bind() starts a new generation and queues a step
 * that loads the settings, configures the host, marks the state ready and refreshes. Settings
 * changes and host events run as further steps on the same serial queue, while message() and
 * callChanged() judge the shared state at once. Work that was suspended compares its generation
 * before it goes on, so an answer for an earlier account is dropped. Nothing is shown until the
 * state is ready, and changed() tells listeners to read it again.
 */
#include "features/notifications/application/system_notice_controller.h"

#include "core/async/serial_queue.h"
#include "core/platform/method_channel.h"
#include "features/notifications/application/notice_chat_opener.h"
#include "features/notifications/application/system_notice_controller_dependencies.h"

#include <QDebug>
#include <QPointer>
#include <QTextBoundaryFinder>

namespace trivalo::notifications {

using platform::EncodableMap;
using platform::EncodableValue;

// Any other text counts as not granted, including the "unknown" that refreshNow stores when the
// host's answer is not a string.
bool SystemNoticeState::granted() const {
    return permission == QStringLiteral("granted") || permission == QStringLiteral("provisional");
}

namespace {

const QString kChannel = QStringLiteral("trivalo/system_notices");
// A limit in characters as a reader sees them, not in QChar units, so the body can be longer than
// 160 units.
constexpr int kBodyGraphemes = 160;

// Times go to the host as decimal text; integerOf takes that form as well as a plain integer when
// one comes back.
QString ms(int64_t value) { return QString::number(value); }

// A missing key, given as a null pointer, and a value of another type both end as none. A caller
// that must tell them apart has to look at the map entry itself, as dispatchCallAction does.
std::optional<QString> textOf(const EncodableValue* value) {
    if (!value) return std::nullopt;
    if (const QString* text = value->getIf<QString>()) return *text;
    return std::nullopt;
}

// The first `count` user-perceived characters: an emoji built of several code points is one.
QString firstGraphemes(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count) {
        // The finder gives -1 once no boundary is left, so a text with fewer than count characters
        // comes back whole: "ab" with a count of 160 finds two boundaries, then -1.
        if (finder.toNextBoundary() < 0) return text;
        ++seen;
    }
    // The position is in QChar units, as left() expects. For a one-emoji surrogate pair followed
    // by "a" and a count of 1 it is 2, so both halves of the pair are kept.
    return text.left(finder.position());
}

// The integer test has to come before is_number(), which is true for integers too and would turn
// them into doubles. Null, arrays and objects become an empty value.
EncodableValue encodable(const nlohmann::ordered_json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number()) return value.get<double>();
    return {};
}

// Takes an integer or its decimal text: "1500" gives 1500, while an empty, fractional or
// overflowing text fails the parse and gives none.
std::optional<int64_t> integerOf(const EncodableValue* value) {
    if (!value) return std::nullopt;
    if (const int64_t* number = value->getIf<int64_t>()) return *number;
    if (const QString* text = value->getIf<QString>()) {
        bool ok = false;
        const qlonglong parsed = text->toLongLong(&ok);
        if (ok) return parsed;
    }
    return std::nullopt;
}

}  // namespace

// The state and the work behind the controller. Its coroutines are static and take a Self instead
// of this, because the controller can be destroyed while one of them is suspended.
struct SystemNoticeController::Private {
    using Self = QPointer<SystemNoticeController>;

    Dependencies deps;
    SystemNoticeController* owner = nullptr;
    SystemNoticeState state;
    // Stays empty when there is no messenger: bind() and openSettings() then return early,
    // native() drops its message and invoke() throws.
    std::optional<platform::MethodChannel> channel;

    // None both before the first bind and after a sign-out; signedOut tells the two apart.
    std::optional<auth::AuthenticatedSessionIdentity> identity;
    // The account hash of the bound account; "signedOut" once a sign-out was handled.
    std::optional<QString> accountKey;
    bool signedOut = false;
    // Raised by bind() for each change of account it accepts. A number captured earlier then no
    // longer matches, which is how older work learns that it is stale.
    int64_t generation = 0;
    bool disposed = false;

    async::SerialQueue queue;
    // None while the source does not know yet. A call may then ring inside the app, but no notice
    // is shown for a call or a message.
    std::optional<platform::AppLifecycleState> lifecycle;
    std::optional<calls::DirectCallSession> currentCall;
    // The call a "show" was sent for, kept so that repeated passes through callChanged do not send
    // it again.
    std::optional<QString> shownCallId;
    bool foregroundRinging = false;
    std::unique_ptr<async::Timer> quietEnd;
    std::unique_ptr<CallNoticeCaller> caller;
    QMetaObject::Connection languageConnection;
    QMetaObject::Connection foregroundConnection;

    int64_t nowMs() const { return deps.clock->now().toMSecsSinceEpoch(); }
    bool quiet() const { return state.settings.quiet(nowMs()); }
    bool enabled(AlertOption option) const { return state.settings.enabled(option); }
    // An unknown lifecycle compares unequal and so reads as not in front; code that shows notices
    // has to test lifecycle for a value as well.
    bool inFront() const { return lifecycle == platform::AppLifecycleState::resumed; }
    QString language() const { return deps.language ? deps.language->code() : QStringLiteral("en"); }

    // True while the controller lives, is not disposed and is still on the binding the work began
    // under. The self test must come first, since _d can be reached only through a live
    // controller.
    static bool current(const Self& self, int64_t generation) {
        return self && !self->_d->disposed && self->_d->generation == generation;
    }

    void notify() { emit owner->changed(); }

    // The text stays in the state until a refresh gets its permission answer or another account is
    // bound.
    void fail(const QString& text) {
        state.error = text;
        notify();
    }

    // ---- host calls ----------------------------------------------------------------------------

    QCoro::Task<EncodableValue> invoke(const QString& method, EncodableValue arguments) {
        // This is no coroutine, so the exception leaves at the call itself. The callers are
        // coroutines and pass it on to whoever awaits them, for a queued step runStep.
        if (!channel) throw Exception(QStringLiteral("system notices are not attached"));
        return channel->invokeMethod(method, arguments);
    }

    // The parameters are taken by value so that the coroutine owns them: native() drops the task
    // and returns while the host's answer may still be pending.
    static QCoro::Task<void> nativeCall(platform::MethodChannel channel, QString method, EncodableValue arguments) {
        try {
            co_await channel.invokeMethod(method, arguments);
        } catch (const std::exception& e) {
            // The host draws notices on a best-effort basis; a refusal changes nothing here.
            qDebug() << "notices:" << method << "not delivered:" << e.what();
        }
    }

    // Calls whose answer nobody waits for: a failure must not hold up or fail the caller.
    void native(const QString& method, EncodableMap arguments) {
        // Nothing leaves after disposal, so a last message has to be sent before disposed is set.
        if (!channel || disposed) return;
        nativeCall(*channel, method, std::move(arguments));
    }

    // Without an account the host gets a null accountId. The settings come from the state, so a
    // caller must store new ones there first; after a sign-out they are the defaults that bind()
    // put back.
    QCoro::Task<void> configure(std::optional<QString> accountId) {
        EncodableMap arguments{{"accountId", accountId ? EncodableValue(*accountId) : EncodableValue()},
                               {"appName", deps.appName},
                               {"language", language()}};
        const nlohmann::ordered_json map = state.settings.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            arguments.append(QString::fromStdString(it.key()), encodable(it.value()));
        }
        // Awaited, unlike native(), so that a refusal by the host fails the step and reaches the
        // person as an error.
        co_await invoke(QStringLiteral("configure"), std::move(arguments));
    }

    // ---- the step queue ------------------------------------------------------------------------

    using Step = std::function<QCoro::Task<void>()>;

    static QCoro::Task<void> runStep(Self self, int64_t generation, Step body,
                                     std::shared_ptr<platform::MethodResult> answer) {
        // A step queued for an earlier account is skipped here, before its body has touched
        // anything.
        if (current(self, generation)) {
            try {
                co_await body();
            } catch (const std::exception& e) {
                qWarning() << "notices: a step failed:" << e.what();
                // Asked again because the account can change while the body is suspended, and the
                // new account must not show the old one's error.
                if (current(self, generation)) self->_d->fail(texts::noticeUpdateFailed);
            }
        }
        // Reached whether the body ran, was skipped or threw a std::exception, so the host is not
        // left waiting for its answer.
        if (answer) answer->success();
    }

    // The generation is taken when the step is queued, not when it runs. A step queued at 3 that
    // comes up after bind() has moved to 4 does no work, but its answer is still sent.
    void enqueue(Step body, std::shared_ptr<platform::MethodResult> answer = {}) {
        Self self(owner);
        const int64_t at = generation;
        queue.enqueue([self, at, body = std::move(body), answer]() { return runStep(self, at, body, answer); });
    }

    // ---- binding -------------------------------------------------------------------------------

    static QCoro::Task<void> configureSignedOut(Self self) { co_await self->_d->configure(std::nullopt); }

    // Loads the account's settings and brings the host in line before anything may be shown. The
    // order matters: configure reads the settings from the state, and refreshNow returns at once
    // unless ready is set.
    static QCoro::Task<void> bindingStep(Self self, int64_t generation, QString accountKey, QString userId) {
        Private* d = self->_d.get();
        bool unreadable = false;
        SystemNoticeSettings settings;
        try {
            settings = co_await d->deps.settings->read(accountKey);
        } catch (const std::exception& e) {
            // A stored value the reader cannot take must not lock the account out for good: the
            // defaults stand, and the next change the page makes overwrites it.
            qWarning() << "notices: the stored settings are unreadable:" << e.what();
            // Only remembered for now, because refreshNow clears the error; the message is put up
            // at the end of the step, where it stays visible.
            unreadable = true;
        }
        // The read may have outlasted the account. Without this check its settings would land in
        // the state of the next one.
        if (!current(self, generation)) co_return;
        d->state.settings = settings;
        co_await d->configure(userId);
        if (!current(self, generation)) co_return;
        d->state.ready = true;
        d->notify();
        co_await refreshNow(self);
        if (unreadable && current(self, generation)) d->fail(texts::noticeUpdateFailed);
    }

    // ---- refresh, drain ------------------------------------------------------------------------

    static QCoro::Task<void> refreshNow(Self self) {
        // refresh() comes here directly and not through the queue, so the checks that runStep
        // makes for a step are needed here too.
        if (!self || self->_d->disposed) co_return;
        Private* d = self->_d.get();
        if (!d->state.ready || !d->identity) co_return;
        const int64_t generation = d->generation;
        EncodableMap ask;
        // Only reads the permission. changeStep is the one place that sends true, after a person
        // has switched on messages or calls.
        ask.insert(QStringLiteral("ask"), false);
        const EncodableValue answer = co_await d->invoke(QStringLiteral("permission"), std::move(ask));
        if (!current(self, generation)) co_return;
        d->state.permission = textOf(&answer).value_or(QStringLiteral("unknown"));
        d->state.error.reset();
        // Set up anew at each refresh, since a change of settings may have moved or ended the
        // quiet time.
        d->scheduleQuietEnd();
        d->notify();
        // A choice waiting at the host is carried out before the call is judged again, so that the
        // pass below works on what the choice left behind.
        co_await drainNow(self);
        if (!current(self, generation)) co_return;
        // The call itself may be unchanged, but the permission or settings may now allow a notice
        // that was held back before, or forbid the ringtone.
        d->callChanged(d->currentCall);
        if (!current(self, generation)) co_return;
        co_await syncRemote(self);
    }

    static QCoro::Task<void> drainNow(Self self) {
        if (!self || self->_d->disposed) co_return;
        Private* d = self->_d.get();
        if (!d->state.ready || !d->identity) co_return;
        const int64_t generation = d->generation;
        // Copied, because the identity can be replaced while the host's answer is awaited.
        const QString userId = d->identity->userId;
        EncodableMap account;
        account.insert(QStringLiteral("accountId"), userId);
        const EncodableValue answer = co_await d->invoke(QStringLiteral("takePending"), std::move(account));
        if (!current(self, generation)) co_return;
        const EncodableMap* pending = answer.getIf<EncodableMap>();
        // An answer that is no map means there is nothing to do, and a notice meant for another
        // account is dropped without being acted on.
        if (!pending || textOf(pending->find("recipientId")) != userId) co_return;
        if (textOf(pending->find("type")) == QStringLiteral("call.invite")) {
            co_await dispatchCallAction(self, generation, *pending);
            co_return;
        }
        // The action is taken out of a copy so that ChatNotice::parse sees just the notice's own
        // fields.
        EncodableMap rest = *pending;
        const std::optional<QString> action = textOf(rest.find("action"));
        const bool hadAction = rest.remove("action");
        // An action that is present but no text, null included, ends the matter. Only a missing
        // key counts as a plain opening of the notice.
        if (hadAction && !action) co_return;
        const std::optional<ChatNotice> notice = ChatNotice::parse(rest);
        if (!notice || !d->enabled(AlertOption::messages) || !d->deps.registration) co_return;
        const std::optional<NoticeSession> session = d->deps.registration->session();
        // The registration keeps its own session, which need not be that of the bound account;
        // both must agree before the conversation is touched.
        if (!session || session->accountId != userId) co_return;
        // Handed to the services and the opener so that they can ask it during their own waits. It
        // also turns false when messages are switched off meanwhile.
        const std::function<bool()> isCurrent = [self, generation] {
            return current(self, generation) && self->_d->enabled(AlertOption::messages);
        };

        // These two act without opening the chat, so they first need the conversation from the
        // services. The other accepted actions go straight to the opener.
        if (action == QStringLiteral("read") || action == QStringLiteral("mute")) {
            std::shared_ptr<NoticeSessionServices> services = d->deps.session;
            if (!services) co_return;
            const std::optional<conversations::Conversation> conversation =
                co_await services->authorizedConversation(*session, *notice, isCurrent);
            if (!isCurrent() || !conversation) co_return;
            if (*action == QStringLiteral("read")) {
                services->markRead(notice->conversationId, notice->messageId);
                co_return;
            }
            if (!conversation->isGroup()) {
                co_await services->muteForEightHours(notice->conversationId);
                co_return;
            }
            // A group cannot be muted from a notice: its chat opens, where the person can.
        } else if (action && *action != QStringLiteral("open") && *action != QStringLiteral("reply")) {
            co_return;
        }
        if (!d->deps.opener) co_return;
        const NoticeChatOpenerFunction open = d->deps.opener->function();
        if (open) co_await open(*session, *notice, isCurrent);
    }

    // ---- call actions --------------------------------------------------------------------------

    static bool callEligible(const Self& self, int64_t generation, int64_t expiresAt) {
        // Asked again after the waits in dispatchCallAction, because quiet time can begin or the
        // call run out meanwhile. The expiry itself is too late: with 5000 as expiresAt, 4999
        // passes and 5000 does not.
        if (!current(self, generation)) return false;
        const Private* d = self->_d.get();
        return d->enabled(AlertOption::calls) && !d->quiet() && d->nowMs() < expiresAt;
    }

    // Compares against the app's own record of the call and its ring time, not the times the
    // host's notice carries.
    bool matches(const std::optional<calls::DirectCallSession>& call, const QString& callId) const {
        return identity && call && call->callId == callId && call->canAccept(identity->userId) &&
               call->ringExpiresAt.millisecondsSinceEpoch() > nowMs();
    }

    // Carries out a choice made on a call notice. The notice only names a call: that call must be
    // the active one, and after a revalidation also the one the call controller holds, before it
    // is accepted or declined.
    static QCoro::Task<void> dispatchCallAction(Self self, int64_t generation, EncodableMap pending) {
        const std::optional<QString> callId = textOf(pending.find("callId"));
        const EncodableValue* actionValue = pending.find("action");
        const std::optional<QString> action = textOf(actionValue);
        const std::optional<int64_t> expiresAt = integerOf(pending.find("expiresAt"));
        if (!callId || !calls::isBackendObjectId(*callId) || !expiresAt) co_return;
        // A missing or null action is allowed and means the notice was just opened; any other
        // value has to be one of the three known words.
        if (actionValue && !actionValue->isNull()) {
            if (!action || (*action != QStringLiteral("open") && *action != QStringLiteral("accept") &&
                            *action != QStringLiteral("decline"))) {
                co_return;
            }
        }
        if (!callEligible(self, generation, *expiresAt)) co_return;
        std::shared_ptr<NoticeSessionServices> services = self->_d->deps.session;
        if (!services) co_return;
        // The identity is set here: drainNow found one, and an unchanged generation means that
        // bind() has not replaced it.
        const std::optional<calls::DirectCallSession> active = co_await services->activeCall(self->_d->identity->userId);
        if (!callEligible(self, generation, *expiresAt) || !self->_d->matches(active, *callId)) co_return;
        calls::DirectCallRevalidationResult result = co_await services->revalidateCall();
        // Tried once more and no further; a second superseded result ends at the check for applied
        // below.
        if (result == calls::DirectCallRevalidationResult::superseded && callEligible(self, generation, *expiresAt)) {
            result = co_await services->revalidateCall();
        }
        // The awaits gave the call time to change, so it is checked anew, and a choice is dropped
        // while another call operation is running.
        if (!callEligible(self, generation, *expiresAt) || result != calls::DirectCallRevalidationResult::applied ||
            services->callOperationRunning() || !self->_d->matches(services->controllerCall(), *callId)) {
            co_return;
        }
        // Without an action the window came forward, and the call views already show the call.
        if (action == QStringLiteral("accept")) {
            co_await services->acceptCall();
        } else if (action == QStringLiteral("decline")) {
            co_await services->declineCall();
        }
    }

    // ---- push options (inert while the registration reports no push) ---------------------------

    static QCoro::Task<void> syncRemote(Self self) {
        if (!self || !self->_d->identity || !self->_d->deps.registration) co_return;
        const int64_t generation = self->_d->generation;
        std::shared_ptr<NotificationRegistration> registration = self->_d->deps.registration;
        co_await registration->initialize();
        if (!current(self, generation) || !registration->available()) co_return;
        // A copy, so that the awaits below work with one set of options even if the state changes
        // in between.
        const SystemNoticeSettings settings = self->_d->state.settings;
        // Push is switched off before the options go out and switched on only after them, and then
        // only with the permission granted.
        if (!settings.any() && registration->wanted()) {
            co_await registration->setWanted(false);
            if (!current(self, generation)) co_return;
        }
        co_await registration->updateOptions(self->_d->identity->userId, settings.remote(), std::nullopt);
        if (!current(self, generation)) co_return;
        if (settings.any() && !registration->wanted() && self->_d->state.granted()) {
            co_await registration->setWanted(true);
        }
    }

    // ---- changes -------------------------------------------------------------------------------

    static QCoro::Task<void> changeStep(Self self, int64_t generation, QString accountKey, SystemNoticeSettings next,
                                        bool ask, bool toneOnly) {
        // The exception is held back so that busy is cleared after a failure as well, then thrown
        // on for runStep to report. Otherwise the page would refuse further changes until the next
        // binding.
        std::exception_ptr failure;
        try {
            Private* d = self->_d.get();
            // Written before the state takes the new settings, so a write that throws leaves the
            // page showing the old ones.
            d->deps.settings->write(accountKey, next);
            if (current(self, generation)) {
                d->state.settings = next;
                co_await d->configure(d->identity->userId);
                if (current(self, generation) && ask && !d->state.granted()) {
                    // The answer is not read here: setOption, which alone sets ask, leaves
                    // toneOnly false, so the refresh below fetches the permission that resulted.
                    EncodableMap askNow;
                    askNow.insert(QStringLiteral("ask"), true);
                    co_await d->invoke(QStringLiteral("permission"), std::move(askNow));
                }
                // A new tone needs no more than configure, so the permission query, the pending
                // choice and the push options are left alone.
                if (current(self, generation) && !toneOnly) co_await refreshNow(self);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // After a change of account, busy may already belong to a change the new account has
        // begun, which this step must not end.
        if (current(self, generation)) {
            self->_d->state.busy = false;
            self->_d->notify();
        }
        if (failure) std::rethrow_exception(failure);
    }

    // Lets one change through at a time and drops, rather than queues, a call made while busy. The
    // callers build next from the current settings, so a second change built before the first was
    // stored would undo it.
    void change(SystemNoticeSettings next, bool ask, bool toneOnly) {
        if (disposed || state.busy || !state.ready || !identity || !accountKey) return;
        state.busy = true;
        notify();
        Self self(owner);
        const int64_t at = generation;
        const QString key = *accountKey;
        enqueue([self, at, key, next, ask, toneOnly] { return changeStep(self, at, key, next, ask, toneOnly); });
    }

    // The identity needs no test here: updateNoticeLanguage queues the step only with one, and
    // runStep has just confirmed the same generation.
    static QCoro::Task<void> languageStep(Self self) {
        co_await self->_d->configure(self->_d->identity->userId);
        co_await syncRemote(self);
    }

    static QCoro::Task<void> openSettingsStep(Self self, int64_t generation) {
        EncodableMap none;
        const EncodableValue answer = co_await self->_d->invoke(QStringLiteral("openSettings"), std::move(none));
        if (!current(self, generation)) co_return;
        const bool* opened = answer.getIf<bool>();
        // An answer that is not true puts up the text about the system settings; an exception from
        // the host gives runStep's general text instead.
        if (!opened || !*opened) self->_d->fail(texts::openSystemSettings);
    }

    // ---- calls ---------------------------------------------------------------------------------

    void stopForegroundRingtone() {
        // A ringtone message without any fields means stop. The flag keeps it from going out on
        // each pass that finds nothing ringing.
        if (!foregroundRinging) return;
        foregroundRinging = false;
        native(QStringLiteral("foregroundRingtone"), EncodableMap{});
    }

    // Arranges for a call that still rings when the quiet time ends to be judged again then. With
    // quietUntil at 10000 and now at 4000 the timer runs 6000 ms; an end already reached sets
    // none.
    void scheduleQuietEnd() {
        quietEnd.reset();
        const int64_t left = state.settings.quietUntil() - nowMs();
        if (left <= 0) return;
        Self self(owner);
        const int64_t at = generation;
        quietEnd = deps.clock->createTimer(std::chrono::milliseconds(left), [self, at] {
            if (!current(self, at)) return;
            self->_d->callChanged(self->_d->currentCall);
            if (current(self, at)) self->_d->notify();
        });
    }

    // Brings ringtone and call notice in line with the call and the current state. It is run again
    // when the foreground state changes, the quiet time ends or a refresh completes, so it must
    // bear repetition: the ringtone message is repeated, while "show" goes out once per call.
    void callChanged(const std::optional<calls::DirectCallSession>& call) {
        if (disposed) return;
        currentCall = call;
        const std::optional<QString> userId = identity ? std::optional<QString>(identity->userId) : std::nullopt;
        if (call && userId && call->isCallee(*userId) && call->status != calls::DirectCallStatus::ringing) {
            if (caller && caller->requestedCallId() == call->callId) caller->forget();
            // A call this app has shown is left out because the cancel further down takes care of
            // it; without the test the host would be told twice.
            if (shownCallId != call->callId) native(QStringLiteral("cancelCall"), EncodableMap{{"callId", call->callId}});
        }
        // True only with both a user and a call present, which the dereferences in the branches
        // below rely on.
        const bool rings = userId && call && call->canAccept(*userId) &&
                           call->ringExpiresAt.millisecondsSinceEpoch() > nowMs();
        const QString expiresAt = call ? ms(call->ringExpiresAt.millisecondsSinceEpoch()) : QString();

        // Rings inside the app when the window is in front or its state is unknown. The notice
        // below needs a known state that is not in front, so one pass does not do both.
        if (rings && state.ready && (!lifecycle || inFront()) && enabled(AlertOption::callSound) && !quiet()) {
            foregroundRinging = true;
            native(QStringLiteral("foregroundRingtone"),
                   EncodableMap{{"recipientId", *userId}, {"callId", call->callId}, {"expiresAt", expiresAt}});
        } else {
            stopForegroundRingtone();
        }

        // With A shown and B now ringing, A is cancelled and forgotten here, which lets the block
        // below show B in the same pass. A window that merely comes forward does not cancel the
        // notice of a call that still rings.
        if (!rings || shownCallId != call->callId) {
            if (shownCallId) native(QStringLiteral("cancelCall"), EncodableMap{{"callId", *shownCallId}});
            shownCallId.reset();
        }

        if (rings && state.ready && lifecycle && !inFront() && state.granted() && !quiet() &&
            enabled(AlertOption::calls) && shownCallId != call->callId) {
            // Recorded without waiting for the host, so a "show" that it refuses is not sent again
            // on the next pass.
            shownCallId = call->callId;
            native(QStringLiteral("show"), EncodableMap{{"type", "call.invite"},
                                                        {"recipientId", *userId},
                                                        {"callId", call->callId},
                                                        {"expiresAt", expiresAt}});
        }
    }

    // ---- what the host sends -------------------------------------------------------------------

    void handleHostCall(platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
        if (disposed) {
            result->success();
            return;
        }
        if (call.method == QStringLiteral("opened")) {
            Self self(owner);
            // The host's answer travels with the step and is given once the drain has finished or
            // was skipped. It becomes a shared pointer because the step's lambda is copied.
            enqueue([self] { return drainNow(self); }, std::shared_ptr<platform::MethodResult>(std::move(result)));
        } else if (call.method == QStringLiteral("callerRequested")) {
            // The host gets an empty answer at once; what the caller object finds out goes back
            // later as an "updateCaller" message.
            if (caller) caller->requested(call.arguments);
            result->success();
        } else if (call.method == QStringLiteral("iosIncomingCall")) {
            // This host never sends it; the invite check belongs to a phone's notice service.
            result->success();
        } else {
            result->notImplemented();
        }
    }

    void attach() {
        channel.emplace(kChannel, *deps.messenger);
        if (deps.language) {
            languageConnection = QObject::connect(deps.language.get(), &NoticeLanguage::changed, owner,
                                                  [this] { owner->updateNoticeLanguage(); });
        }
        if (deps.foreground) {
            // Read once here because the signal reports only later changes.
            lifecycle = deps.foreground->state();
            foregroundConnection =
                QObject::connect(deps.foreground.get(), &NoticeForegroundSource::stateChanged, owner, [this] {
                    if (disposed) return;
                    lifecycle = deps.foreground->state();
                    // The new state is stored first, so that a call ringing in the app can turn
                    // into a notice when the window goes to the back.
                    callChanged(currentCall);
                    // While the app was away the permission may have changed or a notice been
                    // tapped, so coming to the front queues a full refresh.
                    if (inFront() && state.ready && identity) {
                        Self self(owner);
                        enqueue([self] { return refreshNow(self); });
                    }
                });
        }
        Self self(owner);
        channel->setMethodCallHandler(
            [self](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
                if (!self) {
                    result->success();
                    return;
                }
                self->_d->handleHostCall(std::move(call), std::move(result));
            });
    }
};

// Without a messenger the controller stays inert: there is neither channel nor caller, and since
// bind() then returns early the state does not become ready. The callbacks hold a QPointer, so
// they can outlive the controller.
SystemNoticeController::SystemNoticeController(Dependencies dependencies, QObject* parent)
    : SystemNoticePreferences(parent), _d(std::make_unique<Private>()) {
    _d->deps = std::move(dependencies);
    _d->owner = this;
    if (!_d->deps.clock) _d->deps.clock = &async::systemClock();
    if (!_d->deps.messenger) return;
    QPointer<SystemNoticeController> self(this);
    CallNoticeCaller::Context context{
        .identity = [self]() -> std::optional<auth::AuthenticatedSessionIdentity> {
            return self ? self->_d->identity : std::nullopt;
        },
        .ready = [self] { return self && self->_d->state.ready; },
        .mayDisplayCaller =
            [self] {
                // A caller may be named only with calls and preview switched on, lockContent off
                // and no quiet time running.
                if (!self) return false;
                const Private* d = self->_d.get();
                return d->enabled(AlertOption::calls) && d->enabled(AlertOption::preview) &&
                       !d->enabled(AlertOption::lockContent) && !d->quiet();
            },
        .updateCaller =
            [self](platform::EncodableMap arguments) {
                if (self) self->_d->native(QStringLiteral("updateCaller"), std::move(arguments));
            },
    };
    CallNoticeIdentityLoader loader = _d->deps.callerLoader;
    // Calling an empty std::function would throw, so a loader that finds nobody stands in for a
    // missing one.
    if (!loader) {
        loader = [](auth::AuthenticatedSessionIdentity, QString,
                    std::function<bool()>) -> QCoro::Task<std::optional<CallNoticeIdentity>> { co_return std::nullopt; };
    }
    _d->caller = std::make_unique<CallNoticeCaller>(*_d->deps.clock, std::move(loader), std::move(context));
    // Comes last, so that the caller object exists before the host can ask for it.
    _d->attach();
}

SystemNoticeController::~SystemNoticeController() { dispose(); }

const SystemNoticeState& SystemNoticeController::state() const { return _d->state; }

void SystemNoticeController::bind(const auth::AuthState& authState) {
    Private& d = *_d;
    if (d.disposed || !d.channel) return;
    const std::optional<auth::AuthenticatedSessionIdentity> identity = authState.sessionIdentity();
    // With no identity and no definite sign-out the present binding is kept, so a passing state of
    // the session does not wipe it.
    if (!identity && authState.status() != auth::AuthStatus::unauthenticated) return;
    // Binding the same account again changes nothing, and neither does a repeated sign-out. The
    // first sign-out passes although both identities are none, because the host has yet to be
    // told.
    if (identity == d.identity) {
        if (identity || d.signedOut) return;
    }
    // Raised before the fields are reset, so that steps still queued or suspended for the old
    // account fail their next check.
    ++d.generation;
    if (d.caller) d.caller->forget();
    d.quietEnd.reset();
    d.identity = identity;
    d.shownCallId.reset();
    d.currentCall.reset();
    d.stopForegroundRingtone();
    d.state.ready = false;
    // A change begun under the old generation will not clear this flag any more, so it is done
    // here.
    d.state.busy = false;
    d.state.error.reset();
    d.state.settings = SystemNoticeSettings();
    d.notify();

    QPointer<SystemNoticeController> self(this);
    if (!identity) {
        d.signedOut = true;
        d.accountKey.reset();
        d.enqueue([self] { return Private::configureSignedOut(self); });
        return;
    }
    d.signedOut = false;
    // Built from the server address as well as the user, and so not from the user id alone.
    d.accountKey = noticeAccountKey(d.deps.apiBaseUrl, identity->userId);
    const int64_t generation = d.generation;
    const QString key = *d.accountKey;
    const QString userId = identity->userId;
    d.enqueue([self, generation, key, userId] { return Private::bindingStep(self, generation, key, userId); });
}

// This and drain() run outside the queue and can interleave with a step at its waits. A failure
// goes to whoever awaits the task and is not put in state.error.
QCoro::Task<void> SystemNoticeController::refresh() { return Private::refreshNow(QPointer<SystemNoticeController>(this)); }

QCoro::Task<void> SystemNoticeController::drain() { return Private::drainNow(QPointer<SystemNoticeController>(this)); }

// Shows a notice for a new message only when the window is known not to be in front. The cheap
// tests on the state come first, and every refusal is silent.
void SystemNoticeController::message(const conversations::ChatMessage& message) {
    Private& d = *_d;
    if (d.disposed || !d.state.ready || !d.identity) return;
    if (!d.state.granted()) return;
    if (!d.lifecycle || d.inFront()) return;
    if (d.quiet() || !d.enabled(AlertOption::messages)) return;
    const QString& userId = d.identity->userId;
    if (message.senderId() == userId) return;
    if (message.hiddenForMeAt() || message.deletedAt()) return;
    EncodableMap notice{{"type", "chat.message"},
                        {"recipientId", userId},
                        {"conversationId", message.conversationId()},
                        {"messageId", message.id()}};
    // The same parser reads the notice when drainNow gets it back, so one it would refuse then is
    // not shown in the first place.
    if (!ChatNotice::parse(notice)) return;
    if (d.deps.session && d.deps.session->isConversationMuted(message.conversationId())) return;
    // Without preview the notice carries only ids, with neither the title nor the text of the
    // message.
    if (d.enabled(AlertOption::preview)) {
        if (d.deps.session) {
            if (std::optional<QString> title = d.deps.session->conversationTitle(message.conversationId())) {
                notice.append("title", *title);
            }
        }
        if (!message.content().isEmpty()) notice.append("body", firstGraphemes(message.content(), kBodyGraphemes));
    }
    d.native(QStringLiteral("show"), std::move(notice));
}

void SystemNoticeController::callChanged(const std::optional<calls::DirectCallSession>& call) { _d->callChanged(call); }

void SystemNoticeController::setOption(AlertOption option, bool value) {
    // The permission is requested only when one of the two options that raise notices is switched
    // on, not for other options or when switching off.
    const bool ask = value && (option == AlertOption::messages || option == AlertOption::calls);
    _d->change(_d->state.settings.set(option, value), ask, false);
}

void SystemNoticeController::silence(std::optional<std::chrono::milliseconds> duration) {
    std::optional<int64_t> until;
    // Turned into a point in time: at 1000000 with one hour, 3600000 ms, the quiet time ends at
    // 4600000. No duration passes none on.
    if (duration) until = _d->nowMs() + duration->count();
    _d->change(_d->state.settings.silenceUntil(until), false, false);
}

void SystemNoticeController::setCallTone(CallTone tone) { _d->change(_d->state.settings.withCallTone(tone), false, true); }

void SystemNoticeController::openSettings() {
    Private& d = *_d;
    // Needs neither an account nor a ready state, so the system settings can be opened while
    // signed out too.
    if (d.disposed || !d.channel) return;
    QPointer<SystemNoticeController> self(this);
    const int64_t generation = d.generation;
    d.enqueue([self, generation] { return Private::openSettingsStep(self, generation); });
}

void SystemNoticeController::updateNoticeLanguage() {
    Private& d = *_d;
    // Nothing is lost by returning early: configure reads the language when it runs, so a binding
    // whose configure is still to come sends the new one.
    if (d.disposed || !d.identity || !d.state.ready) return;
    QPointer<SystemNoticeController> self(this);
    d.enqueue([self] { return Private::languageStep(self); });
}

void SystemNoticeController::revalidateCaller(bool redactOnly) {
    if (!_d->disposed && _d->caller) _d->caller->revalidate(redactOnly);
}

void SystemNoticeController::dispose() {
    Private& d = *_d;
    if (d.disposed) return;
    QObject::disconnect(d.languageConnection);
    // Must come before disposed is set, since native() drops messages after that and the host
    // would not be told to stop ringing.
    d.stopForegroundRingtone();
    d.disposed = true;
    if (d.caller) {
        d.caller->forget();
        d.caller->dispose();
    }
    d.quietEnd.reset();
    // Cut by hand because the handlers use Private, which is destroyed before the QObject base
    // that would otherwise end the connections.
    QObject::disconnect(d.foregroundConnection);
    if (d.channel) d.channel->setMethodCallHandler({});
}

}  // namespace trivalo::notifications
