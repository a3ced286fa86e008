/*
 * Checks how a conversation list becomes the entries of a Qt item model: which entries appear and
 * in what order, what each row shows, which model signals an update emits, and what stands in for
 * an empty list. Tests describe conversations as small Row values, which become
 * ConversationSummary objects, then an index and a display, then an input handed to
 * ConversationRows::update. Session, presence, draft and call data come in through a struct of
 * callbacks that most tests fill with fixed values. Results are read back through the model by
 * entry key and role name. The interface language is global state, so the test fixture puts it
 * back after each test.
 */
#include "features/conversations/presentation/list/conversation_rows.h"

#include "core/config/app_environment_providers.h"
#include "core/formatting/trivalo_date_time.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/localization/ui_language.h"
#include "features/conversations/domain/chat_map_point.h"
#include "features/conversations/application/chat_registries.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/conversation_folders.h"
#include "features/conversations/presentation/conversation_initials.h"
#include "features/conversations/presentation/list/conversation_row_sources.h"
#include "features/profile/application/avatar_providers.h"
#include "support/fake_clock.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

// The same id is the signed-in user in the fake sources, a member of the summaries made here and
// one side of the calls, so the rows can tell the user from the other member.
const QString me = QStringLiteral("me");

// Tests fill this with designated initializers, which C++ accepts only in declaration order.
// Reordering the fields breaks the initializers below, and a new field must be named in its own
// place. The text pointers are not owned, so the strings must outlive the Row.
struct Row {
    const char* id;
    // When null, the id doubles as the title.
    const char* title = nullptr;
    bool group = false;
    std::int64_t unread = 0;
    bool pinned = false;
    bool muted = false;
    bool archived = false;
    bool favorite = false;
    // Null means a conversation without messages, which is different from one whose last message
    // is empty.
    const char* lastText = nullptr;
    const char* avatarUrl = nullptr;  // the group's, or the other member's
    // Whole minutes since the epoch. It sets the time of last activity, so a larger value sorts
    // nearer the top, and the fake time label prints it back.
    std::int64_t minute = 0;
    bool self = false;
};

