/*
 * Turns a list of conversation summaries into what the conversation list screen shows. The
 * summaries are sorted through an index that also holds lower-cased search texts; the display step
 * then walks that index once, applying search, filter and folder, and the chrome step works out
 * the surroundings from the look and mode alone. A full layout runs these in that order, because
 * the display holds positions that mean something only for the index it was made from. When few
 * rows differ, relayout finds the change and patches the index in place; a refused patch leaves
 * the index intact, so it falls back to a full build.
 */
#include "features/conversations/presentation/conversation_list_rules.h"

#include "core/localization/app_strings.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/conversation_folders.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace trivalo::conversations {

// Panorama wins when both flags are set, so the rounded flag only matters outside the panorama
// layout.
ConversationListFamily conversationListFamily(bool usesRoundedStyle, bool usesPanoramaLayout) {
    if (usesPanoramaLayout) return ConversationListFamily::panorama;
    return usesRoundedStyle ? ConversationListFamily::rounded : ConversationListFamily::plain;
}

// Archived rows pass only under `all`, `favorites` and `archived`; the other filters leave them
// out even when the flag they look for is set. Under `all` the display step moves them to their
// own section.
bool passesConversationFilter(const ConversationSummary& summary, ConversationFilter filter) {
    switch (filter) {
    case ConversationFilter::all: return true;
    case ConversationFilter::unread: return !summary.isArchived() && summary.unreadCount() > 0;
    case ConversationFilter::pinned: return !summary.isArchived() && summary.isPinned();
    case ConversationFilter::muted: return !summary.isArchived() && summary.isMuted();
    case ConversationFilter::favorites: return summary.isFavorite();
    case ConversationFilter::archived: return summary.isArchived();
    case ConversationFilter::groups: return !summary.isArchived() && summary.isGroup();
    }
    return false;
}

QString conversationDisplayName(const ConversationSummary& summary, const ConversationListSources& sources) {
    // The stored title of the own conversation is whatever the server named it; only the flag
    // together with the single member being the signed-in user makes it the user's own.
    if (summary.isSelf() && summary.toConversation().isSelfFor(sources.currentUserId)) return sources.selfName;
    return summary.title();
}

namespace {

using Entry = ConversationListIndex::Entry;

// Whether row `a` comes strictly before row `b`: pinned rows first under every sort.
bool comesBefore(const ConversationSummary& a, QStringView aName, const ConversationSummary& b, QStringView bName,
                 ConversationSort sort) {
    // The pin decides before the sort key is looked at, so a pinned row with no unread messages
    // still precedes an unpinned unread one.
    if (a.isPinned() != b.isPinned()) return a.isPinned();
    switch (sort) {
    case ConversationSort::recentActivity: return a.lastMessageAt() > b.lastMessageAt();
    case ConversationSort::name: return aName < bName;
    case ConversationSort::unread: {
        const bool aUnread = a.unreadCount() > 0;
        const bool bUnread = b.unreadCount() > 0;
        // Only whether there are unread messages counts, not how many: rows with 1 and 50 unread
        // are ranked by their latest activity.
        if (aUnread != bUnread) return aUnread;
        return a.lastMessageAt() > b.lastMessageAt();
    }
    }
    // Answering false in both directions marks two rows as equal, which leaves them in input order
    // under the stable sort.
    return false;
}

// Equal rows keep their input order.
std::vector<int> displayOrder(const QList<ConversationSummary>& summaries, const std::vector<Entry>& entries,
                              const QString& keys, ConversationSort sort) {
    // Sorts positions instead of summaries, so `entries` stays in input order and the comparison
    // can use one position for both the summary and its entry.
    std::vector<int> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    // The view points into the shared buffer, so nothing may be appended to `keys` while the sort
    // runs.
    const auto nameKey = [&](int at) { return QStringView(keys).mid(entries[at].nameAt, entries[at].nameLength); };
    std::stable_sort(order.begin(), order.end(), [&](int left, int right) {
        return comesBefore(summaries.at(left), nameKey(left), summaries.at(right), nameKey(right), sort);
    });
    return order;
}

// The plain Unicode lower case, appended to `keys`. Names and messages here are mostly Latin-1,
// where each capital has a single lower-case unit 32 above it; anything beyond Latin-1 takes the
// full Unicode mapping.
bool isLatin1Capital(char16_t unit) {
    // 0xD7 is the multiplication sign, which sits among the accented capitals but has no lower
    // case. For a letter such as À, 0xC0 plus 32 gives 0xE0, which is à.
    return (unit >= u'A' && unit <= u'Z') || (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7);
}

// Returns the number of units appended, which the caller stores as the key's length. The first
// loop writes nothing, so a text that turns out to need the full mapping is appended once and
// whole.
qsizetype appendLowerKey(QString& keys, const QString& text) {
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (units[i] > 0xFF) {
            const QString lower = text.toLower();
            keys.append(lower);
            // The full Unicode mapping can change the length of a text, so the length of the
            // result is returned and not that of the input.
            return lower.size();
        }
    }
    const qsizetype at = keys.size();
    keys.resize(at + size);
    char16_t* out = reinterpret_cast<char16_t*>(keys.data()) + at;
    for (qsizetype i = 0; i < size; ++i) {
        out[i] = isLatin1Capital(units[i]) ? static_cast<char16_t>(units[i] + 32) : units[i];
    }
    return size;
}

}  // namespace

