/*
 * Checks the model behind the info page's call buttons, presence line, "more options" sheet and
 * rows. State reaches the model in two ways: the page's values through setInputs, and call and
 * presence state through a services object that signals changes. The tests start from ready(),
 * change a few fields and read the resulting properties. Opening the sheet fixes its rows, and a
 * later choice is resolved against those rows and reported through the moreChosen signal. Most
 * tables reuse one model for all their rows, so leftover state has to be cleared or overwritten
 * between them.
 */
#include "features/conversations/presentation/direct_info/panorama/direct_info_panorama_model.h"

#include "features/conversations/presentation/direct_info/panorama/direct_info_panorama_services.h"
#include "features/conversations/presentation/direct_info/rows/info_glyph.h"
#include "support/qml_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace trivalo::conversations {
namespace {

using Phase = DirectInfoPanoramaInputs::BlockPhase;
using Op = DirectConversationOperation;
using Choice = DirectInfoMoreChoice;
using Presence = DirectInfoPanoramaModel::PresenceKind;

// Stands in for the call and presence services. Tests write the public fields directly, which
// tells the model nothing until announce() is called.
class FakeServices final : public DirectInfoPanoramaServices {
public:
    bool controller = true;
    // Empty means there is no call state at all; a default value means a call state that is idle.
    // The model has to allow a call in both cases.
    std::optional<DirectInfoCallActivity> activity;
    QHash<QString, RemotePresence> presences;
    struct Started {
        bool video;
        QString peer;
    };
    // Records each request in order, so a test can tell the voice call from the video call and see
    // that none was made.
    std::vector<Started> started;

