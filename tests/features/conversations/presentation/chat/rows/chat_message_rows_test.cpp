/*
 * Builds rows from hand-made messages with buildChatMessageRows and checks the fields a chat view
 * shows, such as day labels, group blocks, the main block, quotes, retries, reactions and voice
 * notes. The usual path is input(), which fills a ChatRowsInput with the fixture's labels and
 * zone, then a change to that input or to a message's fields, a build, and a look at the resulting
 * rows, often found by chat identity. Clock, zone and user are fixed, so the expected texts can be
 * written out. Two tests near the end call chatAttachmentSizeText and chatReactionAction directly.
 */
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"

#include "chat_row_fixtures.h"
#include "core/formatting/chat_date_labels.h"
#include "core/formatting/trivalo_date_time.h"
#include "core/localization/ui_language.h"
#include "features/conversations/domain/chat_map_point.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"
#include "features/conversations/presentation/chat/rows/chat_reaction_action.h"
#include "support/fake_clock.h"

#include <QTimeZone>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using test::kMinute;
using test::message;
using test::Msg;

const QTimeZone kSaoPaulo("America/Sao_Paulo");  // UTC-3 all year in 2025
const QString me = QStringLiteral("me");

// Lets the tables hold plain UTF-8 literals: std::string compares with const char* by content, and
// a failure prints readable text.
std::string u(const QString& text) { return text.toStdString(); }

class ChatMessageRowsTest : public ::testing::Test {
protected:
    // The language is a process-wide setting. Without this, a test that turns English on would
    // change the Portuguese texts that later tests expect.
    void TearDown() override { localization::UiLanguage::instance().setEnglish(false); }

    ChatRowsInput input(QList<ChatMessage> messages) const {
        ChatRowsInput in;
        in.messages = std::move(messages);
        in.userId = me;
        in.dateLabels = &labels;
        in.zone = kSaoPaulo;
        // Granted for all messages by default; the test of deleted messages puts in its own answer
        // to see the refusal.
        in.canDeleteMessage = [](const ChatMessage&) { return true; };
        return in;
    }

    // Finds a row by chat identity, not by row id. When none matches it records a failure and
    // returns the first row, so the other checks still run; `rows` must not be empty, or front()
    // is undefined. The reference points into `rows` and ends when that vector is assigned again.
    static const ChatMessageRow& row(const std::vector<ChatMessageRow>& rows, const char* identity) {
        for (const ChatMessageRow& r : rows) {
            if (r.identity == QString::fromUtf8(identity)) return r;
        }
        ADD_FAILURE() << "no row " << identity;
        return rows.front();
    }

    // "Today" is 2 March 2025 in São Paulo.
    async::FakeClock clock{QDateTime(QDate(2025, 3, 2), QTime(12, 0), kSaoPaulo)};
    // Built from the clock above and used by `labels` below, so the three must keep this order.
    formatting::TrivaloDateTime dateTime{clock, kSaoPaulo};
    formatting::ChatDateLabels labels{dateTime, nullptr, true};
};

TEST_F(ChatMessageRowsTest, ALoaderRowLeadsWhileOlderMessagesLoad) {
    ChatRowsInput in = input({message({.id = "s1"})});
    in.loadingOlder = true;
    const std::vector<ChatMessageRow> rows = buildChatMessageRows(in);
    // Two rows for one message: the loader takes row 0 and has no message behind it, so row
    // numbers no longer equal message indexes.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].rowKind, ChatRowKind::loader);
    EXPECT_EQ(rows[0].rowId, QStringLiteral("older-loader"));
    EXPECT_EQ(rows[1].rowKind, ChatRowKind::message);
    // The first message still opens the day, whatever leads it.
    EXPECT_FALSE(rows[1].dayLabel.isEmpty());
}

TEST_F(ChatMessageRowsTest, DayLabelsFollowTheLocalDayNotUtcs) {
    // base() is 12:00Z on 1 March: 09:00 in São Paulo.
    const std::vector<ChatMessageRow> rows = buildChatMessageRows(input({
        message({.id = "feb", .micros = -48 * 60 * kMinute}),
        message({.id = "evening", .micros = 11 * 60 * kMinute}),       // 20:00 local, 23:00Z
        message({.id = "late", .micros = 13 * 60 * kMinute}),          // 22:00 local, 01:00Z next UTC day
        message({.id = "after-midnight", .micros = 15 * 60 * kMinute + 10 * kMinute}),  // 00:10 local
        message({.id = "morning", .micros = 22 * 60 * kMinute}),       // 07:00 local, same UTC day as "late"
    }));
    // Each entry is identity=label, with nothing after the sign where a message opens no day.
    // "late" is 22:00 on 1 March locally and stays under "Ontem" although UTC has already reached
    // 2 March; a day taken from UTC would have given it a label of its own. The name hides the
    // fixture's `labels`, which input() has already used.
    QStringList labels;
    for (const ChatMessageRow& r : rows) labels.append(r.identity + QLatin1Char('=') + r.dayLabel);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("feb=27/02/2025"), QStringLiteral("evening=Ontem"), QStringLiteral("late="),
                                   QStringLiteral("after-midnight=Hoje"), QStringLiteral("morning=")}));
    // 23:00Z less the three hours of São Paulo.
    EXPECT_EQ(row(rows, "evening").timeText, QStringLiteral("20h00"));
}

