#pragma once

#include "core/state/controller.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

namespace trivalo::state {

// Shows one controller's state to QML: `state` follows every state change; when the controller
// is destroyed the bridge lets go of it, `state` becomes undefined and `attached` false.
// View-models with named properties stay the rule for screens; this is the generic glue for
// small views that only display a state.
class StateBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool attached READ attached NOTIFY attachedChanged)

public:
    explicit StateBridge(ControllerBase* controller, QObject* parent = nullptr);

    QVariant state() const { return _state; }
    bool attached() const { return !_controller.isNull(); }

signals:
    void stateChanged();
    void attachedChanged();

private:
    void refresh();
    void detach();

    QPointer<ControllerBase> _controller;
    QVariant _state;
};

}  // namespace trivalo::state
