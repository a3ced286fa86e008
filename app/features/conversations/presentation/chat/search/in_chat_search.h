#pragma once

#include "features/conversations/domain/chat_message.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QObject;

namespace trivalo::conversations {

// The developer text of a history that hands back a cursor it already gave: reading on would
// never end.
inline const QString inChatSearchCursorStuck = QStringLiteral("Search cursor did not advance.");

// What one open chat's search holds: the query, the matches among the loaded messages and those
// found in older pages of the history, the current result, and where the next older page to
// scan starts. Results are search identities, oldest first, older matches ahead of the loaded
// ones. The older scan belongs to one controller and one of its history generations: when the
// controller starts over or loads further back on its own, what the scan found is forgotten and
// it starts again from the controller's cursor.
class InChatSearch {
public:
    using Matcher = std::function<bool(const ChatMessage&)>;
    // One match of an older page, under its search identity.
    using OlderMatch = std::pair<QString, ChatMessage>;

    bool isOpen() const { return _isOpen; }
    const QString& query() const { return _query; }
    bool hasQuery() const { return !_query.trimmed().isEmpty(); }
    const std::optional<QString>& olderCursor() const { return _olderCursor; }
    const std::optional<QString>& controllerCursor() const { return _controllerCursor; }
    const QObject* boundController() const { return _boundController; }
    std::optional<std::int64_t> boundGeneration() const { return _boundGeneration; }
    bool searchingOlder() const { return _searchingOlder; }
    bool olderFailed() const { return _olderFailed; }
    std::int64_t olderGeneration() const { return _olderGeneration; }
    const QStringList& results() const { return _results; }
    int currentIndex() const { return _currentIndex; }
    int total() const { return int(_results.size()); }
    std::optional<QString> currentId() const;
    // The older match that is the current result, if it is one.
    const ChatMessage* selectedOlder() const;
    const QHash<QString, ChatMessage>& olderMatches() const { return _olderMatches; }
    const QSet<QString>& scannedCursors() const { return _scannedCursors; }

    void open() { _isOpen = true; }
    void close();
    // A different text restarts everything found so far; the same text changes nothing.
    void setQuery(const QString& query);
    // Binds the older scan to the controller's state; a change restarts the scan.
    void synchronize(const QObject* controller, std::int64_t generation, std::optional<QString> cursor);
    void refresh(const QList<ChatMessage>& messages, const Matcher& matches);
    // Steps through the results, wrapping at both ends.
    void move(int step);
    void select(const QString& searchIdentity);
    // Takes the matches of the page read at `cursor`. Throws inChatSearchCursorStuck when `next`
    // is empty, the cursor read or one already scanned.
    void acceptPage(const QString& cursor, const std::optional<QString>& next, const std::vector<OlderMatch>& matches);

    void setSearchingOlder(bool searching) { _searchingOlder = searching; }
    void setOlderFailed(bool failed) { _olderFailed = failed; }

private:
    void resetOlder();

    bool _isOpen = false;
    QString _query;
    QHash<QString, ChatMessage> _olderMatches;
    QSet<QString> _scannedCursors;
    const QObject* _boundController = nullptr;
    std::optional<std::int64_t> _boundGeneration;
    std::optional<QString> _controllerCursor;
    std::optional<QString> _olderCursor;
    bool _searchingOlder = false;
    bool _olderFailed = false;
    std::int64_t _olderGeneration = 0;
    QStringList _results;
    int _currentIndex = 0;
};

// A file of a message known only on this device (a sent file not yet uploaded), as the search
// reads it.
struct InChatSearchLocalFile {
    QString fileName;
    bool image = false;
};

// What the matching rule reads beside the message.
struct InChatSearchMatchContext {
    QString conversationId;
    // The text the chat shows in place of the message's own (a pending local change).
    std::function<std::optional<QString>(const ChatMessage&)> overrideText;
    std::function<std::optional<InChatSearchLocalFile>(const ChatMessage&)> localFile;
};

// Whether a message of the conversation matches the query: plain containment with letter case
// folded (no accent folding, no word boundaries), over the text as shown, the location label in the
// interface language and the names of files that are not images. A message with a local file
// matches by that file's name only, and never when the file is an image. Deleted, hidden and other
// conversations' messages never match, nor does a blank query.
bool inChatSearchMatches(const ChatMessage& message, const QString& query, const InChatSearchMatchContext& context);

// The background of a match inside a message text, and the ink on it: the bubble's own ink would
// vanish on it in the dark themes.
inline const QColor inChatSearchMarkColor = QColor(0xFF, 0xD7, 0x40);
inline const QColor inChatSearchMarkInk = QColor(0x1F, 0x1B, 0x16);

// The text as rich text with every occurrence of the trimmed query (case folded, left to right,
// without overlaps) on the mark colour; "" when the query is blank or does not occur, so the
// caller draws the plain text.
QString inChatSearchMarkup(const QString& text, const QString& query);

}  // namespace trivalo::conversations