TEST(ChatMessageRowTimesTest, TimesAndDaysAcrossAClockChange) {
    // New York moves from 02:00 EST to 03:00 EDT on 9 March 2025: that day has 23 hours.
    const QTimeZone newYork("America/New_York");
    // Today is 12 March, so the 11th reads "Ontem" and the earlier days show their dates.
    async::FakeClock clock{QDateTime(QDate(2025, 3, 12), QTime(12, 0), newYork)};
    formatting::TrivaloDateTime dateTime{clock, newYork};
    formatting::ChatDateLabels labels{dateTime, nullptr, true};
    // Takes the time in UTC. The result of Instant::utc is dereferenced unchecked, so pass only
    // valid dates and times.
    auto at = [](const char* id, int day, int hour, int minute) {
        ChatMessage::Fields f = test::fields({.id = id});
        f.createdAt = *formatting::Instant::utc(2025, 3, day, hour, minute);
        return ChatMessage(f);
    };
    ChatRowsInput in;
    in.messages = {at("sat", 8, 23, 30),          // 18:30 EST on the 8th
                   at("before", 9, 6, 30),        // 01:30 EST on the 9th
                   at("after", 9, 7, 30),         // 03:30 EDT on the 9th
                   at("late", 10, 3, 59),         // 23:59 EDT on the 9th
                   at("next", 10, 5, 30),         // 01:30 EDT on the 10th
                   at("same-minute", 11, 5, 30)}; // 01:30 EDT on the 11th
    in.dateLabels = &labels;
    in.zone = newYork;
    QStringList shown;
    for (const ChatMessageRow& r : buildChatMessageRows(in)) shown.append(r.identity + QLatin1Char(' ') + r.timeText + QLatin1Char(' ') + r.dayLabel);
    // At 06:30Z "before" and at 05:30Z "next" both read 01h30, because the offset goes from -5 to
    // -4 hours between them. One offset for the entire list would put one side an hour off: with
    // -5, "late" at 03:59Z would read 22h59. "after" and "late" share the 9th with "before" and so
    // open no day.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("sat 18h30 08/03/2025"), QStringLiteral("before 01h30 09/03/2025"),
                                  QStringLiteral("after 03h30 "), QStringLiteral("late 23h59 "),
                                  QStringLiteral("next 01h30 10/03/2025"), QStringLiteral("same-minute 01h30 Ontem")}));
}

TEST_F(ChatMessageRowsTest, AnOlderSearchResultLeadsUnderItsOwnSections) {
    ChatRowsInput in = input({message({.id = "old", .micros = 0}), message({.id = "r1", .micros = kMinute}),
                              message({.id = "r2", .micros = 2 * kMinute})});
    // Says that the first message is a search result from further back and the rest are the recent
    // ones, so two sections appear over one list.
    in.searchOlderFirst = true;
    std::vector<ChatMessageRow> rows = buildChatMessageRows(in);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].sectionLabel, QStringLiteral("Resultado no histórico"));
    EXPECT_EQ(rows[1].sectionLabel, QStringLiteral("Mensagens recentes"));
    EXPECT_EQ(rows[2].sectionLabel, QString());
    // The recent part opens with a day label even on the same day as the result above it.
    EXPECT_EQ(rows[0].dayLabel, QStringLiteral("Ontem"));
    EXPECT_EQ(rows[1].dayLabel, QStringLiteral("Ontem"));
    EXPECT_EQ(rows[2].dayLabel, QString());
    EXPECT_TRUE(rows[0].firstSearchRow);
    EXPECT_FALSE(rows[1].firstSearchRow);

    // The same input is built again: the language is read during the build, so a switch takes
    // effect only for rows built after it.
    localization::UiLanguage::instance().setEnglish(true);
    rows = buildChatMessageRows(in);
    EXPECT_EQ(rows[1].sectionLabel, QStringLiteral("Recent messages"));

    // Without the flag the three messages are one run of a single day, and the second row loses
    // both its section and its day label.
    in.searchOlderFirst = false;
    rows = buildChatMessageRows(in);
    EXPECT_EQ(rows[0].sectionLabel, QString());
    EXPECT_EQ(rows[1].sectionLabel, QString());
    EXPECT_EQ(rows[1].dayLabel, QString());
}

TEST_F(ChatMessageRowsTest, GroupBlocksAuthorsAndSpokenNames) {
    // a2 comes exactly five minutes after a1 and still continues the block; a3 comes five minutes
    // and one microsecond after a2 and starts a new one. a4 is under two minutes after a3, yet it
    // starts a block because m1 stands between them.
    ChatRowsInput in = input({
        message({.id = "a1", .sender = "ana", .micros = 0}),
        message({.id = "a2", .sender = "ana", .micros = 5 * kMinute}),
        message({.id = "a3", .sender = "ana", .micros = 10 * kMinute + 1}),
        message({.id = "m1", .sender = "me", .micros = 11 * kMinute}),
        message({.id = "a4", .sender = "ana", .micros = 12 * kMinute}),
        message({.id = "x1", .sender = "stranger", .micros = 13 * kMinute}),
    });
    in.conversation.type = ConversationType::group;
    GroupMember ana;
    ana.userId = QStringLiteral("ana");
    ana.displayName = QStringLiteral("Ana");
    ana.avatarUrl = QStringLiteral("https://x.test/ana.png");
    // Only Ana is entered, so "stranger" falls back to the name "Participante" and an empty
    // authorUserId.
    in.groupMembers.insert(ana.userId, ana);
    // Differs from 0, so a row that took the user's revision for another person would show it.
    in.profileAvatarRevision = 7;
    std::vector<ChatMessageRow> rows = buildChatMessageRows(in);
    struct Expect {
        const char* id;
        bool blockStart;
        bool continuation;
        const char* author;
        const char* spoken;
    };
    // The two flags are not opposites: an own message such as m1 has neither, as it belongs to no
    // author block.
    const Expect expected[] = {
        {"a1", true, false, "Ana", "Mensagem de Ana"},
        {"a2", false, true, "Ana", "Mensagem de Ana"},
        {"a3", true, false, "Ana", "Mensagem de Ana"},
        {"m1", false, false, "", "Mensagem própria"},
        {"a4", true, false, "Ana", "Mensagem de Ana"},
        {"x1", true, false, "Participante", "Mensagem de Participante"},
    };
    for (const Expect& e : expected) {
        const ChatMessageRow& r = row(rows, e.id);
        EXPECT_EQ(r.blockStart, e.blockStart) << e.id;
        EXPECT_EQ(r.continuation, e.continuation) << e.id;
        EXPECT_EQ(u(r.authorName), e.author) << e.id;
        EXPECT_EQ(u(r.accessibleName), e.spoken) << e.id;
    }
    EXPECT_EQ(row(rows, "a1").authorAvatarUrl, QStringLiteral("https://x.test/ana.png"));
    EXPECT_EQ(row(rows, "a1").authorAvatarRevision, 0) << "the profile's revision is only the user's";
    EXPECT_EQ(row(rows, "x1").authorUserId, QString());
    EXPECT_TRUE(row(rows, "m1").own);

    localization::UiLanguage::instance().setEnglish(true);
    rows = buildChatMessageRows(in);
    EXPECT_EQ(row(rows, "a1").accessibleName, QStringLiteral("Message from Ana"));
    EXPECT_EQ(row(rows, "m1").accessibleName, QStringLiteral("Your message"));

    // A direct chat has no blocks and no author line.
    in.conversation.type = ConversationType::direct;
    // The type alone changes; the members and times are as before, so the missing blocks come from
    // the direct chat.
    rows = buildChatMessageRows(in);
    EXPECT_FALSE(row(rows, "a2").continuation);
    EXPECT_FALSE(row(rows, "a1").blockStart);
    EXPECT_EQ(row(rows, "a1").accessibleName, QStringLiteral("Message received"));
}

