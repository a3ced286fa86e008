/*
 * Checks what a direct conversation's info page says about the other person and about muting. The
 * first tests build a DirectInfoInputs with inputs() and pass it to deriveDirectInfoView, together
 * with a key that the function may fill and reads again on the next call. Each possible source
 * carries its own name and photo address, so the result alone tells which source won. The mute
 * tests call directInfoMuteDescription under a fixed time zone, because the expected texts contain
 * local dates. Their fixture also puts back the process-wide time zone and language afterwards.
 */
#include "features/conversations/presentation/direct_info/page/direct_conversation_info_view.h"

#include "core/localization/ui_language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace trivalo::conversations {
namespace {

// The summary, the local conversation and the page arguments all use these two ids, so the sources
// describe the same chat and the same peer and differ only in names and photos.
const QString chatId = QStringLiteral("c1");
const QString peerId = QStringLiteral("bia");
// Generation 3 matters: inputs() uses the same user with generation 4 as the other session, so a
// comparison of user ids alone would not notice the change.
const auth::AuthenticatedSessionIdentity ana{QStringLiteral("ana"), 3};

Contact person(const QString& id, const QString& name, std::optional<QString> avatar) {
    return Contact{id, name, std::nullopt, std::nullopt, std::move(avatar)};
}

// Without the peer the member list stays empty, which leaves the summary's own title and photo as
// the only server data.
ConversationSummary summary(bool withPeer = true) {
    ConversationSummary::Fields f;
    f.id = chatId;
    f.title = QStringLiteral("Resumo");
    f.avatarUrl = QStringLiteral("/summary.png");
    if (withPeer) f.members = {person(peerId, QStringLiteral("Bia (servidor)"), QStringLiteral("/server.png"))};
    return ConversationSummary(f);
}

// Only the member has a photo here; its "(local)" mark separates it from the server's member with
// the same id.
Conversation local() {
    Conversation c;
    c.id = chatId;
    c.title = QStringLiteral("Local");
    c.members = {person(peerId, QStringLiteral("Bia (local)"), QStringLiteral("/local.png"))};
    return c;
}

// Reading and finding are separate: readingWith has the conversation although the read still runs,
// while readyWithout has finished and found nothing. inputs() turns each value into the reading
// flag, the issue flag and the optional local conversation.
enum class History { disabled, reading, readingWith, issue, readyWith, readyWithout };

// Builds the whole input from five switches. An empty block means that no status is recorded for
// the peer, which is different from a recorded "available".
DirectInfoInputs inputs(bool api, bool same, History history, DirectConversationLookupPhase phase,
                        std::optional<DirectConnectionAvailability> block) {
    DirectInfoInputs in;
    in.args = {chatId, peerId, {QStringLiteral("Bia (reserva)"), QStringLiteral("/fallback.png")}};
    in.apiMode = api;
    in.capturedIdentity = ana;
    // With same false the page was captured in generation 3 and the current session is generation
    // 4, both for "ana".
    in.currentIdentity = same ? std::optional(ana) : std::optional(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 4});
    // Taken from the current identity, so the separate user and generation fields cannot
    // contradict it in either case.
    in.currentUserId = in.currentIdentity->userId;
    in.currentGeneration = in.currentIdentity->generation;
    in.hasRepository = api;
    in.lookup.phase = phase;
    // Only the available phase carries a conversation; in the loading phase the lookup stays empty
    // and the view has to fall back to the page arguments.
    if (phase == DirectConversationLookupPhase::available) in.lookup.conversation = summary();
    DirectConversationLifecycleState lifecycle;
    if (block) lifecycle.blockStatuses[peerId] = *block;
    in.lifecycle = lifecycle;
    in.localHistoryEnabled = history != History::disabled;
    // The history follows the current session, not the captured one, so in the other-session case
    // the mismatch lies only between the captured identity and the rest.
    in.historyIdentity = auth::StoredAuthenticatedSession{in.currentIdentity->userId, in.currentIdentity->generation};
    in.historyReading = history == History::reading || history == History::readingWith;
    in.historyIssue = history == History::issue;
    // issue and readyWithout leave the local conversation empty, so only the flags tell a failed
    // read from a finished one.
    if (history == History::readyWith || history == History::readingWith) in.localConversation = local();
    return in;
}