    bool hasCallController() const override { return controller; }
    std::optional<DirectInfoCallActivity> callActivity() const override { return activity; }
    void startCall(bool video, const QString& peerUserId) override { started.push_back({video, peerUserId}); }
    // An id without an entry gives an empty optional, which is distinct from a stored presence
    // whose status is unknown.
    std::optional<RemotePresence> presenceOf(const QString& userId) const override {
        const auto found = presences.constFind(userId);
        if (found == presences.cend()) return std::nullopt;
        return *found;
    }
    // Sends the base class's signal by hand, so a test can change several fields first and have
    // the model see them together.
    void announce() { emit changed(); }
};

// A live conversation with a known, loaded block status and nothing running.
DirectInfoPanoramaInputs ready() {
    // Fields not set here, such as pinned, archived, muted and busy, keep their defaults.
    // blockedByMe is set to false on purpose, because an empty value means that the status is not
    // known.
    DirectInfoPanoramaInputs in;
    in.apiMode = true;
    in.sameSession = true;
    in.available = true;
    in.blockedByMe = false;
    in.blockPhase = Phase::loaded;
    in.hasSummary = true;
    in.conversationId = QStringLiteral("c1");
    in.peerUserId = QStringLiteral("bruno");
    in.signedInUserId = QStringLiteral("ana");
    in.displayName = QStringLiteral("Bruno");
    in.canPop = true;
    return in;
}

// The presence names "bruno" whatever key it is later stored under, so the lookup key decides
// whose presence the model finds.
RemotePresence presence(RemotePresenceStatus status, std::optional<QDateTime> lastSeen = std::nullopt) {
    RemotePresence p = RemotePresence::unknown(QStringLiteral("bruno"));
    p.status = status;
    if (lastSeen) p.lastSeen = formatting::Instant::fromDateTime(*lastSeen);
    return p;
}

// Returns a pointer into the caller's vector, valid only while that vector lives and is unchanged,
// so callers keep the entries in a local variable. An absent id gives null, which the test of the
// reload row relies on.
const DirectInfoMoreEntry* entry(const std::vector<DirectInfoMoreEntry>& entries, const char* id) {
    const auto found = std::find_if(entries.cbegin(), entries.cend(),
                                    [id](const DirectInfoMoreEntry& e) { return e.id == QLatin1String(id); });
    return found == entries.cend() ? nullptr : &*found;
}

// The model keeps a pointer to the services, so they are declared first: members are destroyed in
// reverse order and the model goes before what it points to.
class DirectInfoPanoramaModelTest : public ::testing::Test {
protected:
    FakeServices services;
    DirectInfoPanoramaModel model{&services};
};

TEST_F(DirectInfoPanoramaModelTest, CallsNeedAControllerAnIdleCallALoadedBlockStatusAndTheConnection) {
    // The first two rows may call; each later row breaks exactly one condition, so a failure names
    // the condition that was ignored.
    const struct {
        const char* name;
        bool apiMode;
        bool controller;
        std::optional<DirectInfoCallActivity> activity;
        Phase phase;
        bool available;
        bool canCall;
    } cases[] = {
        {"all set, no call state", true, true, std::nullopt, Phase::loaded, true, true},
        {"all set, idle call state", true, true, DirectInfoCallActivity{}, Phase::loaded, true, true},
        {"no controller", true, false, std::nullopt, Phase::loaded, true, false},
        {"a call is running", true, true, DirectInfoCallActivity{.inCall = true}, Phase::loaded, true, false},
        {"a call operation runs", true, true, DirectInfoCallActivity{.operationRunning = true}, Phase::loaded, true, false},
        {"block status not read yet", true, true, std::nullopt, Phase::idle, true, false},
        {"block status being read", true, true, std::nullopt, Phase::loading, true, false},
        {"block status read failed", true, true, std::nullopt, Phase::failure, true, false},
        {"connection not available", true, true, std::nullopt, Phase::loaded, false, false},
        {"outside API mode", false, true, std::nullopt, Phase::loaded, true, false},
    };
    for (const auto& c : cases) {
        services.controller = c.controller;
        services.activity = c.activity;
        // The services object serves all rows, so calls recorded by an earlier row would otherwise
        // be counted again.
        services.started.clear();
        DirectInfoPanoramaInputs in = ready();
        in.apiMode = c.apiMode;
        in.blockPhase = c.phase;
        in.available = c.available;
        model.setInputs(in);
        // The controller and the call activity are not part of the inputs; the signal makes the
        // model look at them again.
        services.announce();
        EXPECT_EQ(model.canCall(), c.canCall) << c.name;
        // Both starts are also tried when calling is not allowed: the model itself has to refuse,
        // not only the button.
        model.startVoiceCall();
        model.startVideoCall();
        if (c.canCall) {
            // Stops the test on a wrong count, since the next lines index the list.
            ASSERT_EQ(services.started.size(), 2u) << c.name;
            EXPECT_FALSE(services.started[0].video);
            EXPECT_TRUE(services.started[1].video);
            EXPECT_EQ(services.started[0].peer, QStringLiteral("bruno"));
        } else {
            EXPECT_TRUE(services.started.empty()) << c.name << ": a disabled button must not start a call";
        }
    }
}

TEST_F(DirectInfoPanoramaModelTest, CallButtonsFollowTheCallWithoutNewInputs) {
    model.setInputs(ready());
    // The spy starts after the first inputs, so a change they cause is not counted.
    QSignalSpy canCall(&model, &DirectInfoPanoramaModel::canCallChanged);
    services.activity = DirectInfoCallActivity{.inCall = true};
    services.announce();
    EXPECT_FALSE(model.canCall());
    services.activity = DirectInfoCallActivity{};
    services.announce();
    EXPECT_TRUE(model.canCall());
    // One signal when the call begins and one when it ends.
    EXPECT_EQ(canCall.count(), 2);
}

TEST_F(DirectInfoPanoramaModelTest, PresenceLineIsOnlineOrTheLastSeenTimeOrNothing) {
    const QDateTime seen(QDate(2026, 12, 30), QTime(8, 15), Qt::UTC);
    // A last-seen time counts only with the offline status: an unknown status that has a time
    // still shows nothing. Being unavailable or outside API mode hides even a peer who is online.
    const struct {
        const char* name;
        std::optional<RemotePresence> presence;
        bool available;
        bool apiMode;
        Presence kind;
        const char* statusText;
        bool lastSeen;
    } cases[] = {
        {"online", presence(RemotePresenceStatus::online), true, true, Presence::Online, "Online", false},
        {"offline with last seen", presence(RemotePresenceStatus::offline, seen), true, true, Presence::LastSeen, "", true},
        {"offline without last seen", presence(RemotePresenceStatus::offline), true, true, Presence::None, "", false},
        {"unknown status", presence(RemotePresenceStatus::unknown, seen), true, true, Presence::None, "", false},
        {"no presence", std::nullopt, true, true, Presence::None, "", false},
        {"online but unavailable", presence(RemotePresenceStatus::online), false, true, Presence::None, "", false},
        {"offline but unavailable", presence(RemotePresenceStatus::offline, seen), false, true, Presence::None, "", false},
        {"online outside API mode", presence(RemotePresenceStatus::online), true, false, Presence::None, "", false},
    };
    for (const auto& c : cases) {
        // Without this the "no presence" row would find the entry of the row before it.
        services.presences.clear();
        if (c.presence) services.presences.insert(QStringLiteral("bruno"), *c.presence);
        DirectInfoPanoramaInputs in = ready();
        in.available = c.available;
        in.apiMode = c.apiMode;
        model.setInputs(in);
        services.announce();
        EXPECT_EQ(model.presenceKind(), c.kind) << c.name;
        EXPECT_EQ(model.statusText(), QString::fromUtf8(c.statusText)) << c.name;
        // An invalid QDateTime stands for no time, so the rows that show no last-seen time also
        // check that none leaks through the property.
        EXPECT_EQ(model.lastSeenAt(), c.lastSeen ? seen : QDateTime()) << c.name;
    }
}

TEST_F(DirectInfoPanoramaModelTest, PresenceIsTheDisplayedPeersOnly) {
    // Only another user is online, so a model that took any stored presence would show "Online"
    // here.
    services.presences.insert(QStringLiteral("carla"), presence(RemotePresenceStatus::online));
    model.setInputs(ready());
    EXPECT_EQ(model.presenceKind(), Presence::None);
    DirectInfoPanoramaInputs in = ready();
    in.peerUserId.clear();
    // An entry under the empty id makes the check real: the model must skip the lookup, as a
    // lookup would succeed and show the peer as online.
    services.presences.insert(QString(), presence(RemotePresenceStatus::online));
    model.setInputs(in);
    EXPECT_EQ(model.presenceKind(), Presence::None) << "an empty peer id reads no presence";
}

TEST_F(DirectInfoPanoramaModelTest, MoreOptionsEnabledFollowModeListStateBusyAndBlockStatus) {
    // An archived chat cannot be pinned, but one that is already pinned can still be unpinned.
    // Each busy operation disables only its own row, and mute has no row here. Blocking needs both
    // a loaded status and a known value; being blocked already keeps the row enabled, because it
    // then unblocks.
    const struct {
        const char* name;
        bool apiMode;
        bool pinned;
        bool archived;
        std::set<Op> busy;
        std::optional<bool> blockedByMe;
        Phase phase;
        bool pin, archive, clear, remove, block;
    } cases[] = {
        {"all set", true, false, false, {}, false, Phase::loaded, true, true, true, true, true},
        {"outside API mode", false, false, false, {}, false, Phase::loaded, false, false, false, false, false},
        {"archived and not pinned", true, false, true, {}, false, Phase::loaded, false, true, true, true, true},
        {"archived and pinned", true, true, true, {}, false, Phase::loaded, true, true, true, true, true},
        {"pin busy", true, false, false, {Op::pin}, false, Phase::loaded, false, true, true, true, true},
        {"archive busy", true, false, false, {Op::archive}, false, Phase::loaded, true, false, true, true, true},
        {"clear busy", true, false, false, {Op::clearHistory}, false, Phase::loaded, true, true, false, true, true},
        {"remove busy", true, false, false, {Op::remove}, false, Phase::loaded, true, true, true, false, true},
        {"block busy", true, false, false, {Op::block}, false, Phase::loaded, true, true, true, true, false},
        {"mute busy touches none", true, false, false, {Op::mute}, false, Phase::loaded, true, true, true, true, true},
        {"block status unknown", true, false, false, {}, std::nullopt, Phase::loaded, true, true, true, true, false},
        {"blocked by me", true, false, false, {}, true, Phase::loaded, true, true, true, true, true},
        {"block read running", true, false, false, {}, false, Phase::loading, true, true, true, true, false},
        {"block read failed", true, false, false, {}, false, Phase::failure, true, true, true, true, false},
        {"block read not started", true, false, false, {}, false, Phase::idle, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        DirectInfoPanoramaInputs in = ready();
        in.apiMode = c.apiMode;
        in.pinned = c.pinned;
        in.archived = c.archived;
        in.busy = c.busy;
        in.blockedByMe = c.blockedByMe;
        in.blockPhase = c.phase;
        model.setInputs(in);
        const std::vector<DirectInfoMoreEntry> entries = model.moreEntriesFor();
        // At least five, because a failed block read adds a sixth row. The check also protects the
        // indexing below.
        ASSERT_GE(entries.size(), 5u) << c.name;
        // This array and ids run in parallel; comparing by position also fixes the order of the
        // first five rows.
        const bool expected[] = {c.pin, c.archive, c.clear, c.remove, c.block};
        const char* ids[] = {"pin", "archive", "clear", "remove", "block"};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(entries[std::size_t(i)].id, QLatin1String(ids[i])) << c.name;
            EXPECT_EQ(entries[std::size_t(i)].enabled, expected[i]) << c.name << ": " << ids[i];
        }
        // Checked for every phase, so the extra row has to be absent while the status is idle,
        // loading or loaded.
        EXPECT_EQ(entry(entries, "reload-block") != nullptr, c.phase == Phase::failure) << c.name;
    }
}

TEST_F(DirectInfoPanoramaModelTest, MoreOptionsTextsAndDirectionsFollowTheListState) {
    // An unknown block status reads as "Bloquear contato", the same text as for a peer who is not
    // blocked; the row is merely disabled then.
    const struct {
        bool hasSummary;
        bool pinned;
        bool archived;
        std::optional<bool> blockedByMe;
        const char* pinText;
        Choice pin;
        const char* archiveText;
        Choice archive;
        const char* blockText;
        Choice block;
    } cases[] = {
        {true, false, false, false, "Fixar conversa", Choice::pin, "Arquivar conversa", Choice::archive,
         "Bloquear contato", Choice::block},
        {true, true, true, true, "Desafixar conversa", Choice::unpin, "Desarquivar conversa", Choice::unarchive,
         "Desbloquear contato", Choice::unblock},
        {true, false, false, std::nullopt, "Fixar conversa", Choice::pin, "Arquivar conversa", Choice::archive,
         "Bloquear contato", Choice::block},
        // Without a summary the flags count as false, whatever the page passed.
        {false, true, true, false, "Fixar conversa", Choice::pin, "Arquivar conversa", Choice::archive,
         "Bloquear contato", Choice::block},
    };
    for (const auto& c : cases) {
        DirectInfoPanoramaInputs in = ready();
        in.hasSummary = c.hasSummary;
        in.pinned = c.pinned;
        in.archived = c.archived;
        in.blockedByMe = c.blockedByMe;
        model.setInputs(in);
        const std::vector<DirectInfoMoreEntry> entries = model.moreEntriesFor();
        EXPECT_STREQ(entry(entries, "pin")->text, c.pinText);
        EXPECT_EQ(entry(entries, "pin")->choice, c.pin);
        EXPECT_STREQ(entry(entries, "archive")->text, c.archiveText);
        EXPECT_EQ(entry(entries, "archive")->choice, c.archive);
        EXPECT_STREQ(entry(entries, "block")->text, c.blockText);
        EXPECT_EQ(entry(entries, "block")->choice, c.block);
    }
    // The last table row had no summary, so the inputs are reset before the destructive marks are
    // read.
    model.setInputs(ready());
    const std::vector<DirectInfoMoreEntry> entries = model.moreEntriesFor();
    for (const char* id : {"clear", "remove", "block"}) EXPECT_TRUE(entry(entries, id)->destructive) << id;
    for (const char* id : {"pin", "archive"}) EXPECT_FALSE(entry(entries, id)->destructive) << id;
}

TEST_F(DirectInfoPanoramaModelTest, ReloadBlockRowFollowsAFailedReadAndIsAlwaysChoosable) {
    // After a failed read with no known value the block row is disabled, so the sheet holds a
    // disabled row and an enabled one to choose from.
    DirectInfoPanoramaInputs in = ready();
    in.blockPhase = Phase::failure;
    in.blockedByMe = std::nullopt;
    model.setInputs(in);
    QSignalSpy chosen(&model, &DirectInfoPanoramaModel::moreChosen);
    model.openMoreOptions();
    // The five fixed rows plus the reload row, which comes last; the count is asserted before
    // back() is used.
    ASSERT_EQ(model.moreEntryItems().size(), 6u);
    const DirectInfoMoreEntry& last = model.moreEntryItems().back();
    EXPECT_EQ(last.id, QStringLiteral("reload-block"));
    EXPECT_STREQ(last.text, "Verificar bloqueio novamente");
    EXPECT_EQ(last.glyph, int(InfoGlyph::Refresh));
    EXPECT_TRUE(last.enabled);
    // A choice of a disabled row leaves the sheet open and sends no signal, so the user can still
    // pick another row.
    model.chooseMore(QStringLiteral("block"));
    EXPECT_TRUE(model.moreOpen()) << "a disabled row is not a choice";
    EXPECT_EQ(chosen.count(), 0);
    model.chooseMore(QStringLiteral("reload-block"));
    EXPECT_FALSE(model.moreOpen());
    ASSERT_EQ(chosen.count(), 1);
    // The spy stores signal arguments as QVariant, hence the conversion back to the enum.
    EXPECT_EQ(chosen.at(0).at(0).value<Choice>(), Choice::reloadBlock);
}

TEST_F(DirectInfoPanoramaModelTest, AChoiceCarriesTheStateOfWhenTheSheetOpened) {
    DirectInfoPanoramaInputs in = ready();
    model.setInputs(in);
    QSignalSpy chosen(&model, &DirectInfoPanoramaModel::moreChosen);
    model.openMoreOptions();
    // The conversation is pinned and the peer blocked on another device while the sheet is open.
    in.pinned = true;
    in.blockedByMe = true;
    // New inputs arrive while the sheet is open; its rows must stay as the user saw them.
    model.setInputs(in);
    // Pinning and unpinning share the id "pin", so the id alone does not give the direction. It
    // comes from the row as it was opened, otherwise a tap on "Fixar conversa" would unpin the
    // chat.
    model.chooseMore(QStringLiteral("pin"));
    // The first choice closed the sheet, so it has to be opened again, and this time its rows are
    // built from the new inputs.
    model.openMoreOptions();
    model.chooseMore(QStringLiteral("block"));
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(0).at(0).value<Choice>(), Choice::pin) << "the row read \"Fixar conversa\"";
    EXPECT_EQ(chosen.at(1).at(0).value<Choice>(), Choice::unblock) << "reopened: the new state";
}