TEST_F(ChatMessageRowsTest, ADeletedMessageKeepsOnlyItsTextMetadataAndMarks) {
    // The fields still hold a file, a quote and a reaction, so their absence from the row is the
    // builder's doing and not that of an empty message.
    ChatMessage::Fields f = test::fields({.id = "gone", .sender = "ana", .content = "Mensagem apagada", .deleted = true,
                                          .forwarded = true});
    f.attachments = {test::document("contrato.pdf", 2048)};
    f.replyTo = MessageReply{QStringLiteral("s0"), QStringLiteral("bia"), QStringLiteral("Bia"), QStringLiteral("antes")};
    f.reactions = {MessageReaction(QStringLiteral("👍"), {QStringLiteral("bia")})};
    ChatRowsInput in = input({message({.id = "s0", .sender = "bia"}), ChatMessage(f)});
    in.isPinned = [](const ChatMessage& m) { return m.id() == QStringLiteral("gone"); };
    in.isStarred = [](const ChatMessage& m) { return m.id() == QStringLiteral("gone"); };
    // Answers for each message, so "gone" is offered a local file as well; the count of 0 below
    // covers this source too.
    in.localAttachmentFor = [](const ChatMessage&) { return ChatLocalAttachment{QStringLiteral("foto.jpg"), QString()}; };
    bool deletable = false;
    // Captures `deletable` by reference: assigning the variable later changes the answer at the
    // next build, without touching the input.
    in.canDeleteMessage = [&](const ChatMessage&) { return deletable; };

    std::vector<ChatMessageRow> rows = buildChatMessageRows(in);
    // Refers into `rows`, so every check through `r` has to come before the next assignment to it.
    const ChatMessageRow& r = row(rows, "gone");
    EXPECT_TRUE(r.deleted);
    EXPECT_EQ(r.mainBlock, ChatMainBlock::text);
    EXPECT_EQ(r.text, QStringLiteral("Mensagem apagada"));
    EXPECT_EQ(r.attachmentCount(), 0) << "neither the server's files nor a local one";
    EXPECT_FALSE(r.hasReply);
    EXPECT_TRUE(r.reactions.isEmpty());
    EXPECT_TRUE(r.pinned && r.starred && r.forwarded);
    EXPECT_FALSE(r.timeText.isEmpty());
    EXPECT_FALSE(r.hasActions);
    EXPECT_EQ(r.accessibleHint, QString());

    // For a deleted message the actions depend on deletion alone: refused, the row has none and no
    // spoken hint; allowed, both return.
    deletable = true;
    rows = buildChatMessageRows(in);
    EXPECT_TRUE(row(rows, "gone").hasActions);
    EXPECT_EQ(row(rows, "gone").accessibleHint,
              QStringLiteral("Toque duas vezes ou mantenha pressionado para abrir ações da mensagem"));
    // A live message has actions even when deletion is refused; none while selecting.
    deletable = false;
    rows = buildChatMessageRows(in);
    EXPECT_TRUE(row(rows, "s0").hasActions);
    in.selecting = true;
    rows = buildChatMessageRows(in);
    EXPECT_FALSE(row(rows, "s0").hasActions);
    EXPECT_EQ(row(rows, "s0").accessibleHint, QString());
}

