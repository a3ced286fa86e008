#pragma once

#include "features/conversations/domain/conversation_summary.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace trivalo::conversations {

class ChatMessage;
class ConversationFolders;

// Which rows the list shows besides the search text and the active folder.
enum class ConversationFilter { all, unread, pinned, muted, favorites, archived, groups };

enum class ConversationSort { recentActivity, name, unread };

// The list screen's three looks: plain ("graphite_copper"), rounded ("midnight_emerald") and
// panorama (every other layout).
enum class ConversationListFamily { plain, rounded, panorama };

ConversationListFamily conversationListFamily(bool usesRoundedStyle, bool usesPanoramaLayout);

// Whether a summary passes a filter on its own flags.
bool passesConversationFilter(const ConversationSummary& summary, ConversationFilter filter);

// What the rows are named and searched by. `preview` gives the one-line text of a last message;
// `draft` the unsent text of a conversation id ("" for none). Either may be left empty.
struct ConversationListSources {
    std::optional<QString> currentUserId;
    // The name of the user's own conversation in the active language ("Você" / "You").
    QString selfName;
    std::function<QString(const ChatMessage& message)> preview;
    std::function<QString(const QString& conversationId)> draft;
};

// The name a row shows: the self name for the user's own conversation, else the title.
QString conversationDisplayName(const ConversationSummary& summary, const ConversationListSources& sources);

struct ConversationListChange;

// The rows of the list in display order, with the texts the search reads already lower-cased,
// so that a keystroke costs one substring scan per row and no formatting. The lower-cased texts
// of all rows share one buffer: a rebuild of thousands of rows then allocates and frees a handful
// of blocks instead of two or three strings per row. Used on one thread at a time.
class ConversationListIndex {
public:
    // One row in display order; `source` is its position in the list the index was built from.
    struct Entry {
        int source = 0;
        QString name;
        qsizetype nameAt = 0;
        qsizetype nameLength = 0;
        qsizetype previewAt = 0;
        qsizetype previewLength = 0;
        qsizetype draftAt = 0;
        qsizetype draftLength = 0;
    };

    ConversationListIndex() = default;
    // Sorts `summaries` by `sort`; the input order breaks ties. The summaries are shared, not
    // copied, so a rebuild costs the texts and the sort only.
    ConversationListIndex(QList<ConversationSummary> summaries, ConversationSort sort,
                          const ConversationListSources& sources);

    // Takes `next` in place of the summaries, when `change` says which rows differ: only those get
    // their texts made again, the others keep theirs and their order. A new message then costs
    // its own row instead of thousands. Answers false, leaving the index as it was, when a new
    // build would come out otherwise (the rows did not arrive in the sort's order, or the other
    // rows changed places) or when the text buffer holds more dropped texts than live ones: the
    // caller builds anew then.
    bool update(QList<ConversationSummary> next, const ConversationListChange& change,
                const ConversationListSources& sources);

    int size() const noexcept { return static_cast<int>(_entries.size()); }
    const Entry& entry(int position) const { return _entries[position]; }
    const ConversationSummary& summaryAt(int position) const { return _summaries.at(_entries[position].source); }
    ConversationSort sort() const noexcept { return _sort; }
    // The summaries in display order.
    QList<ConversationSummary> summaries() const;
    // Position of an id in display order, or -1. The lookup table is made on the first call, as
    // only selections and batch actions need it.
    int indexOf(const QString& conversationId) const;

    // The lower-cased name, preview and draft of a row.
    QStringView nameKey(int position) const { return key(_entries[position].nameAt, _entries[position].nameLength); }
    QStringView previewKey(int position) const {
        return key(_entries[position].previewAt, _entries[position].previewLength);
    }
    QStringView draftKey(int position) const { return key(_entries[position].draftAt, _entries[position].draftLength); }

private:
    QStringView key(qsizetype at, qsizetype length) const { return QStringView(_keys).mid(at, length); }
    Entry makeEntry(int source, const ConversationSummary& summary, const ConversationListSources& sources,
                    qsizetype reserveFor);

    QList<ConversationSummary> _summaries;
    std::vector<Entry> _entries;
    QString _keys;
    // Texts in `_keys` that no entry reads any more (left by update()).
    qsizetype _droppedKeys = 0;
    // Every entry's display position is its source position: the summaries came in the sort's
    // order, which is what update() keeps to.
    bool _inInputOrder = false;
    mutable std::optional<QHash<QString, int>> _positions;
    ConversationSort _sort = ConversationSort::recentActivity;
};

