/*
 * Builds small conversation lists from literal rows and checks how they are ordered, filtered,
 * searched, selected, filed into folders and framed by the surrounding chrome. Rows become
 * summaries, an index sorts them once, and displayConversationList then picks positions out of
 * that index for a given filter, query and set of folders. Because a display holds positions, it
 * has to be read back through the same index, and it must be computed again after the settings or
 * folders change. Expected results are comma-joined ids, so a single string comparison covers both
 * membership and order. The folder tests at the end also cover numbering, renaming and membership
 * on their own.
 */
#include "features/conversations/presentation/conversation_list_rules.h"

#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/conversation_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

// Serves both as the current user in the sources and as the sole member of a self row, so the two
// must stay equal.
const QString me = QStringLiteral("me");

// Test shorthand for a conversation. The defaults let a case name just the fields it varies, and
// designated initializers require those names in declaration order, so reordering fields breaks
// the tables below.
struct Row {
    const char* id;
    // Null means the id doubles as the title, which is why searching for "plain" finds the row
    // with that id.
    const char* title = nullptr;
    // Minutes since the epoch; a larger value is a more recent conversation.
    std::int64_t minute = 0;
    std::int64_t unread = 0;
    bool pinned = false;
    bool muted = false;
    bool archived = false;
    bool favorite = false;
    bool group = false;
    // Null leaves the conversation without a last message, which differs from having one with
    // empty text.
    const char* lastText = nullptr;
    bool self = false;
};

