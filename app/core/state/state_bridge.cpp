/*
 * Caches one controller's state as a QVariant, renews it on each change signal and empties it when
 * the controller is destroyed. A conversion that throws during a refresh is logged, and the last
 * good value stays without a signal.
 */
#include "core/state/state_bridge.h"

#include <QLoggingCategory>

namespace trivalo::state {

namespace {
Q_LOGGING_CATEGORY(lcBridge, "trivalo.state.bridge")
}

StateBridge::StateBridge(ControllerBase* controller, QObject* parent) : QObject(parent), _controller(controller) {
    if (controller == nullptr) {
        return;
    }
    // Not guarded as in refresh: a conversion that throws here leaves the constructor.
    _state = controller->stateAsVariant();
    connect(controller, &ControllerBase::stateChanged, this, &StateBridge::refresh);
    // By the time `destroyed` arrives the derived controller is gone: never ask it for state then.
    connect(controller, &QObject::destroyed, this, &StateBridge::detach);
}

void StateBridge::refresh() {
    if (_controller.isNull()) {
        return;
    }
    try {
        _state = _controller->stateAsVariant();
    } catch (const std::exception& e) {
        qCWarning(lcBridge) << "state conversion failed:" << e.what();
        return;
    } catch (...) {
        qCWarning(lcBridge) << "state conversion failed";
        return;
    }
    emit stateChanged();
}

void StateBridge::detach() {
    // Both members are cleared before either signal, so a stateChanged handler already reads
    // `attached` as false.
    _controller.clear();
    _state = QVariant();
    emit stateChanged();
    emit attachedChanged();
}

}  // namespace trivalo::state
