/*
 * Runs the outbox sheet as a coroutine that waits for one choice. Opening captures a context and
 * stores a completer in _pending; cancelSending or dismiss completes it through close, and run
 * then carries on with the cancel or ends. The context is checked against the live sources on
 * opening, after each wait that leads to further work, and whenever the title or the cancel offer
 * is read.
 */
#include "features/conversations/presentation/chat/outbox/local_outbox_actions_model.h"

#include "core/localization/ui_language.h"
#include "features/conversations/application/local_outbox_helpers.h"
#include "features/conversations/presentation/chat/outbox/local_outbox_texts.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(outboxActionsLog, "trivalo.outbox.actions")

namespace trivalo::conversations {

namespace {

// The sheet's work runs detached from whoever opened it: nothing may leave it.
void notify(const std::function<void(const QString&)>& showSnackBar, const QString& text) {
    if (!showSnackBar) return;
    try {
        showSnackBar(text);
    } catch (const std::exception& error) {
        qCWarning(outboxActionsLog) << "outbox notice not shown:" << error.what();
    } catch (...) {
        qCWarning(outboxActionsLog) << "outbox notice not shown";
    }
}

}  // namespace

LocalOutboxActionsModel::LocalOutboxActionsModel(Sources sources, QObject* parent)
    : QObject(parent), _src(std::move(sources)) {
    _changes.start();
}

// The answer false makes run return straight after its wait, before it touches the model again.
LocalOutboxActionsModel::~LocalOutboxActionsModel() {
    // Whoever waits for the sheet must not wait for one that is gone.
    if (_pending && !_pending->isCompleted()) _pending->complete(false);
}

std::optional<history::OutboxRecord> LocalOutboxActionsModel::currentRecord(const Context& context) const {
    try {
        // The controller is compared by address and the environment by value, so a new controller
        // ends the match even if it holds the same records.
        if (_src.outboxController() != context.controller || !(_src.environment() == context.environment)) {
            return std::nullopt;
        }
        const LocalOutboxView view = _src.outbox();
        if (view.owner != context.owner || !localOutboxMatchesAuth(view, _src.auth())) return std::nullopt;
        return localOutboxRecordForMessage(view, context.message);
    } catch (const std::exception& error) {
        qCWarning(outboxActionsLog) << "outbox sheet could not read its context:" << error.what();
        // A source that throws counts as no record, so the getters and the coroutine treat it like
        // a sheet whose context has moved on.
        return std::nullopt;
    }
}

QCoro::Task<void> LocalOutboxActionsModel::showLocalOutboxMessageActions(ChatMessage message,
                                                                          auth::StoredAuthenticatedSession owner) {
    // This function is not a coroutine itself: the context is captured during the call, before
    // anything can wait.
    Context context{std::move(message), std::move(owner), nullptr, {}};
    try {
        context.controller = _src.outboxController();
        context.environment = _src.environment();
    } catch (const std::exception& error) {
        qCWarning(outboxActionsLog) << "outbox sheet could not open:" << error.what();
        // A null model makes run finish at once, so the caller gets a completed task instead of an
        // exception.
        return run(nullptr, std::move(context));
    }
    return run(QPointer(this), std::move(context));
}

// Static, with its arguments taken by value, so the coroutine frame holds all it needs even if the
// model is destroyed during a wait. The self pointer must be tested again after every co_await.
QCoro::Task<void> LocalOutboxActionsModel::run(QPointer<LocalOutboxActionsModel> self, Context context) {
    if (!self || !self->currentRecord(context)) co_return;
    // The earlier sheet has to be answered before _pending is overwritten, or its waiter would
    // never resume.
    if (self->_pending) self->close(false);
    async::Completer<bool> choice;
    // The member and the local completer stand for the same result: close completes the one, and
    // the wait below resumes on the other.
    self->_pending = choice;
    self->_shown = context;
    self->refresh();

    const bool cancel = co_await choice.future();
    // The record may have gone between the tap and this point, so it is looked up again before the
    // cancel is sent.
    if (!self || !cancel || !self->currentRecord(context)) co_return;

    const QString clientId = context.message.clientId();
    bool cancelled = false;
    try {
        cancelled = co_await self->_src.cancel(clientId);
    } catch (const std::exception& error) {
        qCWarning(outboxActionsLog) << "cancel of outbox record" << clientId << "failed:" << error.what();
        // A failure is reported only while the sheet's context still holds; after a change of
        // session, for example, it is just logged.
        if (self && self->currentRecord(context)) {
            notify(self->_src.showSnackBar, localization::translate(QString::fromUtf8(outbox_texts::cancelFailed)));
        }
        co_return;
    } catch (...) {
        if (self && self->currentRecord(context)) {
            notify(self->_src.showSnackBar, localization::translate(QString::fromUtf8(outbox_texts::cancelFailed)));
        }
        co_return;
    }
    // A yes took the record away; the next outbox view drops the message without a word.
    if (!self || cancelled) co_return;
    // Refused: the record left the queue meanwhile. Say where it stands now, if it is still ours.
    if (const std::optional<history::OutboxRecord> record = self->currentRecord(context)) {
        notify(self->_src.showSnackBar, localOutboxStateTitle(record->state()));
    }
}

void LocalOutboxActionsModel::refresh() { _changes.publish(); }

QString LocalOutboxActionsModel::title() const {
    if (!_shown) return {};
    const std::optional<history::OutboxRecord> record = currentRecord(*_shown);
    // _shown stays set after closing, so title and clientId can still be read then; a lost record
    // gives the title for no state.
    return localOutboxStateTitle(record ? std::optional(record->state()) : std::nullopt);
}

bool LocalOutboxActionsModel::cancelOffered() const {
    if (!_pending || !_shown) return false;
    const std::optional<history::OutboxRecord> record = currentRecord(*_shown);
    // A record in any state but queued keeps the sheet open with its title and no cancel.
    return record && record->state() == history::OutboxState::queued;
}

void LocalOutboxActionsModel::cancelSending() {
    // Checked again at the tap: if the record has left the queue since the row was drawn, nothing
    // happens and the sheet stays open.
    if (cancelOffered()) close(true);
}

void LocalOutboxActionsModel::dismiss() {
    if (_pending) close(false);
}

void LocalOutboxActionsModel::close(bool cancel) {
    std::optional<async::Completer<bool>> pending = std::move(_pending);
    // A moved-from optional still counts as having a value, so without this reset open() would
    // stay true.
    _pending.reset();
    _changes.publish();
    // Completed last, from a local: the waiter may resume right here, and it must find the sheet
    // already closed and _pending free for a new one.
    if (pending) pending->complete(cancel);
}

}  // namespace trivalo::conversations