ConversationSummary summary(const Row& row) {
    ConversationSummary::Fields f;
    f.id = QString::fromUtf8(row.id);
    f.title = QString::fromUtf8(row.title ? row.title : row.id);
    // The 64-bit minute keeps the product in range: 43'200 minutes is 2,592,000,000 ms, more than
    // a 32-bit int can hold.
    f.lastMessageAt = formatting::Instant::fromMillisecondsSinceEpoch(row.minute * 60'000);
    f.unreadCount = row.unread;
    f.isPinned = row.pinned;
    f.isMuted = row.muted;
    f.isArchived = row.archived;
    f.isFavorite = row.favorite;
    f.type = row.group ? ConversationType::group : ConversationType::direct;
    f.isSelf = row.self;
    // A self conversation has the current user as its one member. Its stored title stays in place,
    // so tests can tell it apart from the name that is shown.
    if (row.self) f.members = {Contact{me, QStringLiteral("Eu"), {}, {}, {}}};
    if (row.lastText) {
        ChatMessage::Fields m;
        m.id = f.id + QStringLiteral("-last");
        m.conversationId = f.id;
        m.content = QString::fromUtf8(row.lastText);
        f.lastMessage = std::make_shared<const ChatMessage>(ChatMessage(m));
    }
    return ConversationSummary(f);
}

// Keeps the order of the rows, which the tie case in the sort test depends on.
QList<ConversationSummary> summaries(const std::vector<Row>& rows) {
    QList<ConversationSummary> out;
    for (const Row& row : rows) out.append(summary(row));
    return out;
}

// Supplies what the list rules need from outside the summaries: who the user is, the name shown
// for their own conversation, and lookups for preview and draft text.
ConversationListSources sources(QHash<QString, QString> drafts = {}) {
    ConversationListSources s;
    s.currentUserId = me;
    // Stands in for the stored title of a self row, both when sorting by name and when searching.
    s.selfName = QStringLiteral("Você");
    s.preview = [](const ChatMessage& message) { return message.content(); };
    // The hash is captured by value because the lambda outlives this function's parameter. An id
    // without a draft yields an empty string, QHash's default value.
    s.draft = [drafts](const QString& id) { return drafts.value(id); };
    return s;
}

std::string joined(const QStringList& ids) { return ids.join(QLatin1Char(',')).toStdString(); }

// Positions refer to the sorted index, not to the input rows, so the index passed here must be the
// one the display was computed from.
std::string idsAt(const ConversationListIndex& index, const std::vector<int>& positions) {
    QStringList ids;
    for (int at : positions) ids.append(index.summaryAt(at).id());
    return joined(ids);
}

std::string idsOf(const QList<ConversationSummary>& rows) {
    QStringList ids;
    for (const auto& row : rows) ids.append(row.id());
    return joined(ids);
}

// QSet iteration order is unspecified, so the ids are sorted before they can be compared with a
// fixed string.
std::string sortedIds(const QSet<QString>& ids) {
    QStringList list(ids.cbegin(), ids.cend());
    list.sort();
    return joined(list);
}

// Pinning outranks the chosen key in each sort mode tried here; the key then orders the rows
// within the pinned and unpinned groups.
TEST(ConversationListRulesTest, SortsPinnedFirstThenByTheChosenKey) {
    struct Case {
        const char* name;
        ConversationSort sort;
        std::vector<Row> rows;
        const char* expected;
    };
    // In the yes-or-no case, 40 and 1 unread both count as "yes", so recency decides: minute 5
    // precedes minute 1, and the read row comes last despite minute 9. Under name, á is U+00E1,
    // above z at U+007A, so the accented title ends up last. The self row sorts as "você", between
    // "tiago" and "zé", although its stored title would have put it first.
    const std::vector<Case> cases = {
        {"pinned a month ago stays above unpinned a minute ago", ConversationSort::recentActivity,
         {{.id = "fresh", .minute = 43'200}, {.id = "old", .minute = 0, .pinned = true}, {.id = "mid", .minute = 100}},
         "old,fresh,mid"},
        {"unread counts only as yes or no", ConversationSort::unread,
         {{.id = "none", .minute = 9}, {.id = "forty", .minute = 1, .unread = 40}, {.id = "one", .minute = 5, .unread = 1}},
         "one,forty,none"},
        {"pinned stays first under unread", ConversationSort::unread,
         {{.id = "unread", .minute = 9, .unread = 3}, {.id = "pin", .minute = 1, .pinned = true}},
         "pin,unread"},
        {"names by lower-cased code units, accents after z", ConversationSort::name,
         {{.id = "a", .title = "Álvaro"}, {.id = "b", .title = "Bruno"}, {.id = "c", .title = "ana"}},
         "c,b,a"},
        {"own conversation sorts under its shown name", ConversationSort::name,
         {{.id = "self", .title = "Aaa", .self = true}, {.id = "t", .title = "Tiago"}, {.id = "z", .title = "Zé"}},
         "t,self,z"},
        {"pinned first under name too", ConversationSort::name,
         {{.id = "a", .title = "ana"}, {.id = "z", .title = "zeca", .pinned = true}},
         "z,a"},
        {"ties keep their input order", ConversationSort::recentActivity,
         {{.id = "x", .minute = 3}, {.id = "y", .minute = 3}, {.id = "w", .minute = 3}},
         "x,y,w"},
    };
    for (const Case& c : cases) {
        // The same input goes through the free function and through the index, so the two routes
        // to an ordering cannot drift apart unnoticed.
        const auto input = summaries(c.rows);
        EXPECT_EQ(idsOf(sortedConversations(input, c.sort, sources())), c.expected) << c.name;
        EXPECT_EQ(idsOf(ConversationListIndex(input, c.sort, sources()).summaries()), c.expected) << c.name;
    }
}

// One row of each kind; the archived ones carry the flags the non-archived filters look at.
const std::vector<Row> mixed = {
    {.id = "plain", .minute = 9},
    {.id = "unread", .minute = 8, .unread = 2},
    {.id = "pinned", .minute = 7, .pinned = true},
    {.id = "muted", .minute = 6, .muted = true},
    {.id = "fav", .minute = 5, .favorite = true},
    {.id = "group", .minute = 4, .group = true},
    {.id = "arch-fav", .minute = 3, .unread = 5, .muted = true, .archived = true, .favorite = true},
    {.id = "arch-group", .minute = 2, .pinned = true, .archived = true, .group = true},
};

// Archived rows pass the all, favorites and archived filters but are left out of unread, pinned,
// muted and groups, even when they carry the matching flag. For example, arch-fav has 5 unread and
// is muted, yet it appears under neither of those filters.
TEST(ConversationListRulesTest, EachFilterKeepsItsRows) {
    // The filters keep this order. Pinned rows lead, so arch-group at minute 2 comes second, ahead
    // of plain at minute 9.
    const ConversationListIndex index(summaries(mixed), ConversationSort::recentActivity, sources());
    const ConversationFolders noFolders;
    struct Case {
        ConversationFilter filter;
        const char* expected;
    };
    const Case cases[] = {
        {ConversationFilter::all, "pinned,arch-group,plain,unread,muted,fav,group,arch-fav"},
        {ConversationFilter::unread, "unread"},
        {ConversationFilter::pinned, "pinned"},
        {ConversationFilter::muted, "muted"},
        {ConversationFilter::favorites, "fav,arch-fav"},
        {ConversationFilter::archived, "arch-group,arch-fav"},
        {ConversationFilter::groups, "group"},
    };
    for (const Case& c : cases) {
        const auto display = displayConversationList(index, {.filter = c.filter}, noFolders);
        EXPECT_EQ(idsAt(index, display.filtered), c.expected) << static_cast<int>(c.filter);
        // Under all, the archived matches move to a section of their own, so filtered has 8
        // entries and rows has 6. With the other filters the two lists are the same.
        if (c.filter != ConversationFilter::all) {
            EXPECT_EQ(display.filtered, display.rows);
        }
    }
}

// Matching ignores case beyond ASCII, as the Cyrillic row shows, but keeps accents: "joao" finds
// nothing while "joão" finds the row. Outer blanks are trimmed and inner ones count, so "ANA s"
// still matches across the space.
TEST(ConversationListRulesTest, SearchMatchesNamePreviewAndDraftAsTyped) {
    const std::vector<Row> rows = {
        {.id = "ana", .title = "Ana Souza", .lastText = "Bom dia"},
        {.id = "joao", .title = "João", .lastText = "Até LOGO"},
        {.id = "self", .title = "Stored Title", .self = true},
        {.id = "quiet", .title = "Grupo Quieto", .group = true},
        {.id = "yulia", .title = "ЮЛЯ Ü"},
    };
    // Keyed by conversation id. The word "bolo" occurs in no title or last message, so a hit can
    // come from the draft alone.
    const QHash<QString, QString> drafts = {{QStringLiteral("quiet"), QStringLiteral("Levar o Bolo")}};
    const ConversationListIndex index(summaries(rows), ConversationSort::name, sources(drafts));
    const ConversationFolders noFolders;
    struct Case {
        const char* text;
        // A read-only list leaves drafts out of the search, so "bolo" finds the row when this is
        // false and nothing when it is true.
        bool readOnly;
        const char* expected;
    };
    const Case cases[] = {
        {"", false, "ana,quiet,joao,self,yulia"},
        {"юля ü", false, "yulia"},
        {"  ana  ", false, "ana"},
        {"ANA s", false, "ana"},
        {"joao", false, ""},
        {"joão", false, "joao"},
        {"logo", false, "joao"},
        {"bolo", false, "quiet"},
        {"bolo", true, ""},
        {"você", false, "self"},
        {"stored", false, ""},
    };
    for (const Case& c : cases) {
        // The self row answers to "você" and not to "stored", since the search looks at the shown
        // name rather than the stored title.
        const auto display = displayConversationList(
            index, {.searchText = QString::fromUtf8(c.text), .readOnly = c.readOnly}, noFolders);
        EXPECT_EQ(idsAt(index, display.filtered), c.expected) << c.text << " readOnly=" << c.readOnly;
    }
}

TEST(ConversationListRulesTest, ArchivedRowsFormTheirOwnSectionUnderAll) {
    const ConversationListIndex index(summaries(mixed), ConversationSort::recentActivity, sources());
    const ConversationFolders noFolders;

    // Default settings mean the all filter, no query and a collapsed archived section.
    const auto closed = displayConversationList(index, {}, noFolders);
    EXPECT_EQ(idsAt(index, closed.rows), "pinned,plain,unread,muted,fav,group");
    EXPECT_EQ(idsAt(index, closed.archived), "arch-group,arch-fav");
    EXPECT_TRUE(closed.showsArchivedSection);
    // While the section is collapsed its rows are listed in archived but do not count as visible,
    // and selection relies on that difference.
    EXPECT_EQ(sortedIds(visibleConversationIds(index, closed)), "fav,group,muted,pinned,plain,unread");
    // Counts rows rather than messages: the one matching row holds 2 unread messages.
    EXPECT_EQ(closed.unreadRowCount, 1) << "archived unread rows are not counted";

    const auto open = displayConversationList(index, {.archivedExpanded = true}, noFolders);
    // Expanding the section adds its 2 rows to the 6 regular ones.
    EXPECT_EQ(open.visibleCount, 8);
    EXPECT_EQ(visibleConversationIds(index, open).size(), 8);

    // The query matches no archived row, so the section disappears instead of showing up empty.
    const auto searched = displayConversationList(index, {.searchText = QStringLiteral("plain")}, noFolders);
    EXPECT_FALSE(searched.showsArchivedSection);
    const auto none = displayConversationList(index, {.searchText = QStringLiteral("nobody")}, noFolders);
    EXPECT_TRUE(none.empty);
    EXPECT_EQ(none.visibleCount, 0);
}

// The selection follows what is on screen: each change of section, filter or folder is followed by
// discardHiddenSelections, which shrinks the set in place. The steps build on one another, so
// their order matters.
TEST(ConversationListRulesTest, HidingRowsDropsThemFromTheSelection) {
    const ConversationListIndex index(summaries(mixed), ConversationSort::recentActivity, sources());
    ConversationFolders folders;
    QSet<QString> selected;
    for (const char* id : {"plain", "unread", "arch-fav"}) toggleConversationSelection(selected, QString::fromUtf8(id));
    // Two toggles in a row cancel out, leaving the row selected as before.
    toggleConversationSelection(selected, QStringLiteral("plain"));
    toggleConversationSelection(selected, QStringLiteral("plain"));
    ASSERT_EQ(sortedIds(selected), "arch-fav,plain,unread");

    // The archived section open under all: everything selected is on screen.
    const auto shown = [&](ConversationListSettings settings) {
        // Folders are captured by reference, so a later call sees the folder created further down.
        return displayConversationList(index, settings, folders);
    };
    // The result tells whether anything was dropped; here all three selected rows are visible, so
    // the set stays as it is.
    EXPECT_FALSE(discardHiddenSelections(selected, index, shown({.archivedExpanded = true})));
    // Closing the section unselects the archived row.
    EXPECT_TRUE(discardHiddenSelections(selected, index, shown({})));
    EXPECT_EQ(sortedIds(selected), "plain,unread");
    // A filter that keeps one of them.
    discardHiddenSelections(selected, index, shown({.filter = ConversationFilter::unread}));
    EXPECT_EQ(sortedIds(selected), "unread");
    // A folder that holds none of them ends selection mode; an id no longer listed goes too.
    folders.create(QStringLiteral("Trabalho"));
    // Creating a folder also makes it active, so default settings now show this folder's single
    // member. The remaining selected row, unread, is not in it.
    folders.toggleMembership(QStringLiteral("plain"), QStringLiteral("folder-1"));
    const auto inFolder = shown({});
    EXPECT_EQ(sortedIds(visibleConversationIds(index, inFolder)), "plain");
    selected.insert(QStringLiteral("gone"));
    discardHiddenSelections(selected, index, inFolder);
    EXPECT_TRUE(selected.isEmpty());
}

TEST(ConversationListRulesTest, AssistantHeaderPinsOnlyWhenTheViewportHoldsItTwice) {
    struct Case {
        double scale;
        double viewport;
        bool pinned;
    };
    // At scale 1 the text lines need 61, so the floor of 72 holds; at 1.3 they need 74.5.
    const Case cases[] = {
        {1.0, 144, true}, {1.0, 143.9, false}, {0.9, 144, true},
        {1.3, 149, true}, {1.3, 148.9, false}, {1.3, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assistantHeaderPinned(c.viewport, c.scale), c.pinned) << c.scale << " " << c.viewport;
    }
}

// The first flag turns plain into rounded, and adding the second gives panorama.
TEST(ConversationListRulesTest, LayoutFamiliesDifferInTheirChrome) {
    EXPECT_EQ(conversationListFamily(false, false), ConversationListFamily::plain);
    EXPECT_EQ(conversationListFamily(true, false), ConversationListFamily::rounded);
    EXPECT_EQ(conversationListFamily(true, true), ConversationListFamily::panorama);

    struct Case {
        ConversationListFamily family;
        // Selection mode removes the compose button and the panorama chips, and sets the toolbar
        // height to 56 in both families tried.
        bool selection;
        // Panorama hides the search field behind a toggle. Either this flag or a non-empty query
        // reveals it, so typed text is never left filtering the list out of sight.
        bool searchOpen;
        const char* text;
        // menu, profile, toggle, field, panorama chips, header, compose, title column, toolbar
        bool menu, profile, toggle, field, chips, header, compose, column;
        // Height at text scale 1. For panorama without a selection, 54 is 32 × 1 + 22, the same
        // formula the combined layout test uses at scale 1.3.
        double toolbar;
    };
    using F = ConversationListFamily;
    const Case cases[] = {
        {F::plain, false, false, "", true, true, false, true, false, true, false, true, 71},
        {F::rounded, false, false, "", true, true, false, true, false, true, true, false, 54},
        {F::panorama, false, false, "", false, false, true, false, true, false, true, false, 54},
        {F::panorama, false, true, "", false, false, true, true, true, false, true, false, 54},
        {F::panorama, false, false, "a", false, false, true, true, true, false, true, false, 54},
        {F::panorama, true, false, "", false, false, true, false, false, false, false, false, 56},
        {F::rounded, true, false, "", true, true, false, true, false, true, false, false, 56},
    };
    for (const Case& c : cases) {
        const auto chrome = conversationListChrome(
            {.family = c.family, .selectionMode = c.selection, .searchOpen = c.searchOpen,
             .searchText = QString::fromUtf8(c.text)});
        // The flags are compared by position, so this order has to match the one in want below. A
        // new flag must be added at the same place in both.
        const std::vector<bool> got = {chrome.showsNewConversationMenu, chrome.showsProfileButton,
                                       chrome.showsSearchToggle,        chrome.showsSearchField,
                                       chrome.showsPanoramaFilters,     chrome.showsListHeader,
                                       chrome.hasComposeButton,         chrome.titleAsColumn};
        const std::vector<bool> want = {c.menu, c.profile, c.toggle, c.field, c.chips, c.header, c.compose, c.column};
        EXPECT_EQ(got, want) << static_cast<int>(c.family) << " selection=" << c.selection;
        EXPECT_DOUBLE_EQ(chrome.toolbarHeight, c.toolbar);
    }
    EXPECT_EQ(conversationListChrome({.family = F::panorama}).sortMenuTooltip, QStringLiteral("Mais opções"));
    EXPECT_EQ(conversationListChrome({.family = F::plain}).sortMenuTooltip, QStringLiteral("Ordenar por"));
    // The plain family stacks its title as a column in the narrow layout but not in the wide one.
    EXPECT_FALSE(conversationListChrome({.family = F::plain, .wideLayout = true}).titleAsColumn);
}

// With no visible rows, a query, filter or active folder keeps the button, because the list is
// merely narrowed. Otherwise it depends on whether loading has settled: direct lists hide it once
// loaded or once they have items, and local history hides it when readable and either holding
// items or neither reading nor reporting an issue.
TEST(ConversationListRulesTest, ComposeButtonHidesOnlyWhenTheEmptyStateOffersCompose) {
    struct Case {
        const char* name;
        // Fields left out keep their defaults, so a case without visibleCount describes a list
        // showing no rows.
        ConversationComposeInputs in;
        bool shown;
    };
    const Case cases[] = {
        {"visible rows", {.visibleCount = 1, .loadCompleted = true}, true},
        {"blank query narrows nothing", {.searchText = QStringLiteral("  "), .loadCompleted = true}, false},
        {"query", {.searchText = QStringLiteral("x"), .hasItems = true, .loadCompleted = true}, true},
        {"filter", {.filter = ConversationFilter::muted, .loadCompleted = true}, true},
        {"folder", {.folderActive = true, .loadCompleted = true}, true},
        {"direct loading", {}, true},
        {"direct loaded empty", {.loadCompleted = true}, false},
        {"direct rows all hidden", {.hasItems = true}, false},
        {"history unreadable", {.localHistory = true, .hasItems = true}, true},
        {"history settled empty", {.localHistory = true, .historyReadable = true}, false},
        {"history reading", {.localHistory = true, .historyReadable = true, .historyReading = true}, true},
        {"history issue", {.localHistory = true, .historyReadable = true, .historyIssue = true}, true},
        {"history rows hidden", {.localHistory = true, .hasItems = true, .historyReadable = true, .historyIssue = true},
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(conversationComposeButtonShown(c.in), c.shown) << c.name;
}

TEST(ConversationListRulesTest, HeaderCountsAndChipLabels) {
    // Zero gives an empty text rather than "0 conversas"; Qt compares null and empty strings as
    // equal.
    EXPECT_EQ(visibleConversationCountText(0), QString());
    EXPECT_EQ(visibleConversationCountText(1), QStringLiteral("1 conversa"));
    EXPECT_EQ(visibleConversationCountText(2), QStringLiteral("2 conversas"));
    EXPECT_TRUE(visibleConversationCountShown(1, 235, 1.0));
    // The width needed grows with the text: 235 × 1.15 = 270.25, so 270 is just too narrow.
    EXPECT_FALSE(visibleConversationCountShown(1, 270, 1.15));
    EXPECT_FALSE(visibleConversationCountShown(0, 500, 1.0));

    const std::vector<Row> rows = {{.id = "a", .unread = 3}, {.id = "b", .unread = 1}, {.id = "c", .unread = 5, .archived = true}};
    const ConversationListIndex index(summaries(rows), ConversationSort::recentActivity, sources());
    // The groups filter matches none of these rows, yet the count is still 2 (a and b): the chip's
    // number does not depend on the active filter, and c is left out because it is archived.
    const int count = displayConversationList(index, {.filter = ConversationFilter::groups}, ConversationFolders())
                          .unreadRowCount;
    EXPECT_EQ(unreadChipLabel(count, false), QStringLiteral("Não lidas 2"));
    EXPECT_EQ(unreadChipLabel(count, true), QStringLiteral("Unread 2"));
    // At zero the label drops the number altogether.
    EXPECT_EQ(unreadChipLabel(0, false), QStringLiteral("Não lidas"));
}

// Runs the whole path through a single call, with one request feeding ordering, filtering, chrome
// and header placement.
TEST(ConversationListRulesTest, OneCallOrdersFiltersAndPlacesTheList) {
    ConversationFolders folders;
    ConversationListRequest request;
    request.sort = ConversationSort::name;
    request.settings.filter = ConversationFilter::favorites;
    // Used twice: it narrows the favourites to the one id containing "ch", and it opens the search
    // field although searchOpen is not set.
    request.settings.searchText = QStringLiteral("ch");
    request.family = ConversationListFamily::panorama;
    request.textScale = 1.3;
    // Exactly twice the 74.5 the header needs at scale 1.3, so it is just enough to pin.
    request.viewportExtent = 149;
    const auto layout = layoutConversationList(summaries(mixed), sources(), request, folders);
    EXPECT_EQ(idsOf(layout.index.summaries()), "arch-group,pinned,arch-fav,fav,group,muted,plain,unread");
    EXPECT_EQ(idsAt(layout.index, layout.display.rows), "arch-fav") << "the search leaves one favourite";
    EXPECT_TRUE(layout.chrome.showsSearchField) << "a query keeps the panorama search open";
    // 32 × 1.3 has no exact binary form, so the comparison allows for rounding; the height is
    // about 63.6.
    EXPECT_DOUBLE_EQ(layout.chrome.toolbarHeight, 32 * 1.3 + 22);
    EXPECT_TRUE(layout.assistantHeaderPinned);
}

// One set of folders is carried through the whole test, so each expectation depends on the
// folders, members and counter left by the steps before it.
TEST(ConversationFoldersTest, CreateRenameAndRemoveKeepNumbersAndMembers) {
    ConversationFolders folders;
    // A name that is blank after trimming is refused and uses up no number, so the next folder is
    // still folder-1.
    EXPECT_FALSE(folders.create(QStringLiteral("   ")));
    const auto first = folders.create(QStringLiteral("  Trabalho "));
    // Stops the test here if creation failed, since the lines below dereference the result.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, QStringLiteral("folder-1"));
    EXPECT_EQ(first->name, QStringLiteral("Trabalho"));
    EXPECT_EQ(folders.activeFolderId(), first->id);

    const auto second = folders.create(QStringLiteral("Trabalho"));
    EXPECT_EQ(second->id, QStringLiteral("folder-2")) << "names need not be unique";
    folders.toggleMembership(QStringLiteral("c1"), QStringLiteral("folder-1"));
    folders.toggleMembership(QStringLiteral("c1"), QStringLiteral("folder-2"));
    // Memberships are keyed by conversation, each holding a set of folder ids: one entry for c1,
    // with two folders in it.
    EXPECT_EQ(folders.memberships().size(), 1);
    EXPECT_EQ(folders.memberships().value(QStringLiteral("c1")).size(), 2);

    EXPECT_TRUE(folders.rename(QStringLiteral("folder-1"), QStringLiteral(" Casa ")));
    EXPECT_FALSE(folders.rename(QStringLiteral("folder-1"), QStringLiteral("  ")));
    EXPECT_FALSE(folders.rename(QStringLiteral("folder-9"), QStringLiteral("Outra")));
    // Neither refused rename left a trace, and folders stay in creation order. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(folders.folders(), (QList<Folder>{{QStringLiteral("folder-1"), QStringLiteral("Casa")},
                                                {QStringLiteral("folder-2"), QStringLiteral("Trabalho")}}));
    // Membership refers to the folder's id, so renaming the folder does not disturb it.
    EXPECT_TRUE(folders.isMember(QStringLiteral("c1"), QStringLiteral("folder-1")));

    // Choosing the active folder again changes nothing; "all" is none.
    EXPECT_FALSE(folders.select(QStringLiteral("folder-2")));
    EXPECT_TRUE(folders.select(std::nullopt));
    EXPECT_FALSE(folders.removeActive()) << "no active folder";
    EXPECT_TRUE(folders.select(QStringLiteral("folder-2")));
    // Removing a folder clears the active choice and also takes its id out of each member's set,
    // leaving c1 with folder-1 alone.
    EXPECT_TRUE(folders.removeActive());
    EXPECT_FALSE(folders.activeFolderId());
    EXPECT_EQ(folders.memberships().value(QStringLiteral("c1")), QSet<QString>{QStringLiteral("folder-1")});
    EXPECT_EQ(folders.create(QStringLiteral("Nova"))->id, QStringLiteral("folder-3")) << "numbers are not reused";

    // Taking the last folder away drops the entry rather than leaving an empty set.
    folders.toggleMembership(QStringLiteral("c1"), QStringLiteral("folder-1"));
    EXPECT_TRUE(folders.memberships().isEmpty());
    // Clearing a membership that was never set must not create an entry for c2.
    folders.setMembership(QStringLiteral("c2"), QStringLiteral("folder-3"), false);
    EXPECT_TRUE(folders.memberships().isEmpty());

    folders.clear();
    EXPECT_TRUE(folders.folders().isEmpty());
    // Clearing resets the counter as well, unlike removing a single folder, so numbering starts
    // again at 1.
    EXPECT_EQ(folders.create(QStringLiteral("De novo"))->id, QStringLiteral("folder-1"));
}

TEST(ConversationFoldersTest, ActiveFolderNarrowsTheListAndItsRemovalShowsAllAgain) {
    const ConversationListIndex index(summaries(mixed), ConversationSort::recentActivity, sources());
    ConversationFolders folders;
    folders.create(QStringLiteral("Pasta"));
    EXPECT_TRUE(displayConversationList(index, {}, folders).empty) << "a new folder holds nothing";
    folders.toggleMembership(QStringLiteral("fav"), QStringLiteral("folder-1"));
    folders.toggleMembership(QStringLiteral("muted"), QStringLiteral("folder-1"));
    QSet<QString> selected = {QStringLiteral("fav"), QStringLiteral("muted")};
    // A display is a snapshot: changing the folders later does not update it, so it is computed
    // again after each membership change below.
    auto display = displayConversationList(index, {}, folders);
    // Members appear in index order, not in the order they were added: muted at minute 6 precedes
    // fav at minute 5.
    EXPECT_EQ(idsAt(index, display.rows), "muted,fav");

    // Taking a row out of the active folder hides it and unselects it.
    folders.toggleMembership(QStringLiteral("fav"), QStringLiteral("folder-1"));
    display = displayConversationList(index, {}, folders);
    discardHiddenSelections(selected, index, display);
    EXPECT_EQ(idsAt(index, display.rows), "muted");
    EXPECT_EQ(sortedIds(selected), "muted");

    folders.removeActive();
    // With no active folder the list is back to the 6 rows that are not archived.
    EXPECT_EQ(displayConversationList(index, {}, folders).rows.size(), 6u);
}

}  // namespace
}  // namespace trivalo::conversations