// The summaries stay in the order they came; only the entries are sorted, each leading back to its
// summary through `source`. Entries are made first because the name sort reads the keys that
// makeEntry puts in the buffer.
ConversationListIndex::ConversationListIndex(QList<ConversationSummary> summaries, ConversationSort sort,
                                             const ConversationListSources& sources)
    : _summaries(std::move(summaries)), _sort(sort) {
    std::vector<Entry> unordered;
    unordered.reserve(_summaries.size());
    for (int at = 0; at < _summaries.size(); ++at) {
        // The last argument is a size guess for the whole buffer, 64 units a row: for 1000 rows
        // the first text that does not fit reserves 64,000 units at once.
        unordered.push_back(makeEntry(at, _summaries.at(at), sources, 64 * _summaries.size()));
    }
    const std::vector<int> order = displayOrder(_summaries, unordered, _keys, sort);
    _entries.reserve(order.size());
    _inInputOrder = true;
    for (int at : order) {
        // Stays true only while each row lands where it came from. An order of 0, 2, 1 fails at
        // the second row, since 2 is not 1, and the flag then remains false.
        _inInputOrder = _inInputOrder && at == int(_entries.size());
        _entries.push_back(std::move(unordered[at]));
    }
}

// Appends the row's three lower-cased texts to the end of `_keys` and records where each lies.
// Offsets are stored instead of views because the buffer may move when it grows for a later row. A
// missing source or last message gives an empty text with length 0.
ConversationListIndex::Entry ConversationListIndex::makeEntry(int source, const ConversationSummary& summary,
                                                              const ConversationListSources& sources,
                                                              qsizetype reserveFor) {
    Entry entry{source, conversationDisplayName(summary, sources)};
    const QString preview =
        summary.lastMessage() && sources.preview ? sources.preview(*summary.lastMessage()) : QString();
    const QString draft = sources.draft ? sources.draft(summary.id()) : QString();
    if (_keys.capacity() - _keys.size() < entry.name.size() + preview.size() + draft.size()) {
        // Room at least doubles, so repeated calls from update() do not reallocate for each row.
        _keys.reserve(std::max<qsizetype>(2 * _keys.capacity(), reserveFor));
    }
    entry.nameAt = _keys.size();
    entry.nameLength = appendLowerKey(_keys, entry.name);
    entry.previewAt = _keys.size();
    entry.previewLength = appendLowerKey(_keys, preview);
    entry.draftAt = _keys.size();
    entry.draftLength = appendLowerKey(_keys, draft);
    return entry;
}