TEST_F(ChatMessageRowsTest, TheMainBlockIsTheFirstThatApplies) {
    // The helper builds the file name from a 64-character string. Together with the text
    // "Figurinha" it makes the message a sticker, whose row shows no text.
    const QString sticker = stickerAttachmentFileName(QString(64, QLatin1Char('a')));
    Attachment stickerFile;
    stickerFile.id = QStringLiteral("st");
    stickerFile.kind = AttachmentKind::image;
    stickerFile.status = AttachmentStatus::attached;
    stickerFile.mimeType = QStringLiteral("image/png");
    stickerFile.fileName = sticker;
    stickerFile.size = 10'000;

    MessagePoll poll;
    poll.question = QStringLiteral("Onde?");
    poll.options = {MessagePollOption{QStringLiteral("o1"), QStringLiteral("Praia"), 2},
                    MessagePollOption{QStringLiteral("o2"), QStringLiteral("Serra"), 1}};
    poll.totalVotes = 3;
    // A point travels as ordinary message text. content() encodes the coordinates and the place
    // name, and the builder reads them back, which is where the subtitle "Praça da Sé" comes from.
    const QString pointText =
        ChatMapPoint::fromCoordinates(-23.55, -46.63)->withPlaceName(QStringLiteral("Praça da Sé")).content();

    // `shape` alters a plain message from ana with the text "oi"; `local` adds a file sent from
    // this device. text, title and subtitle are the strings the row must show, empty where the
    // block has none.
    struct Case {
        const char* name;
        std::function<void(ChatMessage::Fields&)> shape;
        bool local;
        ChatMainBlock block;
        const char* text;
        const char* title;
        const char* subtitle;
    };
    // The base text shows which blocks replace it: the poll and live location cases keep "oi" in
    // the message yet expect an empty text, while a status reply still shows it.
    const Case cases[] = {
        {"plain text", [](auto&) {}, false, ChatMainBlock::text, "oi", "", ""},
        {"empty text", [](auto& f) { f.content.clear(); }, false, ChatMainBlock::none, "", "", ""},
        // The word alone is an ordinary text; with its sticker file it is never shown.
        {"sticker", [&](auto& f) { f.content = QStringLiteral("Figurinha"); f.attachments = {stickerFile}; }, false,
         ChatMainBlock::none, "", "", ""},
        {"the word Figurinha", [](auto& f) { f.content = QStringLiteral("Figurinha"); }, false, ChatMainBlock::text,
         "Figurinha", "", ""},
        {"poll", [&](auto& f) { f.poll = poll; }, false, ChatMainBlock::poll, "", "Onde?", "3 votos"},
        {"live location", [&](auto& f) { f.liveLocationExpiresAt = test::base().addMicroseconds(kMinute); }, false,
         ChatMainBlock::liveLocation, "", "Localização em tempo real", ""},
        {"contact card",
         [](auto& f) {
             f.contactCard = MessageContactCard{QStringLiteral("0123456789abcdef01234567"), QStringLiteral("Caio")};
             f.content = QStringLiteral("Contato: Caio");
         },
         false, ChatMainBlock::contactCard, "", "Caio", ""},
        {"point", [&](auto& f) { f.content = pointText; }, false, ChatMainBlock::point, "", "Localização", "Praça da Sé"},
        // A file sent from here takes the place of the text, and of a point its text encodes.
        {"point with a local file", [&](auto& f) { f.content = pointText; }, true, ChatMainBlock::none, "", "", ""},
        {"text with a local file", [](auto&) {}, true, ChatMainBlock::none, "", "", ""},
        {"status reply",
         [](auto& f) {
             f.statusReply = MessageStatusReply{QStringLiteral("6f1c2c1e-8a7b-4c4d-9e8f-0a1b2c3d4e5f"),
                                                QStringLiteral("0123456789abcdef01234567"), StatusReplyKind::photo};
         },
         false, ChatMainBlock::statusReply, "oi", "Foto", "Ana respondeu ao seu status"},
    };
    for (const Case& c : cases) {
        ChatMessage::Fields f = test::fields({.id = "m", .sender = "ana"});
        c.shape(f);
        ChatRowsInput in = input({ChatMessage(f)});
        // With no saved name and no member set, the title is what names the other person in "Ana
        // respondeu ao seu status".
        in.conversation.title = QStringLiteral("Ana");
        if (c.local) {
            // Name, size text, id, image flag and colour, in that order. The colour is ARGB and
            // comes out as text: 0xff336699 gives "#ff336699".
            in.localAttachmentFor = [](const ChatMessage&) {
                return ChatLocalAttachment{QStringLiteral("foto.jpg"), QStringLiteral("1,2 MB"), QStringLiteral("local-1"),
                                           true, 0xff336699u};
            };
        }
        // Copied, not referenced, since the vector returned by the build is gone at the end of the
        // line.
        const ChatMessageRow r = buildChatMessageRows(in).front();
        EXPECT_EQ(r.mainBlock, c.block) << c.name;
        EXPECT_EQ(u(r.text), c.text) << c.name;
        EXPECT_EQ(u(r.cardTitle), c.title) << c.name;
        EXPECT_EQ(u(r.cardSubtitle), c.subtitle) << c.name;
        if (c.local) {
            EXPECT_TRUE(r.legacyAttachment) << c.name;
            // A local file goes through the legacy fields alone, so the list of attachment ids
            // stays empty.
            EXPECT_TRUE(r.attachmentIds.isEmpty()) << c.name;
            EXPECT_EQ(r.legacyAttachmentName, QStringLiteral("foto.jpg")) << c.name;
            EXPECT_EQ(r.legacyAttachmentSize, QStringLiteral("1,2 MB")) << c.name;
            EXPECT_EQ(r.legacyAttachmentId, QStringLiteral("local-1")) << c.name;
            EXPECT_TRUE(r.legacyAttachmentImage) << c.name;
            EXPECT_EQ(r.legacyAttachmentColor, QStringLiteral("#ff336699")) << c.name;
        }
    }
}

