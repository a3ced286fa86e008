#pragma once

#include "core/models/property_changes.h"
#include "features/contacts/data/contact_directory.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace trivalo::contacts {

// The chat menu's entry for the other person of a direct conversation: it asks the server once
// whether that person is already a contact and offers to add them when not. The chat screen makes
// a new one each time its menu opens, so every opening asks again.
class ConversationContactMenuItemModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat screen")
    // "hidden", "checking", "saved", "add" or "retry".
    Q_PROPERTY(QString face READ face NOTIFY faceChanged)

public:
    // The menu value of the entry's add action.
    static inline const QString saveValue = QStringLiteral("save-conversation-contact");

    ConversationContactMenuItemModel(QString conversationId, std::shared_ptr<ContactDirectory> directory,
                                     QObject* parent = nullptr);

    static bool represents(const QString& value) { return value == saveValue; }

    QString face() const;

    // The view's first frame: the question goes out.
    Q_INVOKABLE void shown();
    // Asks again; the entry shows the question running at once.
    Q_INVOKABLE void retry();
    // Whoever follows the session calls this when it opens or closes.
    void sessionMayHaveChanged() { _changes.publish(); }

    // The question now running.
    QCoro::Task<void> read();

signals:
    void faceChanged();

private:
    enum class Answer { running, saved, notSaved, absent, failed };
    static QCoro::Task<void> readBody(QPointer<ConversationContactMenuItemModel> self, int generation);

    QString _conversationId;
    std::shared_ptr<ContactDirectory> _directory;
    Answer _answer = Answer::running;
    bool _asked = false;
    int _generation = 0;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::contacts