// Works in three stages: check the change against both lists, make the changed rows' entries and
// test their order, then move everything over. Positions in `change` must be ascending, since the
// walks below compare them with a running cursor. Rows not named in `change` keep their old texts,
// so a row whose preview or draft now reads differently must be named there.
bool ConversationListIndex::update(QList<ConversationSummary> next, const ConversationListChange& change,
                                   const ConversationListSources& sources) {
    // Display positions are the earlier list's positions only while the two orders agree.
    if (!_inInputOrder) return false;
    // Counted in a local and stored only at the end, so that a refused update does not count the
    // texts as dropped.
    qsizetype dropped = _droppedKeys;
    for (const int at : change.before) {
        if (at < 0 || at >= size()) return false;
        const Entry& gone = _entries[std::size_t(at)];
        dropped += gone.nameLength + gone.previewLength + gone.draftLength;
    }
    // With 1000 units in the buffer, 500 dropped ones are still accepted and 501 force a rebuild,
    // which starts with a fresh buffer.
    if (2 * dropped > _keys.size()) return false;
    for (const int at : change.after) {
        if (at < 0 || at >= next.size()) return false;
    }
    // Both lists must have the same number of unchanged rows. With 10 earlier rows of which 1
    // left, and 11 later rows of which 2 arrived, both sides give 9. The walk below relies on this
    // to pair the rows without running past the end of the entries.
    if (size() - qsizetype(change.before.size()) != next.size() - qsizetype(change.after.size())) return false;

    // Steps `old` past the earlier rows that changed or left.
    const auto skipChanged = [&](std::size_t& changedBefore, std::size_t& old) {
        while (changedBefore < change.before.size() && change.before[changedBefore] == int(old)) {
            ++changedBefore;
            ++old;
        }
    };
    // Everything is checked before the entries move: a refused update leaves them as they were.
    // The unchanged rows must come in the order they had; a row that is the same summary is the
    // same id without comparing texts.
    {
        std::size_t changedBefore = 0;
        std::size_t changedAfter = 0;
        std::size_t old = 0;
        for (int at = 0; at < next.size(); ++at) {
            if (changedAfter < change.after.size() && change.after[changedAfter] == at) {
                ++changedAfter;
                continue;
            }
            skipChanged(changedBefore, old);
            const ConversationSummary& was = summaryAt(int(old));
            if (!was.sharesFieldsWith(next.at(at)) && was.id() != next.at(at).id()) return false;
            ++old;
        }
    }

    // The changed rows' texts, and whether each sits in order with its neighbours (the unchanged
    // rows are in order among themselves; a new build of `next` keeps its order only then).
    const qsizetype keysBefore = _keys.size();
    std::vector<Entry> made;
    made.reserve(change.after.size());
    // This appends to `_keys` while the index is still the old one, which is harmless to the old
    // entries because their offsets lie before `keysBefore`.
    for (const int at : change.after) made.push_back(makeEntry(at, next.at(at), sources, _keys.size() + 1024));
    // Finds the entry for a later position while the old entries are still in place. Example: the
    // row at 2 moves to the top, so `before` is {2} and `after` is {0}. Position 1 has rank 0
    // among the unchanged rows and gives old entry 0; position 3 has rank 2, steps over the gone
    // row 2 and gives old entry 3.
    const auto entryAt = [&](int at) -> const Entry& {
        const auto changed = std::lower_bound(change.after.begin(), change.after.end(), at);
        if (changed != change.after.end() && *changed == at) return made[std::size_t(changed - change.after.begin())];
        // The unchanged row at `at` is the earlier row of the same rank among the unchanged ones.
        int old = at - int(changed - change.after.begin());
        for (const int gone : change.before) {
            if (gone > old) break;
            ++old;
        }
        return _entries[std::size_t(old)];
    };
    const auto inOrder = [&](int first, int second) {
        const Entry& a = entryAt(second);
        const Entry& b = entryAt(first);
        // Asks whether the second row would come strictly before the first. Equal rows count as in
        // order, because a full build would leave them in input order too.
        return !comesBefore(next.at(second), QStringView(_keys).mid(a.nameAt, a.nameLength), next.at(first),
                            QStringView(_keys).mid(b.nameAt, b.nameLength), _sort);
    };
    const int count = int(next.size());
    // Only the neighbours of changed rows need a look. Where a row merely left, the two rows that
    // now meet were already in order.
    for (const int at : change.after) {
        if ((at > 0 && !inOrder(at - 1, at)) || (at + 1 < count && !inOrder(at, at + 1))) {
            // Takes the newly made texts off the buffer again, so the refused update leaves the
            // same keys as before.
            _keys.truncate(keysBefore);
            return false;
        }
    }

    // From here on nothing refuses, so the old entries may be moved from.
    std::vector<Entry> entries;
    entries.reserve(std::size_t(next.size()));
    std::size_t changedBefore = 0;
    std::size_t changedAfter = 0;
    std::size_t old = 0;
    for (int at = 0; at < count; ++at) {
        if (changedAfter < change.after.size() && change.after[changedAfter] == at) {
            entries.push_back(std::move(made[changedAfter++]));
            continue;
        }
        skipChanged(changedBefore, old);
        entries.push_back(std::move(_entries[old++]));
        // The offsets stay valid because the buffer only grew at its end, but the row's position
        // in the new list may differ. The entries in `made` already carry their new position.
        entries.back().source = at;
    }
    _droppedKeys = dropped;
    _summaries = std::move(next);
    _entries = std::move(entries);
    // The id table holds positions of the earlier list; indexOf builds it again when next asked.
    _positions.reset();
    return true;
}