// What the page shows of the other person in each situation it can meet.
TEST(DirectInfoViewTest, IdentityByModeSessionHistoryLookupAndBlock) {
    using Phase = DirectConversationLookupPhase;
    using Av = DirectConnectionAvailability;
    // An empty avatar expects no photo at all, and statusRing expects statusUserId to hold a
    // value.
    struct Row {
        const char* name;
        bool api;
        bool same;
        History history;
        Phase phase;
        std::optional<Av> block;
        const char* displayName;
        std::optional<const char*> avatar;
        bool hidden;
        bool statusRing;
    };
    // The photo and the status ring are separate results: offline mode keeps the fallback photo
    // but has no ring. A peer without a recorded block status gets the same photo and ring as one
    // known to be available.
    const Row rows[] = {
        {"offline mode: the fallback", false, true, History::disabled, Phase::available, std::nullopt, "Bia (reserva)",
         "/fallback.png", false, false},
        {"api, lookup loading: the fallback", true, true, History::disabled, Phase::loading, std::nullopt,
         "Bia (reserva)", "/fallback.png", false, true},
        {"api, available: the server's member", true, true, History::disabled, Phase::available, std::nullopt,
         "Bia (servidor)", "/server.png", false, true},
        {"history reading, not found yet: hidden", true, true, History::reading, Phase::available, std::nullopt,
         "Conversa", std::nullopt, true, false},
        {"history issue, not found: hidden", true, true, History::issue, Phase::available, std::nullopt, "Conversa",
         std::nullopt, true, false},
        {"history ready without it, never seen: the lookup", true, true, History::readyWithout, Phase::available,
         std::nullopt, "Bia (servidor)", "/server.png", false, true},
        {"history ready with it: the local member", true, true, History::readyWith, Phase::available, std::nullopt,
         "Bia (local)", "/local.png", false, true},
        {"history reading but found: the local member", true, true, History::readingWith, Phase::available,
         std::nullopt, "Bia (local)", "/local.png", false, true},
        {"another session: hidden", true, false, History::disabled, Phase::available, std::nullopt, "Conversa",
         std::nullopt, true, false},
        {"paused by me: name, no photo", true, true, History::disabled, Phase::available, Av::pausedByCurrentUser,
         "Bia (servidor)", std::nullopt, false, false},
        {"unavailable: name, no photo", true, true, History::readyWith, Phase::available, Av::unavailable,
         "Bia (local)", std::nullopt, false, false},
        {"known available: photo", true, true, History::disabled, Phase::available, Av::available, "Bia (servidor)",
         "/server.png", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new key for each row keeps the rows independent. If the key filled by a row with a
        // local conversation reached a readyWithout row, that row would count as seen and gone.
        std::optional<DirectInfoPresentKey> key;
        const DirectInfoView v = deriveDirectInfoView(inputs(row.api, row.same, row.history, row.phase, row.block), key, {});
        EXPECT_EQ(v.displayName, QString::fromUtf8(row.displayName));
        EXPECT_EQ(v.avatarUrl, row.avatar ? std::optional(QString::fromUtf8(*row.avatar)) : std::nullopt);
        EXPECT_EQ(v.hidden, row.hidden);
        EXPECT_EQ(v.statusUserId.has_value(), row.statusRing);
    }
}

// Seen in the history and then gone: hidden, although the history is ready and the lookup still
// has it; a conversation never seen is not.
TEST(DirectInfoViewTest, AConversationSeenAndThenGoneHidesTheIdentity) {
    using Phase = DirectConversationLookupPhase;
    // Both calls must share this key, as it is the only memory between them.
    std::optional<DirectInfoPresentKey> key;
    const DirectInfoView seen = deriveDirectInfoView(inputs(true, true, History::readyWith, Phase::available, {}), key, {});
    EXPECT_FALSE(seen.hidden);
    // The first call must have recorded the conversation; otherwise the second would test the
    // never-seen case.
    ASSERT_TRUE(key);
    // The same inputs with an empty key give "Bia (servidor)" in the table above, so the hidden
    // result here comes from the key alone.
    const DirectInfoView gone =
        deriveDirectInfoView(inputs(true, true, History::readyWithout, Phase::available, {}), key, {});
    EXPECT_TRUE(gone.hidden);
    EXPECT_EQ(gone.displayName, QStringLiteral("Conversa"));
    EXPECT_EQ(gone.avatarUrl, std::nullopt);
    EXPECT_EQ(gone.statusUserId, std::nullopt);
}

// The contact card is read only while it may be shown, and its name wins over every other.
TEST(DirectInfoViewTest, ThePrivateCardIsReadOnlyWhileItMayBeShown) {
    using Phase = DirectConversationLookupPhase;
    using Av = DirectConnectionAvailability;
    contacts::ContactPersonalDetails card;
    card.givenName = QStringLiteral("Beatriz");
    card.familyName = QStringLiteral("Lopes");
    struct Row {
        const char* name;
        DirectInfoInputs in;
        bool read;
    };
    // Only the id in the page arguments is cleared; the server's member list still holds the peer,
    // and that must not be enough to read the card.
    DirectInfoInputs noPeer = inputs(true, true, History::disabled, Phase::available, {});
    noPeer.args.peerUserId.clear();
    const Row rows[] = {
        {"shown", inputs(true, true, History::disabled, Phase::available, {}), true},
        {"offline mode", inputs(false, true, History::disabled, Phase::available, {}), false},
        {"hidden", inputs(true, true, History::reading, Phase::available, {}), false},
        {"unavailable", inputs(true, true, History::disabled, Phase::available, Av::unavailable), false},
        {"another session", inputs(true, false, History::disabled, Phase::available, {}), false},
        {"no peer", noPeer, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<DirectInfoPresentKey> key;
        int reads = 0;
        // The card comes through a callback, so the test can count the reads as well as see the
        // resulting name.
        const DirectInfoView v = deriveDirectInfoView(row.in, key, [&reads, &card] {
            ++reads;
            return std::optional(card);
        });
        // Exactly one read where the card may be shown: a second read fails the test just as a
        // read in a forbidden state does.
        EXPECT_EQ(reads, row.read ? 1 : 0);
        if (row.read) {
            EXPECT_EQ(v.displayName, QStringLiteral("Beatriz Lopes"));
        }
    }
}

// Without a server member the summary's own fields decide, and the first source that exists
// decides the photo even when its address is empty.
TEST(DirectInfoViewTest, TheFirstSourceThatExistsDecidesThePhoto) {
    DirectInfoInputs in = inputs(true, true, History::disabled, DirectConversationLookupPhase::available, {});
    ConversationSummary::Fields f = summary(false).fields();
    // The address is present but empty. It must win over "/fallback.png" from the page arguments,
    // so the result is an optional holding an empty string, not an empty optional.
    f.avatarUrl = QString();
    in.lookup.conversation = ConversationSummary(f);
    std::optional<DirectInfoPresentKey> key;
    const DirectInfoView v = deriveDirectInfoView(in, key, {});
    EXPECT_EQ(v.displayName, QStringLiteral("Resumo"));
    EXPECT_EQ(v.avatarUrl, std::optional(QString()));
}

// TZ and the interface language belong to the whole process, so each test sets them up and cleans
// them up around itself.
class MuteDescriptionTest : public ::testing::Test {
protected:
    // São Paulo (UTC−3): an expiry late in the evening falls on another day in UTC.
    void SetUp() override {
        _saved = qgetenv("TZ");
        qputenv("TZ", "America/Sao_Paulo");
        // The C library keeps its own copy of the zone rules, so tzset has to follow the change of
        // TZ.
        tzset();
    }
    void TearDown() override {
        qputenv("TZ", _saved);
        tzset();
        localization::UiLanguage::instance().setEnglish(false);
    }

private:
    QByteArray _saved;
};

TEST_F(MuteDescriptionTest, NoneForeverAndUntilInLocalTime) {
    // Muted with no expiry, which is the "forever" case; the timed copy below differs only by its
    // expiry.
    ConversationSummary::Fields always = summary().fields();
    always.isMuted = true;
    ConversationSummary::Fields timed = always;
    // 2025-03-04 02:05 UTC is 3 March, 23:05 in São Paulo.
    timed.muteExpiresAt = formatting::Instant::utc(2025, 3, 4, 2, 5);
    // muted is passed apart from the summary's own isMuted. With a repository the argument
    // decides, so a muted summary still reads as active; without one the summary decides, even
    // when the argument is false.
    struct Row {
        const char* name;
        bool english;
        bool hasRepository;
        bool muted;
        std::optional<ConversationSummary> summary;
        const char* text;
    };
    const Row rows[] = {
        {"not muted", false, true, false, ConversationSummary(always), "As notificações estão ativas."},
        {"not muted, en", true, true, false, ConversationSummary(always), "Notifications are on."},
        {"forever", false, true, true, ConversationSummary(always), "Silenciada sempre."},
        {"forever, en (no English text)", true, true, true, ConversationSummary(always), "Silenciada sempre."},
        {"until, pt", false, true, true, ConversationSummary(timed), "Silenciada até 03/03/2025, 23:05."},
        {"until, en: month first", true, true, true, ConversationSummary(timed), "Muted until 03/03/2025, 23:05."},
        {"no repository: the summary", false, false, false, ConversationSummary(timed),
         "Silenciada até 03/03/2025, 23:05."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        localization::UiLanguage::instance().setEnglish(row.english);
        EXPECT_EQ(directInfoMuteDescription(row.hasRepository, row.muted, row.summary, row.english),
                  QString::fromUtf8(row.text));
    }
    // Day and month are told apart: 9 January, 08:07 local.
    timed.muteExpiresAt = formatting::Instant::utc(2026, 1, 9, 11, 7);
    EXPECT_EQ(directInfoMuteDescription(true, true, ConversationSummary(timed), false),
              QStringLiteral("Silenciada até 09/01/2026, 08:07."));
    // The loop left the interface language on Portuguese, so the English words and the month-first
    // order come from the last argument alone. 11:07 UTC is 08:07 local, and 9 January becomes
    // 01/09; the 03/03 date above reads the same in both orders.
    EXPECT_EQ(directInfoMuteDescription(true, true, ConversationSummary(timed), true),
              QStringLiteral("Muted until 01/09/2026, 08:07."));
}

}  // namespace
}  // namespace trivalo::conversations