// The rows that differ between two lists of summaries: a summary that changed, a row that
// arrived or one that left. Positions are ascending.
struct ConversationListChange {
    // Positions in the earlier list of the rows that changed or left.
    std::vector<int> before;
    // Positions in the later list of the rows that changed or arrived.
    std::vector<int> after;
};

// Whether two summaries make the same row: equal in every field the list's texts, order, filters
// and rows read (a row that reads another field must be compared by it here too). A last
// message read again compares by its content.
bool showsSameConversationRow(const ConversationSummary& a, const ConversationSummary& b);

using SameConversationRow = bool (*)(const ConversationSummary&, const ConversationSummary&);

// The change from `before` to `after`, or none when more than `most` rows differ on either side
// (a new build is then as cheap). Rows in step are compared one to one by `same`; only the rows
// out of step are looked up by id. Rows `same` holds equal may still have changed places among
// themselves: conversationListKeepsOrder tells.
std::optional<ConversationListChange> conversationListChange(const QList<ConversationSummary>& before,
                                                             const QList<ConversationSummary>& after,
                                                             qsizetype most,
                                                             SameConversationRow same = showsSameConversationRow);

// Whether the rows `change` leaves out come in the same order in both lists.
bool conversationListKeepsOrder(const QList<ConversationSummary>& before, const QList<ConversationSummary>& after,
                                const ConversationListChange& change);

// The list order as a comparison: pinned rows first under every sort, then by the sort's key (the
// name as the index lower-cases it). Rows it holds equal keep the order they arrive in, which is
// what sorted() does with a whole list; before() lets one row be put in its place among rows
// already in order, without sorting them again.
class ConversationOrder {
public:
    // Only the names of `sources` take part; previews and drafts are left out.
    ConversationOrder(ConversationSort sort, const ConversationListSources& sources);

    ConversationSort sort() const noexcept { return _sort; }
    // Whether `a` comes strictly before `b`.
    bool before(const ConversationSummary& a, const ConversationSummary& b) const;
    QList<ConversationSummary> sorted(const QList<ConversationSummary>& summaries) const;

private:
    ConversationSort _sort;
    ConversationListSources _names;
};

// A new list in display order: pinned rows first under every sort, then by the sort's key; rows
// equal under the sort keep their input order. The input is not changed.
QList<ConversationSummary> sortedConversations(const QList<ConversationSummary>& summaries, ConversationSort sort,
                                               const ConversationListSources& sources);

// The search text as the rows are matched against it: trimmed and lower-cased, accents kept.
QString conversationSearchQuery(const QString& searchText);

// Whether a row is found by a query from conversationSearchQuery. Drafts are not searched in
// read-only mode.
bool matchesConversationSearch(const ConversationListIndex& index, int position, const QString& query, bool readOnly);

struct ConversationListSettings {
    ConversationFilter filter = ConversationFilter::all;
    QString searchText{};
    bool archivedExpanded = false;
    bool readOnly = false;

    friend bool operator==(const ConversationListSettings&, const ConversationListSettings&) = default;
};

// What the list body shows. Positions are display positions of the ConversationListIndex.
struct ConversationListDisplay {
    // Every row that passes the search, the filter and the folder, in display order.
    std::vector<int> filtered;
    // The rows drawn before the archived section: all of `filtered` except under `all`, where the
    // archived rows leave for their own section.
    std::vector<int> rows;
    // Under `all`: the archived rows that pass; the section header shows their count while there
    // is at least one, and the rows themselves only while the section is open.
    std::vector<int> archived;
    bool showsArchivedSection = false;
    bool archivedExpanded = false;
    // By display position: whether the row is on screen now (the rows, plus the archived ones
    // while their section is open). Kept as flags so a keystroke hashes no ids.
    std::vector<bool> visible;
    int visibleCount = 0;
    // No row passes: the body shows the empty state.
    bool empty = true;
    // Rows of the whole list that are not archived and have unread messages (the unread chip).
    int unreadRowCount = 0;
};

// The list body for the current settings and folder choice.
ConversationListDisplay displayConversationList(const ConversationListIndex& index,
                                                const ConversationListSettings& settings,
                                                const ConversationFolders& folders);

// The ids of the rows on screen now.
QSet<QString> visibleConversationIds(const ConversationListIndex& index, const ConversationListDisplay& display);

// Adds the id, or removes it when it is already selected.
void toggleConversationSelection(QSet<QString>& selected, const QString& conversationId);
// Keeps only the selected ids that are visible; true when something was dropped.
bool discardHiddenSelections(QSet<QString>& selected, const ConversationListIndex& index,
                             const ConversationListDisplay& display);