bool showsSameConversationRow(const ConversationSummary& a, const ConversationSummary& b) {
    const auto sameMessage = [](const std::shared_ptr<const ChatMessage>& x, const std::shared_ptr<const ChatMessage>& y) {
        // Two missing messages are equal and one missing message differs from any present one; the
        // contents are compared only when the pointers differ.
        return x == y || (x && y && x->fields() == y->fields());
    };
    if (a.sharesFieldsWith(b)) return true;
    return a.id() == b.id() && a.title() == b.title() && a.type() == b.type() && a.isSelf() == b.isSelf() &&
           a.lastMessageAt() == b.lastMessageAt() && a.unreadCount() == b.unreadCount() &&
           a.isPinned() == b.isPinned() && a.isMuted() == b.isMuted() && a.isArchived() == b.isArchived() &&
           a.isFavorite() == b.isFavorite() && a.avatarUrl() == b.avatarUrl() && a.members() == b.members() &&
           sameMessage(a.lastMessage(), b.lastMessage());
}

// Walks both lists with one cursor each and parks rows that are out of step by id until their
// partner turns up. From A, B, C to C, A, B it parks A and C, pairs A when the later list reaches
// it, passes B in step and pairs C last. If the rows are otherwise the same the change comes out
// empty, although the order differs.
std::optional<ConversationListChange> conversationListChange(const QList<ConversationSummary>& before,
                                                             const QList<ConversationSummary>& after,
                                                             qsizetype most, SameConversationRow same) {
    ConversationListChange change;
    // The state hands the very rows it handed last when nothing it shows changed.
    if (before.isSharedWith(after)) return change;
    const auto compare = [&](int beforeAt, int afterAt) {
        // A row found in both lists is reported on both sides or on neither, so the two vectors
        // differ in size only by rows that arrived or left.
        if (same(before.at(beforeAt), after.at(afterAt))) return;
        change.before.push_back(beforeAt);
        change.after.push_back(afterAt);
    };
    // The rows met on one side only so far, by id, with their positions: a row that moved is met
    // on the other side later. Only rows out of step are looked up, so a row that moved past
    // thousands costs a few lookups, not one per row it passed.
    QHash<QString, int> onlyBefore;
    QHash<QString, int> onlyAfter;
    qsizetype b = 0;
    qsizetype a = 0;
    while (b < before.size() || a < after.size()) {
        if (b < before.size() && a < after.size() && before.at(b).id() == after.at(a).id()) {
            compare(int(b++), int(a++));
            continue;
        }
        // Parked rows are tried before new ones are parked. The row pairs with its partner and
        // only its own cursor moves, since the partner's was moved on when it was parked.
        if (a < after.size()) {
            if (const auto found = onlyBefore.constFind(after.at(a).id()); found != onlyBefore.cend()) {
                compare(*found, int(a++));
                onlyBefore.erase(found);
                continue;
            }
        }
        if (b < before.size()) {
            if (const auto found = onlyAfter.constFind(before.at(b).id()); found != onlyAfter.cend()) {
                compare(int(b++), *found);
                onlyAfter.erase(found);
                continue;
            }
        }
        // A list that names a row twice is built anew.
        if (b < before.size()) {
            if (onlyBefore.contains(before.at(b).id())) return std::nullopt;
            onlyBefore.insert(before.at(b).id(), int(b));
            ++b;
        }
        if (a < after.size()) {
            if (onlyAfter.contains(after.at(a).id())) return std::nullopt;
            onlyAfter.insert(after.at(a).id(), int(a));
            ++a;
        }
        // Stops early once too many rows are waiting: with `most` at 32, at 65 or more. The exact
        // limit for each side is checked after the walk, as parked rows may still find their
        // partner.
        if (onlyBefore.size() + onlyAfter.size() > 2 * most) return std::nullopt;
    }
    // Rows still parked at the end have no partner: those from the earlier list left, those from
    // the later list arrived.
    for (const int left : std::as_const(onlyBefore)) change.before.push_back(left);
    for (const int arrived : std::as_const(onlyAfter)) change.after.push_back(arrived);
    if (qsizetype(change.before.size()) > most || qsizetype(change.after.size()) > most) return std::nullopt;
    // Moved rows and the hash iteration add positions out of order, while update() and
    // conversationListKeepsOrder need them ascending.
    std::sort(change.before.begin(), change.before.end());
    std::sort(change.after.begin(), change.after.end());
    return change;
}

