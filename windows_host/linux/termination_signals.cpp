/*
 * Carries SIGTERM and SIGINT out of signal context through a socket pair: the handler writes one
 * byte, the notifier wakes the event loop, and the callback runs there as ordinary code. The pair
 * is file-wide because a signal handler receives no object pointer.
 */
#include "termination_signals.h"

#include <QtDebug>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <exception>

namespace trivalo::host {
namespace {

// [0] is written by the signal handler, [1] read on the event loop.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe already holds a pending request.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onTermination)
    : _onTermination(std::move(onTermination)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        qWarning().noquote() << "termination signals cannot be handled; they end the process at once";
        return;
    }
    ::fcntl(signalPipe[0], F_SETFL, ::fcntl(signalPipe[0], F_GETFL) | O_NONBLOCK);
    _notifier = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, [this] {
        // Emptied before the callback, so signals that pile up within one turn lead to a single
        // call. MSG_DONTWAIT ends the loop, as this end of the pair is still blocking.
        char buffer[16];
        while (::recv(signalPipe[1], buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        try {
            if (_onTermination) _onTermination();
        } catch (const std::exception& error) {
            qWarning().noquote() << "closing on a termination signal failed:" << error.what();
        }
    });

    // Installed last, once the pair and the notifier exist, so the handler never finds the
    // descriptor at -1.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    // Without a notifier the constructor returned before installing handlers, so there is nothing
    // to undo.
    if (!_notifier) return;
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    _notifier.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

}  // namespace trivalo::host