TEST_F(DirectInfoPanoramaModelTest, ClosingTheSheetWithoutARowOrInAnotherSessionDoesNothing) {
    model.setInputs(ready());
    QSignalSpy chosen(&model, &DirectInfoPanoramaModel::moreChosen);
    model.openMoreOptions();
    model.dismissMore();
    EXPECT_FALSE(model.moreOpen());
    // "pin" is an enabled row for these inputs, so only the closed sheet can explain that nothing
    // is sent.
    model.chooseMore(QStringLiteral("pin"));
    EXPECT_EQ(chosen.count(), 0) << "a closed sheet takes no choice";

    model.openMoreOptions();
    // An id that matches no row is treated like a disabled row: the sheet stays open for the next
    // step.
    model.chooseMore(QStringLiteral("unknown"));
    EXPECT_TRUE(model.moreOpen());
    DirectInfoPanoramaInputs in = ready();
    in.sameSession = false;
    model.setInputs(in);
    // "remove" was enabled when the sheet opened, so the choice is dropped because of the session.
    // Unlike a refused row, it still closes the sheet.
    model.chooseMore(QStringLiteral("remove"));
    EXPECT_FALSE(model.moreOpen());
    EXPECT_EQ(chosen.count(), 0) << "a choice made after the session changed is dropped";
}

