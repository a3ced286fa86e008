/*
 * Runs the search inside a chat: it keeps the search state in step with the displayed messages,
 * walks the results and reads older pages on request. An operation changes the state and calls
 * rebuild; the page's build comes back through present(), which refreshes the results and
 * publishes the bar's values. Revealing a result first waits for the end of a frame. Coroutines
 * hold the model by QPointer and check after resuming that their work is still wanted.
 */
#include "features/conversations/presentation/chat/search/chat_search_model.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"

#include <QDebug>

#include <exception>
#include <vector>

namespace trivalo::conversations {

namespace {

QString label(const char* portuguese) { return localization::translate(QString::fromUtf8(portuguese)); }

// The end of the current frame. The callback runs whatever became of the page, so the waiting
// coroutine always resumes and checks for itself.
async::Future<void> endOfFrame() {
    async::Completer<void> done;
    async::scheduleFrameCallback([done]() mutable { done.complete(); });
    return done.future();
}

}  // namespace

ChatSearchModel::ChatSearchModel(Hooks hooks, QObject* parent) : QObject(parent), _hooks(std::move(hooks)) {
    _changes.start();
}

ChatSearchModel::~ChatSearchModel() = default;

// ---- the bar's values ------------------------------------------------------------------------------

QString ChatSearchModel::errorText() const {
    return olderFailed() ? label("Não foi possível buscar as mensagens anteriores.") : QString();
}

QString ChatSearchModel::olderText() const {
    if (!olderOffered()) return {};
    if (_search.searchingOlder()) return label("Buscando…");
    if (_search.olderFailed()) return label("Tentar novamente");
    return label("Buscar nas mensagens anteriores");
}

QString ChatSearchModel::counterText() const {
    if (!controlsVisible()) return {};
    // The index is zero-based, so index 2 of 7 results shows "3/7". With no results, the ellipsis
    // stands while an older page remains to be read or an older read has failed; "0/0" needs
    // neither to hold.
    if (_search.total() > 0) return QString::number(_search.currentIndex() + 1) + u'/' + QString::number(_search.total());
    if (_search.olderCursor() || _search.olderFailed()) return QStringLiteral("…");
    return QStringLiteral("0/0");
}

std::optional<QString> ChatSearchModel::markQuery() const {
    if (!controlsVisible()) return std::nullopt;
    return _search.query();
}

// ---- the page's operations -------------------------------------------------------------------------

void ChatSearchModel::raiseGeneration() {
    // A reveal still waiting for its frame compares this number and gives up; a jump already
    // handed to the scroller is stopped through the hook instead.
    ++_generation;
    if (_hooks.stopJumps) _hooks.stopJumps();
}

void ChatSearchModel::rebuild() {
    if (_hooks.rebuild) _hooks.rebuild();
    publish();
}

void ChatSearchModel::refreshSearch(const QList<ChatMessage>& messages) {
    QObject* controller = _hooks.controller ? _hooks.controller() : nullptr;
    const std::optional<InChatSearchCursor> cursor =
        controller && _hooks.cursor ? _hooks.cursor(controller) : std::nullopt;
    _search.synchronize(controller, cursor ? cursor->generation : 0, cursor ? cursor->cursor : std::nullopt);
    const QString query = _search.query();
    _search.refresh(messages, [this, &query](const ChatMessage& message) {
        return _hooks.matches && _hooks.matches(message, query);
    });
}

void ChatSearchModel::openSearch() {
    if (!mounted()) return;
    _search.open();
    rebuild();
}

void ChatSearchModel::closeSearch() {
    reset();
    rebuild();
}

void ChatSearchModel::reset() {
    raiseGeneration();
    _search.close();
    _scope.clear();
    publish();
}

void ChatSearchModel::edit(const QString& text) {
    if (!_search.isOpen()) return;
    raiseGeneration();
    _search.setQuery(text);
    rebuild();
}

void ChatSearchModel::submit() {
    if (!_search.isOpen()) return;
    if (_search.total() > 0) {
        run(moveResult(+1), "step to a search result");
    } else if (_search.olderCursor()) {
        run(scanOlder(), "search older messages");
    }
}

QList<ChatMessage> ChatSearchModel::present(const QList<ChatMessage>& displayed) {
    if (!_search.isOpen()) return displayed;
    // Stored without the older match prepended below: the older scan refreshes over _scope, and
    // that extra row must not count as a displayed message there.
    _scope = displayed;
    refreshSearch(displayed);
    QList<ChatMessage> presented = displayed;
    if (const ChatMessage* older = _search.selectedOlder()) presented.prepend(*older);
    publish();
    return presented;
}

void ChatSearchModel::previous() { run(moveResult(-1), "step to a search result"); }
void ChatSearchModel::next() { run(moveResult(+1), "step to a search result"); }
void ChatSearchModel::searchOlder() { run(scanOlder(), "search older messages"); }

void ChatSearchModel::run(QCoro::Task<void> task, const char* what) {
    // The callers do not wait for these tasks, so exceptions end here as a warning. Only the
    // pointer `what` is kept until then, so pass a string literal.
    async::toFuture(std::move(task)).then([] {}, [what](std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            qWarning() << "chat search: could not" << what << e.what();
        } catch (...) {
            qWarning() << "chat search: could not" << what;
        }
    });
}

// The static coroutines take Self by value: their frame owns a QPointer that turns null if the
// model is destroyed while they are suspended, where a plain `this` would dangle.
QCoro::Task<void> ChatSearchModel::moveResult(int step) { return runMove(Self(this), step); }
QCoro::Task<void> ChatSearchModel::revealResult() { return runReveal(Self(this)); }
QCoro::Task<void> ChatSearchModel::scanOlder() { return runOlderScan(Self(this)); }

