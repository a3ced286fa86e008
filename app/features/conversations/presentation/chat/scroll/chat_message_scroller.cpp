#include "features/conversations/presentation/chat/scroll/chat_message_scroller.h"

#include "core/async/clock.h"
#include "core/async/scheduler.h"

#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace trivalo::conversations {

namespace {

double clampTo(double value, double low, double high) {
    return std::max(low, std::min(value, std::max(low, high)));
}

}  // namespace

ChatMessageScroller::ChatMessageScroller(Sources sources, QObject* parent) : QObject(parent), _src(std::move(sources)) {
    Q_ASSERT(_src.clock);
}

ChatMessageScroller::~ChatMessageScroller() = default;

void ChatMessageScroller::setViewport(ChatListViewport* viewport) { _viewport = viewport; }

void ChatMessageScroller::afterFrame(std::function<void()> step) {
    if (_src.afterFrame) {
        _src.afterFrame(this, std::move(step));
    } else {
        async::scheduleFrameCallback(this, std::move(step));
    }
}

bool ChatMessageScroller::mounted() const { return !_src.mounted || _src.mounted(); }
bool ChatMessageScroller::searchActive() const { return _src.searchActive && _src.searchActive(); }
QString ChatMessageScroller::conversationId() const { return _src.conversationId ? _src.conversationId() : QString(); }
bool ChatMessageScroller::attached() const { return _viewport && _viewport->isAttached(); }

bool ChatMessageScroller::isNearLatestMessage() const {
    // Before the list is laid out there is nothing to be away from: the first pass lands at the end.
    if (!attached() || !_viewport->hasContentExtents()) return true;
    const double distance = _viewport->maxExtent() - _viewport->offset();
    if (std::isnan(distance)) return false;
    return std::max(0.0, distance) <= kNearLatestDistance;
}

void ChatMessageScroller::handleMessageScroll() {
    // Scroll notifications come many per frame; the older check needs only the last position.
    if (!_olderCheckScheduled) {
        _olderCheckScheduled = true;
        afterFrame([this] {
            _olderCheckScheduled = false;
            if (mounted()) loadOlderWhenNeeded();
        });
    }
    if (_src.unseenCount && _src.clearUnseen && _src.unseenCount() > 0 && isNearLatestMessage()) _src.clearUnseen();
}

void ChatMessageScroller::scheduleScrollToLatest(bool animate) {
    // While a search with text is open the list shows its results; arrivals must not pull it away.
    if (searchActive()) return;
    if (_latestScheduled) {
        _latestRerun = true;
        return;
    }
    const QString conversation = conversationId();
    const std::int64_t generation = _scrollGeneration;
    _latestScheduled = true;
    afterFrame([this, animate, conversation, generation] {
        // A reset in between already cleared the flag, and a pass scheduled after it owns it now.
        if (generation != _scrollGeneration) return;
        _latestScheduled = false;
        if (!mounted() || searchActive() || conversationId() != conversation) return;
        scrollToLatestMessage(animate, generation);
    });
}

void ChatMessageScroller::requestScrollToLatest(bool animate) {
    async::runGuarded([this, animate] { scheduleScrollToLatest(animate); }, "scroll to the latest message");
}

void ChatMessageScroller::requestScrollToMessage(const QString& target, bool exact, bool highlight) {
    async::runGuarded([&] { scrollToMessage(target, JumpOptions{exact, highlight, {}}); }, "scroll to a message");
}

void ChatMessageScroller::scrollToLatestMessage(bool animate, std::int64_t generation) {
    if (!attached()) return;
    if (_animatingLatest) {
        _latestRerun = true;
        return;
    }
    const double target = _viewport->maxExtent();
    if (std::abs(target - _viewport->offset()) > kSettleTolerance) {
        if (animate) {
            _animatingLatest = true;
            _viewport->animateTo(target, kFollowLatestDuration, ChatScrollCurve::easeOutCubic,
                                 [self = QPointer(this), animate, generation](bool finished) {
                                     if (!self) return;
                                     self->_animatingLatest = false;
                                     self->finishLatestPass(animate, generation, finished);
                                 });
            return;
        }
        _viewport->jumpTo(target);
    }
    finishLatestPass(animate, generation, true);
}

