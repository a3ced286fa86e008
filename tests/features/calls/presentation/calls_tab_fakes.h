/*
 * Feeds the calls page model from memory and builds the history its tests show. A test prepares
 * inputs, usually with loadedHistory and historyItem, and hands them to the fake, from which the
 * model reads them. Replacing them through set() announces the change, while writing the public
 * field is silent, so direct writes belong before the model is built.
 */
#pragma once

#include "features/calls/presentation/calls_tab/calls_page_model.h"

#include <QDateTime>
#include <QTimeZone>

#include <vector>

namespace trivalo::calls::testing {

// The page's inputs as a test sets them; the actions are counted.
class FakeCallsPageSources final : public CallsPageSources {
public:
    CallsPageInputs in;
    int loadInitials = 0;
    int refreshes = 0;
    int loadMores = 0;
    std::vector<std::pair<QString, DirectCallKind>> starts;

    CallsPageInputs inputs() const override { return in; }
    void loadInitial() override { ++loadInitials; }
    void refresh() override { ++refreshes; }
    // Like the controller, a next page that starts shows at once as running.
    void loadMore() override {
        ++loadMores;
        // The request is counted before this guard, so a test also sees a request that starts no
        // page.
        if (!canLoadMoreHistory(in.history)) return;
        in.history.isLoadingMore = true;
        emit changed();
    }
    void startCall(const QString& peerUserId, DirectCallKind kind) override { starts.emplace_back(peerUserId, kind); }

    void set(CallsPageInputs next) {
        in = std::move(next);
        emit changed();
    }
};

// Hexadecimal, padded with zeros to 24 characters: 1001 ends in 3e9 after 21 zeros.
inline QString historyId(int n) { return QStringLiteral("%1").arg(n, 24, 16, QLatin1Char('0')); }

inline CallHistoryItem historyItem(int n, CallHistoryDirection direction, CallHistoryTerminalStatus status,
                                   DirectCallKind kind = DirectCallKind::voice,
                                   QDateTime created = QDateTime(QDate(2024, 1, 1), QTime(9, 5), Qt::UTC)) {
    CallHistoryItem item;
    item.callId = historyId(n);
    // Item 1 belongs to peer 1001, item 2 to peer 1002; tests address a peer's block status and
    // contact by this offset.
    item.peerUserId = historyId(1000 + n);
    item.direction = direction;
    item.kind = kind;
    item.status = status;
    item.createdAt = formatting::Instant::fromDateTime(created);
    const formatting::Instant later = formatting::Instant::fromDateTime(created.addSecs(30));
    switch (status) {
    case CallHistoryTerminalStatus::declined:
        item.declinedAt = later;
        break;
    case CallHistoryTerminalStatus::cancelled:
        item.cancelledAt = later;
        break;
    case CallHistoryTerminalStatus::missed:
        item.missedAt = later;
        break;
    case CallHistoryTerminalStatus::ended:
        // Accepted after 30 seconds and ended after 90, so the call lasted 60 seconds.
        item.acceptedAt = later;
        item.endedAt = formatting::Instant::fromDateTime(created.addSecs(90));
        break;
    }
    return item;
}

inline CallsPageInputs loadedHistory(QList<CallHistoryItem> items, std::optional<QString> cursor = std::nullopt) {
    CallsPageInputs in;
    in.signedIn = true;
    in.session = auth::AuthenticatedSessionIdentity{.userId = historyId(7), .generation = 1};
    // Must be the same user as in the session identity above.
    in.currentUserId = historyId(7);
    in.history.phase = CallHistoryLoadPhase::loaded;
    in.history.items = std::move(items);
    in.history.nextCursor = std::move(cursor);
    in.usesApiServices = true;
    in.hasCallController = true;
    in.callIdle = true;
    return in;
}

}  // namespace trivalo::calls::testing
