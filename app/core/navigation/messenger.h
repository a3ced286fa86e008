#pragma once

#include "core/models/property_changes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::async {
class Clock;
class Timer;
}  // namespace trivalo::async

namespace trivalo::navigation {

// Brief messages at the bottom of the window, one at a time. Messages wait in arrival order;
// the next one shows as soon as the current one is hidden, acted on, or its time runs out.
// The QML snack bar binds to `visible`, `text` and `actionLabel` and calls `triggerAction()`.
class Messenger : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a Messenger comes from C++")
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY actionLabelChanged)

public:
    using SnackBarId = std::uint64_t;
    static constexpr std::chrono::milliseconds defaultDuration{4000};

    enum class ClosedReason { Timeout, Hidden, Action, Cleared };
    Q_ENUM(ClosedReason)

    struct Action {
        QString label;
        std::function<void()> onTriggered;
    };

    // `clock` must outlive the messenger; its timers measure how long each message stays.
    explicit Messenger(async::Clock& clock, QObject* parent = nullptr);
    ~Messenger() override;

    // Queues a message; returns its id, which `closed` reports when it leaves.
    SnackBarId showSnackBar(const QString& text, std::optional<Action> action = std::nullopt,
                            std::chrono::milliseconds duration = defaultDuration);

    // Hides the message on screen; the next queued one shows.
    Q_INVOKABLE void hideCurrent();
    // Hides the message on screen and drops every queued one.
    Q_INVOKABLE void clearAll();
    // Runs the current message's action once, then hides that message. A failing action is
    // logged; it never reaches the QML caller.
    Q_INVOKABLE void triggerAction();

    bool visible() const { return _current.has_value(); }
    QString text() const;
    QString actionLabel() const;
    std::size_t queuedCount() const { return _queue.size(); }

signals:
    // Another message (or none) is on screen.
    void currentChanged();
    void visibleChanged();
    void textChanged();
    void actionLabelChanged();
    void closed(quint64 id, trivalo::navigation::Messenger::ClosedReason reason);

private:
    struct SnackBar {
        SnackBarId id = 0;
        QString text;
        std::optional<Action> action;
        std::chrono::milliseconds duration{0};
    };

    void closeCurrent(ClosedReason reason);
    void showNext();
    void announceCurrent();

    async::Clock& _clock;
    std::optional<SnackBar> _current;
    std::deque<SnackBar> _queue;
    std::unique_ptr<async::Timer> _timer;
    SnackBarId _lastId = 0;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::navigation
