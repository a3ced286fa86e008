#include "location/locator.h"

#include "native_window.h"

#include <exception>
#include <utility>

namespace trivalo::host::location {
namespace {

// Runs `step`, turning what the service throws into the app's error code; empty when it went through.
template <typename Step>
std::string_view failureOf(Step&& step) {
    try {
        step();
        return {};
    } catch (const GeolocationError& error) {
        return errorCodeFor(error.result());
    } catch (...) {
        return "unavailable";
    }
}

template <typename Result>
void cancelRunning(std::unique_ptr<Operation<Result>>& operation) {
    if (!operation) return;
    try {
        if (operation->status() == OperationStatus::Started) operation->cancel();
    } catch (...) {
        // Released right after: a request that cannot be cancelled is simply dropped.
    }
    operation.reset();
}

}  // namespace

std::string_view errorCodeFor(int32_t result) {
    if (result == kAccessDeniedResult) return "denied";
    if (result == kTimeoutResult) return "timeout";
    return "unavailable";
}

Locator::Locator(NativeWindow& window, const Clock& clock, std::unique_ptr<LocationPlatform> platform)
    : _window(window), _clock(clock), _platform(std::move(platform)) {}

Locator::~Locator() { fail("cancelled"); }

void Locator::start(bool prompt, std::unique_ptr<LocationReply> reply) {
    if (_pending) {
        reply->error("busy");
        return;
    }
    if (!_platform->isInFront()) {
        reply->error("cancelled");
        return;
    }
    _pending = std::move(reply);
    _deadlineMs = _clock.steadyMs() + kDeadlineMs;
    if (!_window.setTimer(kLocationPollTimerId, kPollPeriodMs)) {
        fail("unavailable");
        return;
    }
    if (!prompt && !_authorisedOnce) {
        fail("denied");
        return;
    }
    const std::string_view failure = failureOf([&] {
        if (prompt) {
            _access = _platform->requestAccess();
        } else {
            startPosition();
        }
    });
    if (!failure.empty()) fail(failure);
}

// Throws what the service throws; a pending call answered "disabled" leaves nothing to hold.
void Locator::startPosition() {
    _geolocator = _platform->makeGeolocator();
    if (_geolocator->locationStatus() == LocationStatus::Disabled) {
        fail("disabled");
        return;
    }
    _position = _geolocator->position(kMaximumAgeMs, kPositionTimeoutMs);
}

void Locator::poll() {
    if (_clock.steadyMs() >= _deadlineMs) {
        fail("timeout");
        return;
    }
    std::string_view failure = failureOf([&] {
        if (_access) {
            if (_access->status() == OperationStatus::Started) return;
            const AccessStatus access = _access->result();
            if (access != AccessStatus::Allowed) {
                fail(access == AccessStatus::Denied ? "denied" : "unavailable");
                return;
            }
            // The user answered the prompt elsewhere; the fix is taken only in the user's sight.
            if (!_platform->isInFront()) return;
            _access.reset();
            _authorisedOnce = true;
            startPosition();
        }
        if (_position && _position->status() != OperationStatus::Started) {
            const GeoPoint point = _position->result();
            std::unique_ptr<LocationReply> reply = std::move(_pending);
            stop();
            reply->success(point);
        }
    });
    if (!failure.empty()) fail(failure);
}

void Locator::fail(std::string_view code) {
    if (!_pending) return;
    std::unique_ptr<LocationReply> reply = std::move(_pending);
    stop();
    reply->error(code);
}

void Locator::stop() {
    _window.killTimer(kLocationPollTimerId);
    cancelRunning(_access);
    cancelRunning(_position);
    _geolocator.reset();
}

bool Locator::handleWindowMessage(const HostMessage& message) {
    if (message.kind == HostMessageKind::Timer && message.timerId == kLocationPollTimerId) {
        if (_pending) poll();
        return true;
    }
    // Only leaving the screen cancels. Losing the focus does not: the app counts a shown window
    // without focus as in use, and a live location would otherwise stop at every focus change.
    const bool minimised = message.kind == HostMessageKind::Resize && message.background;
    const bool hidden = message.kind == HostMessageKind::Show && !message.shown;
    if (minimised || hidden) fail("cancelled");
    return false;
}

}  // namespace trivalo::host::location