TEST_F(DirectInfoPanoramaModelTest, QuickActionsShareTheWidthInThreeWithTwoGaps) {
    // The gaps take 16 in total: (376 - 16) / 3 = 120 and (328 - 16) / 3 = 104. At 16 nothing is
    // left, and below that the result stays at 0 instead of going negative.
    const struct {
        double width;
        double each;
    } cases[] = {{376, 120}, {328, 104}, {17, 1.0 / 3}, {16, 0}, {10, 0}, {0, 0}};
    for (const auto& c : cases) {
        // A static function of the width alone, so no inputs are needed; the comparison allows for
        // rounding in the one-third case.
        EXPECT_DOUBLE_EQ(DirectInfoPanoramaModel::quickActionWidth(c.width), c.each) << c.width;
    }
}

TEST_F(DirectInfoPanoramaModelTest, RowsAndButtonsFollowModeConnectionAndSession) {
    const struct {
        const char* name;
        bool apiMode;
        bool available;
        std::optional<bool> blockedByMe;
        const char* signedIn;
        const char* peer;
        bool edit, shared, storage, group, share, report, wallpaper, about;
    } cases[] = {
        {"live", true, true, false, "ana", "bruno", true, true, true, true, true, true, true, true},
        {"unknown block status", true, true, std::nullopt, "ana", "bruno", true, true, true, true, true, true, true, true},
        {"blocked by me", true, true, true, "ana", "bruno", true, true, true, true, false, true, true, true},
        {"unavailable", true, false, false, "ana", "bruno", false, true, true, false, false, true, true, false},
        {"outside API mode", false, true, std::nullopt, "ana", "bruno", false, false, false, false, false, false, true, false},
        {"own conversation", true, true, false, "ana", "ana", true, true, true, true, true, false, true, true},
        {"no peer", true, true, false, "ana", "", true, true, true, true, true, false, true, true},
        {"signed out", true, true, false, "", "bruno", true, true, true, true, true, false, false, true},
    };
    for (const auto& c : cases) {
        DirectInfoPanoramaInputs in = ready();
        in.apiMode = c.apiMode;
        in.available = c.available;
        in.blockedByMe = c.blockedByMe;
        in.signedInUserId = QString::fromUtf8(c.signedIn);
        in.peerUserId = QString::fromUtf8(c.peer);
        model.setInputs(in);
        EXPECT_EQ(model.editShown(), c.edit) << c.name;
        EXPECT_EQ(model.sharedContentEnabled(), c.shared) << c.name;
        EXPECT_EQ(model.storageEnabled(), c.storage) << c.name;
        EXPECT_EQ(model.addToGroupEnabled(), c.group) << c.name;
        EXPECT_EQ(model.canShare(), c.share) << c.name;
        EXPECT_EQ(model.reportShown(), c.report) << c.name;
        EXPECT_EQ(model.wallpaperEnabled(), c.wallpaper) << c.name;
        // The about row has no flag of its own: an empty conversation id means that it is off.
        EXPECT_EQ(model.aboutConversationId(), c.about ? QStringLiteral("c1") : QString()) << c.name;
    }
}

