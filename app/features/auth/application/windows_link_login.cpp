#include "features/auth/application/windows_link_login.h"

#include "base/json_reading.h"
#include "core/async/async_errors.h"
#include "core/network/api_exception.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/installation_login_key.h"

#include <algorithm>

namespace trivalo::auth {

namespace {

std::optional<int> httpStatusOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const network::ApiException& error) {
        return error.statusCode();
    } catch (...) {
        return std::nullopt;
    }
}

// Statuses after which polling the same link can never succeed and a new link would fail the
// same way: the user has to act (retry, or wait before trying again).
bool isRefusal(int status) {
    switch (status) {
    case 400:
    case 401:
    case 403:
    case 409:
    case 422:
    case 429:
        return true;
    default:
        return false;
    }
}

QCoro::Task<void> acceptVerified(QPointer<AuthController> controller, int64_t loginGeneration,
                                 AuthResponse response) {
    if (!controller) {
        throw async::StateError(login_texts::sessionChanged);
    }
    auto accepting = controller->acceptVerifiedLogin(std::move(response), loginGeneration);
    const bool accepted = co_await accepting;
    if (!accepted) {
        throw async::StateError(login_texts::sessionChanged);
    }
}

}  // namespace

WindowsLinkLogin::WindowsLinkLogin(std::shared_ptr<ConfiguredLoginApi> api,
                                   Completion complete,
                                   QString platform,
                                   async::Clock& clock,
                                   platform::AppLifecycle& lifecycle,
                                   QObject* parent)
    : state::Controller<WindowsLinkLoginState>({}, parent),
      _api(std::move(api)),
      _complete(std::move(complete)),
      _platform(std::move(platform)),
      _clock(clock) {
    connect(&lifecycle, &platform::AppLifecycle::stateChanged, this, &WindowsLinkLogin::onLifecycle);
    renew();
}

WindowsLinkLogin::~WindowsLinkLogin() {
    // No state change here: nobody may observe a controller that is being destroyed.
    ++_generation;
    _renewalTimer.reset();
    _pollTimer.reset();
}

void WindowsLinkLogin::stop() {
    ++_generation;
    _renewalTimer.reset();
    _pollTimer.reset();
    WindowsLinkLoginState next = state();
    next.link.reset();
    next.shownUntil.reset();
    setState(std::move(next));
}

void WindowsLinkLogin::renew() {
    stop();
    runRenew(QPointer(this), _generation, _api);
}

void WindowsLinkLogin::showMessage(QString message) {
    WindowsLinkLoginState next = state();
    next.message = std::move(message);
    setState(std::move(next));
}

QCoro::Task<void> WindowsLinkLogin::runRenew(QPointer<WindowsLinkLogin> self, int64_t generation,
                                             std::shared_ptr<ConfiguredLoginApi> api) {
    try {
        const QString verifier = newLoginSecret();
        setState(WindowsLinkLoginState{});
        auto creating = api->createLink(verifier, _platform);
        DeviceLink link = co_await creating;
        if (!isActive(self, generation)) {
            co_return;
        }
        const QDateTime now = _clock.now().toUTC();
        const qint64 remaining = now.msecsTo(link.expiresAt);
        if (remaining <= 0) {
            throw formatting::FormatException(login_texts::expiredCode);
        }
        const auto display = std::min(std::chrono::milliseconds(remaining), maxDisplayTime);
        const QString linkId = link.id;
        setState(WindowsLinkLoginState{std::move(link), now.addMSecs(display.count()), std::nullopt});
        _renewalTimer = _clock.createTimer(display, [this] { renew(); });
        armPoll(generation, linkId, verifier);
    } catch (...) {
        const auto failure = std::current_exception();
        if (isActive(self, generation)) {
            showMessage(loginProblem(failure));
        }
    }
}

void WindowsLinkLogin::armPoll(int64_t generation, QString linkId, QString verifier) {
    _pollTimer = _clock.createTimer(pollInterval, [this, generation, linkId, verifier] {
        runCheck(QPointer(this), generation, _api, linkId, verifier);
    });
}

QCoro::Task<void> WindowsLinkLogin::runCheck(QPointer<WindowsLinkLogin> self, int64_t generation,
                                             std::shared_ptr<ConfiguredLoginApi> api, QString linkId,
                                             QString verifier) {
    if (!isActive(self, generation)) {
        co_return;
    }
    _pollTimer.reset();
    std::optional<AuthResponse> tokens;
    std::exception_ptr failure;
    try {
        auto consuming = api->consume(linkId, verifier);
        tokens = co_await consuming;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isActive(self, generation)) {
        co_return;
    }

    if (!failure && tokens) {
        stop();
        std::exception_ptr completionFailure;
        try {
            Completion complete = _complete;
            auto completing = complete(std::move(*tokens));
            co_await completing;
        } catch (...) {
            completionFailure = std::current_exception();
        }
        if (completionFailure && self) {
            showMessage(loginProblem(completionFailure));
        }
        co_return;
    }

    if (failure) {
        const auto status = httpStatusOf(failure);
        if (status == 410) {
            renew();
            co_return;
        }
        if (status && isRefusal(*status)) {
            stop();
            showMessage(loginProblem(failure));
            co_return;
        }
    }
    armPoll(generation, linkId, verifier);
}

void WindowsLinkLogin::onLifecycle(platform::AppLifecycleState lifecycleState) {
    const bool foreground = lifecycleState == platform::AppLifecycleState::resumed;
    if (foreground == _foreground) {
        return;
    }
    _foreground = foreground;
    if (foreground) {
        renew();
    } else {
        stop();
    }
}

WindowsLinkLogin::Completion verifiedLoginCompletion(QPointer<AuthController> controller,
                                                     int64_t loginGeneration) {
    return [controller, loginGeneration](AuthResponse response) {
        return acceptVerified(controller, loginGeneration, std::move(response));
    };
}

}  // namespace trivalo::auth