QCoro::Task<void> ChatSearchModel::runMove(Self self, int step) {
    if (!self || !self->_search.isOpen()) co_return;
    self->_search.move(step);
    // The build comes before the reveal because present() is what puts a selected older match into
    // the list; without it the scroll would look for a row that is not there.
    self->rebuild();
    co_await runReveal(self);
}

QCoro::Task<void> ChatSearchModel::runReveal(Self self) {
    if (!self) co_return;
    const std::optional<QString> target = self->_search.currentId();
    const std::int64_t olderGeneration = self->_search.olderGeneration();
    self->raiseGeneration();
    // Read after the raise, so this reveal holds the newest number. Two quick presses of next
    // give, say, 5 and 6: the first reveal wakes, finds 6 instead of its 5 and leaves the scroll
    // to the second.
    const std::int64_t generation = self->_generation;
    if (!target) co_return;
    co_await endOfFrame();
    if (!self || !self->mounted() || !self->_search.isOpen() || self->_search.olderGeneration() != olderGeneration ||
        self->_generation != generation || self->_search.currentId() != target) {
        co_return;
    }
    if (!self->_hooks.scrollTo) co_return;
    self->_hooks.scrollTo(*target, [self, olderGeneration, target] {
        return self && self->_search.isOpen() && self->_search.olderGeneration() == olderGeneration &&
               self->_search.currentId() == target;
    });
}

QCoro::Task<void> ChatSearchModel::runOlderScan(Self self) {
    if (!self || !self->mounted()) co_return;
    const QPointer<QObject> controller = self->_hooks.controller ? self->_hooks.controller() : nullptr;
    const std::optional<InChatSearchCursor> paging =
        controller && self->_hooks.cursor ? self->_hooks.cursor(controller.data()) : std::nullopt;
    const std::int64_t historyGeneration = paging ? paging->generation : 0;
    const std::int64_t olderGeneration = self->_search.olderGeneration();
    const auto identity = self->_hooks.sessionIdentity ? self->_hooks.sessionIdentity() : std::nullopt;
    const QString conversationId = self->_hooks.conversationId ? self->_hooks.conversationId() : QString();
    // Capturing by reference works because the lambda lives in the same coroutine frame as the
    // values. self is tested first since the rest dereferences it; a destroyed controller nulls
    // its QPointer, so a new object at the same address cannot pass for it.
    const auto stillCurrent = [&]() -> bool {
        if (!self || !self->mounted() || !self->_search.isOpen()) return false;
        if (self->_search.olderGeneration() != olderGeneration) return false;
        const Hooks& h = self->_hooks;
        if ((h.conversationId ? h.conversationId() : QString()) != conversationId) return false;
        if (!controller || (h.controller ? h.controller() : nullptr) != controller.data()) return false;
        const std::optional<InChatSearchCursor> now = h.cursor ? h.cursor(controller.data()) : std::nullopt;
        if ((now ? now->generation : 0) != historyGeneration) return false;
        return (h.sessionIdentity ? h.sessionIdentity() : std::nullopt) == identity;
    };

    // Nothing suspends between this test and setting the flag, so a second request made while a
    // scan has the flag set leaves here instead of reading the same cursor twice.
    if (!self->_search.hasQuery() || self->_search.searchingOlder() || !self->_search.olderCursor()) co_return;
    self->_search.setSearchingOlder(true);
    self->_search.setOlderFailed(false);
    self->rebuild();

    try {
        for (int page = 0; page < kOlderPagesPerRequest; ++page) {
            if (!stillCurrent() || !self->_search.olderCursor()) break;
            if (!self->_hooks.readPage) throw Exception(QStringLiteral("history_read_unavailable"));
            // Copied, because the state may change during the read and acceptPage is given the
            // cursor this page was read with.
            const QString cursor = *self->_search.olderCursor();
            InChatSearchPage read = co_await self->_hooks.readPage(controller.data(), cursor, historyGeneration);
            if (!stillCurrent()) break;
            const QString query = self->_search.query();
            std::vector<InChatSearch::OlderMatch> matches;
            for (const ChatMessage& message : read.messages) {
                if (self->_hooks.matches && self->_hooks.matches(message, query)) {
                    matches.emplace_back(inChatSearchIdentity(message), message);
                }
            }
            self->_search.acceptPage(cursor, read.next, matches);
            self->refreshSearch(self->_scope);
            std::optional<QString> found;
            for (const InChatSearch::OlderMatch& match : matches) {
                if (self->_search.results().contains(match.first)) {
                    found = match.first;
                    break;
                }
            }
            if (found) {
                self->_search.select(*found);
                self->rebuild();
                // runReveal raises _generation, but stillCurrent does not compare it, so the scan
                // does not outdate itself and can still clear its flag at the end.
                co_await runReveal(self);
                break;
            }
            // Without a match to show, the list needs no build: only the bar's values go out, and
            // the loop reads on, up to ten pages per request.
            self->publish();
        }
    } catch (const std::exception& e) {
        if (stillCurrent()) {
            qWarning() << "chat search: an older page could not be read:" << e.what();
            self->_search.setOlderFailed(true);
            self->rebuild();
        }
    }
    // A scan overtaken by a change of conversation or session leaves the flag alone, since by now
    // it may belong to a later scan.
    if (stillCurrent()) {
        self->_search.setSearchingOlder(false);
        self->rebuild();
    }
}

}  // namespace trivalo::conversations