// The assistant shortcut's height: the larger of 72 and the two text lines plus padding.
double assistantHeaderHeight(double textScale);
// The shortcut stays pinned at the top only when the viewport holds it twice; otherwise it
// scrolls away, so that a short window keeps room for the rows.
bool assistantHeaderPinned(double viewportExtent, double textScale);

// What each layout family shows around the rows.
struct ConversationListChromeInputs {
    ConversationListFamily family = ConversationListFamily::plain;
    bool selectionMode = false;
    bool searchOpen = false;
    // The search text as typed: a query keeps the panorama search field open.
    QString searchText{};
    bool wideLayout = false;
    double textScale = 1.0;
};

struct ConversationListChrome {
    bool showsNewConversationMenu = false;
    bool showsProfileButton = false;
    bool showsSearchToggle = false;
    // The sort menu's tooltip in Portuguese, for the view to pass through the text table; the
    // rounded looks draw the "more" icon instead of the sort icon.
    QString sortMenuTooltip;
    bool sortMenuUsesMoreIcon = false;
    // The panorama sort menu also opens the filters panel and creates groups.
    bool sortMenuHasPanoramaItems = false;
    bool showsSearchField = false;
    double searchFieldRadius = 11;
    bool showsPanoramaFilters = false;
    bool showsListHeader = false;
    // The plain look in the narrow layout stacks a caption over the name instead of the mark.
    bool titleAsColumn = false;
    // The floating compose button exists only in the rounded looks and outside selection mode;
    // whether it shows also depends on the rows (conversationComposeButtonShown).
    bool hasComposeButton = false;
    bool hasBottomSpacer = false;
    double toolbarHeight = 0;
};

ConversationListChrome conversationListChrome(const ConversationListChromeInputs& inputs);

// Whether the rounded looks' compose button shows, given what the list has.
struct ConversationComposeInputs {
    int visibleCount = 0;
    QString searchText{};
    ConversationFilter filter = ConversationFilter::all;
    bool folderActive = false;
    bool localHistory = false;
    bool hasItems = false;
    // Direct loading: the load has completed with a value.
    bool loadCompleted = false;
    // Local history: the view may be read, is reading, carries an issue.
    bool historyReadable = false;
    bool historyReading = false;
    bool historyIssue = false;
};

// When nothing is listed and nothing narrows the list, the empty state offers its own compose
// action, so the button hides once the list is known to be empty.
bool conversationComposeButtonShown(const ConversationComposeInputs& inputs);

// Everything the list page asks of these rules in one go. The page that keeps its rows can hold
// on to `index` and call displayConversationList alone on a keystroke: only a new list, a new
// sort or a changed draft needs the index rebuilt.
struct ConversationListRequest {
    ConversationSort sort = ConversationSort::recentActivity;
    ConversationListSettings settings{};
    ConversationListFamily family = ConversationListFamily::plain;
    bool selectionMode = false;
    bool searchOpen = false;
    bool wideLayout = false;
    double textScale = 1.0;
    // The scroll view's height, which decides whether the assistant shortcut stays pinned.
    double viewportExtent = 0;
};

struct ConversationListLayout {
    ConversationListIndex index;
    ConversationListDisplay display;
    ConversationListChrome chrome;
    bool assistantHeaderPinned = false;
};

ConversationListLayout layoutConversationList(const QList<ConversationSummary>& summaries,
                                              const ConversationListSources& sources,
                                              const ConversationListRequest& request,
                                              const ConversationFolders& folders);

// At most this many changed rows are taken one by one; beyond, the list is built anew.
inline constexpr qsizetype kMostConversationsChangedInPlace = 32;

// Lays `summaries` out again over `layout`, which was laid out from `previous` with the same
// sources. When they differ in a few rows under the same sort, only those rows are indexed again
// and the body is displayed anew; otherwise the whole layout is built. `known`, when given, is
// the change between the two lists as whoever made them knows it (it may name rows that show
// the same), so they are not compared. Answers the change (its `after` positions are the
// index's), or none after a whole build.
std::optional<ConversationListChange> relayoutConversationList(ConversationListLayout& layout,
                                                      const QList<ConversationSummary>& previous,
                                                      const QList<ConversationSummary>& summaries,
                                                      const ConversationListSources& sources,
                                                      const ConversationListRequest& request,
                                                      const ConversationFolders& folders,
                                                      std::optional<ConversationListChange> known = std::nullopt);

// "1 conversa", "N conversas" (always Portuguese), or "" for no row; the header also needs room.
QString visibleConversationCountText(int count);
bool visibleConversationCountShown(int count, double headerWidth, double textScale);

// The panorama unread chip: "Não lidas" with no unread row, else followed by the row count.
QString unreadChipLabel(int unreadRowCount, bool english);

}  // namespace trivalo::conversations