// live locations: the live card reads its message from the row, which carries it only for a live
// share (the stop time once there is one).
TEST_F(ChatMessageRowsTest, ALiveLocationRowCarriesTheMessageItsCardReads) {
    ChatMessage::Fields live = test::fields({.id = "m", .sender = "ana"});
    live.liveLocationExpiresAt = test::base().addMicroseconds(kMinute);
    // A copy with the same expiry plus a stop 30 seconds in, so the rows differ by id and stop
    // time.
    ChatMessage::Fields stopped = live;
    stopped.id = QStringLiteral("s");
    stopped.liveLocationStoppedAt = test::base().addMicroseconds(kMinute / 2);
    const ChatMessage::Fields text = test::fields({.id = "t", .sender = "ana"});
    const std::vector<ChatMessageRow> rows =
        buildChatMessageRows(input({ChatMessage(live), ChatMessage(stopped), ChatMessage(text)}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].liveMessageId, QStringLiteral("m"));
    EXPECT_EQ(rows[0].liveConversationId, live.conversationId);
    EXPECT_EQ(rows[0].liveSenderId, QStringLiteral("ana"));
    EXPECT_EQ(rows[0].liveCreatedAt, live.createdAt.toUtcIso8601());
    EXPECT_EQ(rows[0].liveExpiresAt, live.liveLocationExpiresAt->toUtcIso8601());
    EXPECT_EQ(rows[0].liveStoppedAt, QString());
    EXPECT_EQ(rows[1].liveStoppedAt, stopped.liveLocationStoppedAt->toUtcIso8601());
    EXPECT_EQ(rows[2].liveMessageId, QString());
    EXPECT_EQ(rows[2].liveExpiresAt, QString());
}

// The point card gets the point as its message text, and loads nothing where no session shows it.
TEST_F(ChatMessageRowsTest, APointRowCarriesItsPointAndWhetherASessionShowsIt) {
    const QString pointText = ChatMapPoint::fromCoordinates(-23.55, -46.63)->withPlaceName(QStringLiteral("Sé")).content();
    for (const bool signedIn : {true, false}) {
        ChatMessage::Fields f = test::fields({.id = "m", .sender = "ana"});
        f.content = pointText;
        ChatRowsInput in = input({ChatMessage(f)});
        // An unset user means nobody is signed in. The point text is still carried; just
        // `pointRetained` turns true.
        if (!signedIn) in.userId.reset();
        const ChatMessageRow r = buildChatMessageRows(in).front();
        EXPECT_EQ(r.pointContent, pointText) << signedIn;
        EXPECT_EQ(r.pointRetained, !signedIn) << signedIn;
    }
}

TEST_F(ChatMessageRowsTest, PollVotesAndCardTaps) {
    MessagePoll poll;
    poll.question = QStringLiteral("Quando?");
    poll.options = {MessagePollOption{QStringLiteral("o1"), QStringLiteral("Hoje"), 1}};
    poll.totalVotes = 1;
    ChatMessage::Fields f = test::fields({.id = "p"});
    f.poll = poll;
    struct Case {
        const char* name;
        std::function<void(ChatRowsInput&)> change;
        bool votable;
    };
    // The first case allows voting and each other one takes away a single condition, so a failure
    // points at the condition that was ignored.
    const Case cases[] = {
        {"everything allows it", [](auto&) {}, true},
        {"direct connection unavailable", [](auto& in) { in.available = false; }, false},
        {"selecting", [](auto& in) { in.selecting = true; }, false},
        {"nobody signed in", [](auto& in) { in.userId.reset(); }, false},
        {"removed from the group", [](auto& in) { in.groupRemoved = true; }, false},
        {"removal already handled", [](auto& in) { in.groupRemovedHandled = true; }, false},
    };
    for (const Case& c : cases) {
        ChatRowsInput in = input({ChatMessage(f)});
        c.change(in);
        const ChatMessageRow r = buildChatMessageRows(in).front();
        EXPECT_EQ(r.pollVotable, c.votable) << c.name;
        // The count is shown whether or not voting is possible. One vote gives the singular
        // "voto"; three give "votos" in the main block test.
        EXPECT_EQ(r.cardSubtitle, QStringLiteral("1 voto")) << c.name;
    }

    ChatMessage::Fields card = test::fields({.id = "k", .content = "Contato: Caio"});
    card.contactCard = MessageContactCard{QStringLiteral("0123456789abcdef01234567"), QStringLiteral("Caio")};
    ChatRowsInput in = input({ChatMessage(card)});
    // A missing connection does not switch the card off: it stays interactive and is marked
    // unavailable. Selecting is what turns the tap off.
    in.available = false;
    ChatMessageRow r = buildChatMessageRows(in).front();
    EXPECT_TRUE(r.cardInteractive);
    EXPECT_TRUE(r.cardUnavailable);
    in.selecting = true;
    r = buildChatMessageRows(in).front();
    EXPECT_FALSE(r.cardInteractive) << "no card reacts while selecting";
}

TEST_F(ChatMessageRowsTest, StatusReplyNamesTheOtherPerson) {
    ChatMessage::Fields f = test::fields({.id = "m", .sender = "ana"});
    f.statusReply = MessageStatusReply{QStringLiteral("6f1c2c1e-8a7b-4c4d-9e8f-0a1b2c3d4e5f"),
                                       QStringLiteral("0123456789abcdef01234567"), StatusReplyKind::text};
    ChatMessage::Fields own = f;
    // The same reply sent by the user. Its line is "Você respondeu ao status" whatever names are
    // set.
    own.id = QStringLiteral("o");
    own.senderId = me;
    ChatRowsInput in = input({ChatMessage(f), ChatMessage(own)});
    in.conversation.title = QStringLiteral("Título");
    struct Case {
        const char* name;
        std::optional<QString> saved;
        bool member;
        const char* expected;
    };
    // In order of preference: saved name, member name, conversation title. A saved name of two
    // spaces counts as none, so "Ana Lima" is used.
    const Case cases[] = {
        {"saved name", QStringLiteral("Aninha"), true, "Aninha respondeu ao seu status"},
        {"blank saved name", QStringLiteral("  "), true, "Ana Lima respondeu ao seu status"},
        {"member", std::nullopt, true, "Ana Lima respondeu ao seu status"},
        {"title", std::nullopt, false, "Título respondeu ao seu status"},
    };
    for (const Case& c : cases) {
        in.savedName = c.saved;
        // `in` is shared by the cases, so the member of the previous one must go before the title
        // case can be seen.
        in.conversation.members.clear();
        if (c.member) in.conversation.members = {Contact{QStringLiteral("ana"), QStringLiteral("Ana Lima"), {}, {}, {}}};
        const std::vector<ChatMessageRow> rows = buildChatMessageRows(in);
        EXPECT_EQ(u(row(rows, "m").cardSubtitle), c.expected) << c.name;
        EXPECT_EQ(u(row(rows, "o").cardSubtitle), "Você respondeu ao status") << c.name;
        EXPECT_TRUE(row(rows, "m").hasStatusReply) << c.name;
    }
}

