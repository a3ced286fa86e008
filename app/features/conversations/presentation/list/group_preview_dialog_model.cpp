/*
 * Holds one question at a time about a group in the conversation list and answers it with the
 * entry tapped. ask stores a completer and the group's id, refresh builds the snapshot _shown from
 * the list state, the text getters read only that snapshot, and choose and dismiss end in close,
 * which completes the waiting future. Changes of the list and of the interface language lead back
 * to refresh, so the snapshot is rebuilt whole, never patched. An open question (_pending) may
 * have no snapshot, for instance when the group has left the list.
 */
#include "features/conversations/presentation/list/group_preview_dialog_model.h"

#include "core/formatting/chat_date_labels.h"
#include "core/formatting/trivalo_date_time.h"
#include "core/localization/ui_language.h"
#include "features/conversations/presentation/conversation_initials.h"
#include "features/conversations/presentation/list/conversation_list_state.h"
#include "features/conversations/presentation/localized_message_preview.h"

#include <QDebug>

namespace trivalo::conversations {

namespace {

// choose drops a value outside this set, so an entry added to the view has no effect until its
// value is added here too.
const QSet<QString>& entryValues() {
    static const QSet<QString> values = {
        QStringLiteral("pin"),    QStringLiteral("mute"),  QStringLiteral("archive"), QStringLiteral("favorite"),
        QStringLiteral("select"), QStringLiteral("clear"), QStringLiteral("leave"),
    };
    return values;
}

}  // namespace

GroupPreviewDialogModel::GroupPreviewDialogModel(ConversationListState& state, Sources sources, QObject* parent)
    : QObject(parent), _state(&state), _src(std::move(sources)) {
    connect(&state, &ConversationListState::changed, this, &GroupPreviewDialogModel::refresh);
    // The time of day is written in the interface language.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            &GroupPreviewDialogModel::refresh);
    _changes.start();
}

GroupPreviewDialogModel::~GroupPreviewDialogModel() {
    // Whoever waits for the answer must not wait for a dialog that is gone.
    if (_pending && !_pending->isCompleted()) _pending->complete(std::nullopt);
}

async::Future<std::optional<QString>> GroupPreviewDialogModel::ask(QString groupId, std::function<bool()> isCurrent) {
    // Overwriting _pending would drop the earlier completer while its caller still waits, so that
    // question is answered first.
    if (_pending) close(std::nullopt);
    async::Completer<std::optional<QString>> question;
    // The stored copy and the local completer stand for the same question: completing the stored
    // one in close settles the future returned here.
    _pending = question;
    _groupId = std::move(groupId);
    _isCurrent = std::move(isCurrent);
    refresh();
    return question.future();
}

void GroupPreviewDialogModel::refresh() {
    // Cleared first, so that a closed question, a lost currency or a group not found ends with
    // nothing shown instead of the previous snapshot.
    _shown.reset();
    // An empty _isCurrent counts as current. _state is a QPointer and turns null when the list
    // state is destroyed.
    if (_pending && _state && (!_isCurrent || _isCurrent())) {
        try {
            for (const ConversationSummary& summary : _state->items()) {
                if (summary.id() != _groupId || !summary.isGroup()) continue;
                Shown shown;
                shown.name = _state->inboxName(summary);
                shown.initials = profileInitials(shown.name);
                if (const std::shared_ptr<const ChatMessage>& message = summary.lastMessage()) {
                    shown.hasMessage = true;
                    shown.previewText = LocalizedMessagePreview::previewIn(*message);
                    if (_src.clock) {
                        const bool english = localization::UiLanguage::instance().english();
                        // Any interface language other than English gets Brazilian Portuguese.
                        // labels takes the address of this object, so it is declared first and
                        // outlives labels.
                        const localization::AppCopyLocale language{
                            english ? QLocale(QLocale::English) : QLocale(QLocale::Portuguese, QLocale::Brazil)};
                        const formatting::TrivaloDateTime dateTime(*_src.clock);
                        const formatting::ChatDateLabels labels(dateTime, &language, _src.use24Hours);
                        shown.timeText = labels.messageTime(message->createdAt().toDateTime());
                    }
                }
                shown.pinned = summary.isPinned();
                shown.muted = summary.isMuted();
                shown.archived = summary.isArchived();
                shown.favorite = summary.isFavorite();
                // An unset clearAvailable means no. Even when it says yes, clearing is off while
                // the group's id is among the pending actions.
                shown.clearEnabled = _src.clearAvailable && _src.clearAvailable() &&
                                     !_state->pendingActionIds().contains(summary.id());
                // Assigned only after each field has been read, so an exception halfway cannot
                // leave a partly filled snapshot.
                _shown = std::move(shown);
                break;
            }
        } catch (const std::exception& e) {
            // Shown as the bare barrier: a tap still closes it.
            qWarning() << "group preview: the group could not be read:" << e.what();
            _shown.reset();
        }
    }
    _changes.publish();
}

QString GroupPreviewDialogModel::name() const { return _shown ? _shown->name : QString(); }
QString GroupPreviewDialogModel::initials() const { return _shown ? _shown->initials : QString(); }
bool GroupPreviewDialogModel::hasMessage() const { return _shown && _shown->hasMessage; }
QString GroupPreviewDialogModel::previewText() const { return _shown ? _shown->previewText : QString(); }
QString GroupPreviewDialogModel::timeText() const { return _shown ? _shown->timeText : QString(); }
bool GroupPreviewDialogModel::clearEnabled() const { return _shown && _shown->clearEnabled; }

// The label names what a tap would do, not the present state: a pinned group reads "Desafixar".
// Without a snapshot it falls back to "Fixar", and the mute, archive and favorite labels follow
// the same pattern.
QString GroupPreviewDialogModel::pinLabel() const {
    return localization::translate(_shown && _shown->pinned ? QStringLiteral("Desafixar") : QStringLiteral("Fixar"));
}

QString GroupPreviewDialogModel::muteLabel() const {
    return localization::translate(_shown && _shown->muted ? QStringLiteral("Ativar som") : QStringLiteral("Silenciar"));
}

QString GroupPreviewDialogModel::archiveLabel() const {
    return localization::translate(_shown && _shown->archived ? QStringLiteral("Desarquivar")
                                                              : QStringLiteral("Arquivar"));
}

QString GroupPreviewDialogModel::favoriteLabel() const {
    return localization::translate(_shown && _shown->favorite ? QStringLiteral("Remover dos favoritos")
                                                              : QStringLiteral("Favoritar"));
}

void GroupPreviewDialogModel::choose(const QString& value) {
    // The state may have moved since the last change it told us about (a session that ended
    // without a list change): the currency is asked again at the tap.
    refresh();
    // Tested after the refresh, which may just have emptied _shown. A refused value leaves the
    // question open.
    if (!_pending || !_shown || !entryValues().contains(value)) return;
    if (value == QStringLiteral("clear") && !_shown->clearEnabled) return;
    close(value);
}

void GroupPreviewDialogModel::dismiss() { close(std::nullopt); }

void GroupPreviewDialogModel::close(std::optional<QString> value) {
    if (!_pending) return;
    // The completer is taken out and the state cleared and published before complete runs, so code
    // resumed by the answer already finds the preview closed. A second call to close then stops at
    // the check above.
    async::Completer<std::optional<QString>> question = *_pending;
    _pending.reset();
    _isCurrent = {};
    _shown.reset();
    _changes.publish();
    question.complete(std::move(value));
}

}  // namespace trivalo::conversations