void ChatMessageScroller::finishLatestPass(bool animate, std::int64_t generation, bool reachedEnd) {
    if (!mounted() || generation != _scrollGeneration) return;
    if (_src.unseenCount && _src.clearUnseen && _src.unseenCount() > 0) _src.clearUnseen();
    // Rows built while moving can lengthen the list: settle on the end as it is once laid out.
    // Not after an interrupted animation: whoever moved the list (a jump, the user) keeps it.
    if (reachedEnd) {
        afterFrame([this, generation] {
            if (!mounted() || generation != _scrollGeneration || !attached()) return;
            const double end = _viewport->maxExtent();
            if (std::abs(end - _viewport->offset()) > kSettleTolerance) _viewport->jumpTo(end);
        });
    }
    if (_latestRerun) {
        _latestRerun = false;
        scheduleScrollToLatest(animate);
    }
}

void ChatMessageScroller::resetMessageScrollState() {
    ++_scrollGeneration;
    _latestScheduled = false;
    _latestRerun = false;
    if (mounted() && _src.unseenCount && _src.clearUnseen && _src.unseenCount() > 0) _src.clearUnseen();
}

void ChatMessageScroller::loadOlderWhenNeeded() {
    // The search reads older pages itself while it has a query.
    if (searchActive() || !attached()) return;
    const double offset = _viewport->offset();
    if (!std::isnan(offset) && offset > kOlderPageDistance) return;
    if (!_src.loadOlder || (_src.isLoadingOlder && _src.isLoadingOlder())) return;
    if (_src.hasMoreOlder && !_src.hasMoreOlder()) return;
    OlderPass pass;
    pass.conversationId = conversationId();
    pass.maxExtent = _viewport->maxExtent();
    pass.offset = offset;
    pass.anchor = firstVisibleMessageAnchor();
    runOlder(QPointer(this), std::move(pass));
}

QCoro::Task<void> ChatMessageScroller::runOlder(QPointer<ChatMessageScroller> self, OlderPass pass) {
    try {
        auto loading = self->_src.loadOlder();
        co_await std::move(loading);
    } catch (const std::exception& error) {
        // Nothing was inserted that needs correcting; the next scroll near the top tries again.
        qWarning() << "chat: older messages not loaded:" << error.what();
        co_return;
    } catch (...) {
        qWarning() << "chat: older messages not loaded";
        co_return;
    }
    if (!self || !self->mounted() || !self->attached() || self->conversationId() != pass.conversationId) co_return;
    self->afterFrame([self = self.get(), pass = std::move(pass)] {
        if (!self->mounted() || self->searchActive() || !self->attached() ||
            self->conversationId() != pass.conversationId)
            return;
        // Rows arrived above: keep the distance from the end, which is what the user sees.
        ChatListViewport& view = *self->_viewport;
        const double max = view.maxExtent();
        const double kept = clampTo(pass.offset + (max - pass.maxExtent), 0, max);
        if (!std::isnan(kept)) view.jumpTo(kept);
        if (!pass.anchor) return;
        // Rows above are measured only once built, so the estimate can be off; the row the user
        // was looking at settles it.
        self->afterFrame([self, pass] { self->keepAnchor(pass); });
    });
}

void ChatMessageScroller::keepAnchor(const OlderPass& pass) {
    if (!mounted() || !attached() || conversationId() != pass.conversationId) return;
    const auto item = _viewport->builtItem(pass.anchor->identity);
    if (!item) {
        // The estimate carried the row off the built area (a page inserted while at the very top
        // leaves the list showing the new rows): place it by index instead.
        const int index = _viewport->indexOf(pass.anchor->identity);
        if (index >= 0) _viewport->jumpToItem(index, pass.anchor->top);
        return;
    }
    const double moved = item->top + item->height - pass.anchor->bottom;
    if (std::abs(moved) <= kSettleTolerance) return;
    _viewport->jumpTo(clampTo(_viewport->offset() + moved, 0, _viewport->maxExtent()));
}