// Steps through both lists, skipping the positions named in `change`, and requires the remaining
// ids to match one by one. It compares ids only and takes the contents of those rows as already
// compared.
bool conversationListKeepsOrder(const QList<ConversationSummary>& before, const QList<ConversationSummary>& after,
                                const ConversationListChange& change) {
    std::size_t skippedBefore = 0;
    std::size_t skippedAfter = 0;
    qsizetype b = 0;
    for (qsizetype a = 0; a < after.size(); ++a) {
        if (skippedAfter < change.after.size() && change.after[skippedAfter] == a) {
            ++skippedAfter;
            continue;
        }
        while (skippedBefore < change.before.size() && change.before[skippedBefore] == b) {
            ++skippedBefore;
            ++b;
        }
        if (b >= before.size() || before.at(b).id() != after.at(a).id()) return false;
        ++b;
    }
    // Rows that left from the end of the earlier list are not reached by the loop above. From A,
    // B, C to A, B with `before` {2}, the cursor stops at 2 and this moves it to 3, the full size.
    while (skippedBefore < change.before.size() && change.before[skippedBefore] == b) {
        ++skippedBefore;
        ++b;
    }
    // Anything left over is an earlier row that `change` does not account for.
    return b == before.size();
}

namespace {

// Gives one text the same key the index would, so that a single comparison agrees with the index's
// order.
QString lowerKey(const QString& text) {
    QString key;
    appendLowerKey(key, text);
    return key;
}

}  // namespace

// The empty preview and draft functions make the index built by sorted() store empty texts for
// them, which spares the formatting.
ConversationOrder::ConversationOrder(ConversationSort sort, const ConversationListSources& sources)
    : _sort(sort), _names{sources.currentUserId, sources.selfName, {}, {}} {}

