#pragma once

#include "core/session/stored_authenticated_session.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace trivalo::conversations {

// The composer drafts the retained chat reads and writes, keyed per account and conversation.
// A seam until the chat screen's draft registry is plugged in; the in-memory one below is its
// stand-in and the tests' fake.
class HistoryDrafts : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The key of one conversation's draft for this account (user and generation, then the id).
    virtual QString keyFor(const auth::StoredAuthenticatedSession& identity, const QString& conversationId) const = 0;
    // Empty text when there is no draft.
    virtual QString textFor(const QString& key) const = 0;
    // Empty text removes the draft.
    virtual void update(const QString& key, const QString& text) = 0;
    virtual void clear(const QString& key) = 0;

signals:
    void changed(const QString& key);
};

class InMemoryHistoryDrafts final : public HistoryDrafts {
    Q_OBJECT

public:
    using HistoryDrafts::HistoryDrafts;

    QString keyFor(const auth::StoredAuthenticatedSession& identity, const QString& conversationId) const override {
        return identity.userId + QLatin1Char(':') + QString::number(identity.generation) + QLatin1Char(':')
               + conversationId;
    }
    QString textFor(const QString& key) const override { return _drafts.value(key); }
    void update(const QString& key, const QString& text) override {
        if (textFor(key) == text) return;
        if (text.isEmpty()) _drafts.remove(key);
        else _drafts.insert(key, text);
        emit changed(key);
    }
    void clear(const QString& key) override { update(key, QString()); }

private:
    QHash<QString, QString> _drafts;
};

}  // namespace trivalo::conversations
