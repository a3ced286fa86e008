/*
 * Keeps one chat's search results in step with the loaded messages and the older pages, decides
 * what counts as a match, and marks matches in a text. Pages of older history enter through
 * acceptPage, which only stores their matches; refresh then merges those with the loaded messages
 * into _results, so it has to run after a page, a new query or a change of messages before the
 * results are right. _currentIndex points into _results and is carried over by identity when the
 * list is rebuilt. setQuery, synchronize and close all go through resetOlder to forget the older
 * scan. The matching rule and the markup trim the query and fold case alike.
 */
#include "features/conversations/presentation/chat/search/in_chat_search.h"

#include "base/exception.h"
#include "features/conversations/presentation/chat/rows/chat_message_helpers.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"
#include "core/localization/ui_language.h"
#include "features/conversations/presentation/localized_message_preview.h"

#include <algorithm>

namespace trivalo::conversations {

// The empty list returns first because clamp with an upper bound of -1 under a lower bound of 0 is
// undefined. With results, an index past the end falls on the last one: index 5 of 3 results reads
// entry 2.
std::optional<QString> InChatSearch::currentId() const {
    if (_results.isEmpty()) return std::nullopt;
    return _results.at(std::clamp(_currentIndex, 0, int(_results.size()) - 1));
}

// Gives nullptr when the current result is a loaded message. The pointer leads into _olderMatches,
// so it must not be kept across a call that changes that hash, such as refresh, acceptPage or any
// reset.
const ChatMessage* InChatSearch::selectedOlder() const {
    const std::optional<QString> current = currentId();
    if (!current) return nullptr;
    const auto found = _olderMatches.constFind(*current);
    return found == _olderMatches.cend() ? nullptr : &*found;
}

void InChatSearch::close() {
    _isOpen = false;
    _query.clear();
    // Cleared before resetOlder, which copies it into _olderCursor; the other way round a closed
    // search would keep a place to read on from. With the generation unset as well, the next
    // synchronize binds anew even for the same controller.
    _controllerCursor.reset();
    _boundController = nullptr;
    _boundGeneration.reset();
    resetOlder();
    _results.clear();
    _currentIndex = 0;
}

// The comparison is on the untrimmed text, so a typed trailing space also starts over. The
// controller binding stays, and the older scan begins again at the controller's cursor.
void InChatSearch::setQuery(const QString& query) {
    if (query == _query) return;
    _query = query;
    resetOlder();
    _results.clear();
    _currentIndex = 0;
}

// _results is left alone here: identities of forgotten older matches stay listed until the next
// refresh, and selectedOlder gives nullptr for them meanwhile.
void InChatSearch::synchronize(const QObject* controller, std::int64_t generation, std::optional<QString> cursor) {
    if (controller == _boundController && _boundGeneration == generation && cursor == _controllerCursor) return;
    _boundController = controller;
    _boundGeneration = generation;
    _controllerCursor = std::move(cursor);
    resetOlder();
}

void InChatSearch::resetOlder() {
    // The number rises with each reset, so a caller that noted olderGeneration() before reading a
    // page can tell that the page belongs to an abandoned scan. acceptPage does not compare it.
    ++_olderGeneration;
    _olderCursor = _controllerCursor;
    _scannedCursors.clear();
    _olderMatches.clear();
    _searchingOlder = false;
    _olderFailed = false;
}

// Rebuilds the whole result list: older matches that are now loaded or no longer match are
// dropped, the rest are sorted and put ahead of the loaded matches, and the selection follows its
// message. If one older match is added in front, a selection at index 0 moves to 1 and stays on
// the same message.
void InChatSearch::refresh(const QList<ChatMessage>& messages, const Matcher& matches) {
    if (!hasQuery()) {
        _results.clear();
        _currentIndex = 0;
        return;
    }
    // Taken before _results is replaced, since the index means nothing in the new list.
    const std::optional<QString> remembered = currentId();

    // An older match that is now loaded shows once, among the loaded results. (Without older
    // matches there is nothing to compare: a keystroke over a long chat skips the identities.)
    QSet<QString> loaded;
    QSet<QString> loadedClients;
    // Client identities of loaded messages that have no id yet. Such a message and its older copy
    // with an id have to be paired by client identity.
    QSet<QString> unconfirmedClients;
    if (!_olderMatches.isEmpty()) {
        loaded.reserve(messages.size());
        for (const ChatMessage& message : messages) {
            loaded.insert(inChatSearchIdentity(message));
            if (message.clientId().isEmpty()) continue;
            const QString client = inChatSearchClientIdentity(message);
            loadedClients.insert(client);
            if (message.id().isEmpty()) unconfirmedClients.insert(client);
        }
    }
    for (auto it = _olderMatches.begin(); it != _olderMatches.end();) {
        const ChatMessage& older = it.value();
        bool drop = loaded.contains(it.key()) || !matches(older);
        if (!drop && !older.clientId().isEmpty()) {
            const QString client = inChatSearchClientIdentity(older);
            // An older match without an id gives way to any loaded message of the same client
            // identity. One that has an id gives way only to a loaded message still lacking its
            // own; when both have ids, the identity check above decides, so two messages with
            // different ids can both stay.
            drop = older.id().isEmpty() ? loadedClients.contains(client) : unconfirmedClients.contains(client);
        }
        // erase returns the following entry; stepping from an erased iterator would be invalid.
        it = drop ? _olderMatches.erase(it) : std::next(it);
    }

    // The pointers lead into _olderMatches, which must not change until the sorted identities have
    // been copied into results.
    std::vector<std::pair<const ChatMessage*, QString>> older;
    older.reserve(_olderMatches.size());
    for (auto it = _olderMatches.cbegin(); it != _olderMatches.cend(); ++it) older.emplace_back(&it.value(), it.key());
    // QHash has no dependable order, so equal times are settled by identity; otherwise results
    // could change places between two refreshes.
    std::sort(older.begin(), older.end(), [](const auto& a, const auto& b) {
        if (a.first->createdAt() != b.first->createdAt()) return a.first->createdAt() < b.first->createdAt();
        return a.second < b.second;
    });

    QStringList results;
    results.reserve(qsizetype(older.size()) + messages.size());
    for (const auto& entry : older) results.append(entry.second);
    for (const ChatMessage& message : messages) {
        if (matches(message)) results.append(inChatSearchIdentity(message));
    }
    _results = std::move(results);

    if (_results.isEmpty()) {
        _currentIndex = 0;
    } else if (const qsizetype at = remembered ? _results.indexOf(*remembered) : -1; at >= 0) {
        _currentIndex = int(at);
    } else {
        // The selected message is gone, so the position is kept as nearly as possible: index 4
        // with 3 results left becomes 2.
        _currentIndex = std::clamp(_currentIndex, 0, int(_results.size()) - 1);
    }
}

void InChatSearch::move(int step) {
    const int count = total();
    if (count == 0) return;
    // The remainder of a negative number is negative in C++, hence the added count. With 3
    // results, stepping -1 from index 0 gives (-1 + 3) % 3 = 2, and stepping +1 from 2 gives 0.
    _currentIndex = ((_currentIndex + step) % count + count) % count;
}

// An identity that is not among the results leaves the selection where it is.
void InChatSearch::select(const QString& searchIdentity) {
    if (const qsizetype at = _results.indexOf(searchIdentity); at >= 0) _currentIndex = int(at);
}

void InChatSearch::acceptPage(const QString& cursor, const std::optional<QString>& next,
                              const std::vector<OlderMatch>& matches) {
    // Checked before anything is stored, so a throw leaves the scan as it was. The cursor just
    // read is compared separately because it is not in the set yet. After page A led to B, a page
    // B that points back to A throws. A missing next cursor passes and marks the end of the
    // history.
    if (next && (next->isEmpty() || *next == cursor || _scannedCursors.contains(*next))) {
        throw Exception(inChatSearchCursorStuck);
    }
    _scannedCursors.insert(cursor);
    _olderCursor = next;
    // A match with an identity already held replaces the stored message, so overlapping pages add
    // no duplicates.
    for (const OlderMatch& match : matches) _olderMatches.insert(match.first, match.second);
}

// ---- matching ----------------------------------------------------------------------------------

namespace {

// Case is folded while comparing, so a keystroke over a long chat copies no text.
bool holds(QStringView text, QStringView needle) { return text.contains(needle, Qt::CaseInsensitive); }

}  // namespace

bool inChatSearchMatches(const ChatMessage& message, const QString& query, const InChatSearchMatchContext& context) {
    if (message.conversationId() != context.conversationId || message.hiddenForMeAt() || message.deletedAt()) {
        return false;
    }
    // A view into query, so nothing is copied. The blank case has to end here, because an empty
    // needle is contained in every text.
    const QStringView needle = QStringView(query).trimmed();
    if (needle.isEmpty()) return false;
    if (const std::optional<InChatSearchLocalFile> local = context.localFile ? context.localFile(message) : std::nullopt) {
        return !local->image && holds(local->fileName, needle);
    }
    // What counts is whether an override is present, not whether it has text: an empty one still
    // hides the message's own content from the search.
    const std::optional<QString> shown = context.overrideText ? context.overrideText(message) : std::nullopt;
    if (holds(shown ? *shown : message.content(), needle)) return true;
    // The labels are the same for every message: a query neither holds needs no location read.
    if (holds(localization::translate(message_texts::liveLocation), needle) ||
        holds(localization::translate(message_texts::location), needle)) {
        // A query found in one of the two general labels must still occur in this message's own
        // label; a message without a label does not match here.
        if (const std::optional<QString> label = LocalizedMessagePreview::locationPreviewLabel(message, shown);
            label && holds(*label, needle)) {
            return true;
        }
    }
    return std::any_of(message.attachments().cbegin(), message.attachments().cend(), [needle](const Attachment& a) {
        return a.kind != AttachmentKind::image && holds(a.fileName, needle);
    });
}

// The search runs on the raw text and each piece is escaped afterwards. Escaping first would let
// the query "amp" match inside the "&amp;" made from a plain "&".
QString inChatSearchMarkup(const QString& text, const QString& query) {
    const QStringView needle = QStringView(query).trimmed();
    if (needle.isEmpty()) return {};
    qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive);
    if (at < 0) return {};
    const QString open = QStringLiteral("<span style=\"background-color:%1;color:%2\">")
                             .arg(inChatSearchMarkColor.name(), inChatSearchMarkInk.name());
    QString out;
    qsizetype from = 0;
    while (at >= 0) {
        out += text.mid(from, at - from).toHtmlEscaped();
        out += open + text.mid(at, needle.size()).toHtmlEscaped() + QStringLiteral("</span>");
        // Going on after the whole match keeps marks from overlapping: "aa" in "aaa" marks the
        // first two letters and leaves the third plain. The needle is not empty, so the loop moves
        // forward each time.
        from = at + needle.size();
        at = text.indexOf(needle, from, Qt::CaseInsensitive);
    }
    out += text.mid(from).toHtmlEscaped();
    // Rich text folds line breaks and runs of spaces like HTML: keep them as written.
    out.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    // This also runs over the inserted tags, which stay whole because they contain no two spaces
    // in a row.
    out.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
    return out;
}

}  // namespace trivalo::conversations
