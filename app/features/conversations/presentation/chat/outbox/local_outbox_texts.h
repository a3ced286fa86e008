#pragma once

#include "features/conversations/domain/chat_message.h"
#include "trivalo_local_history/outbox_record.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace trivalo::conversations {

// The outbox's and the delivery mark's texts, as Portuguese keys of the interface table. The
// functions without "Key" give the text in the interface language; QML passes the keys through
// qsTr so its bindings follow a change of language.

// The small label under a message still in the outbox: empty once confirmed.
QString localOutboxStatusLabelKey(history::OutboxState state);
QString localOutboxStatusLabel(history::OutboxState state);

// The outbox sheet's title and the snack bar of a refused cancel: the record's state, or
// "Mensagem indisponível" once the record (or the session it was shown for) is gone.
QString localOutboxStateTitleKey(std::optional<history::OutboxState> state);
QString localOutboxStateTitle(std::optional<history::OutboxState> state);

// The spoken label of an own message's delivery mark.
QString messageStatusLabelKey(LocalMessageStatus status);

namespace outbox_texts {
inline constexpr const char* cancelSending = QT_TR_NOOP("Cancelar envio");
inline constexpr const char* close = QT_TR_NOOP("Fechar");
inline constexpr const char* cancelFailed = QT_TR_NOOP("Não foi possível cancelar o envio. Tente novamente.");
inline constexpr const char* retryTooltip = QT_TR_NOOP("Tentar reenviar mensagem");
inline constexpr const char* retrying = QT_TR_NOOP("Reenviando mensagem");
}  // namespace outbox_texts

// The same keys for QML, by wire form ("queued", "pending", …); an unknown form has no text.
class LocalOutboxTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString retryTooltipKey READ retryTooltipKey CONSTANT)
    Q_PROPERTY(QString retryingKey READ retryingKey CONSTANT)

public:
    using QObject::QObject;

    Q_INVOKABLE QString statusLabelKey(const QString& outboxState) const;
    Q_INVOKABLE QString messageStatusKey(const QString& status) const;
    QString retryTooltipKey() const { return QString::fromUtf8(outbox_texts::retryTooltip); }
    QString retryingKey() const { return QString::fromUtf8(outbox_texts::retrying); }
};

}  // namespace trivalo::conversations
