#pragma once

#include "core/async/completer.h"
#include "core/models/property_changes.h"
#include "core/session/auth_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace trivalo::conversations {

// The sheet in which the user picks the preferred reaction from the chat's emoji catalogue. One
// save at a time; a save belongs to the sheet it was started in and to the session signed in
// then: once either is gone, its answer neither closes the sheet nor shows an error.
class DefaultReactionPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the message sheet owns its picker")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // The emoji whose button is highlighted: the preferred reaction when one is known, else "".
    Q_PROPERTY(QString currentEmoji READ currentEmoji NOTIFY currentEmojiChanged)

public:
    struct Sources {
        std::function<std::optional<auth::AuthenticatedSessionIdentity>()> sessionIdentity;
        // The preferred reaction now: none while it loads or after a failed read.
        std::function<std::optional<QString>()> preferredReaction;
        // The session-bound write; `isCurrent` is its still-current check. Fails on any failure.
        std::function<QCoro::Task<void>(QString emoji, std::function<bool()> isCurrent)> save;
        // The next reader fetches the preferred reaction again.
        std::function<void()> invalidatePreferredReaction;
    };

    explicit DefaultReactionPickerModel(Sources sources, QObject* parent = nullptr);
    ~DefaultReactionPickerModel() override;

    // Opens the sheet (closing one still open first) and completes once it is closed.
    QCoro::Task<void> show();
    // The preferred reaction may have moved.
    void refresh();

    bool open() const { return _closed.has_value(); }
    bool busy() const { return open() && _busy; }
    QString errorText() const;
    QString currentEmoji() const;

    // A tap on an emoji: saves it as the preferred reaction.
    Q_INVOKABLE void select(const QString& emoji);
    // The close button, escape, a tap outside.
    Q_INVOKABLE void close();

signals:
    void openChanged();
    void busyChanged();
    void errorTextChanged();
    void currentEmojiChanged();

private:
    using Self = QPointer<DefaultReactionPickerModel>;
    bool shown(std::uint64_t opening) const { return open() && _opening == opening; }
    static QCoro::Task<void> runSave(Self self, std::uint64_t opening, auth::AuthenticatedSessionIdentity identity,
                                     QString emoji);

    Sources _src;
    std::optional<async::Completer<void>> _closed;
    std::uint64_t _opening = 0;
    bool _busy = false;
    bool _failed = false;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
