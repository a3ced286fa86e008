#pragma once

#include "core/models/property_changes.h"
#include "core/network/api_response.h"
#include "core/session/auth_state.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace trivalo::conversations {

class DirectInfoServices;

// The about text in a server answer: the object's "about" member when it is a string, without
// surrounding white space; none for any other shape.
std::optional<QString> aboutTextFromAnswer(const network::Json& answer);

// The about note of a conversation's peer, read from the server for the signed-in session. Read
// again on every change of session and on every realtime history signal (an edit of the note
// arrives as one); while a read runs, after a failed one or with an empty text it shows nothing.
class ContactAboutModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY conversationIdChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    // QML's instances use the shared services.
    explicit ContactAboutModel(QObject* parent = nullptr);
    ContactAboutModel(DirectInfoServices* services, QObject* parent = nullptr);
    ~ContactAboutModel() override;

    QString conversationId() const { return _conversationId; }
    void setConversationId(const QString& id);
    bool loading() const { return _loading; }
    bool shown() const { return !_loading && _text && !_text->isEmpty(); }
    QString text() const { return shown() ? *_text : QString(); }

    void classBegin() override { _building = true; }
    void componentComplete() override;

signals:
    void conversationIdChanged();
    void shownChanged();
    void textChanged();

private:
    void reload();
    static QCoro::Task<void> read(QPointer<ContactAboutModel> self, std::int64_t generation, QString conversationId,
                                  std::optional<auth::AuthenticatedSessionIdentity> identity);

    QPointer<DirectInfoServices> _services;
    QString _conversationId;
    bool _building = false;
    bool _loading = false;
    std::optional<QString> _text;
    // Raised by every new read, so an older read that ends late publishes nothing.
    std::int64_t _generation = 0;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
