/*
 * Maps outbox states and delivery statuses to Portuguese source texts that double as translation
 * keys. The key functions return the text untranslated, while the others pass it through translate
 * at the time of the call. LocalOutboxTexts starts from wire strings instead: it parses first and
 * answers an empty string when parsing yields no value.
 */
#include "features/conversations/presentation/chat/outbox/local_outbox_texts.h"

#include "core/localization/ui_language.h"

namespace trivalo::conversations {

using history::OutboxState;

QString localOutboxStatusLabelKey(OutboxState state) {
    switch (state) {
    case OutboxState::queued: return QStringLiteral(QT_TR_NOOP("Aguardando envio"));
    case OutboxState::dispatched: return QStringLiteral(QT_TR_NOOP("Aguardando confirmação"));
    case OutboxState::failed: return QStringLiteral(QT_TR_NOOP("Não foi possível enviar"));
    // Leaves the switch to share the empty result below, so a confirmed record shows no label.
    case OutboxState::confirmed: break;
    }
    return {};
}

QString localOutboxStatusLabel(OutboxState state) {
    const QString key = localOutboxStatusLabelKey(state);
    // The empty key of a confirmed record is returned as it is and never looked up.
    return key.isEmpty() ? key : localization::translate(key);
}

QString localOutboxStateTitleKey(std::optional<OutboxState> state) {
    if (!state) return QStringLiteral(QT_TR_NOOP("Mensagem indisponível"));
    // Caught before delegating, because localOutboxStatusLabelKey would give a confirmed record an
    // empty title.
    if (*state == OutboxState::confirmed) return QStringLiteral(QT_TR_NOOP("Mensagem enviada"));
    return localOutboxStatusLabelKey(*state);
}

QString localOutboxStateTitle(std::optional<OutboxState> state) {
    return localization::translate(localOutboxStateTitleKey(state));
}

QString messageStatusLabelKey(LocalMessageStatus status) {
    switch (status) {
    case LocalMessageStatus::pending: return QStringLiteral(QT_TR_NOOP("Mensagem pendente"));
    case LocalMessageStatus::sent: return QStringLiteral(QT_TR_NOOP("Mensagem enviada"));
    case LocalMessageStatus::delivered: return QStringLiteral(QT_TR_NOOP("Mensagem entregue"));
    case LocalMessageStatus::read: return QStringLiteral(QT_TR_NOOP("Mensagem lida"));
    case LocalMessageStatus::failed: return QStringLiteral(QT_TR_NOOP("Falha no envio"));
    }
    // Reached only by a value that matches no enumerator.
    return {};
}

QString LocalOutboxTexts::statusLabelKey(const QString& outboxState) const {
    const std::optional<OutboxState> state = history::outboxStateFromWire(outboxState);
    return state ? localOutboxStatusLabelKey(*state) : QString();
}

QString LocalOutboxTexts::messageStatusKey(const QString& status) const {
    const std::optional<LocalMessageStatus> parsed = localMessageStatusFromWire(status);
    return parsed ? messageStatusLabelKey(*parsed) : QString();
}

}  // namespace trivalo::conversations