bool ConversationOrder::before(const ConversationSummary& a, const ConversationSummary& b) const {
    // The name keys are built only when they can decide: under the name sort with both rows pinned
    // or both unpinned. Otherwise empty names are passed, which the comparison does not read.
    if (_sort != ConversationSort::name || a.isPinned() != b.isPinned()) return comesBefore(a, {}, b, {}, _sort);
    return comesBefore(a, lowerKey(conversationDisplayName(a, _names)), b, lowerKey(conversationDisplayName(b, _names)),
                       _sort);
}

QList<ConversationSummary> ConversationOrder::sorted(const QList<ConversationSummary>& summaries) const {
    // Goes through a temporary index so that a whole sort and the index follow the same comparison
    // and the same tie rule.
    return ConversationListIndex(summaries, _sort, _names).summaries();
}

int ConversationListIndex::indexOf(const QString& conversationId) const {
    // The table is kept until update() succeeds. Should an id occur twice, the later position
    // replaces the earlier one.
    if (!_positions) {
        _positions.emplace();
        _positions->reserve(size());
        for (int at = 0; at < size(); ++at) _positions->insert(summaryAt(at).id(), at);
    }
    return _positions->value(conversationId, -1);
}

QList<ConversationSummary> ConversationListIndex::summaries() const {
    QList<ConversationSummary> out;
    out.reserve(size());
    for (const Entry& entry : _entries) out.append(_summaries.at(entry.source));
    return out;
}

QList<ConversationSummary> sortedConversations(const QList<ConversationSummary>& summaries, ConversationSort sort,
                                               const ConversationListSources& sources) {
    return ConversationOrder(sort, sources).sorted(summaries);
}

QString conversationSearchQuery(const QString& searchText) { return searchText.trimmed().toLower(); }

// The query must already have gone through conversationSearchQuery: the keys are lower case and
// the scan is case-sensitive, so a capital in the query would find nothing. An empty query finds
// each row.
bool matchesConversationSearch(const ConversationListIndex& index, int position, const QString& query, bool readOnly) {
    if (query.isEmpty()) return true;
    if (index.nameKey(position).contains(query) || index.previewKey(position).contains(query)) return true;
    return !readOnly && index.draftKey(position).contains(query);
}

// Goes through the index once, so the position lists come out ascending and in display order. With
// 5 passing rows under `all`, 2 of them archived and the section closed, `filtered` has 5, `rows`
// 3, `archived` 2, and 3 are visible.
ConversationListDisplay displayConversationList(const ConversationListIndex& index,
                                                const ConversationListSettings& settings,
                                                const ConversationFolders& folders) {
    ConversationListDisplay display;
    const QString query = conversationSearchQuery(settings.searchText);
    const bool all = settings.filter == ConversationFilter::all;
    display.archivedExpanded = settings.archivedExpanded;
    display.visible.assign(index.size(), false);
    for (int at = 0; at < index.size(); ++at) {
        const ConversationSummary& summary = index.summaryAt(at);
        // Counted before the checks below can skip the row, so the unread chip does not change
        // with the search, the filter or the folder.
        if (!summary.isArchived() && summary.unreadCount() > 0) ++display.unreadRowCount;
        if (!matchesConversationSearch(index, at, query, settings.readOnly)) continue;
        if (!passesConversationFilter(summary, settings.filter)) continue;
        if (!folders.matchesActiveFolder(summary.id())) continue;
        display.filtered.push_back(at);
        // Under the `archived` and `favorites` filters archived rows are ordinary rows, visible
        // whether or not the section is expanded.
        const bool inArchivedSection = all && summary.isArchived();
        (inArchivedSection ? display.archived : display.rows).push_back(at);
        if (!inArchivedSection || settings.archivedExpanded) {
            display.visible[at] = true;
            ++display.visibleCount;
        }
    }
    display.showsArchivedSection = all && !display.archived.empty();
    // Follows `filtered` and not `visibleCount`: when only archived rows pass and their section is
    // closed, nothing but the section header shows, yet the list is not empty.
    display.empty = display.filtered.empty();
    return display;
}