// Builds the domain object from a Row. The member list depends on the kind: the own conversation
// holds just the user, a group holds the user and "ana", and a direct chat holds the user and one
// peer.
ConversationSummary summary(const Row& row) {
    ConversationSummary::Fields f;
    f.id = QString::fromUtf8(row.id);
    f.title = QString::fromUtf8(row.title ? row.title : row.id);
    f.type = row.group ? ConversationType::group : ConversationType::direct;
    f.unreadCount = row.unread;
    f.isPinned = row.pinned;
    f.isMuted = row.muted;
    f.isArchived = row.archived;
    f.isFavorite = row.favorite;
    // The Instant takes milliseconds, so minute 5 becomes 300,000.
    f.lastMessageAt = formatting::Instant::fromMillisecondsSinceEpoch(row.minute * 60'000);
    // A null pointer becomes an absent URL, not an empty string.
    const std::optional<QString> url = row.avatarUrl ? std::optional<QString>(QString::fromUtf8(row.avatarUrl)) : std::nullopt;
    // Tested before the group flag, so a Row with both flags set gets the member list of the own
    // conversation.
    if (row.self) {
        f.isSelf = true;
        f.members = {Contact{me, QStringLiteral("Eu"), {}, {}, {}}};
    } else if (row.group) {
        f.avatarUrl = url;
        f.members = {Contact{me, QStringLiteral("Eu"), {}, {}, {}}, Contact{QStringLiteral("ana"), QStringLiteral("Ana"), {}, {}, {}}};
    } else {
        // The user's own entry first, with a picture of its own: the row must look past it.
        f.members = {Contact{me, QStringLiteral("Eu"), {}, {}, QStringLiteral("https://x.test/me.png")},
                     Contact{QStringLiteral("peer-") + f.id, f.title, {}, {}, url}};
    }
    // The message id is derived from the conversation's, for example "d-last". It stays the same
    // when the text changes, so a changed preview has to be noticed by something other than the
    // message id.
    if (row.lastText) {
        ChatMessage::Fields m;
        m.id = f.id + QStringLiteral("-last");
        m.conversationId = f.id;
        m.content = QString::fromUtf8(row.lastText);
        f.lastMessage = std::make_shared<const ChatMessage>(ChatMessage(m));
    }
    return ConversationSummary(f);
}

// The list page's side: index, display, selection; the rows are fed as the page feeds them.
struct ListFixture {
    std::vector<Row> rows;
    ConversationListSettings settings{};
    ConversationFolders folders;
    // After build() this holds pointers to the index, display and folders of this same object.
    // Copying or moving the fixture afterwards would leave them pointing at the old one, which is
    // why the build function below keeps it on the heap.
    ConversationRowsInput input;
    ConversationListIndex index;
    ConversationListDisplay display;

    // The steps depend on each other: the display is laid out from the index, the settings and the
    // folders, so all of those must be set first. Calling it again after editing the rows
    // refreshes the index and display where they are, so the input's pointers stay valid. Input
    // fields not assigned here, such as selectedIds and splitView, keep what the test gave them.
    void build() {
        QList<ConversationSummary> list;
        for (const Row& row : rows) list.append(summary(row));
        ConversationListSources sources;
        sources.currentUserId = me;
        sources.selfName = QStringLiteral("Você");
        // The rows go in as the test listed them, and the sort passed here decides their order. A
        // test therefore controls the order through the minutes and not through the position in
        // its list.
        index = ConversationListIndex(list, ConversationSort::recentActivity, sources);
        display = displayConversationList(index, settings, folders);
        input.index = &index;
        input.display = &display;
        input.folders = &folders;
        input.settings = settings;
    }
};

// The defaults describe a signed-in user with the API available, no disk cache, no drafts, no
// presence and no call, so a test sets just what it is about.
struct FakeSources {
    std::optional<QString> userId = me;
    bool authenticated = true;
    std::optional<QString> scopeUserId = me;
    bool diskCache = false;
    QHash<QString, RemotePresence> presence;
    QHash<QString, QString> drafts;
    bool api = true;
    bool clearGroup = false;
    std::optional<ConversationRowCall> call;

    // Each callback captures a copy of the value it returns. Changing the FakeSources after this
    // call has no effect on sources already made; a test that needs live values replaces the
    // callback instead.
    std::shared_ptr<const ConversationRowSources> make() const {
        auto s = std::make_shared<ConversationRowSources>();
        s->currentUserId = [v = userId] { return v; };
        s->authenticated = [v = authenticated] { return v; };
        s->avatarScopeUserId = [v = scopeUserId] { return v; };
        s->avatarDiskCacheEnabled = [v = diskCache] { return v; };
        s->presence = [v = presence] { return v; };
        // A conversation without a draft yields a default QString, because QHash::value returns
        // that for a missing key.
        s->draft = [v = drafts](const QString& id) { return v.value(id); };
        s->apiServices = [v = api] { return v; };
        s->clearGroupAvailable = [v = clearGroup] { return v; };
        s->currentCall = [v = call] { return v; };
        s->messageTime = [](const QDateTime& instant, bool english) {
            return QStringLiteral("%1@%2").arg(instant.toMSecsSinceEpoch() / 60'000).arg(english ? "en" : "pt");
        };
        return s;
    }
};

// Reads the entry keys from top to bottom, so one comparison covers both which entries exist and
// their order.
std::vector<std::string> keys(const models::IdListModel& model) {
    std::vector<std::string> out;
    for (int i = 0; i < model.rowCount(); ++i) out.push_back(model.idAt(i).toStdString());
    return out;
}

// Looks the role number up by the name a delegate would use, so the tests don't depend on the
// numbering. An unknown name records a failure and returns -1, and the test goes on.
int role(const models::IdListModel& model, const char* name) {
    const auto names = model.roleNames();
    for (auto it = names.begin(); it != names.end(); ++it)
        if (it.value() == name) return it.key();
    ADD_FAILURE() << "no role " << name;
    return -1;
}

// Finds the entry by key and not by row number, so callers keep working when the order changes.
QVariant value(const models::IdListModel& model, const QString& key, const char* name) {
    return model.data(model.index(model.indexOf(key)), role(model, name));
}

// The check doesn't stop the test. If the role holds something else, QVariant::value returns a
// default view and the caller's own checks run on that. The view is a copy, so a test must ask
// again after an update to see new values.
ConversationRowView rowView(const models::IdListModel& model, const QString& id) {
    const QVariant v = value(model, QStringLiteral("conversation-tile-") + id, "row");
    EXPECT_TRUE(v.canConvert<ConversationRowView>()) << id.toStdString();
    return v.value<ConversationRowView>();
}

// Builds the list and its rows in one go: the common case of a test.
struct Built {
    // Declared before the rows on purpose. Members are destroyed in reverse order, so the rows go
    // first, while the index, display and folders they were given still exist.
    ListFixture list;
    std::unique_ptr<ConversationRows> rows;
    const models::IdListModel& model() const { return *rows->model(); }
    ConversationRowView row(const char* id) const { return rowView(model(), QString::fromUtf8(id)); }
};

// Runs tune after the rows are set and before the list is built, so changes it makes to settings
// and folders reach the display. What it sets on the input survives the build. The result lives on
// the heap because the input points into it.
std::unique_ptr<Built> build(std::vector<Row> rows, const FakeSources& sources = {},
                             std::function<void(ListFixture&)> tune = {}) {
    auto built = std::make_unique<Built>();
    built->list.rows = std::move(rows);
    if (tune) tune(built->list);
    built->list.build();
    built->rows = std::make_unique<ConversationRows>(sources.make());
    built->rows->update(built->list.input);
    return built;
}

class ConversationRowsTest : public ::testing::Test {
protected:
    // UiLanguage is one instance for the whole process. Without this, a test that switches to
    // English would change the Portuguese texts the next tests expect, even when it stops early on
    // a fatal check.
    void TearDown() override { localization::UiLanguage::instance().setEnglish(false); }
};

// ---- the block of rows ----------------------------------------------------------------------

TEST_F(ConversationRowsTest, BlockOfRowsPutsArchivedRowsBehindTheirHeader) {
    // By minute the order is a, x, b, y, z, with archived rows in between. The expected keys show
    // that the archived ones are gathered behind the header and keep their order among themselves.
    const std::vector<Row> rows = {{.id = "a", .minute = 5}, {.id = "x", .archived = true, .minute = 4},
                                   {.id = "b", .minute = 3}, {.id = "y", .archived = true, .minute = 2},
                                   {.id = "z", .group = true, .archived = true, .minute = 1}};
    struct Case {
        ConversationFilter filter;
        bool expanded;
        std::vector<std::string> keys;
    };
    // The archived filter lists its rows without a header and regardless of the expanded flag. The
    // groups filter comes out empty although "z" is a group, because "z" is archived, and being
    // expanded doesn't bring it back.
    const std::vector<Case> cases = {
        {ConversationFilter::all, false, {"conversation-tile-a", "conversation-tile-b", "archived-section"}},
        {ConversationFilter::all, true,
         {"conversation-tile-a", "conversation-tile-b", "archived-section", "conversation-tile-x",
          "conversation-tile-y", "conversation-tile-z"}},
        {ConversationFilter::archived, false, {"conversation-tile-x", "conversation-tile-y", "conversation-tile-z"}},
        {ConversationFilter::groups, true, {"conversation-filter-empty"}},
        {ConversationFilter::pinned, false, {"conversation-filter-empty"}},
    };
    for (const Case& c : cases) {
        auto built = build(rows, {}, [&](ListFixture& l) {
            l.settings.filter = c.filter;
            l.settings.archivedExpanded = c.expanded;
        });
        EXPECT_EQ(keys(built->model()), c.keys) << int(c.filter) << c.expanded;
    }

    // With default settings the section is closed, and the header still counts the three rows it
    // hides.
    auto built = build(rows);
    EXPECT_EQ(value(built->model(), "archived-section", "kind").toString(), "archived-header");
    EXPECT_EQ(value(built->model(), "archived-section", "archivedText").toString(), "Arquivadas (3)");
    EXPECT_FALSE(value(built->model(), "archived-section", "archivedExpanded").toBool());
    EXPECT_EQ(value(built->model(), "conversation-tile-a", "kind").toString(), "row");
    EXPECT_EQ(value(built->model(), "conversation-tile-a", "key").toString(), "conversation-tile-a");

    localization::UiLanguage::instance().setEnglish(true);
    built = build(rows);
    EXPECT_EQ(value(built->model(), "archived-section", "archivedText").toString(), "Archived (3)");
}

TEST_F(ConversationRowsTest, AnUpdateAnnouncesOnlyTheRowsThatChanged) {
    ListFixture list;
    list.rows = {{.id = "a", .minute = 3}, {.id = "b", .minute = 2}, {.id = "c", .minute = 1}};
    list.build();
    FakeSources sources;
    ConversationRows rows(sources.make());
    rows.update(list.input);
    // The spies are attached after the first update, so the signals from filling the model don't
    // enter the counts.
    QSignalSpy changed(rows.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(rows.model(), &QAbstractItemModel::modelReset);

    // The same input again, from a fresh index (a rebuild of the page), changes nothing.
    list.build();
    rows.update(list.input);
    EXPECT_EQ(changed.count(), 0);

    // Only the unread count differs and the minute stays, so "b" remains in row 1 and exactly one
    // dataChanged is due, with no move.
    list.rows[1].unread = 2;
    list.build();
    rows.update(list.input);
    // Fatal, because the next line reads the first recorded signal and there must be one.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(rowView(*rows.model(), "b").unreadBadge(), "2");

    // Selecting one row re-announces every row: each one's check box appears.
    changed.clear();
    // Selection lives in the input and not in the index or display, so no new build of the list is
    // needed before the update.
    list.input.selectedIds = {QStringLiteral("a")};
    rows.update(list.input);
    // One signal per row, three in all, and not a single signal for the whole range.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(reset.count(), 0);
}

// What the state hands the page: the rows in the sort's order.
QList<ConversationSummary> sortedSummaries(const std::vector<Row>& rows, const ConversationListSources& sources) {
    QList<ConversationSummary> list;
    for (const Row& row : rows) list.append(summary(row));
    return sortedConversations(list, ConversationSort::recentActivity, sources);
}

// A change of a few rows is laid out and applied in place (only those rows made again) and must
// leave the index, the body and the model as a whole new build does, without a reset.
TEST_F(ConversationRowsTest, AFewChangedRowsEndAsAWholeBuildWouldWithoutAReset) {
    // With the pinned row first and the rest by minute, the order is p, a, b, c, d. Rows "x" and
    // "y" sit behind the archived header, which is closed unless the case expands it.
    const std::vector<Row> base = {
        {.id = "p", .pinned = true, .lastText = "fixada", .minute = 1},
        {.id = "a", .title = "Ana", .unread = 1, .lastText = "oi", .minute = 8},
        {.id = "b", .title = "Bruno", .lastText = "até já", .minute = 7},
        {.id = "x", .archived = true, .lastText = "velha", .minute = 6},
        {.id = "c", .title = "Carla", .group = true, .minute = 5},
        {.id = "y", .archived = true, .minute = 4},
        {.id = "d", .title = "Diego", .lastText = "amanhã", .minute = 3},
    };
    // Row `id` gets a new message at `minute`, one more unread with it.
    const auto message = [](std::vector<Row> rows, const char* id, std::int64_t minute) {
        for (Row& row : rows) {
            if (std::string(row.id) != id) continue;
            row.minute = minute;
            row.lastText = "nova mensagem";
            ++row.unread;
        }
        return rows;
    };
    // Leaves the list unchanged when no row has the id. Like its neighbours it works on a copy, so
    // the shared base stays the same for all cases.
    const auto without = [](std::vector<Row> rows, const char* id) {
        std::erase_if(rows, [&](const Row& row) { return std::string(row.id) == id; });
        return rows;
    };
    const auto with = [](std::vector<Row> rows, const Row& row) {
        rows.push_back(row);
        return rows;
    };
    const auto edit = [](std::vector<Row> rows, const char* id, std::function<void(Row&)> change) {
        for (Row& row : rows)
            if (std::string(row.id) == id) change(row);
        return rows;
    };
    // Forty rows whose order turns round.
    std::vector<std::string> manyIds;
    // The ids need an owner because Row keeps bare pointers. The vector is filled completely
    // before the first c_str() is taken; growing it later could move the strings and leave those
    // pointers dangling.
    for (int i = 0; i < 40; ++i) manyIds.push_back("m" + std::to_string(i));
    std::vector<Row> manyChanged;
    for (int i = 0; i < 40; ++i) manyChanged.push_back({.id = manyIds[std::size_t(i)].c_str(), .minute = 100 + i});
    std::vector<Row> manyAfter = manyChanged;
    // Minutes 100 to 139 become 200 down to 161. The row that was oldest is now the newest, so the
    // whole order is reversed and all forty rows have changed.
    for (Row& row : manyAfter) row.minute = 300 - row.minute;

    struct Case {
        const char* name;
        std::vector<Row> before;
        std::vector<Row> after;
        ConversationListSettings settings{};
        // Whether the relayout is expected to report a small change. When false, the signal counts
        // below are not checked, but the end result still is.
        bool inPlace = true;
        int moves = 0;
        int inserts = 0;
        int removals = 0;
    };
    // Needed by cases about rows inside the archived section, because a closed section has no
    // entries for them and nothing would be seen to move.
    const ConversationListSettings expanded{.archivedExpanded = true};
    // The counts include entries that aren't rows. When "a", the single unread row, is read under
    // the unread filter, its row is removed and the empty state is inserted: one of each. The
    // search for "NOVA" is the reverse, as the empty state leaves and "d" enters. With the section
    // closed, dropping both archived rows removes one entry, the header.
    const std::vector<Case> cases = {
        {"a new message moves its row up under the pinned one", base, message(base, "d", 9), {}, true, 1},
        {"the pinned row keeps its place", base, message(base, "b", 9), {}, true, 1},
        {"a message in the pinned row moves nothing", base, message(base, "p", 9), {}, true, 0},
        {"a message in the top row moves nothing", base, message(base, "a", 9), {}, true, 0},
        {"a read row changes in place", base, edit(base, "a", [](Row& r) { r.unread = 0; }), {}, true, 0},
        {"an archived row moves within its open section", base, message(base, "y", 9), expanded, true, 1},
        {"an archived row in the closed section shows nothing", base, message(base, "y", 9), {}, true, 0},
        {"a message brings a row into the unread filter", base, message(base, "b", 9),
         {.filter = ConversationFilter::unread}, true, 0, 1, 0},
        {"a read row leaves the unread filter", base, edit(base, "a", [](Row& r) { r.unread = 0; }),
         {.filter = ConversationFilter::unread}, true, 0, 1, 1},
        {"a message the search finds brings its row in", base, message(base, "d", 9), {.searchText = QStringLiteral("NOVA")},
         true, 0, 1, 1},
        {"unarchiving moves the row out of the section", base,
         edit(base, "x", [](Row& r) { r.archived = false; }), expanded, true, 1},
        {"a removed conversation leaves", base, without(base, "b"), {}, true, 0, 0, 1},
        {"the last archived row takes the header with it", base, without(without(base, "x"), "y"), {}, true, 0, 0, 1},
        {"a new conversation arrives", base, with(base, {.id = "e", .lastText = "olá", .minute = 10}), {}, true, 0, 1},
        {"more rows than are taken one by one are built anew", manyChanged, manyAfter, {}, false},
    };
    ConversationListSources sources;
    sources.currentUserId = me;
    sources.selfName = QStringLiteral("Você");
    // The preview is the plain message text, so the search for "NOVA" can find "nova mensagem",
    // and the preview keys compared below have something to differ in.
    sources.preview = [](const ChatMessage& m) { return m.content(); };
    const ConversationFolders folders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationListRequest request;
        request.settings = c.settings;
        const QList<ConversationSummary> before = sortedSummaries(c.before, sources);
        const QList<ConversationSummary> after = sortedSummaries(c.after, sources);
        // Points into the given layout, which must therefore outlive the update. The same helper
        // serves the old layout, the relaid one and the whole build, so the inputs differ only in
        // what the layouts hold.
        const auto inputOf = [&](const ConversationListLayout& layout) {
            ConversationRowsInput input;
            input.index = &layout.index;
            input.display = &layout.display;
            input.folders = &folders;
            input.settings = c.settings;
            return input;
        };
        ConversationListLayout layout = layoutConversationList(before, sources, request, folders);
        ConversationRows rows(FakeSources{}.make());
        rows.update(inputOf(layout));
        // Attached once the old list is in place, so the signals counted are those of the one
        // update under test.
        QSignalSpy reset(rows.model(), &QAbstractItemModel::modelReset);
        QSignalSpy moved(rows.model(), &QAbstractItemModel::rowsMoved);
        QSignalSpy inserted(rows.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(rows.model(), &QAbstractItemModel::rowsRemoved);

        // The call works on the layout object itself and returns a description of the change, or
        // nothing when the change is too large. The comparisons below run in both cases, so the
        // layout must be up to date even when nothing is returned.
        const std::optional<ConversationListChange> changed =
            relayoutConversationList(layout, before, after, sources, request, folders);
        EXPECT_EQ(changed.has_value(), c.inPlace);
        ConversationRowsInput input = inputOf(layout);
        // Both pointers refer into the optional above, which has to stay alive until the update is
        // done. Null in both asks for the rows without such a hint, as an ordinary update does.
        input.onlyChanged = changed ? &changed->after : nullptr;
        input.onlyChangedBefore = changed ? &changed->before : nullptr;
        rows.update(input);

        // The reference result: the new list laid out and shown from nothing, with no memory of
        // the old one.
        const ConversationListLayout whole = layoutConversationList(after, sources, request, folders);
        ConversationRows wholeRows(FakeSources{}.make());
        wholeRows.update(inputOf(whole));
        // Fatal because the loop indexes both sides with the same numbers, and a shorter list
        // would be read past its end.
        ASSERT_EQ(layout.index.size(), whole.index.size());
        for (int at = 0; at < whole.index.size(); ++at) {
            EXPECT_EQ(layout.index.summaryAt(at).id(), whole.index.summaryAt(at).id()) << at;
            EXPECT_EQ(layout.index.nameKey(at), whole.index.nameKey(at)) << at;
            EXPECT_EQ(layout.index.previewKey(at), whole.index.previewKey(at)) << at;
        }
        EXPECT_EQ(layout.display.rows, whole.display.rows);
        EXPECT_EQ(layout.display.archived, whole.display.archived);
        EXPECT_EQ(layout.display.visible, whole.display.visible);
        EXPECT_EQ(layout.display.unreadRowCount, whole.display.unreadRowCount);
        // Checked before the rows, since the loop looks up the same keys in both models and needs
        // them all to be there.
        ASSERT_EQ(keys(*rows.model()), keys(*wholeRows.model()));
        for (int row = 0; row < wholeRows.model()->rowCount(); ++row) {
            const QString key = wholeRows.model()->idAt(row);
            // The header and the empty state have no row view. Their archived text is compared,
            // which covers the count in the header.
            if (!key.startsWith(QStringLiteral("conversation-tile-"))) {
                EXPECT_EQ(value(*rows.model(), key, "archivedText"), value(*wholeRows.model(), key, "archivedText"));
                continue;
            }
            const QString id = key.mid(QStringLiteral("conversation-tile-").size());
            // Every property a delegate reads.
            const ConversationRowView shown = rowView(*rows.model(), id);
            const ConversationRowView fresh = rowView(*wholeRows.model(), id);
            // Walks the properties through the meta-object instead of naming them, so a property
            // added to the view later is compared without touching this test. Starting at
            // propertyOffset leaves out those of a base gadget.
            const QMetaObject& meta = ConversationRowView::staticMetaObject;
            for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
                const QMetaProperty property = meta.property(i);
                EXPECT_EQ(property.readOnGadget(&shown), property.readOnGadget(&fresh))
                    << id.toStdString() << " " << property.name();
            }
        }
        // Holds for every case, including the one too large to be applied in place: the model must
        // not be reset there either, as a reset would drop a view's scroll position and delegates.
        EXPECT_EQ(reset.count(), 0);
        if (c.inPlace) {
            EXPECT_EQ(moved.count(), c.moves);
            EXPECT_EQ(inserted.count(), c.inserts);
            EXPECT_EQ(removed.count(), c.removals);
        }
    }
}

// The signal only asks for an update. The test plays the page's part and answers it with the same
// input, and the texts must follow the language although the list is unchanged.
TEST_F(ConversationRowsTest, ALanguageChangeAsksForARebuildInTheNewLanguage) {
    ListFixture list;
    list.rows = {{.id = "g", .group = true}};
    list.build();
    FakeSources sources;
    ConversationRows rows(sources.make());
    rows.update(list.input);
    EXPECT_EQ(rowView(*rows.model(), "g").lineText(), "Grupo");
    QSignalSpy invalidated(&rows, &ConversationRows::invalidated);
    localization::UiLanguage::instance().setEnglish(true);
    EXPECT_EQ(invalidated.count(), 1);
    rows.update(list.input);
    EXPECT_EQ(rowView(*rows.model(), "g").lineText(), "Group");
    // The Row sets no minute, so the fake format prints 0, and "en" shows that the new language
    // reached the time callback too.
    EXPECT_EQ(rowView(*rows.model(), "g").timeLabel(), "0@en");
}

// ---- one row --------------------------------------------------------------------------------

TEST_F(ConversationRowsTest, TheLineUnderTheNameIsTheCallTheDraftThePreviewOrGrupo) {
    // The two sides are the user and "peer-d", the peer that summary() gives row "d", so the call
    // belongs to that row.
    ConversationRowCall call{.callId = "c1", .callerId = "peer-d", .calleeId = "me", .accepted = true};
    // Kept in a named string because the Row below stores only a pointer to its characters.
    const std::string point = ChatMapPoint::fromCoordinates(38.7, -9.1)->content().toStdString();
    struct Case {
        const char* name;
        Row row;
        const char* draft;
        bool readOnly;
        bool splitView;
        std::optional<ConversationRowCall> call;
        const char* kind;
        const char* text;
    };
    // The cases fix the precedence: an ongoing call first, then the draft, then the preview, with
    // the word for a group when it has no messages. Read-only mode drops both the call and the
    // draft, and outside the split view the call gives way to the draft.
    const std::vector<Case> cases = {
        {"preview", {.id = "d", .lastText = "até amanhã"}, nullptr, false, false, {}, "preview", "até amanhã"},
        {"draft wins", {.id = "d", .lastText = "até amanhã"}, "quase", false, false, {}, "draft", "Rascunho: quase"},
        {"no draft read-only", {.id = "d", .lastText = "oi"}, "quase", true, false, {}, "preview", "oi"},
        {"group without messages", {.id = "d", .group = true}, nullptr, false, false, {}, "group", "Grupo"},
        {"direct without messages", {.id = "d"}, nullptr, false, false, {}, "preview", ""},
        {"a shared point", {.id = "d", .lastText = point.c_str()}, nullptr, false, false, {}, "preview", "Localização"},
        {"call wins over the draft", {.id = "d"}, "quase", false, true, call, "call", "Em chamada de voz"},
        {"no call line outside the split view", {.id = "d"}, "quase", false, false, call, "draft", "Rascunho: quase"},
        {"no call line read-only", {.id = "d", .lastText = "oi"}, nullptr, true, true, call, "preview", "oi"},
    };
    for (const Case& c : cases) {
        FakeSources sources;
        if (c.draft) sources.drafts.insert(QStringLiteral("d"), QString::fromUtf8(c.draft));
        sources.call = c.call;
        // Read-only is a list setting while the split view belongs to the rows' input, so they are
        // set in different places.
        auto built = build({c.row}, sources, [&](ListFixture& l) {
            l.settings.readOnly = c.readOnly;
            l.input.splitView = c.splitView;
        });
        const ConversationRowView row = built->row("d");
        EXPECT_EQ(row.lineKind(), c.kind) << c.name;
        EXPECT_EQ(row.lineText(), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST_F(ConversationRowsTest, TheInCallLineNeedsAnAcceptedCallWithTheRowsPeer) {
    // Named locals and not temporaries, since the cases below keep pointers to them.
    const ConversationSummary direct = summary({.id = "d"});
    const ConversationSummary group = summary({.id = "g", .group = true});
    const ConversationRowCall voice{.callId = "c1", .callerId = "me", .calleeId = "peer-d", .accepted = true};
    // Starts from a fresh copy of the voice call, so a case states just how it differs and cannot
    // affect another.
    auto with = [&](auto change) {
        ConversationRowCall call = voice;
        change(call);
        return call;
    };
    struct Case {
        const char* name;
        std::optional<ConversationRowCall> call;
        const ConversationSummary* summary;
        // Three outcomes: empty means no in-call line, false a voice call and true a video call.
        std::optional<bool> video;
    };
    // The media state counts only when its call id matches. With mediaCallId "c1" on call "c1",
    // mediaVideo decides and gives video. With "c0" it is left over from another call, so the
    // call's own video flag stands even though mediaVideo is false.
    const std::vector<Case> cases = {
        {"voice, user calling", voice, &direct, false},
        {"video, peer calling", with([](auto& c) { c.callerId = "peer-d"; c.calleeId = "me"; c.video = true; }), &direct, true},
        {"not accepted yet", with([](auto& c) { c.accepted = false; }), &direct, std::nullopt},
        {"someone else's call", with([](auto& c) { c.callerId = "x"; c.calleeId = "y"; }), &direct, std::nullopt},
        {"with another person", with([](auto& c) { c.calleeId = "peer-other"; }), &direct, std::nullopt},
        {"the media of this call says video", with([](auto& c) { c.mediaCallId = "c1"; c.mediaVideo = true; }), &direct, true},
        {"the media of an old call is not this call's",
         with([](auto& c) { c.video = true; c.mediaCallId = "c0"; c.mediaVideo = false; }), &direct, true},
        {"groups never", voice, &group, std::nullopt},
        {"no call", std::nullopt, &direct, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(conversationInCallVideo(c.call, me, *c.summary, true, false), c.video) << c.name;
    // Without a user id neither side of the call can be recognised as the user, so there is no
    // peer to match with the row.
    EXPECT_EQ(conversationInCallVideo(voice, std::nullopt, direct, true, false), std::nullopt) << "no user";
}

TEST_F(ConversationRowsTest, TheTimeLabelIsTheTimeOfDayInTheUsersZoneNeverADate) {
    // 2024-01-01 in UTC; the row was last updated the evening before in São Paulo.
    async::FakeClock clock(QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC));
    // Uses the real formatter, held by shared pointer, because the callback below captures it and
    // the rows keep the callback.
    auto dateTime = std::make_shared<formatting::TrivaloDateTime>(clock, QTimeZone("America/Sao_Paulo"));
    FakeSources fake;
    // make() returns a pointer to const. The object itself was not created const, so casting that
    // away to swap one callback is well defined, and it happens before the rows receive it.
    auto sources = std::const_pointer_cast<ConversationRowSources>(fake.make());
    sources->messageTime = [dateTime](const QDateTime& instant, bool english) {
        return dateTime->time(instant, english, false);
    };
    ListFixture list;
    // 2024-01-01T02:10Z is 23:10 of 31 December in São Paulo.
    const std::int64_t minute = QDateTime(QDate(2024, 1, 1), QTime(2, 10), Qt::UTC).toSecsSinceEpoch() / 60;
    // At the clock's noon UTC it is 09:00 on 1 January in São Paulo, while the message falls on 31
    // December there. A label that switched to a date for earlier days would show it here.
    list.rows = {Row{.id = "d", .minute = minute}};
    list.build();
    ConversationRows rows(sources);
    rows.update(list.input);
    EXPECT_EQ(rowView(*rows.model(), "d").timeLabel(), "23h10");
    localization::UiLanguage::instance().setEnglish(true);
    // Same index and same input: only the language differs. The update must not skip a row just
    // because its conversation is unchanged.
    rows.update(list.input);
    EXPECT_EQ(rowView(*rows.model(), "d").timeLabel(), "11:10 PM");
}

TEST_F(ConversationRowsTest, MarksAndTheBadgeShowOnlyOnRowsThatAreNotArchived) {
    // The archived section is opened so that the archived row is in the model at all. That row has
    // unread messages and is muted and a favourite, so its empty marks come from being archived
    // and not from missing data.
    auto built = build({{.id = "all", .unread = 1234, .pinned = true, .muted = true, .favorite = true},
                        {.id = "plain"},
                        {.id = "archived", .unread = 5, .muted = true, .archived = true, .favorite = true}},
                       {}, [](ListFixture& l) { l.settings.archivedExpanded = true; });
    struct Case {
        const char* id;
        bool pinned, muted, favorite;
        const char* badge;
        bool marks;
    };
    // The badge prints the full count, 1234, without shortening or a cap, and is an empty string
    // when there is nothing to show.
    for (const Case& c : std::vector<Case>{{"all", true, true, true, "1234", true},
                                           {"plain", false, false, false, "", false},
                                           {"archived", false, false, false, "", false}}) {
        const ConversationRowView row = built->row(c.id);
        EXPECT_EQ(row.showsPinned(), c.pinned) << c.id;
        EXPECT_EQ(row.showsMuted(), c.muted) << c.id;
        EXPECT_EQ(row.showsFavorite(), c.favorite) << c.id;
        EXPECT_EQ(row.unreadBadge(), c.badge) << c.id;
        EXPECT_EQ(row.hasMarks(), c.marks) << c.id;
    }
}

TEST_F(ConversationRowsTest, PicturesNeedAUrlAndOutsideTheSessionOnlyCachedPeople) {
    struct Case {
        const char* name;
        Row row;
        bool readOnly;
        bool diskCache;
        // The user whose avatar scope is in force, or empty when there is none.
        std::optional<QString> scope;
        const char* url;
        bool picture;
        bool download;
    };
    // URL, picture and download are separate results. A read-only group keeps its URL but shows no
    // picture, even with the disk cache on. A person read-only shows one only with the cache, and
    // without downloading. Lacking a scope empties a person's URL but leaves downloading allowed,
    // since in these cases that depends on read-only mode alone.
    const std::vector<Case> cases = {
        {"group", {.id = "r", .group = true, .avatarUrl = "https://x.test/g.png"}, false, false, me,
         "https://x.test/g.png", true, true},
        {"group read-only", {.id = "r", .group = true, .avatarUrl = "https://x.test/g.png"}, true, true, me,
         "https://x.test/g.png", false, false},
        {"person, past the user's own entry", {.id = "r", .avatarUrl = "https://x.test/p.png"}, false, false, me,
         "https://x.test/p.png", true, true},
        {"person read-only, cached", {.id = "r", .avatarUrl = "https://x.test/p.png"}, true, true, me,
         "https://x.test/p.png", true, false},
        {"person read-only, no cache", {.id = "r", .avatarUrl = "https://x.test/p.png"}, true, false, me,
         "https://x.test/p.png", false, false},
        {"person without a scope", {.id = "r", .avatarUrl = "https://x.test/p.png"}, false, false, std::nullopt, "",
         false, true},
        {"person without a picture", {.id = "r"}, false, false, me, "", false, true},
    };
    for (const Case& c : cases) {
        FakeSources sources;
        sources.diskCache = c.diskCache;
        sources.scopeUserId = c.scope;
        auto built = build({c.row}, sources, [&](ListFixture& l) { l.settings.readOnly = c.readOnly; });
        const ConversationRowView row = built->row("r");
        EXPECT_EQ(row.avatarUrl(), c.url) << c.name;
        EXPECT_EQ(row.showsPicture(), c.picture) << c.name;
        EXPECT_EQ(row.avatarAllowDownload(), c.download) << c.name;
    }
}

TEST_F(ConversationRowsTest, AvatarsAreKeyedAndLabelledByKind) {
    // Lower-case titles show that the label keeps the name as written while the initials are upper
    // case. The middle words "do" and "maria" don't count.
    auto built = build({{.id = "g", .title = "Clube do livro", .group = true}, {.id = "d", .title = "ana maria souza"}});
    EXPECT_EQ(built->row("g").avatarKey(), "group-avatar-g");
    EXPECT_EQ(built->row("d").avatarKey(), "direct-avatar-d");
    EXPECT_EQ(built->row("g").avatarLabel(), "Avatar do grupo Clube do livro");
    EXPECT_EQ(built->row("d").avatarLabel(), "Avatar de ana maria souza");
    EXPECT_EQ(built->row("g").initials(), "CL");
    EXPECT_EQ(built->row("d").initials(), "AS");
    localization::UiLanguage::instance().setEnglish(true);
    // Built again after the switch, because the labels are read from the model's rows and those
    // were made in Portuguese.
    built = build({{.id = "g", .title = "Clube do livro", .group = true}, {.id = "d", .title = "Ana"}});
    EXPECT_EQ(built->row("g").avatarLabel(), "Avatar for the Clube do livro group");
    EXPECT_EQ(built->row("d").avatarLabel(), "Ana’s avatar");
}

TEST_F(ConversationRowsTest, InitialsTakeTheFirstAndLastWords) {
    // Covers names that are empty or only blanks, a single word, surrounding spaces and a no-break
    // space as separator. An initial is one UTF-16 unit: U+1F600 is stored as D83D DE00, so the
    // last case expects D83D followed by "B".
    const std::vector<std::pair<QString, QString>> cases = {
        {"", "?"},
        {" \t\n ", "?"},
        {"Ana", "A"},
        {"ana", "A"},
        {"  ana   souza  ", "AS"},
        {"ana maria souza", "AS"},
        {QStringLiteral("élia\u00a0ramos"), QStringLiteral("ÉR")},
        {QStringLiteral("\U0001F600 Bia"), QString(QChar(0xD83D)) + QStringLiteral("B")},
    };
    for (const auto& [name, initials] : cases) EXPECT_EQ(profileInitials(name), initials) << name.toStdString();
}

TEST_F(ConversationRowsTest, PresenceShowsOnlineOrLastSeenWithinTheSession) {
    const auto lastSeen = formatting::Instant::fromMillisecondsSinceEpoch(1'700'000'000'000);
    // Makes a map with one entry, for the peer of row "d". The status and the last-seen time are
    // set independently, so a case can have a time that must be ignored, as with the unknown
    // status.
    auto presence = [&](RemotePresenceStatus status, bool withTime) {
        RemotePresence p = RemotePresence::unknown(QStringLiteral("peer-d"));
        p.status = status;
        if (withTime) p.lastSeen = lastSeen;
        return QHash<QString, RemotePresence>{{QStringLiteral("peer-d"), p}};
    };
    struct Case {
        const char* name;
        QHash<QString, RemotePresence> map;
        bool readOnly = false;
        bool localHistory = false;
        bool authenticated = true;
        bool group = false;
        const char* kind = "";
    };
    // A case without a kind expects no presence. Local history hides it only while the session is
    // not authenticated; the last two cases differ in that flag alone.
    const std::vector<Case> cases = {
        {.name = "online", .map = presence(RemotePresenceStatus::online, false), .kind = "online"},
        {.name = "offline with a time", .map = presence(RemotePresenceStatus::offline, true), .kind = "last-seen"},
        {.name = "offline without a time", .map = presence(RemotePresenceStatus::offline, false)},
        {.name = "unknown", .map = presence(RemotePresenceStatus::unknown, true)},
        {.name = "no entry", .map = {}},
        {.name = "read-only", .map = presence(RemotePresenceStatus::online, false), .readOnly = true},
        {.name = "history before the session is confirmed", .map = presence(RemotePresenceStatus::online, false),
         .localHistory = true, .authenticated = false},
        {.name = "history in a confirmed session", .map = presence(RemotePresenceStatus::online, false),
         .localHistory = true, .kind = "online"},
    };
    // Read-only is part of the settings and local history part of the input, and either can
    // suppress presence that the map does contain.
    for (const Case& c : cases) {
        FakeSources sources;
        sources.presence = c.map;
        sources.authenticated = c.authenticated;
        auto built = build({{.id = "d"}}, sources, [&](ListFixture& l) {
            l.settings.readOnly = c.readOnly;
            l.input.usesLocalHistory = c.localHistory;
        });
        const ConversationRowView row = built->row("d");
        EXPECT_EQ(row.presenceKind(), c.kind) << c.name;
        if (row.presenceKind() == "online") {
            EXPECT_EQ(row.presenceText(), "Online") << c.name;
        }
        if (row.presenceKind() == "last-seen") {
            EXPECT_EQ(row.lastSeenAt(), lastSeen.toDateTime()) << c.name;
        }
    }
    // The presence of the group's members is never a row's.
    FakeSources sources;
    sources.presence = presence(RemotePresenceStatus::online, false);
    // "ana" is the other member summary() puts in a group. She gets an online entry under her own
    // key, so a row that looked up group members would show it.
    sources.presence.insert(QStringLiteral("ana"), sources.presence.value(QStringLiteral("peer-d")));
    EXPECT_EQ(build({{.id = "g", .group = true}}, sources)->row("g").presenceKind(), "");
    // Without a signed-in user there is no other member to look up.
    sources.userId.reset();
    // The map still says "peer-d" is online. The row stays blank because the other member is found
    // by leaving out the user, whose id is now unknown.
    EXPECT_EQ(build({{.id = "d"}}, sources)->row("d").presenceKind(), "");
}

TEST_F(ConversationRowsTest, ANewPresenceMapReachesRowsThatKeptTheirPlace) {
    // Shared between the test and the callback, so its contents can be replaced after the rows
    // were made.
    auto map = std::make_shared<QHash<QString, RemotePresence>>();
    auto set = [&](const char* user, RemotePresenceStatus status) {
        QHash<QString, RemotePresence> next = *map;  // a new map, as the provider hands one over
        RemotePresence p = RemotePresence::unknown(QString::fromUtf8(user));
        p.status = status;
        p.lastSeen = formatting::Instant::fromMillisecondsSinceEpoch(1'700'000'000'000);
        next.insert(p.userId, p);
        *map = next;
    };
    set("peer-a", RemotePresenceStatus::online);
    FakeSources fake;
    auto sources = std::const_pointer_cast<ConversationRowSources>(fake.make());
    // Reads the map at each call. The callback from make() holds a copy taken when it was made and
    // would go on returning the first map.
    sources->presence = [map] { return *map; };
    ListFixture list;
    list.rows = {{.id = "a", .minute = 2}, {.id = "b", .minute = 1}};
    list.build();
    ConversationRows rows(sources);
    rows.update(list.input);
    EXPECT_EQ(rowView(*rows.model(), "a").presenceKind(), "online");
    EXPECT_EQ(rowView(*rows.model(), "b").presenceKind(), "");

    set("peer-a", RemotePresenceStatus::offline);
    set("peer-b", RemotePresenceStatus::online);
    // The list has not been rebuilt, so the index, display and positions are the same as before.
    // Only the presence differs, and both rows must still pick it up.
    rows.update(list.input);
    EXPECT_EQ(rowView(*rows.model(), "a").presenceKind(), "last-seen");
    EXPECT_EQ(rowView(*rows.model(), "b").presenceKind(), "online");

    // The rows swap places under the same map: each keeps its own presence.
    list.rows[1].minute = 3;
    // Minute 3 puts "b" above "a", at 2. Presence remembered by position would now appear on the
    // wrong row.
    list.build();
    rows.update(list.input);
    EXPECT_EQ(rowView(*rows.model(), "a").presenceKind(), "last-seen");
    EXPECT_EQ(rowView(*rows.model(), "b").presenceKind(), "online");
}

TEST_F(ConversationRowsTest, TheActionsMenuNamesEachToggleAndKnowsWhatIsAllowed) {
    struct Case {
        const char* name;
        Row row;
        bool readOnly = false;
        bool pending = false;
        bool api = true;
        bool clearGroup = false;
        bool enabled = true;
        // In the order pin, mute, archive, favourite. Each text names what a tap would do, so a
        // pinned row offers to unpin.
        std::vector<QString> texts{};
        bool deleteShown = false, deleteEnabled = false, clearShown = false, clearEnabled = false, leaveShown = false;
    };
    // Deleting belongs to direct chats; clearing and leaving belong to groups. Without the API,
    // delete is shown but disabled, and so is clear without a clear action. An action in flight
    // and read-only mode turn off actionsEnabled but leave deleteEnabled true, so whoever draws
    // the menu has to consider both.
    const std::vector<Case> cases = {
        {.name = "direct, plain", .row = {.id = "r"}, .texts = {"Fixar", "Silenciar", "Arquivar", "Favoritar"},
         .deleteShown = true, .deleteEnabled = true},
        {.name = "direct, every flag", .row = {.id = "r", .pinned = true, .muted = true, .favorite = true},
         .texts = {"Desafixar", "Ativar som", "Arquivar", "Remover dos favoritos"}, .deleteShown = true,
         .deleteEnabled = true},
        {.name = "archived", .row = {.id = "r", .archived = true}, .texts = {"Fixar", "Silenciar", "Desarquivar", "Favoritar"},
         .deleteShown = true, .deleteEnabled = true},
        {.name = "direct without the API", .row = {.id = "r"}, .api = false,
         .texts = {"Fixar", "Silenciar", "Arquivar", "Favoritar"}, .deleteShown = true},
        {.name = "group", .row = {.id = "r", .group = true}, .texts = {"Fixar", "Silenciar", "Arquivar", "Favoritar"},
         .clearShown = true, .leaveShown = true},
        {.name = "group with a clear action", .row = {.id = "r", .group = true}, .clearGroup = true,
         .texts = {"Fixar", "Silenciar", "Arquivar", "Favoritar"}, .clearShown = true, .clearEnabled = true,
         .leaveShown = true},
        {.name = "action in flight", .row = {.id = "r"}, .pending = true, .enabled = false,
         .texts = {"Fixar", "Silenciar", "Arquivar", "Favoritar"}, .deleteShown = true, .deleteEnabled = true},
        {.name = "read-only", .row = {.id = "r"}, .readOnly = true, .enabled = false,
         .texts = {"Fixar", "Silenciar", "Arquivar", "Favoritar"}, .deleteShown = true, .deleteEnabled = true},
    };
    for (const Case& c : cases) {
        FakeSources sources;
        sources.api = c.api;
        sources.clearGroup = c.clearGroup;
        auto built = build({c.row}, sources, [&](ListFixture& l) {
            l.settings.readOnly = c.readOnly;
            // An archived row is not among the main rows, so its case switches to the archived
            // filter to have the row in the model.
            l.settings.filter = c.row.archived ? ConversationFilter::archived : ConversationFilter::all;
            if (c.pending) l.input.pendingActionIds = {QStringLiteral("r")};
            // Added in every case: an action in flight for another conversation must not disable
            // this row's menu.
            l.input.pendingActionIds.insert(QStringLiteral("someone-else"));
        });
        const ConversationRowView row = built->row("r");
        EXPECT_EQ(row.actionsEnabled(), c.enabled) << c.name;
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        EXPECT_EQ((std::vector<QString>{row.pinText(), row.muteText(), row.archiveText(), row.favoriteText()}), c.texts)
            << c.name;
        EXPECT_EQ(row.deleteShown(), c.deleteShown) << c.name;
        EXPECT_EQ(row.deleteEnabled(), c.deleteEnabled) << c.name;
        EXPECT_EQ(row.clearGroupShown(), c.clearShown) << c.name;
        EXPECT_EQ(row.clearGroupEnabled(), c.clearEnabled) << c.name;
        EXPECT_EQ(row.leaveGroupShown(), c.leaveShown) << c.name;
    }
}

TEST_F(ConversationRowsTest, TheFoldersMenuOffersEachFolderToAddOrRemove) {
    // While no folder exists there is nothing to offer, so the menu is not shown.
    auto built = build({{.id = "a"}, {.id = "b"}});
    EXPECT_FALSE(built->row("a").foldersShown());

    built = build({{.id = "a"}, {.id = "b"}}, {}, [](ListFixture& l) {
        const auto work = l.folders.create(QStringLiteral("Trabalho"));
        const auto home = l.folders.create(QStringLiteral("Casa"));
        l.folders.setMembership(QStringLiteral("a"), work->id, true);
        // Leaves no folder selected, so the list isn't narrowed to one and "b", which is in
        // neither, has a row to look at.
        l.folders.select(std::nullopt);
        // A fatal check inside a lambda leaves only the lambda. The test itself would go on to
        // build the list.
        ASSERT_TRUE(home);
    });
    const ConversationRowView a = built->row("a");
    const ConversationRowView b = built->row("b");
    EXPECT_TRUE(a.foldersShown());
    EXPECT_TRUE(a.foldersEnabled());
    // Ids and texts are parallel lists in the order of the folders, so an entry's position links
    // its label to the folder it acts on.
    EXPECT_EQ(a.folderIds(),
              (QStringList{built->list.folders.folders().first().id, built->list.folders.folders().last().id}));
    // Membership decides the wording for each folder and row: "a" is in the first folder only, so
    // it can leave that one and join the other, while "b" can join both.
    EXPECT_EQ(a.folderTexts(), (QStringList{"Remover de Trabalho", "Adicionar a Casa"}));
    EXPECT_EQ(b.folderTexts(), (QStringList{"Adicionar a Trabalho", "Adicionar a Casa"}));

    built = build({{.id = "a"}}, {}, [](ListFixture& l) {
        l.folders.create(QStringLiteral("Trabalho"));
        l.folders.select(std::nullopt);
        l.settings.readOnly = true;
    });
    // Read-only mode keeps the menu visible and disables it, unlike the case without folders,
    // which hides it.
    EXPECT_TRUE(built->row("a").foldersShown());
    EXPECT_FALSE(built->row("a").foldersEnabled());
}

TEST_F(ConversationRowsTest, SelectionActiveRowAndLongPress) {
    struct Case {
        const char* name;
        bool group;
        // Ids selected anywhere in the list, not just the row under test.
        QSet<QString> selected;
        bool readOnly;
        const char* longPress;
        bool checked, selectionMode;
    };
    // Selection mode is on for a row as soon as some row is selected, while checked is about the
    // row itself: with "other" selected, "r" is in selection mode but unchecked. A group's long
    // press opens the preview only until selecting has begun.
    const std::vector<Case> cases = {
        {"direct starts selecting", false, {}, false, "select", false, false},
        {"group opens its preview", true, {}, false, "preview", false, false},
        {"group while selecting", true, {"other"}, false, "select", false, true},
        {"selected direct", false, {"r"}, false, "select", true, true},
        {"read-only has none", true, {}, true, "", false, false},
    };
    for (const Case& c : cases) {
        auto built = build({{.id = "r", .group = c.group}, {.id = "other"}}, {}, [&](ListFixture& l) {
            l.settings.readOnly = c.readOnly;
            l.input.selectedIds = c.selected;
        });
        const ConversationRowView row = built->row("r");
        EXPECT_EQ(row.longPressAction(), c.longPress) << c.name;
        EXPECT_EQ(row.checked(), c.checked) << c.name;
        EXPECT_EQ(row.selectionMode(), c.selectionMode) << c.name;
        // No conversation is active in these cases, so being selected comes down to being checked.
        EXPECT_EQ(row.selected(), c.checked) << c.name;
    }
    auto built = build({{.id = "r"}, {.id = "other"}}, {},
                       [](ListFixture& l) { l.input.activeConversationId = QStringLiteral("r"); });
    EXPECT_TRUE(built->row("r").active());
    // The active conversation counts as selected although it isn't in selectedIds; selected()
    // covers both reasons.
    EXPECT_TRUE(built->row("r").selected());
    EXPECT_FALSE(built->row("other").active());
    EXPECT_FALSE(built->row("other").selected());
}

TEST_F(ConversationRowsTest, RowsShowTheListsNameSoTheOwnConversationIsYou) {
    // The title "Notas" must not appear. The name comes from selfName, which ListFixture::build
    // sets to "Você", and the initial follows the displayed name: "V" and not "N".
    auto built = build({{.id = "self", .title = "Notas", .self = true}, {.id = "d", .title = "Bia"}});
    EXPECT_EQ(built->row("self").displayName(), "Você");
    EXPECT_EQ(built->row("self").initials(), "V");
    EXPECT_EQ(built->row("d").displayName(), "Bia");
}

// ---- the empty state ------------------------------------------------------------------------

TEST_F(ConversationRowsTest, TheEmptyStateFollowsTheSearchThenTheFilterThenTheFolder) {
    struct Case {
        const char* name;
        const char* search;
        ConversationFilter filter;
        bool folder;
        bool readOnly;
        const char* title;
        const char* primary;
        const char* action;
        bool primaryEnabled;
        const char* secondary;
    };
    // The first case sets a search, a filter and a folder together and the search wins; a later
    // one shows the filter winning over the folder. A search of blanks counts as none. Read-only
    // mode disables starting a conversation, but the ways back to a fuller list stay enabled, as
    // the read-only folder and unread cases show.
    const std::vector<Case> cases = {
        {"search", "zé", ConversationFilter::unread, true, false, "Nenhuma conversa encontrada", "Limpar pesquisa",
         "clear-search", true, ""},
        {"blank search is no search", "   ", ConversationFilter::all, false, false, "Nenhuma conversa ainda",
         "Nova conversa", "new-conversation", true, "Criar grupo"},
        {"read-only start", "", ConversationFilter::all, false, true, "Nenhuma conversa ainda", "Nova conversa",
         "new-conversation", false, "Criar grupo"},
        {"folder", "", ConversationFilter::all, true, true, "Nenhuma conversa nesta pasta", "Ver todas", "show-all",
         true, ""},
        {"filter wins over folder", "", ConversationFilter::muted, true, false, "Nenhuma conversa silenciada",
         "Limpar filtro", "clear-filter", true, ""},
        {"unread", "", ConversationFilter::unread, false, true, "Nenhuma conversa não lida", "Limpar filtro",
         "clear-filter", true, ""},
        {"pinned", "", ConversationFilter::pinned, false, false, "Nenhuma conversa fixada", "Limpar filtro",
         "clear-filter", true, ""},
        {"favorites", "", ConversationFilter::favorites, false, false, "Nenhuma conversa favorita", "Limpar filtro",
         "clear-filter", true, ""},
        {"archived", "", ConversationFilter::archived, false, false, "Nenhuma conversa arquivada", "Limpar filtro",
         "clear-filter", true, ""},
        {"groups", "", ConversationFilter::groups, false, false, "Nenhum grupo nesta lista", "Limpar filtro",
         "clear-filter", true, ""},
    };
    for (const Case& c : cases) {
        // The empty state depends on the settings and on whether a folder is selected, so the
        // function is called directly without building a list.
        ConversationListSettings settings;
        settings.searchText = QString::fromUtf8(c.search);
        settings.filter = c.filter;
        settings.readOnly = c.readOnly;
        const ConversationEmptyView view = conversationEmptyView(settings, c.folder);
        EXPECT_EQ(view.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(view.primaryLabel, QString::fromUtf8(c.primary)) << c.name;
        EXPECT_EQ(view.primaryAction, c.action) << c.name;
        EXPECT_EQ(view.primaryEnabled, c.primaryEnabled) << c.name;
        EXPECT_EQ(view.secondaryLabel, QString::fromUtf8(c.secondary)) << c.name;
        // The secondary action is compared only where a button is offered, because these cases say
        // nothing about its value when the label is empty.
        if (!view.secondaryLabel.isEmpty()) {
            EXPECT_EQ(view.secondaryAction, "create-group") << c.name;
            EXPECT_EQ(view.secondaryEnabled, !c.readOnly) << c.name;
        }
    }
}

TEST_F(ConversationRowsTest, AnEmptyListIsOneEmptyStateEntryInTheActiveLanguage) {
    // The one conversation is archived and has nothing unread, so the filter leaves no row. The
    // single expected key also shows that no archived header appears beside the empty state.
    auto built = build({{.id = "a", .archived = true}}, {}, [](ListFixture& l) {
        l.settings.filter = ConversationFilter::unread;
    });
    ASSERT_EQ(keys(built->model()), std::vector<std::string>{"conversation-filter-empty"});
    EXPECT_EQ(value(built->model(), "conversation-filter-empty", "kind").toString(), "empty");
    const auto view = value(built->model(), "conversation-filter-empty", "empty").value<ConversationEmptyView>();
    EXPECT_EQ(view.title, "Nenhuma conversa não lida");
    EXPECT_EQ(view.message, "Não existem conversas com este filtro.");

    localization::UiLanguage::instance().setEnglish(true);
    ConversationListSettings settings;
    // Made after the language switch, as the texts are chosen when the view is built. The default
    // settings have no search and no filter, which gives the starting state.
    const ConversationEmptyView english = conversationEmptyView(settings, false);
    EXPECT_EQ(english.title, "No chats yet");
    EXPECT_EQ(english.message, "Start a chat or bring people together in a new group.");
    EXPECT_EQ(english.primaryLabel, "New chat");
    EXPECT_EQ(english.secondaryLabel, "Create group");
    settings.searchText = QStringLiteral("x");
    EXPECT_EQ(conversationEmptyView(settings, false).message, "Try searching for another name or message.");
}

// ---- the app's sources -----------------------------------------------------------------------

TEST_F(ConversationRowsTest, TheAppsSourcesFeedTheRowsAndAskForRebuilds) {
    async::FakeClock clock;
    // The container and the test share this object, so the test can edit a draft later and see the
    // rows react.
    auto drafts = std::make_shared<ConversationDrafts>();
    RemotePresence online = RemotePresence::unknown(QStringLiteral("peer-d"));
    online.status = RemotePresenceStatus::online;
    // Overrides each provider with a fixed value, so no real session or network is involved. The
    // container is declared before the rows and therefore destroyed after them.
    state::ProviderContainer container{{
        state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&clock)),
        state::overrideWithValue(conversationDraftsProvider, drafts),
        state::overrideWithValue(conversationPresenceProvider, QHash<QString, RemotePresence>{{online.userId, online}}),
        state::overrideWithValue(profile::avatarSessionScopeProvider,
                                 std::optional<profile::AvatarSessionScope>(profile::AvatarSessionScope{me, 1, true})),
        state::overrideWithValue(profile::avatarDiskCacheEnabledProvider, true),
        state::overrideWithValue(auth::sessionAuthStateProvider, auth::AuthState::signedIn(me, 1)),
        state::overrideWithValue(config::useApiServicesProvider, true),
    }};
    // The sources here are the app's own, wired to the container, in place of the FakeSources used
    // above.
    auto rows = makeConversationRows(container);
    ListFixture list;
    list.rows = {{.id = "d", .lastText = "oi", .avatarUrl = "https://x.test/p.png"}, {.id = "g", .group = true}};
    list.build();
    rows->update(list.input);
    ConversationRowView row = rowView(*rows->model(), "d");
    EXPECT_EQ(row.presenceKind(), "online");
    EXPECT_EQ(row.avatarUrl(), "https://x.test/p.png");
    EXPECT_EQ(row.lineText(), "oi");
    EXPECT_TRUE(row.deleteEnabled());
    EXPECT_FALSE(rowView(*rows->model(), "g").clearGroupEnabled()) << "no clear action is provided yet";
    // Checks only that there is a label. The exact text depends on the real format and the zone in
    // force.
    EXPECT_FALSE(row.timeLabel().isEmpty());

    // Attached after the first update, so the count covers just the draft edit.
    QSignalSpy invalidated(rows.get(), &ConversationRows::invalidated);
    drafts->update(QStringLiteral("d"), QStringLiteral("já vou"));
    // One edit gives one request to rebuild; the line changes after the update that answers it.
    EXPECT_EQ(invalidated.count(), 1);
    rows->update(list.input);
    EXPECT_EQ(rowView(*rows->model(), "d").lineText(), "Rascunho: já vou");
}

// What the app logs while it lives, from every category and level.
class LogLines {
public:
    // The captured lines are shared by all instances, so they are cleared first; otherwise lines
    // from an earlier capture would show up in this one.
    LogLines() {
        lines().clear();
        // Qt takes a plain function pointer here, so the lambda cannot capture anything and has to
        // reach the list through a static function. The call returns the handler that was in place
        // before.
        _previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            lines().append(text);
        });
    }
    // Puts the earlier handler back, so messages from later tests go where they went before.
    ~LogLines() { qInstallMessageHandler(_previous); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler _previous;
};

// Signed out or while a session is restored, the list shows the retained history over the
// process scope, where no session's presence exists: the rows ask nothing of a session there.
TEST_F(ConversationRowsTest, RowsOverTheProcessScopeAskNoSessionForPresence) {
    async::FakeClock clock;
    // No override is given for conversationPresenceProvider, unlike in the test above. The session
    // is signed out and the avatar scope is empty, as in the process scope.
    state::ProviderContainer container{{
        state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&clock)),
        state::overrideWithValue(conversationDraftsProvider, std::make_shared<ConversationDrafts>()),
        state::overrideWithValue(profile::avatarSessionScopeProvider, std::optional<profile::AvatarSessionScope>()),
        state::overrideWithValue(profile::avatarDiskCacheEnabledProvider, true),
        state::overrideWithValue(auth::sessionAuthStateProvider, auth::AuthState::signedOut()),
        state::overrideWithValue(config::useApiServicesProvider, true),
    }};
    // Started before the rows are made, so anything logged while they are wired up or updated is
    // caught.
    LogLines log;
    auto rows = makeConversationRows(container);
    ListFixture list;
    list.rows = {{.id = "d", .lastText = "oi"}};
    list.build();
    rows->update(list.input);
    EXPECT_EQ(rowView(*rows->model(), "d").presenceKind(), QString());
    // An empty presence alone wouldn't prove that nothing was asked, since a failed lookup could
    // give the same result. The empty log also rules out a lookup that complained along the way.
    EXPECT_EQ(LogLines::lines(), QStringList{});
}

}  // namespace
}  // namespace trivalo::conversations
