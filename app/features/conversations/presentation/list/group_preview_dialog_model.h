#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/models/property_changes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace trivalo::conversations {

class ConversationListState;

// The preview of a group opened by a long press on its row: its name, its last message and the
// group's list actions. It shows the group as the list has it now, looked up again by id on every
// change of the list, so the entries follow a pin or a mute that arrives while it is open. Once
// the preview is no longer current (the session or the environment it was opened under is gone,
// the list left the screen) or the group left the list, it shows only its barrier, and a tap on
// that closes it with no choice.
class GroupPreviewDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the list page owns its preview")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(QString groupId READ groupId NOTIFY groupIdChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY initialsChanged)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY hasMessageChanged)
    Q_PROPERTY(QString previewText READ previewText NOTIFY previewTextChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY timeTextChanged)
    Q_PROPERTY(QString pinLabel READ pinLabel NOTIFY pinLabelChanged)
    Q_PROPERTY(QString muteLabel READ muteLabel NOTIFY muteLabelChanged)
    Q_PROPERTY(QString archiveLabel READ archiveLabel NOTIFY archiveLabelChanged)
    Q_PROPERTY(QString favoriteLabel READ favoriteLabel NOTIFY favoriteLabelChanged)
    Q_PROPERTY(bool clearEnabled READ clearEnabled NOTIFY clearEnabledChanged)

public:
    struct Sources {
        // Whether clearing a group's history is offered at all.
        std::function<bool()> clearAvailable;
        // Times of day of the last message; without a clock the time stays empty.
        async::Clock* clock = nullptr;
        bool use24Hours = true;
    };

    GroupPreviewDialogModel(ConversationListState& state, Sources sources, QObject* parent = nullptr);
    ~GroupPreviewDialogModel() override;

    // Opens on the group and completes with the value chosen ("pin", "mute", "archive",
    // "favorite", "select", "clear", "leave"), or none when it is closed any other way. `isCurrent`
    // is asked on every change while it is open. A preview still open is closed with none first.
    async::Future<std::optional<QString>> ask(QString groupId, std::function<bool()> isCurrent);
    // Reads the group and the preview's currency again (the list does it on every change).
    void refresh();

    bool open() const { return _pending.has_value(); }
    bool empty() const { return !_shown.has_value(); }
    QString groupId() const { return _groupId; }
    QString name() const;
    QString initials() const;
    bool hasMessage() const;
    QString previewText() const;
    QString timeText() const;
    QString pinLabel() const;
    QString muteLabel() const;
    QString archiveLabel() const;
    QString favoriteLabel() const;
    bool clearEnabled() const;

    // An entry of the dialog; a disabled or unknown entry, or any entry while the preview shows
    // nothing, does nothing.
    Q_INVOKABLE void choose(const QString& value);
    // The close button, a tap outside, escape: closes with no choice.
    Q_INVOKABLE void dismiss();

signals:
    void openChanged();
    void emptyChanged();
    void groupIdChanged();
    void nameChanged();
    void initialsChanged();
    void hasMessageChanged();
    void previewTextChanged();
    void timeTextChanged();
    void pinLabelChanged();
    void muteLabelChanged();
    void archiveLabelChanged();
    void favoriteLabelChanged();
    void clearEnabledChanged();

private:
    struct Shown {
        QString name;
        QString initials;
        bool hasMessage = false;
        QString previewText;
        QString timeText;
        bool pinned = false;
        bool muted = false;
        bool archived = false;
        bool favorite = false;
        bool clearEnabled = false;
    };

    void close(std::optional<QString> value);

    QPointer<ConversationListState> _state;
    Sources _src;
    std::optional<async::Completer<std::optional<QString>>> _pending;
    std::function<bool()> _isCurrent;
    QString _groupId;
    std::optional<Shown> _shown;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
