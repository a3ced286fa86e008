#pragma once

#include "features/conversations/presentation/chat/scroll/chat_list_viewport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::async {
class Clock;
class Timer;
}  // namespace trivalo::async

namespace trivalo::conversations {

// How the chat's message list moves by itself: it follows the newest message while the user is at
// the end, asks for older pages when the user nears the top and keeps the rows on screen steady
// while they arrive, and brings any message into view (even one the lazy list has not built yet)
// and highlights it. It drives the list through a ChatListViewport; everything else it needs of
// the page comes in as Sources, so tests run it on FakeClock over a fake list.
class ChatMessageScroller : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat page in C++")
    // The search identity of the highlighted message, empty when none is.
    Q_PROPERTY(QString highlightedKey READ highlightedKey NOTIFY highlightedKeyChanged)

public:
    static constexpr double kNearLatestDistance = 160;
    static constexpr double kOlderPageDistance = 180;
    // Moves smaller than this are not worth a jump: the eye cannot see them and layouts round.
    static constexpr double kSettleTolerance = 0.5;
    static constexpr std::chrono::milliseconds kFollowLatestDuration{220};
    static constexpr std::chrono::milliseconds kRevealDuration{200};
    static constexpr std::chrono::milliseconds kHighlightDuration{2000};

    struct Sources {
        async::Clock* clock = nullptr;
        // Runs a step after the current frame; empty means core/async's frame callbacks, which
        // tests flush.
        std::function<void(const QObject* context, std::function<void()> step)> afterFrame;
        // The in-chat search is open with a query that is not blank: it scrolls by itself then.
        std::function<bool()> searchActive;
        std::function<QString()> conversationId;
        std::function<bool()> mounted;
        // The conversation's messages controller.
        std::function<QCoro::Task<void>()> loadOlder;
        std::function<bool()> isLoadingOlder;
        std::function<bool()> hasMoreOlder;
        // The page keeps the count of unseen incoming messages.
        std::function<int()> unseenCount;
        std::function<void()> clearUnseen;
        // The search identity of the first presented message with this chat identity, if any.
        std::function<std::optional<QString>(const QString& chatIdentity)> searchIdentityFor;
        // For a jump to a search result: when the search's current result is a match found in
        // older pages with this search identity, the identity of the row that shows it.
        std::function<std::optional<QString>(const QString& searchIdentity)> olderMatchRow;
    };

    struct JumpOptions {
        // The target is a search identity already (else a chat identity).
        bool exact = false;
        bool highlight = false;
        // Answering false stops the jump.
        std::function<bool()> stillCurrent;
    };

    explicit ChatMessageScroller(Sources sources, QObject* parent = nullptr);
    ~ChatMessageScroller() override;

    // The list to drive, or none. The viewport must outlive its attachment (it detaches itself).
    void setViewport(ChatListViewport* viewport);
    ChatListViewport* viewport() const { return _viewport; }
    async::Clock& clock() const { return *_src.clock; }

    bool isNearLatestMessage() const;
    // The list's offset changed.
    void handleMessageScroll();
    void scheduleScrollToLatest(bool animate);
    // The forms QML calls (the new-messages button, a reply quote): nothing thrown leaves them.
    Q_INVOKABLE void requestScrollToLatest(bool animate);
    Q_INVOKABLE void requestScrollToMessage(const QString& target, bool exact, bool highlight);
    // The signed-in user or status changed: pending follow-latest work and jumps are dropped.
    // (The page starts its own observation memory over at the same time.)
    void resetMessageScrollState();
    void scrollToMessage(const QString& target, JumpOptions options);
    void highlightMessage(const QString& searchIdentity);

    // The in-chat search revealed a result, closed or changed its text: running jumps stop.
    void bumpSearchGeneration() { ++_searchGeneration; }
    std::int64_t searchGeneration() const { return _searchGeneration; }
    std::int64_t scrollGeneration() const { return _scrollGeneration; }

    QString highlightedKey() const { return _highlightedKey; }
    bool latestScheduled() const { return _latestScheduled; }
    bool animatingLatest() const { return _animatingLatest; }
    bool latestRerun() const { return _latestRerun; }
    bool olderCheckScheduled() const { return _olderCheckScheduled; }

signals:
    void highlightedKeyChanged();

private:
    // The row the user was looking at. Its bottom edge is what stays put: an older page of the
    // same day takes the day label off that row's top, and the bubble must not move with it.
    struct Anchor {
        QString identity;
        double top = 0;
        double bottom = 0;
    };
    struct Jump {
        QString identity;
        bool exact = false;
        bool highlight = false;
        std::function<bool()> stillCurrent;
        std::int64_t searchGeneration = 0;
        std::int64_t scrollGeneration = 0;
        bool estimated = false;
    };
    struct OlderPass {
        QString conversationId;
        double maxExtent = 0;
        double offset = 0;
        std::optional<Anchor> anchor;
    };

    void afterFrame(std::function<void()> step);
    bool mounted() const;
    bool searchActive() const;
    QString conversationId() const;
    bool attached() const;

    void scrollToLatestMessage(bool animate, std::int64_t generation);
    void finishLatestPass(bool animate, std::int64_t generation, bool reachedEnd);
    void loadOlderWhenNeeded();
    static QCoro::Task<void> runOlder(QPointer<ChatMessageScroller> self, OlderPass pass);
    void keepAnchor(const OlderPass& pass);
    std::optional<Anchor> firstVisibleMessageAnchor() const;
    bool jumpIsCurrent(const Jump& jump) const;
    void jumpStep(Jump jump);

    Sources _src;
    ChatListViewport* _viewport = nullptr;

    std::int64_t _searchGeneration = 0;
    std::int64_t _scrollGeneration = 0;
    bool _latestScheduled = false;
    bool _animatingLatest = false;
    bool _latestRerun = false;
    bool _olderCheckScheduled = false;

    QString _highlightedKey;
    std::unique_ptr<async::Timer> _highlightTimer;
};

}  // namespace trivalo::conversations
