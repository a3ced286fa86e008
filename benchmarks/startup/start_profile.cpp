// Prepares the profile the start-up benchmark restores: the app itself, started the way the host
// starts it, signs the account in and synchronises its history, so the stored session, the
// history binding and the encrypted history are exactly what a person's earlier run would leave.
// Everything lands where the environment points (XDG_*_HOME, HOME) and in the session bus's
// Secret Service; the caller chooses both.
//
//   trivalo_start_profile --server http://127.0.0.1:8787 --email demo@trivalo.test [--timeout-seconds 900]
//
// Prints "trivalo_start_profile: ready conversations=<n> ..." and exits 0 once the synchronisation
// the sign-in starts has ended without an issue; nothing here asks for a pass, so a history the app
// cannot complete on its own fails the preparation. Exits 1 with the reason on stderr on any issue
// or the time limit, 2 for a wrong command line.

#include "base/exception.h"
#include "core/config/app_environment.h"
#include "core/session/auth_response.h"
#include "core/session/auth_state.h"
#include "core/state/provider_container.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/application/auth_providers.h"
#include "features/auth/data/configured_login_api.h"
#include "features/conversations/application/local_history_controller.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/data/history_sync/history_sync_coordinator.h"
#include "linux_process_platform.h"
#include "root/app_entry_point.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;
using trivalo::auth::AuthController;
using trivalo::auth::AuthStatus;
using trivalo::auth::StoredAuthenticatedSession;
using trivalo::conversations::LocalHistoryController;
using trivalo::conversations::LocalHistoryViewState;

constexpr const char* kName = "trivalo_start_profile";
// Each sign-in request alone; the whole run has its own limit on top.
constexpr std::chrono::milliseconds kRequestLimit{15000};