std::optional<ChatMessageScroller::Anchor> ChatMessageScroller::firstVisibleMessageAnchor() const {
    if (!attached()) return std::nullopt;
    const double height = _viewport->viewportHeight();
    std::optional<Anchor> best;
    for (const ChatListItemGeometry& item : _viewport->builtItems()) {
        if (item.identity.isEmpty()) continue;
        if (item.top + item.height <= 0 || item.top >= height) continue;
        if (!best || item.top < best->top) best = Anchor{item.identity, item.top, item.top + item.height};
    }
    return best;
}

void ChatMessageScroller::scrollToMessage(const QString& target, JumpOptions options) {
    QString identity = target;
    if (!options.exact) {
        const std::optional<QString> found = _src.searchIdentityFor ? _src.searchIdentityFor(target) : std::nullopt;
        if (!found || found->isEmpty()) return;
        identity = *found;
    }
    ++_searchGeneration;
    Jump jump;
    jump.identity = identity;
    jump.exact = options.exact;
    jump.highlight = options.highlight;
    jump.stillCurrent = std::move(options.stillCurrent);
    jump.searchGeneration = _searchGeneration;
    jump.scrollGeneration = _scrollGeneration;
    jumpStep(std::move(jump));
}

bool ChatMessageScroller::jumpIsCurrent(const Jump& jump) const {
    return mounted() && jump.searchGeneration == _searchGeneration && jump.scrollGeneration == _scrollGeneration &&
           (!jump.stillCurrent || jump.stillCurrent()) && attached();
}

void ChatMessageScroller::jumpStep(Jump jump) {
    if (!jumpIsCurrent(jump)) return;
    ChatListViewport& view = *_viewport;
    QString row = jump.identity;
    if (jump.exact && _src.olderMatchRow) {
        if (const std::optional<QString> older = _src.olderMatchRow(jump.identity); older && !older->isEmpty()) row = *older;
    }

    if (const auto item = view.builtItem(row)) {
        // The row's top at the top of the list, as far as the list can scroll.
        const double target = clampTo(view.offset() + item->top, 0, view.maxExtent());
        auto reveal = [self = QPointer(this), jump](bool) {
            if (self && jump.highlight && self->jumpIsCurrent(jump)) self->highlightMessage(jump.identity);
        };
        if (std::abs(target - view.offset()) <= kSettleTolerance) {
            reveal(true);
        } else {
            view.animateTo(target, kRevealDuration, ChatScrollCurve::easeOut, std::move(reveal));
        }
        return;
    }

    // Not built: the lazy list cannot measure it, so walk there.
    const int index = view.indexOf(row);
    if (index < 0) return;
    if (!jump.estimated) {
        jump.estimated = true;
        const int count = view.count();
        const double estimate = count < 2 ? 0 : view.maxExtent() * double(index) / double(count - 1);
        view.jumpTo(clampTo(estimate, 0, view.maxExtent()));
    } else {
        // The user took over.
        if (view.isUserScrolling()) return;
        const std::vector<ChatListItemGeometry> built = view.builtItems();
        if (built.empty()) return;
        const ChatListItemGeometry& first = built.front();
        const ChatListItemGeometry& last = built.back();
        const bool above = index < first.index;
        if (!above && last.index >= index) return;
        const ChatListItemGeometry& edge = above ? first : last;
        const double revealEdge = view.offset() + edge.top;
        const double next = clampTo(above ? revealEdge - view.viewportHeight() : revealEdge + edge.height, 0, view.maxExtent());
        if (std::abs(next - view.offset()) < kSettleTolerance) return;
        view.jumpTo(next);
    }
    afterFrame([this, jump = std::move(jump)] { jumpStep(jump); });
}

void ChatMessageScroller::highlightMessage(const QString& searchIdentity) {
    _highlightTimer.reset();
    if (!mounted()) return;
    if (_highlightedKey != searchIdentity) {
        _highlightedKey = searchIdentity;
        emit highlightedKeyChanged();
    }
    _highlightTimer = _src.clock->createTimer(kHighlightDuration, [self = QPointer(this), searchIdentity] {
        if (!self || !self->mounted() || self->_highlightedKey != searchIdentity) return;
        self->_highlightedKey.clear();
        emit self->highlightedKeyChanged();
    });
}

}  // namespace trivalo::conversations