QSet<QString> visibleConversationIds(const ConversationListIndex& index, const ConversationListDisplay& display) {
    QSet<QString> ids;
    ids.reserve(display.visibleCount);
    for (int at = 0; at < static_cast<int>(display.visible.size()); ++at) {
        if (display.visible[at]) ids.insert(index.summaryAt(at).id());
    }
    return ids;
}

void toggleConversationSelection(QSet<QString>& selected, const QString& conversationId) {
    if (!selected.remove(conversationId)) selected.insert(conversationId);
}

// `display` must have been made from `index`, as its flags are read by that index's positions. Ids
// no longer in the list are dropped along with the hidden ones.
bool discardHiddenSelections(QSet<QString>& selected, const ConversationListIndex& index,
                             const ConversationListDisplay& display) {
    const auto before = selected.size();
    selected.removeIf([&](const QString& id) {
        const int at = index.indexOf(id);
        return at < 0 || at >= static_cast<int>(display.visible.size()) || !display.visible[at];
    });
    return selected.size() != before;
}

double assistantHeaderHeight(double textScale) {
    // At scale 1 the lines need 24 + 21 + 16 = 61, so the minimum of 72 holds; at scale 1.5 they
    // need 36 + 31.5 + 16 = 83.5 and the text decides.
    return std::max(72.0, 16 * textScale * 1.5 + 14 * textScale * 1.5 + 16);
}

bool assistantHeaderPinned(double viewportExtent, double textScale) {
    // At scale 1 a viewport of 144 still pins the header and one of 143 does not.
    return viewportExtent >= 2 * assistantHeaderHeight(textScale);
}

ConversationListChrome conversationListChrome(const ConversationListChromeInputs& inputs) {
    const bool panorama = inputs.family == ConversationListFamily::panorama;
    // Here panorama counts as rounded as well; whatever is meant for one of the two must test the
    // family or `panorama`.
    const bool rounded = inputs.family != ConversationListFamily::plain;
    const double scale = inputs.textScale;
    ConversationListChrome chrome;
    chrome.showsNewConversationMenu = !panorama;
    chrome.showsProfileButton = !panorama;
    chrome.showsSearchToggle = panorama;
    chrome.sortMenuTooltip =
        panorama ? QStringLiteral(QT_TR_NOOP("Mais opções")) : QStringLiteral(QT_TR_NOOP("Ordenar por"));
    chrome.sortMenuUsesMoreIcon = rounded;
    chrome.sortMenuHasPanoramaItems = panorama;
    // Text in the search field keeps it shown in panorama even when search is closed, so an active
    // query is not left narrowing the list unseen.
    chrome.showsSearchField = !panorama || inputs.searchOpen || !inputs.searchText.isEmpty();
    chrome.searchFieldRadius = rounded ? 24 : 11;
    chrome.showsPanoramaFilters = panorama && !inputs.selectionMode;
    chrome.showsListHeader = !panorama;
    chrome.titleAsColumn = inputs.family == ConversationListFamily::plain && !inputs.wideLayout;
    chrome.hasComposeButton = rounded && !inputs.selectionMode;
    chrome.hasBottomSpacer = rounded;
    // Selection mode comes first and gives the same height at each text scale. Otherwise, at scale
    // 1, the rounded looks get 32 + 22 = 54 and the plain one 13 + 24 + 34 = 71.
    if (inputs.selectionMode) {
        chrome.toolbarHeight = 56;
    } else if (rounded) {
        chrome.toolbarHeight = 32 * scale + 22;
    } else {
        chrome.toolbarHeight = 13 * scale + 24 + 34 * scale;
    }
    return chrome;
}