TEST_F(ChatMessageRowsTest, RetryIsOfferedOnlyWhenTheControllerCanRetry) {
    struct Case {
        const char* name;
        Msg msg;
        bool canRetry;
        bool outbox;
        bool selecting;
        const char* mark;
        bool retry;
    };
    // `mark` and `retry` are separate: each own failed message shows the mark "failed", but the
    // retry needs a controller that can do it, no outbox entry and no selection. A received
    // message gets no mark even with a failed status.
    const Case cases[] = {
        {"failed, controller retries", {.id = "m", .sender = "me", .status = LocalMessageStatus::failed}, true, false, false, "failed", true},
        // Offering a retry that sends nothing would leave the user believing it was tried.
        {"failed, controller cannot retry", {.id = "m", .sender = "me", .status = LocalMessageStatus::failed}, false, false, false, "failed", false},
        {"failed, in the outbox", {.id = "m", .sender = "me", .status = LocalMessageStatus::failed}, true, true, false, "failed", false},
        {"failed, selecting", {.id = "m", .sender = "me", .status = LocalMessageStatus::failed}, true, false, true, "failed", false},
        {"sent", {.id = "m", .sender = "me", .status = LocalMessageStatus::sent}, true, false, false, "sent", false},
        {"read", {.id = "m", .sender = "me", .status = LocalMessageStatus::read}, true, false, false, "read", false},
        {"received, failed", {.id = "m", .sender = "ana", .status = LocalMessageStatus::failed}, true, false, false, "", false},
    };
    for (const Case& c : cases) {
        ChatRowsInput in = input({message(c.msg)});
        in.canRetry = [&](const ChatMessage&) { return c.canRetry; };
        if (c.outbox) in.outboxStateFor = [](const ChatMessage&) { return std::optional<QString>(QStringLiteral("failed")); };
        in.selecting = c.selecting;
        const ChatMessageRow r = buildChatMessageRows(in).front();
        EXPECT_EQ(u(r.statusMark), c.mark) << c.name;
        EXPECT_EQ(r.retryEnabled, c.retry) << c.name;
        EXPECT_EQ(u(r.outboxState), c.outbox ? "failed" : "") << c.name;
    }
    ChatRowsInput in = input({message({.id = "m", .clientId = "k", .sender = "me", .status = LocalMessageStatus::failed})});
    // Asked with the chat identity, so the client id "k" answers and not the server id "m".
    in.isRetrying = [](const QString& identity) { return identity == QStringLiteral("k"); };
    EXPECT_TRUE(buildChatMessageRows(in).front().retrying);
}

TEST_F(ChatMessageRowsTest, AVoiceNoteAloneCarriesItsTimeInsideThePlayer) {
    struct Case {
        const char* name;
        std::function<void(ChatMessage::Fields&, ChatRowsInput&)> change;
        bool compact;
    };
    // The first case is compact; the others change one thing each, and that alone is enough to end
    // it. "failed" counts here even though ana sent the note and a received message shows no
    // failed mark.
    const Case cases[] = {
        {"the note alone", [](auto&, auto&) {}, true},
        {"with a reaction", [](auto& f, auto&) { f.reactions = {MessageReaction(QStringLiteral("❤️"), {me})}; }, false},
        {"with a caption", [](auto& f, auto&) { f.content = QStringLiteral("ouve"); }, false},
        {"edited", [](auto& f, auto&) { f.editedAt = f.createdAt; }, false},
        {"forwarded", [](auto& f, auto&) { f.forwardedFrom = MessageForwardReference{QStringLiteral("x")}; }, false},
        {"a reply", [](auto& f, auto&) { f.replyTo = MessageReply{QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("p")}; }, false},
        {"pinned", [](auto&, auto& in) { in.isPinned = [](const ChatMessage&) { return true; }; }, false},
        {"starred", [](auto&, auto& in) { in.isStarred = [](const ChatMessage&) { return true; }; }, false},
        {"in the outbox", [](auto&, auto& in) { in.outboxStateFor = [](const ChatMessage&) { return std::optional<QString>(QStringLiteral("queued")); }; }, false},
        {"failed", [](auto& f, auto&) { f.localStatus = LocalMessageStatus::failed; }, false},
        {"no player", [](auto&, auto& in) { in.voicePlayerAvailable = false; }, false},
        {"too large to play inline", [](auto& f, auto&) { f.attachments = {test::voiceNote(10 * 1024 * 1024 + 1)}; }, false},
        {"two files", [](auto& f, auto&) { f.attachments.append(test::document("a.pdf", 10)); }, false},
    };
    for (const Case& c : cases) {
        ChatMessage::Fields f = test::fields({.id = "v", .sender = "ana", .content = ""});
        // The default note is small enough to play inline; one case swaps in 10,485,761 bytes, a
        // byte over 10 MiB.
        f.attachments = {test::voiceNote()};
        ChatRowsInput in = input({});
        in.voicePlayerAvailable = true;
        c.change(f, in);
        // Added after `change`, because a ChatMessage is built from the fields as they are at that
        // moment.
        in.messages = {ChatMessage(f)};
        EXPECT_EQ(buildChatMessageRows(in).front().compactVoice, c.compact) << c.name;
    }
}