void sayOut(const QString& line) {
    const QByteArray bytes = QStringLiteral("%1: %2\n").arg(QLatin1String(kName), line).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void sayNote(const QString& line) {
    const QByteArray bytes = QStringLiteral("%1: %2\n").arg(QLatin1String(kName), line).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void sayError(const QString& line) {
    const QByteArray bytes = QStringLiteral("%1: error: %2\n").arg(QLatin1String(kName), line).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const trivalo::Exception& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

struct Options {
    QUrl server;
    QString email;
    int timeoutSeconds = 900;
};

std::optional<Options> readOptions(const QStringList& arguments, QString& problem) {
    Options options;
    for (qsizetype i = 1; i < arguments.size(); i += 2) {
        const QString& name = arguments[i];
        if (i + 1 >= arguments.size()) {
            problem = QStringLiteral("%1 needs a value").arg(name);
            return std::nullopt;
        }
        const QString& value = arguments[i + 1];
        if (name == QLatin1String("--server")) {
            options.server = QUrl(value, QUrl::StrictMode);
        } else if (name == QLatin1String("--email")) {
            options.email = value.trimmed();
        } else if (name == QLatin1String("--timeout-seconds")) {
            bool ok = false;
            options.timeoutSeconds = value.toInt(&ok);
            if (!ok || options.timeoutSeconds < 1) {
                problem = QStringLiteral("--timeout-seconds takes a whole number of seconds above 0");
                return std::nullopt;
            }
        } else {
            problem = QStringLiteral("unknown option %1").arg(name);
            return std::nullopt;
        }
    }
    if (!options.server.isValid() || options.server.host().isEmpty()) {
        problem = QStringLiteral("--server takes the backend's address, e.g. http://127.0.0.1:8787");
        return std::nullopt;
    }
    if (options.email.isEmpty()) {
        problem = QStringLiteral("--email is required");
        return std::nullopt;
    }
    return options;
}

// Trailing slashes and default ports aside, two spellings of one backend compare equal.
QUrl comparable(const QUrl& url) {
    QUrl normal = url.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
    if (normal.port() == -1) normal.setPort(normal.scheme() == QLatin1String("https") ? 443 : 80);
    return normal;
}

// The sign-in requests. The code route is a development control, so these go beside the app's
// own transport; the answer they end with is read by the app's parser.
QCoro::Task<Json> exchange(QNetworkAccessManager* network, QByteArray method, QUrl url, Json body) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network->sendCustomRequest(
        request, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump())));
    const bool finished = co_await qCoro(reply.get()).waitForFinished(kRequestLimit);
    // The path only: a sign-in answer may carry a token.
    const QString what = QStringLiteral("%1 %2").arg(QString::fromLatin1(method), url.path());
    if (!finished) throw std::runtime_error((what + QStringLiteral(" had no answer in time")).toStdString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    if (status < 200 || status >= 300) {
        const QString reason = status == 0 ? reply->errorString() : QString::fromUtf8(answer.left(300));
        throw std::runtime_error(QStringLiteral("%1 answered %2: %3").arg(what).arg(status).arg(reason).toStdString());
    }
    co_return Json::parse(answer.toStdString());
}

// One run of the preparation over the app that the host started. It lives on the loop and ends
// by closing the host's window, as a person's quit would.
class Preparation final : public QObject {
public:
    Preparation(Options options, trivalo::host::LinuxProcessPlatform& platform)
        : _options(std::move(options)), _platform(platform) {}

    int exitCode() const { return _exitCode; }

    void start() {
        _clock.start();
        QTimer::singleShot(std::chrono::seconds(_options.timeoutSeconds), this, [this] {
            fail(QStringLiteral("the history was not synchronised within %1 s: %2 (%3 passes had ended)")
                     .arg(_options.timeoutSeconds)
                     .arg(phaseText())
                     .arg(_passes));
        });
        trivalo::state::ProviderContainer* scope = trivalo::rootScope();
        if (scope == nullptr) {
            fail(QStringLiteral("the app did not start (see the log above)"));
            return;
        }
        _auth = &scope->read(trivalo::auth::authControllerProvider.controller);
        _history = &scope->read(trivalo::conversations::localHistoryControllerProvider.controller);
        connect(_auth, &AuthController::stateChanged, this, [this] { authChanged(); });
        connect(_history, &LocalHistoryController::stateChanged, this, [this] { historyChanged(); });
        authChanged();
        historyChanged();
    }

private:
    enum class Phase { restoring, signingIn, synchronizing, counting, done };

    QString phaseText() const {
        switch (_phase) {
        case Phase::restoring: return QStringLiteral("the app was still restoring the stored session");
        case Phase::signingIn: return QStringLiteral("the sign-in had not ended");
        case Phase::synchronizing:
            return _passRunning ? QStringLiteral("a synchronisation pass was still running")
                                : QStringLiteral("no synchronisation pass had started");
        case Phase::counting: return QStringLiteral("the history was still being counted");
        case Phase::done: break;
        }
        return {};
    }

    void authChanged() {
        if (!_auth) return;
        const trivalo::auth::AuthState& state = _auth->state();
        if (_phase == Phase::restoring) {
            // A sign-in is refused while the start's restore runs, so it waits for its outcome.
            if (state.status() == AuthStatus::loading) return;
            if (state.isAuthenticated()) {
                fail(QStringLiteral("the key store already holds a signed-in session (user %1); start from an empty "
                                    "profile and a key store without a session")
                         .arg(state.userId().value_or(QString())));
                return;
            }
            _phase = Phase::signingIn;
            // Not from inside the controller's own notification.
            QTimer::singleShot(0, this, [this] { signIn(QPointer<Preparation>(this)); });
            return;
        }
        if (_phase == Phase::synchronizing && !state.isAuthenticated()) {
            fail(QStringLiteral("the session ended while the history was synchronised (%1)")
                     .arg(state.message().value_or(trivalo::auth::toString(state.status()))));
        }
    }

    // Follows every pass from the sign-in on: the first one may start before the sign-in's
    // own task has resumed here.
    void historyChanged() {
        if (!_history || _phase == Phase::restoring) return;
        const LocalHistoryViewState& state = _history->state();
        if (state.synchronizing && state.identity) {
            if (!_passRunning) _passClock.start();
            _passRunning = state.identity;
        } else if (!state.synchronizing && _passRunning) {
            if (state.identity == _passRunning) _lastPass = PassEnd{*_passRunning, state.issue, _passClock.elapsed()};
            _passRunning.reset();
        } else if (!state.synchronizing && state.issue && _passes == 0) {
            // An open or a read failed: no pass will come.
            _activationIssue = state.issue;
        }
        settle();
    }

    void settle() {
        if (_phase != Phase::synchronizing || !_signedIn) return;
        if (_lastPass) {
            const PassEnd end = *std::exchange(_lastPass, std::nullopt);
            if (end.owner != *_signedIn) return;
            ++_passes;
            const QString took = QStringLiteral("pass %1 ended after %2 s").arg(_passes).arg(end.milliseconds / 1000.0, 0, 'f', 1);
            if (!end.issue) {
                sayNote(took);
                _phase = Phase::counting;
                _syncSeconds = _syncClock.elapsed() / 1000.0;
                count(QPointer<Preparation>(this), *_signedIn);
            } else {
                fail(took + QStringLiteral(" with the issue \"%1\"").arg(*end.issue));
            }
            return;
        }
        if (_activationIssue && !_passRunning && _passes == 0) {
            fail(QStringLiteral("the history could not be opened for the signed-in user (\"%1\")").arg(*_activationIssue));
        }
    }

    // Static with a guarded self: a coroutine must not outlive what it touches unchecked.
    static QCoro::Task<void> signIn(QPointer<Preparation> self) {
        try {
            trivalo::state::ProviderContainer* scope = trivalo::rootScope();
            if (!self || scope == nullptr) co_return;
            const QString platformName = scope->read(trivalo::auth::loginPlatformProvider);
            // The installation's own key, as the sign-in page would send it (and keep it).
            auto keyRead = scope->read(trivalo::auth::loginDeviceKeyProvider)();
            const QString deviceKey = co_await keyRead;
            if (!self) co_return;

            QNetworkAccessManager network;
            network.setProxy(QNetworkProxy::NoProxy);
            const QUrl server = self->_options.server;
            const QString email = self->_options.email;
            const auto at = [&server](const QString& path, const QString& query = {}) {
                QUrl url = server;
                url.setPath(path);
                if (!query.isEmpty()) url.setQuery(query);
                return url;
            };
            auto challenging = exchange(&network, "POST", at(QStringLiteral("/api/v1/auth/challenges")),
                                        Json{{"clientPlatform", platformName.toStdString()},
                                             {"method", "email"},
                                             {"email", email.toStdString()},
                                             {"deviceKey", deviceKey.toStdString()}});
            const Json challenge = co_await challenging;
            if (!self) co_return;
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("email"), email);
            auto reading = exchange(&network, "GET",
                                    at(QStringLiteral("/__dev/sign-in/codes"), query.toString(QUrl::FullyEncoded)),
                                    nullptr);
            const Json code = co_await reading;
            if (!self) co_return;
            const QString challengeId = QString::fromStdString(challenge.at("challengeId").get<std::string>());
            auto verifying = exchange(&network, "POST",
                                      at(QStringLiteral("/api/v1/auth/challenges/%1/verify").arg(challengeId)),
                                      Json{{"code", code.at("code")}});
            const Json verified = co_await verifying;
            if (!self) co_return;

            const trivalo::auth::LoginDecision decision = trivalo::auth::LoginDecision::parse(verified);
            if (!decision.auth) {
                self->fail(QStringLiteral("%1 has no profile yet (the backend asks for onboarding); seed the demo "
                                          "people first (--seed-demo)")
                               .arg(email));
                co_return;
            }
            if (!self->_auth) co_return;
            self->_syncClock.start();
            auto accepting = self->_auth->acceptVerifiedLogin(*decision.auth, self->_auth->epoch());
            const bool accepted = co_await accepting;
            if (!self || self->_phase != Phase::signingIn) co_return;
            if (!accepted || !self->_auth || !self->_auth->currentIdentity()) {
                self->fail(QStringLiteral("the app did not take the verified sign-in (its state: %1)")
                               .arg(self->_auth ? trivalo::auth::toString(self->_auth->state().status())
                                                : QStringLiteral("gone")));
                co_return;
            }
            const trivalo::auth::AuthenticatedSessionIdentity identity = *self->_auth->currentIdentity();
            self->_signedIn = StoredAuthenticatedSession{identity.userId, identity.generation};
            self->_phase = Phase::synchronizing;
            self->settle();
        } catch (...) {
            if (self) self->fail(QStringLiteral("sign-in failed: %1").arg(failureText(std::current_exception())));
        }
    }

    // Counts what the store holds through the controller, so the number is the history's own,
    // archived conversations included; the list the home shows is the fallback.
    static QCoro::Task<void> count(QPointer<Preparation> self, StoredAuthenticatedSession owner) {
        if (!self || !self->_history) co_return;
        const qsizetype listed = self->_history->state().conversations.size();
        std::optional<qsizetype> stored;
        try {
            qsizetype counted = 0;
            std::optional<QString> token;
            do {
                if (!self || !self->_history) co_return;
                auto reading = self->_history->conversationPage(token);
                const auto page = co_await reading;
                if (!self) co_return;
                counted += page.items.size();
                token = page.nextPageToken;
            } while (token);
            stored = counted;
        } catch (...) {
            if (self) sayError(QStringLiteral("the store could not be counted (%1); giving the list's count")
                                   .arg(failureText(std::current_exception())));
        }
        if (!self) co_return;
        sayOut(QStringLiteral("ready conversations=%1 source=%2 listed=%3 user=%4 passes=%5 sync_seconds=%6 seconds=%7")
                   .arg(stored.value_or(listed))
                   .arg(stored ? QStringLiteral("store") : QStringLiteral("list"))
                   .arg(listed)
                   .arg(owner.userId)
                   .arg(self->_passes)
                   .arg(self->_syncSeconds, 0, 'f', 1)
                   .arg(self->_clock.elapsed() / 1000.0, 0, 'f', 1));
        self->finish(0);
    }

    void fail(const QString& reason) {
        if (_phase == Phase::done) return;
        sayError(reason);
        finish(1);
    }

    // Never from inside a controller's own notification: stopping the app deletes the controllers.
    void finish(int code) {
        if (_phase == Phase::done) return;
        _phase = Phase::done;
        _exitCode = code;
        QTimer::singleShot(0, this, [this] {
            trivalo::stopApp();
            _platform.requestClose();
        });
    }

    struct PassEnd {
        StoredAuthenticatedSession owner;
        std::optional<QString> issue;
        qint64 milliseconds = 0;
    };

    Options _options;
    trivalo::host::LinuxProcessPlatform& _platform;
    Phase _phase = Phase::restoring;
    int _exitCode = 1;
    QElapsedTimer _clock;
    QElapsedTimer _syncClock;
    double _syncSeconds = 0;
    QPointer<AuthController> _auth;
    QPointer<LocalHistoryController> _history;
    std::optional<StoredAuthenticatedSession> _signedIn;
    std::optional<StoredAuthenticatedSession> _passRunning;
    std::optional<PassEnd> _lastPass;
    std::optional<QString> _activationIssue;
    QElapsedTimer _passClock;
    int _passes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The app's files live in folders named after the program that runs it; a restore by
    // `trivalo` looks only in its own.
    QCoreApplication::setApplicationName(QStringLiteral("trivalo"));

    QString problem;
    const std::optional<Options> options = readOptions(QCoreApplication::arguments(), problem);
    if (!options) {
        sayError(problem);
        std::fprintf(stderr,
                     "usage: %s --server http://127.0.0.1:8787 --email demo@trivalo.test [--timeout-seconds 900]\n",
                     kName);
        return 2;
    }

    // The app talks to the backend it was built for, whatever this program is told.
    const std::optional<trivalo::config::AppEnvironment> environment =
        trivalo::readStartupEnvironment(trivalo::config::buildDefineValues());
    if (!environment) return 1;
    if (comparable(options->server) != comparable(environment->apiBaseUrl)) {
        sayError(QStringLiteral("--server %1 is not the backend this build talks to (%2); rebuild with "
                                "-DAPI_BASE_URL=... -DWS_URL=... or start the backend there")
                     .arg(options->server.toString(), environment->apiBaseUrl.toString()));
        return 1;
    }

    // Calls are never placed here; the engine runs on generated media so no device is opened.
    qputenv("TRIVALO_SYNTHETIC_MEDIA", "1");
    // A name of its own for contact links, so a trivalo a person runs keeps its own.
    trivalo::host::LinuxProcessPlatform platform(QStringLiteral("trivalo-start-profile-%1").arg(::getpid()));
    std::unique_ptr<trivalo::host::HostWindow> window =
        platform.makeHostWindow(trivalo::host::EngineProject{}, trivalo::host::makeDisabledWns(), std::nullopt);
    const trivalo::host::WindowRect& geometry = trivalo::host::kMainWindowLogicalGeometry;
    if (!window || !window->create(trivalo::host::kMainWindowTitle, geometry.x, geometry.y, geometry.width,
                                   geometry.height)) {
        sayError(QStringLiteral("the main window could not be created (see the log above)"));
        return 1;
    }
    window->setQuitOnClose(true);

    Preparation preparation(*options, platform);
    preparation.start();
    platform.runMessageLoop();
    window.reset();
    return preparation.exitCode();
}