// The checks run from certain to uncertain: a visible row or anything that narrows the list shows
// the button at once. What remains is an unfiltered list with no visible row, where the answer
// depends on whether loading has settled.
bool conversationComposeButtonShown(const ConversationComposeInputs& in) {
    if (in.visibleCount > 0 || !in.searchText.trimmed().isEmpty() || in.filter != ConversationFilter::all
        || in.folderActive) {
        return true;
    }
    if (in.localHistory) {
        if (!in.historyReadable) return true;
        // Reached with items but no visible row, as when all of them are archived and that section
        // is closed; the button is hidden then.
        if (in.hasItems) return false;
        // While the history is being read or carries an issue, an empty list is not yet known to
        // be really empty, so the button stays.
        return in.historyReading || in.historyIssue;
    }
    if (in.hasItems) return false;
    return !in.loadCompleted;
}

namespace {

// Everything of a layout that follows from its index.
void displayLayout(ConversationListLayout& layout, const ConversationListRequest& request,
                   const ConversationFolders& folders) {
    layout.display = displayConversationList(layout.index, request.settings, folders);
    // The values are matched to the fields of ConversationListChromeInputs by position. Several
    // are plain bools, so reordering the fields there would still compile and silently swap their
    // meaning.
    layout.chrome = conversationListChrome({request.family, request.selectionMode, request.searchOpen,
                                            request.settings.searchText, request.wideLayout, request.textScale});
    layout.assistantHeaderPinned = assistantHeaderPinned(request.viewportExtent, request.textScale);
}

}  // namespace

ConversationListLayout layoutConversationList(const QList<ConversationSummary>& summaries,
                                              const ConversationListSources& sources,
                                              const ConversationListRequest& request,
                                              const ConversationFolders& folders) {
    ConversationListLayout layout;
    // The index has to be in place before displayLayout, which reads it from the layout.
    layout.index = ConversationListIndex(summaries, request.sort, sources);
    displayLayout(layout, request, folders);
    return layout;
}

std::optional<ConversationListChange> relayoutConversationList(ConversationListLayout& layout,
                                                      const QList<ConversationSummary>& previous,
                                                      const QList<ConversationSummary>& summaries,
                                                      const ConversationListSources& sources,
                                                      const ConversationListRequest& request,
                                                      const ConversationFolders& folders,
                                                      std::optional<ConversationListChange> known) {
    // `change` speaks in positions of `previous`, so the index must hold that many rows; a
    // different sort would need another order and goes straight to the full build.
    if (layout.index.sort() == request.sort && layout.index.size() == previous.size()) {
        std::optional<ConversationListChange> change =
            known ? std::move(known) : conversationListChange(previous, summaries, kMostConversationsChangedInPlace);
        // update() succeeds only when display order equals list order, which is why the returned
        // `after` positions can be used directly as display positions.
        if (change && layout.index.update(summaries, *change, sources)) {
            displayLayout(layout, request, folders);
            // The display is made anew even when the change is empty, so new settings, folders or
            // selection mode still take effect.
            return change;
        }
    }
    layout = layoutConversationList(summaries, sources, request, folders);
    return std::nullopt;
}

QString visibleConversationCountText(int count) {
    if (count <= 0) return {};
    return QString::number(count) + (count == 1 ? QStringLiteral(" conversa") : QStringLiteral(" conversas"));
}

bool visibleConversationCountShown(int count, double headerWidth, double textScale) {
    // The width needed grows with the text: 235 at scale 1 and 352.5 at scale 1.5.
    return count > 0 && headerWidth >= 235 * textScale;
}

// A count of 3 gives "Unread 3" or "Não lidas 3"; zero or less gives the bare label from the text
// table.
QString unreadChipLabel(int unreadRowCount, bool english) {
    if (unreadRowCount <= 0) return localization::AppStrings::uiLabel(english, QStringLiteral("Não lidas"));
    return (english ? QStringLiteral("Unread ") : QStringLiteral("Não lidas ")) + QString::number(unreadRowCount);
}

}  // namespace trivalo::conversations
