#pragma once

#include <QObject>
#include <QVariant>

#include <concepts>
#include <utility>

namespace trivalo::state {

// The non-template half of every controller, so moc sees one class and QML and the container
// can talk to any controller without knowing its state type.
class ControllerBase : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The current state as QML sees it (see Controller::stateAsVariant).
    virtual QVariant stateAsVariant() const = 0;

    // True while stateChanged is being delivered: whoever releases the controller then must
    // defer the delete, because setState is still on the stack.
    bool isPublishing() const { return _publishing > 0; }

signals:
    void stateChanged();

protected:
    void publish();

private:
    int _publishing = 0;
};

// A controller owning one immutable State value. Every change replaces the whole value and is
// announced once; an equal value is not announced (when State can be compared), so watchers are
// not re-evaluated for nothing.
//
// QML sees the state through stateAsVariant(): a free `QVariant toVariant(const State&)` found by
// argument-dependent lookup wins, then a `QVariant toVariant() const` member, then
// QVariant::fromValue (right for a Q_GADGET state).
template <class S>
class Controller : public ControllerBase {
public:
    using State = S;

    explicit Controller(S initial = S{}, QObject* parent = nullptr)
        : ControllerBase(parent), _state(std::move(initial)) {}

    const S& state() const { return _state; }

    QVariant stateAsVariant() const override {
        if constexpr (requires(const S& s) { { toVariant(s) } -> std::convertible_to<QVariant>; }) {
            return toVariant(_state);
        } else if constexpr (requires(const S& s) { { s.toVariant() } -> std::convertible_to<QVariant>; }) {
            return _state.toVariant();
        } else {
            return QVariant::fromValue(_state);
        }
    }

protected:
    void setState(S next) {
        if constexpr (std::equality_comparable<S>) {
            if (next == _state) {
                return;
            }
        }
        _state = std::move(next);
        publish();
    }

    // Changes the state where it stands and announces it, equal or not. A large state that moves
    // in a few places (one row of thousands) is then not copied whole first, as long as nobody
    // else holds a copy of it.
    template <std::invocable<S&> F>
    void updateState(F&& change) {
        std::forward<F>(change)(_state);
        publish();
    }

private:
    S _state;
};

}  // namespace trivalo::state