TEST_F(DirectInfoPanoramaModelTest, MuteRowShowsTheDescriptionOnlyWhileMutedAndWaitsForAMute) {
    DirectInfoPanoramaInputs in = ready();
    // The description is already set while the chat is not muted, so the empty subtitle below
    // shows that the muted flag decides.
    in.muteDescription = QStringLiteral("Silenciada sempre.");
    model.setInputs(in);
    EXPECT_EQ(model.muteSubtitle(), QString());
    EXPECT_TRUE(model.muteSwitchEnabled());
    in.muted = true;
    model.setInputs(in);
    EXPECT_EQ(model.muteSubtitle(), QStringLiteral("Silenciada sempre."));
    in.busy = {Op::mute};
    model.setInputs(in);
    EXPECT_FALSE(model.muteSwitchEnabled());
    // The mute has ended here, so the switch has to stay off because of the mode and not because
    // of a running mute.
    in.busy = {Op::pin};
    in.apiMode = false;
    model.setInputs(in);
    EXPECT_FALSE(model.muteSwitchEnabled());
}

TEST_F(DirectInfoPanoramaModelTest, EditTooltipAndSheetTextsFollowTheLanguage) {
    DirectInfoPanoramaInputs in = ready();
    model.setInputs(in);
    EXPECT_EQ(model.editText(), QStringLiteral("Salvar ou editar contato"));
    in.hasPersonalDetails = true;
    model.setInputs(in);
    EXPECT_EQ(model.editText(), QStringLiteral("Editar contato"));
    // The sheet is opened before the language changes, so its rows were built while the interface
    // was in Portuguese.
    model.openMoreOptions();
    // A named object, so it lives to the end of the test; an unnamed temporary would be gone
    // before the texts below are read.
    const ::trivalo::testing::InterfaceLanguage english;
    EXPECT_EQ(model.editText(), QStringLiteral("Edit contact"));
    const QModelIndex first = model.moreEntries()->index(0);
    // The role number is looked up by its name, the same name through which QML delegates reach
    // the value.
    const int caption = model.moreEntries()->roleNames().key("caption");
    // The open sheet keeps its rows but not their language: the caption is translated when it is
    // read, so "Fixar conversa" becomes "Pin chat" without reopening.
    EXPECT_EQ(model.moreEntries()->data(first, caption).toString(), QStringLiteral("Pin chat"));
}

}  // namespace
}  // namespace trivalo::conversations
