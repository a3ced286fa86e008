#pragma once

#include "core/models/property_changes.h"
#include "features/conversations/data/reports/conversation_report_service.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// "Denunciar grupo" / "Denunciar contato": a reason, optional details, and the report sent once
// per page (every retry reuses the page's request id, so the service files one ticket).
class ConversationReportPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page's opener")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // The reasons' wire names, in the order shown.
    Q_PROPERTY(QStringList reasons READ reasons CONSTANT)
    Q_PROPERTY(QString reason READ reason NOTIFY reasonChanged)
    Q_PROPERTY(QString details READ details NOTIFY detailsChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(int maxDetailsLength READ maxDetailsLength CONSTANT)

public:
    struct Services {
        // The session's service; none after it ended.
        std::function<std::shared_ptr<ConversationReportService>()> service;
        // Closes the page (once it was sent, or by its back arrow).
        std::function<void()> leave;
        std::function<void(const QString& text)> notice;
    };

    ConversationReportPageModel(QString conversationId, bool group, Services services, QObject* parent = nullptr);

    QString title() const;
    QStringList reasons() const;
    QString reason() const;
    QString details() const { return _details; }
    bool sending() const { return _sending; }
    bool canSend() const { return _reason.has_value() && !_sending; }
    QString error() const { return _error; }
    int maxDetailsLength() const { return 1000; }
    const QString& requestId() const { return _requestId; }

    // A reason's label ("Spam", "Assédio", …) by its wire name.
    Q_INVOKABLE QString reasonLabel(const QString& wire) const;
    Q_INVOKABLE void choose(const QString& wire);
    Q_INVOKABLE void setDetails(const QString& details);
    Q_INVOKABLE void send();
    Q_INVOKABLE void back();

signals:
    void titleChanged();
    void reasonChanged();
    void detailsChanged();
    void sendingChanged();
    void canSendChanged();
    void errorChanged();

private:
    static QCoro::Task<void> run(QPointer<ConversationReportPageModel> self, std::shared_ptr<ConversationReportService> service,
                                 ConversationReport report);

    QString _conversationId;
    bool _group;
    Services _services;
    QString _requestId;
    std::optional<ConversationReportReason> _reason;
    QString _details;
    bool _sending = false;
    QString _error;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