TEST_F(ChatMessageRowsTest, ReplyQuotesFindTheirTargetInTheList) {
    ChatMessage::Fields located = test::fields({.id = "s-point", .clientId = "k-point", .sender = "bia"});
    located.content = ChatMapPoint::fromCoordinates(1, 2)->content();
    auto replyTo = [](const char* id) {
        ChatMessage::Fields f = test::fields({.id = "", .clientId = "", .sender = "ana"});
        f.id = QStringLiteral("reply-") + QString::fromUtf8(id);
        // Each reply stores the same text, so "Localização" for s-point must come from the target
        // found in the list.
        f.replyTo = MessageReply{QString::fromUtf8(id), QStringLiteral("bia"), QStringLiteral("Bia"), QStringLiteral("texto guardado")};
        return ChatMessage(f);
    };
    const std::vector<ChatMessageRow> rows = buildChatMessageRows(input({
        message({.id = "s-text", .clientId = "k-text", .sender = "bia"}),
        ChatMessage(located),
        replyTo("s-text"),
        replyTo("s-point"),
        replyTo("s-missing"),
    }));
    struct Expect {
        const char* row;
        const char* target;
        const char* text;
    };
    // The jump goes by chat identity (the client id); a location quotes its label, anything else
    // the text the reply stored; a reply whose target is not loaded still quotes, without a jump.
    const Expect expected[] = {
        {"reply-s-text", "k-text", "texto guardado"},
        {"reply-s-point", "k-point", "Localização"},
        {"reply-s-missing", "", "texto guardado"},
    };
    for (const Expect& e : expected) {
        const ChatMessageRow& r = row(rows, e.row);
        EXPECT_TRUE(r.hasReply) << e.row;
        EXPECT_EQ(r.replySenderName, QStringLiteral("Bia")) << e.row;
        EXPECT_EQ(u(r.replyTargetIdentity), e.target) << e.row;
        EXPECT_EQ(u(r.replyText), e.text) << e.row;
    }
}

TEST_F(ChatMessageRowsTest, SelectionHighlightReactionsAndAttachments) {
    ChatMessage::Fields f = test::fields({.id = "s1", .sender = "ana"});
    f.reactions = {MessageReaction(QStringLiteral("👍"), {QStringLiteral("ana"), me}),
                   MessageReaction(QStringLiteral("❤️"), {QStringLiteral("ana")})};
    f.attachments = {test::document("contrato.pdf", 1'258'291), test::document("nota.txt", 300)};
    const ChatMessage m(f);
    ChatRowsInput in = input({m, message({.id = "s2"})});
    // Selection and highlight use the search identity, server:s1, while row() looks for the chat
    // identity, which is plain s1 here because the message has no client id.
    in.selectedKeys = {QStringLiteral("server:s1")};
    in.highlightedKey = QStringLiteral("server:s2");
    const std::vector<ChatMessageRow> rows = buildChatMessageRows(in);
    EXPECT_TRUE(row(rows, "s1").selected);
    EXPECT_TRUE(row(rows, "s1").emphasis);
    EXPECT_FALSE(row(rows, "s1").highlighted);
    EXPECT_TRUE(row(rows, "s2").highlighted);
    EXPECT_TRUE(row(rows, "s2").emphasis);
    // Read back from the message, as the test does not choose the attachment ids itself; the row
    // must keep their order.
    const ChatMessage::Fields sent = m.fields();
    EXPECT_EQ(row(rows, "s1").attachmentIds, (QStringList{sent.attachments[0].id, sent.attachments[1].id}));
    EXPECT_FALSE(row(rows, "s1").legacyAttachment);
    const QVariantList reactions = row(rows, "s1").reactions;
    // Two users reacted with the thumb, "me" among them, so the count is 2 and `mine` is true; ana
    // alone gave the heart.
    ASSERT_EQ(reactions.size(), 2);
    EXPECT_EQ(reactions[0].toMap(), (QVariantMap{{QStringLiteral("emoji"), QStringLiteral("👍")},
                                                 {QStringLiteral("count"), 2},
                                                 {QStringLiteral("mine"), true}}));
    EXPECT_EQ(reactions[1].toMap().value(QStringLiteral("mine")), QVariant(false));

    // Signed out, the controller's user still owns its reactions.
    in.userId.reset();
    // Takes over when `userId` is unset, so the user's reaction stays marked as theirs.
    in.controllerUserId = me;
    EXPECT_EQ(buildChatMessageRows(in).front().reactions[0].toMap().value(QStringLiteral("mine")), QVariant(true));
}

