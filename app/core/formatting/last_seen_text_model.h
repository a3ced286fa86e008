#pragma once

#include "core/models/property_changes.h"
#include "core/state/subscription.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::formatting {

class PresenceDisplay;

// The last-seen line of one person: built again on every tick of the display clock (which it
// holds while it exists), on a new last-seen time and on a change of language. Empty without a
// last-seen time or a display.
class LastSeenTextModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime lastSeenAt READ lastSeenAt WRITE setLastSeenAt NOTIFY lastSeenAtChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    // QML lines use the shared display.
    explicit LastSeenTextModel(QObject* parent = nullptr);
    explicit LastSeenTextModel(PresenceDisplay* display, QObject* parent = nullptr);
    ~LastSeenTextModel() override;

    QDateTime lastSeenAt() const { return _lastSeenAt; }
    void setLastSeenAt(const QDateTime& lastSeenAt);
    QString text() const { return _text; }

signals:
    void lastSeenAtChanged();
    void textChanged();

private:
    void rebuild();

    QPointer<PresenceDisplay> _display;
    QDateTime _lastSeenAt;
    QString _text;
    state::Subscription _clock;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::formatting
