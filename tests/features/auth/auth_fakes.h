#pragma once

// Fakes of the account API and the HTTP layer for the session tests.

#include "core/async/completer.h"
#include "core/network/http_client.h"
#include "core/session/auth_exception.h"
#include "features/auth/data/auth_repository_contract.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace trivalo::auth::testing {

// Each operation runs the handler the test set; an operation without one fails the test loudly.
class FakeAuthRepository final : public AuthRepositoryContract {
public:
    std::function<QCoro::Task<AuthResponse>(QString, QString)> onLogin;
    std::function<QCoro::Task<RegistrationResponse>(QString, QString, QString)> onRegister;
    std::function<QCoro::Task<AuthUser>(QString)> onMe;
    std::function<QCoro::Task<AuthResponse>(QString)> onRefresh;
    std::function<QCoro::Task<void>(QString)> onLogout;

    QStringList calls;  // "login:<email>", "me:<token>", "refresh:<token>", "logout:<token>", ...
    network::IsCurrent meStillCurrent;  // the check the last account lookup was given

    QCoro::Task<AuthResponse> login(QString email, QString password) override {
        calls << "login:" + email;
        return handler(onLogin, "login")(email, password);
    }
    QCoro::Task<RegistrationResponse> registerAccount(QString name, QString email, QString password) override {
        calls << "register:" + email;
        return handler(onRegister, "register")(name, email, password);
    }
    QCoro::Task<AuthUser> me(QString accessToken, network::IsCurrent stillCurrent) override {
        calls << "me:" + accessToken;
        meStillCurrent = std::move(stillCurrent);
        return handler(onMe, "me")(accessToken);
    }
    QCoro::Task<AuthResponse> refresh(QString refreshToken) override {
        calls << "refresh:" + refreshToken;
        return handler(onRefresh, "refresh")(refreshToken);
    }
    QCoro::Task<void> logout(QString refreshToken) override {
        calls << "logout:" + refreshToken;
        return handler(onLogout, "logout")(refreshToken);
    }
    QCoro::Task<void> verifyEmail(QString token) override {
        calls << "verifyEmail:" + token;
        co_return;
    }
    QCoro::Task<void> requestPasswordReset(QString email) override {
        calls << "requestPasswordReset:" + email;
        co_return;
    }

private:
    template <class F>
    static const F& handler(const F& f, const char* name) {
        if (!f) {
            throw Exception(QStringLiteral("unexpected call of %1").arg(QLatin1String(name)));
        }
        return f;
    }
};

// Answers that arrive at once or when the test completes them.
template <class T>
QCoro::Task<T> answer(T value) {
    co_return value;
}
template <class T>
QCoro::Task<T> answerLater(async::Future<T> future) {
    co_return co_await future;
}
template <class T, class E>
QCoro::Task<T> fail(E error) {
    throw error;
    co_return T{};
}
template <class E>
QCoro::Task<void> failVoid(E error) {
    throw error;
    co_return;
}
inline QCoro::Task<void> done() {
    co_return;
}

// An HttpClient whose calls wait until the test answers them (or a handler answers at once).
class FakeHttpClient final : public network::HttpClient {
public:
    struct Sent {
        network::HttpRequest request;
        std::shared_ptr<network::HttpCall> call;
        bool aborted = false;
    };
    // Answers immediately when it returns a reply; leaves the call pending otherwise.
    std::function<std::optional<network::HttpReply>(const network::HttpRequest&)> autoAnswer;

    std::shared_ptr<network::HttpCall> send(network::HttpRequest request) override {
        auto call = std::make_shared<network::HttpCall>();
        const size_t index = sent.size();
        sent.push_back(Sent{request, call});
        call->setAbortHandler([this, index] {
            sent[index].aborted = true;
            sent[index].call->fail(QStringLiteral("aborted"));
        });
        if (autoAnswer) {
            if (auto reply = autoAnswer(request)) {
                call->complete(*reply);
            }
        }
        return call;
    }

    int countTo(const QString& pathSuffix) const {
        int count = 0;
        for (const Sent& s : sent) {
            count += s.request.url.path().endsWith(pathSuffix) ? 1 : 0;
        }
        return count;
    }

    static network::HttpReply json(int status, const nlohmann::ordered_json& body) {
        return network::HttpReply{status, {{"content-type", "application/json"}}, QByteArray::fromStdString(body.dump())};
    }

    std::vector<Sent> sent;
};

}  // namespace trivalo::auth::testing