TEST(ChatAttachmentSizeTextTest, Sizes) {
    struct Case {
        std::int64_t bytes;
        bool english;
        const char* text;
    };
    // Units step by 1024: 327,680 / 1024 is 320 KB, and 1,258,291 / 1,048,576 rounds to 1.2 MB. KB
    // shows no decimal here, MB and GB one, with a comma unless English is asked for. Zero gives
    // an empty text, not "0 B". The 3LL keeps the last product in 64 bits, as 3,221,225,472 does
    // not fit a 32-bit int.
    const Case cases[] = {
        {0, false, ""},
        {512, false, "512 B"},
        {327'680, false, "320 KB"},
        {1'258'291, false, "1,2 MB"},
        {1'258'291, true, "1.2 MB"},
        {3LL * 1024 * 1024 * 1024, false, "3,0 GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(chatAttachmentSizeText(c.bytes, c.english).toStdString(), c.text) << c.bytes;
}

TEST(ChatReactionActionTest, WhatATapDoes) {
    const std::optional<QString> user = me;
    // `me` is one of two users here, so owning a reaction means being in its list, not being alone
    // in it.
    const MessageReaction mine(QStringLiteral("👍"), {me, QStringLiteral("ana")});
    const MessageReaction theirs(QStringLiteral("❤️"), {QStringLiteral("ana")});
    struct Case {
        const char* name;
        bool outbox;
        bool selecting;
        std::optional<QString> user;
        MessageReaction reaction;
        ChatReactionAction action;
    };
    // The last case has both the outbox and selecting set and expects none, so the outbox is
    // decided first, then selection, then whether the user is in the reaction.
    const Case cases[] = {
        {"own reaction", false, false, user, mine, ChatReactionAction::removeOwn},
        {"someone else's", false, false, user, theirs, ChatReactionAction::addOrReplace},
        {"nobody known", false, false, std::nullopt, mine, ChatReactionAction::addOrReplace},
        {"selecting", false, true, user, mine, ChatReactionAction::toggleSelection},
        // The server has no copy to react to yet.
        {"still in the outbox", true, true, user, mine, ChatReactionAction::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chatReactionAction(c.outbox, c.selecting, c.user, c.reaction), c.action) << c.name;
    }
    // The overload with a list finds the reaction by its emoji. "😂" is not there, so the tap adds
    // it.
    const QList<MessageReaction> reactions{mine, theirs};
    EXPECT_EQ(chatReactionAction(false, false, user, reactions, QStringLiteral("👍")), ChatReactionAction::removeOwn);
    EXPECT_EQ(chatReactionAction(false, false, user, reactions, QStringLiteral("❤️")), ChatReactionAction::addOrReplace);
    EXPECT_EQ(chatReactionAction(false, false, user, reactions, QStringLiteral("😂")), ChatReactionAction::addOrReplace);
}

TEST_F(ChatMessageRowsTest, PendingVoiceNotesAreOwnRowsOfTheirOwnKind) {
    // A day after the base is 09:00 on 2 March in São Paulo, the fixture's today, so the voice row
    // opens "Hoje".
    ChatRowsInput in = input({message({.id = "s1", .micros = 0}),
                              message({.id = "voice-outbox:b1", .sender = "me", .content = "", .micros = 24 * 60 * kMinute})});
    // The callback decides the kind; the row keeps the entire message id, prefix included, as its
    // row id.
    in.isPendingVoiceNote = [](const ChatMessage& m) { return m.id().startsWith(QStringLiteral("voice-outbox:")); };
    const std::vector<ChatMessageRow> rows = buildChatMessageRows(in);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].rowKind, ChatRowKind::pendingVoiceNote);
    EXPECT_EQ(rows[1].rowId, QStringLiteral("voice-outbox:b1"));
    EXPECT_TRUE(rows[1].own);
    EXPECT_EQ(rows[1].dayLabel, QStringLiteral("Hoje"));
}

TEST_F(ChatMessageRowsTest, APendingVoiceRowShowsItsUploadsStateAndOnlyItsOwnTime) {
    using S = ChatVoiceUploadStatus;
    // `status` is the queue's view and `messageStatus` the message's own. Where the batch is
    // unknown, the message decides: a failed one still reads as failed and can be discarded. While
    // the message is being created, discarding is off.
    const struct {
        const char* name;
        std::optional<S> status;  // none: the queue no longer knows the batch
        bool ownTime;
        LocalMessageStatus messageStatus;
        bool failed, discardEnabled;
        const char* time;
    } cases[] = {
        {"uploading", S::uploading, true, LocalMessageStatus::pending, false, true, "09h00"},
        {"creating the message", S::creatingMessage, true, LocalMessageStatus::pending, false, false, "09h00"},
        {"failed", S::failed, true, LocalMessageStatus::failed, true, true, "09h00"},
        // Stamped with the time the page opened: no time is shown rather than that one.
        {"without a time of its own", S::pending, false, LocalMessageStatus::pending, false, true, ""},
        {"batch not known, failed message", std::nullopt, true, LocalMessageStatus::failed, true, true, ""},
    };
    for (const auto& c : cases) {
        ChatRowsInput in = input({message({.id = "voice-outbox:b1", .sender = "me", .content = "", .status = c.messageStatus})});
        in.isPendingVoiceNote = [](const ChatMessage& m) { return m.id().startsWith(QStringLiteral("voice-outbox:")); };
        // Called with the id behind the prefix: "voice-outbox:b1" asks for "b1". Another id gets
        // no batch, so a wrong cut would show as the unknown-batch result.
        in.pendingVoiceBatch = [&c](const QString& batchId) -> std::optional<ChatVoiceUploadBatch> {
            if (!c.status || batchId != QStringLiteral("b1")) return std::nullopt;
            ChatVoiceUploadBatch batch;
            batch.id = batchId;
            batch.status = *c.status;
            // Left unset, it gives an empty time even though the message has a creation time
            // itself. Set to noon UTC, it reads 09h00 in São Paulo.
            if (c.ownTime) batch.createdAt = test::base();
            return batch;
        };
        const std::vector<ChatMessageRow> rows = buildChatMessageRows(in);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        // Holds in the unknown-batch case too, so the id comes from the message and not from the
        // queue.
        EXPECT_EQ(u(rows[0].pendingVoiceBatchId), "b1") << c.name;
        EXPECT_EQ(rows[0].pendingVoiceFailed, c.failed) << c.name;
        EXPECT_EQ(rows[0].pendingVoiceDiscardEnabled, c.discardEnabled) << c.name;
        EXPECT_EQ(u(rows[0].timeText), c.time) << c.name;
    }
}

}  // namespace
}  // namespace trivalo::conversations
