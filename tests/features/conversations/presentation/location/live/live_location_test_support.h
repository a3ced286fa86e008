#pragma once

#include "core/async/completer.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "features/conversations/presentation/location/live/live_location_details_model.h"
#include "features/conversations/presentation/location/live/live_location_environment.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"

#include <QTimeZone>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace trivalo::conversations::testing {

using network::Json;

// Holds every session-bound read until the test answers it, so a test can change the view while
// a read is under way. Plain calls are not expected.
class HeldApiClient final : public network::ApiClient {
public:
    struct Read {
        network::ApiRequest request;
        async::Completer<network::ApiResponse<Json>> answer;
    };

    QCoro::Task<network::ApiResponse<Json>> send(network::ApiRequest) override {
        throw std::logic_error("only session-bound reads are expected");
        co_return {};
    }
    network::ApiReadOperation<Json> sendWithDrain(network::ApiRequest request) override {
        Read read{std::move(request), {}};
        async::Completer<void> drained;
        drained.complete();
        reads.push_back(read);
        return {read.answer.future(), drained.future(), std::make_shared<bool>(false)};
    }

    // Answers the oldest read still open.
    void answer(Json data) { next().answer.complete(network::ApiResponse<Json>{std::move(data), 200, {}}); }
    void fail(network::ApiException error) { next().answer.completeError(std::make_exception_ptr(error)); }
    void failWith(int status) {
        fail(network::ApiException(network::ApiErrorKind::server, QStringLiteral("failed"), status));
    }

    // Ends every read still open, so that no read is left suspended when a case ends.
    void failOpen() {
        for (Read& read : reads) {
            if (!read.answer.isCompleted()) {
                read.answer.completeError(std::make_exception_ptr(
                    network::ApiException(network::ApiErrorKind::server, QStringLiteral("ended"), 500)));
            }
        }
    }

    std::vector<Read> reads;
    std::size_t answered = 0;

private:
    Read& next() {
        if (answered >= reads.size()) throw std::logic_error("no read to answer");
        return reads[answered++];
    }
};

// This device's live sender as the card sees it: the shares the test sets, and stops that answer
// when the test says.
class FakeLiveSharing final : public LiveLocationSharing {
public:
    QCoro::Task<ChatMessage> start(QString, QString, int) override {
        throw std::logic_error("the card never starts a share");
        co_return *std::optional<ChatMessage>();
    }
    QCoro::Task<void> stop(QString) override { co_return; }
    QCoro::Task<void> stopMessage(QString messageId) override {
        stopped.push_back(messageId);
        const async::Future<void> done = stopDone.future();
        co_await done;
    }
    void cancelStart(QString) override {}

    void hold(LiveLocationShares shares) { setState(std::move(shares)); }

    std::vector<QString> stopped;
    async::Completer<void> stopDone;
};

// The chat around the cards: one signed-in session, the server, a lifecycle and a route the test
// moves, a map configuration it sets, and the pages and addresses the views open.
class FakeLiveLocations final : public LiveLocationEnvironment {
public:
    explicit FakeLiveLocations(async::Clock& clock) : _clock(clock) {}

    async::Clock& clock() override { return _clock; }
    platform::AppLifecycle* lifecycle() override { return &life; }
    std::optional<auth::AuthenticatedSessionIdentity> sessionIdentity() const override { return identity; }
    std::optional<QString> userId() const override {
        return identity ? std::optional(identity->userId) : std::nullopt;
    }
    std::shared_ptr<network::ApiClient> apiClient() override {
        return server ? server : std::shared_ptr<network::ApiClient>(api);
    }
    LiveLocationSharing* sharing() override { return &sharer; }
    bool chatRouteIsCurrent() const override { return chatOnTop; }
    void holdMapConfig() override { ++configHolders; }
    void releaseMapConfig() override { --configHolders; }
    std::optional<ChatMapConfigState> mapConfig() const override {
        return configHolders > 0 ? std::optional(config) : std::nullopt;
    }
    void openPage(const LiveLocationMessage& message) override { opened.push_back(message); }
    bool openUrl(const QUrl& url) override {
        urls.push_back(url);
        return urlOpens;
    }

    // The session or the configuration changed.
    void announce() { emit changed(); }

    platform::FakeAppLifecycle life;
    std::optional<auth::AuthenticatedSessionIdentity> identity = auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1};
    std::shared_ptr<HeldApiClient> api = std::make_shared<HeldApiClient>();
    // A real server's client instead of the held one, when set.
    std::shared_ptr<network::ApiClient> server;
    FakeLiveSharing sharer;
    bool chatOnTop = true;
    int configHolders = 0;
    ChatMapConfigState config{ChatMapConfigState::Status::ready, {}};
    std::vector<LiveLocationMessage> opened;
    std::vector<QUrl> urls;
    bool urlOpens = true;

private:
    async::Clock& _clock;
};

inline const QString liveId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa01");
inline const QString liveConversation = QStringLiteral("cccccccccccccccccccccc01");
inline const QString otherUser = QStringLiteral("other");

// A live-location message of `sender`, created now on `clock` and running `minutes`.
inline LiveLocationMessage liveMessage(const async::Clock& clock, const QString& sender, int minutes = 60) {
    const QDateTime now = clock.now();
    return {liveId, liveConversation, sender, now, now.addSecs(qint64(minutes) * 60), std::nullopt};
}

// The server's answer for an active share at (lat, lon), updated `updatedAt`, running to `expiresAt`.
inline Json activeAnswer(double lat, double lon, const QDateTime& updatedAt, const QDateTime& expiresAt,
                         const QString& sender = otherUser) {
    return Json{{"messageId", liveId.toStdString()},
                {"conversationId", liveConversation.toStdString()},
                {"senderId", sender.toStdString()},
                {"status", "active"},
                {"latitude", lat},
                {"longitude", lon},
                {"updatedAt", updatedAt.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                {"expiresAt", expiresAt.toUTC().toString(Qt::ISODateWithMs).toStdString()}};
}

}  // namespace trivalo::conversations::testing
