/*
 * Puts rows from buildChatMessageRows into the list model and checks what a view would see: role
 * names, role values, row ids and change signals. setItems takes a complete new list each time,
 * and the model has to report just what came, left or changed since the last one. For that the
 * same message must be recognised from build to build, which is why messages that share a chat
 * identity still need different row ids.
 */
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"

#include "chat_row_fixtures.h"
#include "core/formatting/chat_date_labels.h"
#include "core/formatting/trivalo_date_time.h"
#include "support/fake_clock.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <set>

namespace trivalo::conversations {
namespace {

using test::kMinute;
using test::message;

class ChatMessageRowsModelTest : public ::testing::Test {
protected:
    std::vector<ChatMessageRow> rows(QList<ChatMessage> messages, bool loadingOlder = false,
                                     QSet<QString> selected = {}) const {
        ChatRowsInput in;
        in.messages = std::move(messages);
        in.userId = QStringLiteral("me");
        in.loadingOlder = loadingOlder;
        in.selectedKeys = std::move(selected);
        in.dateLabels = &labels;
        in.zone = QTimeZone::utc();
        return buildChatMessageRows(in);
    }

    // QHash::key looks a role number up by its name. For a name the model lacks it gives 0, which
    // is Qt::DisplayRole, so an unknown role shows up as a wrong value, not as an error of its
    // own.
    QVariant value(int row, const char* role) const {
        const QHash<int, QByteArray> names = model->roleNames();
        return model->data(model->index(row), names.key(role));
    }

    // dateTime is built from the clock and labels from dateTime, so this order must stay.
    async::FakeClock clock;
    formatting::TrivaloDateTime dateTime{clock, QTimeZone::utc()};
    formatting::ChatDateLabels labels{dateTime, nullptr, true};
    std::unique_ptr<ChatMessageRows> model = makeChatMessageRows();
};

TEST_F(ChatMessageRowsModelTest, TheDelegatesRoleNamesAreAllThere) {
    const QHash<int, QByteArray> names = model->roleNames();
    // A set drops repeats: if two role numbers shared a name, it would come out smaller than the
    // hash, which the last check compares.
    const std::set<QByteArray> have(names.begin(), names.end());
    for (const char* role :
         {"rowId", "rowKind", "identity", "searchIdentity", "own", "deleted", "edited", "forwarded", "starred", "pinned",
          "selected", "highlighted", "selecting", "sectionLabel", "dayLabel", "blockStart", "continuation", "authorName",
          "authorUserId", "authorAvatarUrl", "authorAvatarRevision", "accessibleName", "accessibleHint", "hasActions",
          "timeText", "statusMark", "retryEnabled", "retrying", "mainBlock", "text", "cardTitle", "cardSubtitle",
          "hasReply", "replySenderName", "replyText", "replyTargetIdentity", "attachmentCount", "attachmentIds",
          "legacyAttachment", "legacyAttachmentId", "legacyAttachmentName", "legacyAttachmentSize",
          "legacyAttachmentImage", "legacyAttachmentColor",
          "reactions", "outboxState", "compactVoice", "emphasis", "hasStatusReply"}) {
        EXPECT_TRUE(have.count(role)) << role;
    }
    EXPECT_EQ(have.size(), std::size_t(names.size())) << "each role name once";
}

TEST_F(ChatMessageRowsModelTest, ANewBuildArrivesAsRowChangesNeverAsAReset) {
    const ChatMessage a = message({.id = "a", .clientId = "ka", .sender = "me"});
    const ChatMessage b = message({.id = "b", .micros = kMinute});
    const ChatMessage c = message({.id = "c", .micros = 2 * kMinute});
    model->setItems(rows({a, b}));
    ASSERT_EQ(model->rowCount(), 2);
    // "a" has both ids, and the client's becomes the row id. Selection further down uses the
    // server form instead, server:b.
    EXPECT_EQ(value(0, "rowId"), QVariant(QStringLiteral("ka")));
    // Enums reach the view as plain numbers: 1 is a message row here, and the loader reads 0
    // below.
    EXPECT_EQ(value(0, "rowKind"), QVariant(1));
    EXPECT_EQ(value(0, "mainBlock"), QVariant(1));
    EXPECT_EQ(value(0, "statusMark"), QVariant(QStringLiteral("sent")));
    EXPECT_EQ(value(1, "attachmentCount"), QVariant(0));

    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    // Older messages start loading, a new one arrives and the user selects "b".
    model->setItems(rows({a, b, c}, true, {QStringLiteral("server:b")}));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 2);  // the loader on top, "c" at the end
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    // The rows are now loader, a, b, c. An index of 3 also shows that the loader went in first, as
    // "c" would otherwise have been signalled at 2.
    EXPECT_EQ(inserted[1][1].toInt(), 3);
    EXPECT_EQ(value(0, "rowId"), QVariant(chatOlderLoaderRowId));
    EXPECT_EQ(value(0, "rowKind"), QVariant(0));
    // Only "b" changed among the rows that stayed.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(value(2, "selected"), QVariant(true));

    // The confirmed copy of "a" keeps its row: same client id, same chat identity.
    const ChatMessage aConfirmed = message({.id = "a2", .clientId = "ka", .sender = "me"});
    // Just this spy is cleared. `removed` still counts from the start, so the 1 below covers both
    // updates.
    changed.clear();
    model->setItems(rows({aConfirmed, b, c}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1) << "only the loader leaves";
    EXPECT_EQ(value(0, "rowId"), QVariant(QStringLiteral("ka")));
    EXPECT_EQ(value(0, "searchIdentity"), QVariant(QStringLiteral("server:a2")));
}

TEST_F(ChatMessageRowsModelTest, MessagesThatShareAChatIdentityKeepARowEach) {
    // Two senders whose devices picked the same client id, and two copies of one server id.
    model->setItems(rows({message({.id = "", .clientId = "k", .sender = "ana"}),
                          message({.id = "", .clientId = "k", .sender = "bia", .micros = kMinute}),
                          message({.id = "s", .sender = "caio", .micros = 2 * kMinute}),
                          message({.id = "s", .sender = "caio", .micros = 3 * kMinute})}));
    ASSERT_EQ(model->rowCount(), 4);
    QStringList ids;
    for (int row = 0; row < model->rowCount(); ++row) ids.append(model->idAt(row));
    // The first holder of a chat identity keeps it as its row id; a later one falls back to its
    // search identity. For bia that is client:3:biak, the 3 being the length of "bia".
    EXPECT_EQ(ids, (QStringList{QStringLiteral("k"), QStringLiteral("client:3:biak"), QStringLiteral("s"),
                                QStringLiteral("server:s")}));
    // The keys of their parts still follow the chat identity.
    EXPECT_EQ(value(1, "identity"), QVariant(QStringLiteral("k")));
}

}  // namespace
}  // namespace trivalo::conversations
