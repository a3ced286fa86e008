#pragma once

#include "core/models/property_changes.h"
#include "features/conversations/domain/chat_message.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace trivalo::conversations {

// The bar under the chat header that shows one pinned message at a time. The pinned list is the
// displayed messages (oldest first) that the pins store marks; the position survives pins coming
// and going and is always read modulo the count, so it can never point outside the list.
class PinnedMessagesBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the chat page owns its pinned bar")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int position READ position NOTIFY positionChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionTextChanged)
    Q_PROPERTY(bool canStep READ canStep NOTIFY canStepChanged)

public:
    using IsPinned = std::function<bool(const ChatMessage& message)>;
    // The text a message shows in a preview line.
    using ContentOf = std::function<QString(const ChatMessage& message)>;

    explicit PinnedMessagesBarModel(ContentOf contentOf = {}, QObject* parent = nullptr);
    ~PinnedMessagesBarModel() override;

    // The displayed messages of this build and the pins store's test for each.
    void setMessages(const QList<ChatMessage>& displayed, const IsPinned& isPinned);
    // The in-chat search hides the bar without touching its position.
    void setSearching(bool searching);

    const QList<ChatMessage>& pinned() const { return _pinned; }
    bool shown() const { return !_searching && !_pinned.isEmpty(); }
    int count() const { return static_cast<int>(_pinned.size()); }
    // Zero-based; 0 with nothing pinned.
    int position() const;
    QString text() const;
    QString positionText() const;
    bool canStep() const { return count() > 1; }
    // The message the bar shows, if any.
    const ChatMessage* shownMessage() const;

    Q_INVOKABLE void previous() { step(-1); }
    Q_INVOKABLE void next() { step(+1); }
    // The bar's tap: asks the list to bring the shown message into view, without highlight.
    Q_INVOKABLE void activate();

    // The chat identity of a message: its client id when it has one, else its server id.
    static QString chatIdentity(const ChatMessage& message);

signals:
    void shownChanged();
    void countChanged();
    void positionChanged();
    void textChanged();
    void positionTextChanged();
    void canStepChanged();

    void jumpRequested(const QString& chatIdentity);

private:
    void step(int by);

    ContentOf _contentOf;
    QList<ChatMessage> _pinned;
    int _index = 0;
    bool _searching = false;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
