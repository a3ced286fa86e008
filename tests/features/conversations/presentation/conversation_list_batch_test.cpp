/*
 * Checks batch actions on selected conversations, from menu text to changed rows. A menu value is
 * parsed into an action, the action is planned against the selection, the visible ids and a sorted
 * index, and the override path then applies it to the summaries. The tests share one fixed set of
 * six rows, rebuilt on each call, so one test's changes can't leak into the next. Many
 * expectations depend on that set: its order fixes both list positions and the expected id
 * strings.
 */
#include "features/conversations/presentation/conversation_list_batch.h"

#include "features/conversations/presentation/conversation_folders.h"
#include "features/conversations/presentation/conversation_list_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using Kind = ConversationBatchAction::Kind;
using Route = ConversationBatchPlan::Route;

// Seed for one summary. The defaults describe an unpinned, unmuted, direct conversation, so each
// entry names just what sets it apart.
struct Row {
    const char* id;
    std::int64_t minute = 0;
    bool pinned = false;
    bool muted = false;
    bool archived = false;
    bool favorite = false;
    bool group = false;
    bool muteExpiry = false;
};

ConversationSummary summary(const Row& row) {
    ConversationSummary::Fields f;
    f.id = QString::fromUtf8(row.id);
    f.title = f.id;
    // Minutes become milliseconds, so d1 at minute 9 is 540,000 and sorts ahead of d2 at 480,000.
    f.lastMessageAt = formatting::Instant::fromMillisecondsSinceEpoch(row.minute * 60'000);
    f.isPinned = row.pinned;
    f.isMuted = row.muted;
    f.isArchived = row.archived;
    f.isFavorite = row.favorite;
    f.type = row.group ? ConversationType::group : ConversationType::direct;
    // The expiry is set apart from the muted flag, which lets the unmute test check that both are
    // cleared.
    if (row.muteExpiry) f.muteExpiresAt = formatting::Instant::fromMillisecondsSinceEpoch(999'000'000);
    return ConversationSummary(f);
}

// Newest first: d1 d2 g1 d3(archived) g2(archived, pinned) dp(pinned, listed first).
const std::vector<Row> rows = {
    {.id = "d1", .minute = 9},
    {.id = "d2", .minute = 8, .muted = true, .muteExpiry = true},
    {.id = "g1", .minute = 7, .group = true},
    {.id = "d3", .minute = 6, .archived = true},
    {.id = "g2", .minute = 5, .pinned = true, .archived = true, .group = true},
    {.id = "dp", .minute = 1, .pinned = true},
};

// Keeps the seed order, not the display order: position 0 is d1, 1 is d2 and 5 is dp. The override
// test reads its results by these positions.
QList<ConversationSummary> items() {
    QList<ConversationSummary> out;
    for (const Row& row : rows) out.append(summary(row));
    return out;
}

// Sorting puts pinned rows first, then goes by latest activity, which gives g2, dp, d1, d2, g1,
// d3. Plans list their ids in this order.
ConversationListIndex index() {
    ConversationListSources sources;
    return ConversationListIndex(items(), ConversationSort::recentActivity, sources);
}

QSet<QString> ids(std::initializer_list<const char*> list) {
    QSet<QString> out;
    for (const char* id : list) out.insert(QString::fromUtf8(id));
    return out;
}

// Keeps the list's order, so comparing the joined text checks sequence as well as content.
std::string joined(const QStringList& list) { return list.join(QLatin1Char(',')).toStdString(); }

TEST(ConversationListBatchTest, MenuValuesBecomeActions) {
    struct Case {
        const char* value;
        std::optional<ConversationBatchAction> expected;
    };
    // Opposite actions share a kind and differ in the flag. The last two values must be refused:
    // there is no batch unarchive, and matching is case sensitive.
    const Case cases[] = {
        {"archive", ConversationBatchAction{Kind::archive, true, {}}},
        {"mute", ConversationBatchAction{Kind::mute, true, {}}},
        {"unmute", ConversationBatchAction{Kind::mute, false, {}}},
        {"pin", ConversationBatchAction{Kind::pin, true, {}}},
        {"unpin", ConversationBatchAction{Kind::pin, false, {}}},
        {"favorite", ConversationBatchAction{Kind::favorite, true, {}}},
        {"unfavorite", ConversationBatchAction{Kind::favorite, false, {}}},
        {"delete", ConversationBatchAction{Kind::remove, true, {}}},
        {"folder:add:folder-12", ConversationBatchAction{Kind::folder, true, QStringLiteral("folder-12")}},
        {"folder:remove:folder-3", ConversationBatchAction{Kind::folder, false, QStringLiteral("folder-3")}},
        {"unarchive", std::nullopt},
        {"Archive", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = ConversationBatchAction::fromMenuValue(QString::fromUtf8(c.value));
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.value;
        // Past the assertion both sides are present or both are empty, so this one check guards
        // the dereferences of both below.
        if (!got) continue;
        EXPECT_EQ(got->kind, c.expected->kind) << c.value;
        EXPECT_EQ(got->value, c.expected->value) << c.value;
        EXPECT_EQ(got->folderId, c.expected->folderId) << c.value;
    }
}

TEST(ConversationListBatchTest, MenuListsFixedItemsThenTwoPerFolder) {
    const QList<Folder> folders = {{QStringLiteral("folder-1"), QStringLiteral("Casa")},
                                   {QStringLiteral("folder-4"), QStringLiteral("Trabalho")}};
    // The second argument enables deletion and the third selects English labels.
    const auto menu = conversationBatchMenu(folders, false, false);
    QStringList keys;
    for (const auto& item : menu) keys.append(item.key);
    // Eight fixed entries fill positions 0 to 7, with delete at 7. Folder n, counted from zero,
    // then adds at 8 + 2n and removes at 9 + 2n, so removing from the second folder is at 11.
    EXPECT_EQ(joined(keys),
              "bulk-archive,bulk-mute,bulk-unmute,bulk-pin,bulk-unpin,bulk-favorite,bulk-unfavorite,bulk-delete,"
              "bulk-folder-add-folder-1,bulk-folder-remove-folder-1,bulk-folder-add-folder-4,"
              "bulk-folder-remove-folder-4");
    EXPECT_EQ(menu[2].label, QStringLiteral("Remover silencio"));
    EXPECT_FALSE(menu[7].enabled) << "delete follows the deletion rule";
    EXPECT_TRUE(conversationBatchMenu(folders, true, false)[7].enabled);
    EXPECT_EQ(menu[8].label, QStringLiteral("Adicionar a Casa"));
    EXPECT_EQ(menu[11].value, QStringLiteral("folder:remove:folder-4"));
    const auto english = conversationBatchMenu(folders, true, true);
    EXPECT_EQ(english[8].label, QStringLiteral("Add to Casa"));
    EXPECT_EQ(english[9].label, QStringLiteral("Remove from Casa"));
}

TEST(ConversationListBatchTest, OnlyListedIdleDirectSelectionsMayBeDeleted) {
    const auto list = index();
    struct Case {
        const char* name;
        QSet<QString> selected;
        ConversationDeleteInputs in;
        bool allowed;
    };
    const ConversationDeleteInputs api{.remoteApiInUse = true};
    // One unsuitable id is enough to refuse the whole selection: d2 being busy also blocks d1.
    const Case cases[] = {
        {"direct rows, even hidden archived ones", ids({"d1", "d3"}), api, true},
        {"a group among them", ids({"d1", "d2", "g1"}), api, false},
        {"an unlisted id", ids({"d1", "gone"}), api, false},
        {"a busy row", ids({"d1", "d2"}), {.remoteApiInUse = true, .busyIds = ids({"d2"})}, false},
        {"signed out", ids({"d1"}), {.signedOut = true, .remoteApiInUse = true}, false},
        {"no remote services", ids({"d1"}), {}, false},
        {"empty selection", {}, api, false},
    };
    for (const Case& c : cases) EXPECT_EQ(canDeleteConversationSelection(c.selected, list, c.in), c.allowed) << c.name;
}

TEST(ConversationListBatchTest, ActionsReachTheVisibleSelectionAndDeleteTheWholeOne) {
    const auto list = index();
    // Dereferences without a check, so pass only values the parser accepts.
    const auto parse = [](const char* value) { return *ConversationBatchAction::fromMenuValue(QString::fromUtf8(value)); };
    // d3 and g2 are selected but hidden (the archived section is closed).
    const QSet<QString> selected = ids({"dp", "d1", "d2", "g1", "d3", "g2"});
    // Leaves out the two archived rows, while the set below has all six, as if the archived
    // section were open.
    const QSet<QString> visible = ids({"dp", "d1", "d2", "g1"});
    const QSet<QString> allVisible = ids({"dp", "d1", "d2", "g1", "d3", "g2"});
    const ConversationBatchContext direct{};
    const ConversationBatchContext history{.localHistory = true};

    auto plan = planConversationBatch(parse("delete"), selected, visible, list, history);
    EXPECT_EQ(plan.route, Route::remove);
    // Deletion ignores visibility, so g2 and d3 are included. Groups stay in the plan too;
    // refusing them is the job of canDeleteConversationSelection.
    EXPECT_EQ(joined(plan.targets), "g2,dp,d1,d2,g1,d3");
    EXPECT_FALSE(plan.clearsSelection);

    // Of the six rows, dp and g2 are already pinned and d3 is archived, leaving d1, d2 and g1.
    // Unpinning has no archive exception, so g2 is included there.
    plan = planConversationBatch(parse("pin"), selected, allVisible, list, history);
    EXPECT_EQ(plan.route, Route::pin);
    EXPECT_EQ(joined(plan.pinToggles), "d1,d2,g1") << "skips the pinned and the archived";
    plan = planConversationBatch(parse("unpin"), selected, allVisible, list, history);
    EXPECT_EQ(joined(plan.pinToggles), "g2,dp");
    plan = planConversationBatch(parse("unpin"), selected, visible, list, history);
    EXPECT_EQ(joined(plan.pinToggles), "dp") << "hidden rows are left alone";

    plan = planConversationBatch(parse("archive"), selected, visible, list, history);
    EXPECT_EQ(plan.route, Route::lifecycle);
    // With local history, direct rows and groups go into separate lists, each in index order.
    EXPECT_EQ(joined(plan.directMutations), "dp,d1,d2");
    EXPECT_EQ(joined(plan.groupArchives), "g1");
    EXPECT_TRUE(plan.groupMutes.isEmpty());
    EXPECT_TRUE(plan.needsConfirmedSession);
    EXPECT_TRUE(plan.clearsSelection);

    // Visible ids outside the selection add nothing. g2 comes before g1 because it is pinned,
    // despite its older activity.
    plan = planConversationBatch(parse("mute"), ids({"g1", "g2"}), allVisible, list, history);
    EXPECT_EQ(joined(plan.groupMutes), "g2,g1");
    EXPECT_FALSE(plan.needsConfirmedSession) << "group muting stays on the page";

    // Without local history these actions take the override route, with direct rows and groups
    // together in one target list.
    for (const char* value : {"archive", "mute", "favorite", "folder:add:folder-1"}) {
        plan = planConversationBatch(parse(value), selected, visible, list, direct);
        EXPECT_EQ(plan.route, Route::overrides) << value;
        EXPECT_EQ(joined(plan.targets), "dp,d1,d2,g1") << value;
    }
    // Favorites take the override route even with local history.
    EXPECT_EQ(planConversationBatch(parse("favorite"), selected, visible, list, history).route, Route::overrides);

    EXPECT_EQ(planConversationBatch(parse("archive"), selected, visible, list, {.signedOut = true}).route, Route::none);
    EXPECT_EQ(planConversationBatch(parse("delete"), {}, visible, list, history).route, Route::none);
}

TEST(ConversationListBatchTest, OverridesChangeOnlyTheTargetsAndKeepRowsValid) {
    const auto parse = [](const char* value) { return *ConversationBatchAction::fromMenuValue(QString::fromUtf8(value)); };
    ConversationOverrides overrides;
    ConversationFolders folders;
    // Later steps rely on this folder having the id folder-1 and being the active one.
    folders.create(QStringLiteral("Casa"));
    const QStringList targets = {QStringLiteral("dp"), QStringLiteral("d2")};

    // Archiving unpins: an archived direct row may not stay pinned.
    auto out = applyConversationBatch(parse("archive"), targets, items(), overrides, folders);
    ASSERT_EQ(out.size(), 6);
    EXPECT_TRUE(out[5].isArchived());
    EXPECT_FALSE(out[5].isPinned());
    EXPECT_TRUE(out[1].isMuted()) << "flags the action does not name stay";
    EXPECT_FALSE(out[0].isArchived()) << "non-targets stay";
    EXPECT_EQ(overrides.archived, (QHash<QString, bool>{{QStringLiteral("dp"), true}, {QStringLiteral("d2"), true}}));

    // Unmuting a row muted until a time must not leave the expiry behind.
    out = applyConversationBatch(parse("unmute"), targets, items(), overrides, folders);
    EXPECT_FALSE(out[1].isMuted());
    EXPECT_FALSE(out[1].muteExpiresAt());
    // The fallback is true, so this passes only if an explicit false was stored for d2.
    EXPECT_EQ(overrides.muted.value(QStringLiteral("d2"), true), false);

    out = applyConversationBatch(parse("favorite"), targets, items(), overrides, folders);
    EXPECT_TRUE(out[1].isFavorite());
    // Each call starts from fresh items, and the archive override recorded earlier is not replayed
    // onto them, so dp is pinned again.
    EXPECT_TRUE(out[5].isPinned());

    applyConversationBatch(parse("folder:add:folder-1"), targets, items(), overrides, folders);
    EXPECT_EQ(folders.memberships().size(), 2);
    applyConversationBatch(parse("folder:remove:folder-1"), {QStringLiteral("d2")}, items(), overrides, folders);
    // Memberships are keyed by conversation, and removing d2 from its only folder drops its key
    // instead of leaving an empty entry.
    EXPECT_EQ(folders.memberships().keys(), QList<QString>{QStringLiteral("dp")});
    // Without an id the active folder is meant.
    applyConversationBatch({Kind::folder, false, {}}, {QStringLiteral("dp")}, items(), overrides, folders);
    EXPECT_TRUE(folders.memberships().isEmpty());
}

}  // namespace
}  // namespace trivalo::conversations
