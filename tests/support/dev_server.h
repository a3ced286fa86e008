#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;
class QProcess;

namespace trivalo::testing {

// Raised when the development backend cannot be started or answered unexpectedly; the
// message carries what the server wrote to stderr.
class DevServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DevServerResponse {
    int status = 0;
    nlohmann::ordered_json body;  // null when the response had no body
};

struct SeededUser {
    QString id;
    QString username;
    QString accessToken;
    nlohmann::ordered_json record;  // the user as the server stored it, plus accessToken/sessionId
};

// Runs devserver/ (node) on a free loopback port with its control routes for the life of
// the object. Construction blocks until the server reports its port or throws
// DevServerError; destruction stops the process.
class DevServer {
public:
    struct Options {
        std::chrono::milliseconds startTimeout{15000};
        std::chrono::milliseconds requestTimeout{10000};
        // More of main.js's options ("--turn-urls", …), after the ones every test gets.
        QStringList extraArguments;
    };

    DevServer();
    explicit DevServer(Options options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    int port() const { return _port; }
    QUrl baseUrl() const;     // http://127.0.0.1:PORT
    QUrl apiBaseUrl() const;  // http://127.0.0.1:PORT/api/v1
    QUrl socketUrl() const;   // ws://127.0.0.1:PORT

    // A blocking request to any path of the server ("/__dev/state", "/api/v1/health").
    // Answers every HTTP status; throws only when no JSON answer arrives in time.
    DevServerResponse control(const QByteArray& method,
                              const QString& path,
                              const nlohmann::ordered_json& body = nullptr,
                              const QString& bearerToken = {});

    // Adds a user (extra fields such as displayName go in `fields`) with a session.
    SeededUser seedUser(const QString& username,
                        const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());
    // Signs `email` in as a device does (an e-mail challenge, the code the server logged, its
    // check) and answers the session's access token.
    QString signInWithEmailCode(const QString& email);
    void reset();
    // Emits `event` with `data` to every socket of the user; → how many sockets got it.
    int emitTo(const QString& userId, const QString& event, const nlohmann::ordered_json& data);

    // The last lines the server wrote to stderr, for failure messages.
    QString stderrTail() const;

private:
    void collectOutput();
    [[noreturn]] void fail(const QString& what) const;

    Options _options;
    std::unique_ptr<QProcess> _process;
    std::unique_ptr<QNetworkAccessManager> _network;
    QByteArray _stdout;
    QByteArray _stderr;
    int _port = 0;
};

}  // namespace trivalo::testing
