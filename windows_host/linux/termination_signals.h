#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace trivalo::host {

// Turns SIGTERM and SIGINT into a call on the event loop, so the process closes its window the
// ordinary way and everything it owns is torn down in order. One instance per process.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(std::function<void()> onTermination);
    ~TerminationSignals() override;

    bool isInstalled() const { return _notifier != nullptr; }

private:
    std::function<void()> _onTermination;
    std::unique_ptr<QSocketNotifier> _notifier;
};

}  // namespace trivalo::host
