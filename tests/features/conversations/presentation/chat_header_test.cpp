/*
 * Checks the state behind a chat's header: title block, presence and typing subtitle, call and
 * selection actions, direct-connection availability and the pinned-messages bar. Most tests build
 * inputs with the small fixture functions, push them into a fresh model and read the derived
 * properties back, often from a table of cases. Presence and availability are also driven through
 * provider containers, a repository over a fake source, and a fake clock that has to be pumped
 * before asynchronous results are read. Expected texts are Portuguese except while an
 * InterfaceLanguage object is alive.
 */
#include "features/conversations/presentation/chat/header/chat_header_model.h"
#include "features/conversations/presentation/chat/header/chat_header_rules.h"
#include "features/conversations/presentation/chat/header/chat_peer_presence.h"
#include "features/conversations/presentation/chat/header/direct_connection_availability_model.h"
#include "features/conversations/presentation/chat/header/pinned_messages_bar_model.h"

#include "core/async/completer.h"
#include "core/session/session_guard.h"
#include "core/state/provider.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/presentation/chat_header_test_support.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"


#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using Availability = DirectConnectionAvailability;
using Header = ChatHeaderModel;
using Mode = ChatHeaderInputs::Mode;

// Used both as a member id and as the current user id, which is how the models can tell the peer
// from the user in a member list.
const QString me = QStringLiteral("me");

// With no avatar URL the header is expected to fall back to a monogram, so the default suits cases
// that are not about pictures.
Contact person(const QString& id, const QString& name, std::optional<QString> avatarUrl = std::nullopt) {
    Contact contact;
    contact.id = id;
    contact.name = name;
    contact.avatarUrl = std::move(avatarUrl);
    return contact;
}

// Leaves the type and the self flag at their defaults; group() and personalConversation() start
// from this and change what differs.
Conversation direct(const QString& id, const QString& title, QList<Contact> members) {
    Conversation conversation;
    conversation.id = id;
    conversation.title = title;
    conversation.members = std::move(members);
    return conversation;
}

// The member list holds two people whatever memberCount says, so a header that reads "5 membros"
// must have used the count and not the list. Passing nullopt stands for a count that is not known.
Conversation group(const QString& id, const QString& title, std::optional<std::int64_t> memberCount) {
    Conversation conversation = direct(id, title, {person(me, QStringLiteral("Eu")), person("ana", "Ana")});
    conversation.type = ConversationType::group;
    conversation.memberCount = memberCount;
    return conversation;
}

// The user is the sole member, and the name is padded with spaces so that a title taken from it
// also proves the trimming: "  Eu Mesmo " has to come out as "Eu Mesmo".
Conversation personalConversation() {
    Conversation conversation = direct(QStringLiteral("notes"), QStringLiteral("Notas"), {person(me, "  Eu Mesmo ")});
    conversation.isSelf = true;
    return conversation;
}

// Leaves the other inputs at their defaults, which the tables below rely on: available, not
// masked, normal mode. A group conversation is not enough to get a group header; the caller must
// also set the group flag.
ChatHeaderInputs directInputs(Conversation displayed = direct("c1", "Ana Souza", {person(me, "Eu"), person("ana", "Ana")})) {
    ChatHeaderInputs inputs;
    inputs.displayed = std::move(displayed);
    inputs.currentUserId = me;
    return inputs;
}

// How often a signal was emitted, and with which text when it carries one.
struct Emissions {
    int count = 0;
    QStringList texts;
    // The lambda keeps a pointer to this object while the connection belongs to the emitter. An
    // Emissions must therefore stay alive and at the same address for as long as the emitter can
    // still emit.
    template <class Object, class... Args>
    Emissions(Object* object, void (Object::*signal)(Args...)) {
        QObject::connect(object, signal, object, [this](const auto&... values) {
            // The fold below appends one text per signal argument and expands to nothing for a
            // signal without arguments, so such a signal raises count and leaves texts empty.
            ++count;
            (texts.append(QVariant::fromValue(values).toString()), ...);
        });
    }
};

// Starting from the unknown presence keeps the remaining fields valid. A status of offline with no
// lastSeen is a legal combination and has its own case below.
RemotePresence presence(const QString& userId, RemotePresenceStatus status,
                        std::optional<formatting::Instant> lastSeen = std::nullopt) {
    RemotePresence value = RemotePresence::unknown(userId);
    value.status = status;
    value.lastSeen = lastSeen;
    return value;
}

// Conversation and sender are fixed because the pinned bar tests vary only ids and content. An
// empty clientId matters: the bar then has to identify the message by its id.
ChatMessage message(const QString& id, const QString& clientId, const QString& content) {
    ChatMessage::Fields fields;
    fields.id = id;
    fields.clientId = clientId;
    fields.conversationId = QStringLiteral("c1");
    fields.senderId = QStringLiteral("ana");
    fields.content = content;
    return ChatMessage(fields);
}

// ---- title block ----------------------------------------------------------------------------------

TEST(ChatHeaderRules, MonogramTakesTheFirstLetterOfTheFirstTwoWords) {
    // Runs of spaces count as one separator and words after the second are ignored, so "  ana
    // maria    souza  " gives A and M. A title that is empty or all whitespace gives a bullet
    // instead of an empty avatar.
    const struct {
        const char* title;
        const char* letters;
    } cases[] = {
        {"  ana   maria    souza  ", "AM"},
        {"", "\u2022"},
        {"   \t ", "\u2022"},
        {"joão", "J"},
        {"élan vital", "ÉV"},
        // A letter outside the basic plane is one character, never half of one.
        {"\U0001D4D0lfa beta", "\U0001D4D0B"},
    };
    // Both columns are UTF-8 and are decoded before comparing. In UTF-16 the letter outside the
    // basic plane takes two QChars, so the last expected monogram is three units long; taking one
    // QChar per word would leave an unpaired surrogate.
    for (const auto& c : cases) {
        EXPECT_EQ(chat_header::monogram(QString::fromUtf8(c.title)), QString::fromUtf8(c.letters)) << c.title;
    }
}

// The sources are tried in order: user name, display name, then the member's own name. "
// @@eu.mesmo " is trimmed, loses both signs and gets one back, giving "@eu.mesmo"; " @ " has
// nothing left after that, so the trimmed display name is used. Without the live page identity, or
// for a conversation that is not the personal one, the result is nullopt.
TEST(ChatHeaderRules, PersonalTitleFollowsTheProfileAndOnlyForThePageSession) {
    const Conversation notes = personalConversation();
    const Conversation other = direct("c1", "Ana", {person(me, "Eu"), person("ana", "Ana")});
    const struct {
        const char* name;
        bool liveIsPage;
        Conversation displayed;
        std::optional<QString> displayName;
        std::optional<QString> username;
        std::optional<QString> expected;
    } cases[] = {
        {"user name wins, leading at signs dropped", true, notes, QStringLiteral("Eu"), QStringLiteral(" @@eu.mesmo "), QStringLiteral("@eu.mesmo")},
        {"blank user name: display name", true, notes, QStringLiteral("  Eu  "), QStringLiteral(" @ "), QStringLiteral("Eu")},
        {"no profile: the member's name", true, notes, std::nullopt, std::nullopt, QStringLiteral("Eu Mesmo")},
        {"another session took over", false, notes, QStringLiteral("Eu"), QStringLiteral("eu"), std::nullopt},
        {"not the personal conversation", true, other, QStringLiteral("Eu"), QStringLiteral("eu"), std::nullopt},
    };
    for (const auto& c : cases) {
        chat_header::PersonalTitleInputs inputs;
        inputs.liveIsPageIdentity = c.liveIsPage;
        inputs.displayed = c.displayed;
        // The table uses the same conversation for both fields, so it cannot show which one is
        // read. The masked case after the loop separates them.
        inputs.given = c.displayed;
        inputs.currentUserId = me;
        inputs.displayName = c.displayName;
        inputs.username = c.username;
        EXPECT_EQ(chat_header::personalTitle(inputs), c.expected) << c.name;
    }

    // A masked copy (no members) still names the personal conversation the page was given.
    chat_header::PersonalTitleInputs masked;
    masked.liveIsPageIdentity = true;
    masked.displayed = direct("notes", "Conversa", {});
    // The displayed copy has no member to take a name from and there is no profile name either, so
    // "Eu Mesmo" can only have come from the given conversation.
    masked.given = notes;
    masked.currentUserId = me;
    EXPECT_EQ(chat_header::personalTitle(masked), QStringLiteral("Eu Mesmo"));
}

// The rows fix which source wins. A personal title beats a saved name, masking beats both the
// saved name and the peer's picture, and a group ignores the saved name and takes its picture from
// the conversation instead of a member. A saved name is trimmed, and a blank one counts as absent.
TEST(ChatHeaderModelTest, TitleAvatarAndTapFollowTheConversationKind) {
    const Conversation withPicture = direct("c1", "Ana Souza", {person(me, "Eu"), person("ana", "Ana", "https://a/ana.png")});
    const struct {
        const char* name;
        ChatHeaderInputs inputs;
        const char* title;
        Header::AvatarKind avatar;
        const char* avatarUrl;
        const char* key;  // empty: not tappable
    } cases[] = {
        {"direct without a saved name", directInputs(), "Ana Souza", Header::AvatarKind::Monogram, "", "open-direct-conversation-info"},
        {"saved private name", [] { auto i = directInputs(); i.savedName = QStringLiteral(" Aninha "); return i; }(),
         "Aninha", Header::AvatarKind::Monogram, "", "open-direct-conversation-info"},
        {"blank private name falls back", [] { auto i = directInputs(); i.savedName = QStringLiteral("   "); return i; }(),
         "Ana Souza", Header::AvatarKind::Monogram, "", "open-direct-conversation-info"},
        {"the peer's picture", directInputs(withPicture), "Ana Souza", Header::AvatarKind::Picture, "https://a/ana.png",
         "open-direct-conversation-info"},
        {"masked hides name and picture", [&] { auto i = directInputs(withPicture); i.masked = true; i.savedName = QStringLiteral("Aninha"); return i; }(),
         "Conversa", Header::AvatarKind::Monogram, "", "open-direct-conversation-info"},
        {"personal", [] { auto i = directInputs(personalConversation()); i.personalTitle = QStringLiteral("@eu"); i.savedName = QStringLiteral("X"); return i; }(),
         "@eu", Header::AvatarKind::Bookmark, "", ""},
        {"group ignores a saved name", [] { auto i = directInputs(group("g1", "Família", 5)); i.group = true; i.savedName = QStringLiteral("X"); i.displayed.avatarUrl = QStringLiteral("https://a/g.png"); return i; }(),
         "Família", Header::AvatarKind::Group, "https://a/g.png", "open-group-details"},
    };
    for (const auto& c : cases) {
        // A new header per case keeps a title or avatar from an earlier row from satisfying a
        // later one.
        Header header;
        header.setInputs(c.inputs);
        EXPECT_EQ(header.title(), QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(header.avatarKind(), c.avatar) << c.name;
        EXPECT_EQ(header.avatarUrl(), QString::fromUtf8(c.avatarUrl)) << c.name;
        EXPECT_EQ(header.titleKey(), QString::fromUtf8(c.key)) << c.name;
        // The first character of an empty literal is its terminator, so an empty key means the
        // title must not be tappable. Key and tappability are thus checked as two views of one
        // fact.
        EXPECT_EQ(header.titleTappable(), *c.key != '\0') << c.name;
        // All rows are in normal mode, so here the button depends on the personal title alone.
        // Selection mode hides it as well, which the selection test covers.
        EXPECT_EQ(header.searchButtonVisible(), c.inputs.personalTitle == std::nullopt) << c.name;
    }
}

TEST(ChatHeaderModelTest, TheMaskedTitleAndTheMemberCountFollowTheLanguage) {
    Header header;
    ChatHeaderInputs masked = directInputs();
    masked.masked = true;
    header.setInputs(masked);
    ChatHeaderInputs family = directInputs(group("g1", "Família", 5));
    family.group = true;
    Header groupHeader;
    groupHeader.setInputs(family);
    // A copy of the known-count inputs without the count: a missing value must read as "0 membros"
    // and not leave the subtitle empty.
    ChatHeaderInputs unknownCount = family;
    unknownCount.displayed.memberCount.reset();
    Header unknownHeader;
    unknownHeader.setInputs(unknownCount);

    EXPECT_EQ(header.title(), QStringLiteral("Conversa"));
    // The monogram comes from the masked title "Conversa", not from the real one, whose letters
    // would be "AS" and would give away who the peer is.
    EXPECT_EQ(header.monogram(), QStringLiteral("C"));
    EXPECT_EQ(groupHeader.subtitleText(), QStringLiteral("5 membros"));
    EXPECT_EQ(unknownHeader.subtitleText(), QStringLiteral("0 membros"));
    // Connected after the inputs are set, so the count starts at zero and covers the language
    // switch alone.
    Emissions titleChanges(&header, &Header::titleChanged);
    {
        // The language applies while this object lives. The headers get no new inputs inside the
        // block, so the English texts prove that the model derives them again by itself; the
        // emission count is read before the object is destroyed.
        const testing::InterfaceLanguage english;
        EXPECT_EQ(header.title(), QStringLiteral("Chat"));
        EXPECT_EQ(groupHeader.subtitleText(), QStringLiteral("5 members"));
        EXPECT_EQ(titleChanges.count, 1) << "the title on screen follows the language";
    }
}

// Three taps are made and one may get through. The personal conversation has nothing to open, and
// in selection mode the title must not lead away from the selection, so the model drops both taps
// itself without relying on the view.
TEST(ChatHeaderModelTest, TheTitleTapAsksOnlyWhereItIsTappable) {
    Header header;
    Emissions taps(&header, &Header::titleTapped);
    header.setInputs(directInputs());
    header.tapTitle();
    ChatHeaderInputs personal = directInputs(personalConversation());
    personal.personalTitle = QStringLiteral("@eu");
    header.setInputs(personal);
    header.tapTitle();
    ChatHeaderInputs selecting = directInputs();
    selecting.mode = Mode::selecting;
    header.setInputs(selecting);
    header.tapTitle();
    // An assertion that stops the test, because the next line indexes the list and would read past
    // its end if no tap had arrived.
    ASSERT_EQ(taps.count, 1);
    EXPECT_EQ(taps.texts.at(0), QStringLiteral("open-direct-conversation-info"));
}

// ---- presence and typing ------------------------------------------------------------------------

TEST(ChatHeaderModelTest, PresenceGivesWayToTypingAndComesBack) {
    // The sources below capture these locals by reference. They are declared before the header so
    // that they outlive it, and changing one has no effect until the matching refresh method is
    // called.
    std::optional<RemotePresence> anaPresence = presence("ana", RemotePresenceStatus::online);
    bool typing = false;
    QStringList asked;
    Header header;
    header.setPresenceSource([&](const QString& userId) {
        asked.append(userId);
        // The asked ids are recorded to show which member the header chose as the peer. Answering
        // nullopt for other ids means that a wrong choice would also lose the "Online" subtitle.
        return userId == QStringLiteral("ana") ? anaPresence : std::nullopt;
    });
    header.setTypingSource([&] { return typing; });
    header.setInputs(directInputs());

    EXPECT_EQ(header.subtitleKind(), Header::SubtitleKind::Online);
    EXPECT_EQ(header.subtitleText(), QStringLiteral("Online"));
    EXPECT_EQ(header.presenceKey(), QStringLiteral("chat-presence-c1"));
    EXPECT_TRUE(asked.contains(QStringLiteral("ana")));
    EXPECT_FALSE(asked.contains(me)) << "the user is never their own peer";

    // Both counters are attached after the first subtitle was derived, so the single emissions
    // expected below belong to the typing change.
    Emissions subtitleChanges(&header, &Header::subtitleKindChanged);
    Emissions typingChanges(&header, &Header::typingChanged);
    typing = true;
    header.refreshTyping();
    EXPECT_TRUE(header.typing());
    // While the peer types, the presence kind is None and typing is reported through its own
    // property. The two are not merged into one kind, so a view has to read both.
    EXPECT_EQ(header.subtitleKind(), Header::SubtitleKind::None);
    EXPECT_EQ(typingChanges.count, 1);
    EXPECT_EQ(subtitleChanges.count, 1);

    // Presence was not refreshed in between: the header has to return to "Online" by itself once
    // typing stops.
    typing = false;
    header.refreshTyping();
    EXPECT_EQ(header.subtitleKind(), Header::SubtitleKind::Online);

    const auto seen = formatting::Instant::fromDateTime(QDateTime(QDate(2026, 12, 18), QTime(21, 30), Qt::UTC));
    // Offline with a time yields the last-seen subtitle, and the header exposes the time itself,
    // 21:30 UTC here, not a finished text.
    anaPresence = presence("ana", RemotePresenceStatus::offline, seen);
    header.refreshPresence();
    EXPECT_EQ(header.subtitleKind(), Header::SubtitleKind::LastSeen);
    EXPECT_EQ(header.lastSeenAt(), seen.toDateTime());
}

// Presence and typing are hidden by different rules. A peer with no usable presence, or a
// signed-out user, still allows typing to show; an unavailable connection, a masked chat or a
// group suppresses it too. The unknown-status row carries a last-seen time on purpose: the time
// alone must not produce a subtitle.
TEST(ChatHeaderModelTest, NoPeerActivityWhereItCannotBeShown) {
    const auto seen = formatting::Instant::fromDateTime(QDateTime(QDate(2026, 12, 18), QTime(21, 30), Qt::UTC));
    const struct {
        const char* name;
        ChatHeaderInputs inputs;
        std::optional<RemotePresence> presence;
        Header::SubtitleKind expected;
        bool typingShown;  // once the peer reports typing
    } cases[] = {
        {"offline without a time", directInputs(), presence("ana", RemotePresenceStatus::offline), Header::SubtitleKind::None, true},
        {"unknown status", directInputs(), presence("ana", RemotePresenceStatus::unknown, seen), Header::SubtitleKind::None, true},
        {"no presence at all", directInputs(), std::nullopt, Header::SubtitleKind::None, true},
        {"connection unavailable", [] { auto i = directInputs(); i.available = false; return i; }(),
         presence("ana", RemotePresenceStatus::online), Header::SubtitleKind::None, false},
        {"masked", [] { auto i = directInputs(); i.masked = true; return i; }(), presence("ana", RemotePresenceStatus::online),
         Header::SubtitleKind::None, false},
        {"signed out", [] { auto i = directInputs(); i.currentUserId.reset(); return i; }(),
         presence("ana", RemotePresenceStatus::online), Header::SubtitleKind::None, true},
        {"a group counts members, never presence", [] { auto i = directInputs(group("g1", "G", 5)); i.group = true; return i; }(),
         presence("ana", RemotePresenceStatus::online), Header::SubtitleKind::MemberCount, false},
    };
    for (const auto& c : cases) {
        Header header;
        header.setPresenceSource([&](const QString&) { return c.presence; });
        header.setInputs(c.inputs);
        EXPECT_EQ(header.subtitleKind(), c.expected) << c.name;
        // Installed only after the subtitle was read, since typing also turns the presence kind
        // into None and would hide a wrong result. Setting the source is enough for typing() to
        // change; no refresh call is needed.
        header.setTypingSource([] { return true; });
        EXPECT_EQ(header.typing(), c.typingShown) << c.name;
    }
}

// A presence map the test moves.
class PresenceMoves final : public state::Controller<int> {
public:
    // The number itself means nothing. It differs after each call, and that change of state is
    // what makes the providers watching it rebuild.
    void move() { setState(state() + 1); }
};
const state::ControllerProvider<PresenceMoves> presenceMovesProvider{
    [](state::Ref&) { return std::make_unique<PresenceMoves>(); }, {.name = QStringLiteral("testPresenceMoves")}};

TEST(ChatPeerPresenceTest, FollowsTheSessionsPresenceAndHoldsThePeerOnlyWhileAsked) {
    // Declared before the containers because the overrides below capture the map and the counter
    // by reference, and the dispose callback still writes to the counter when a container is torn
    // down.
    QHash<QString, RemotePresence> map;
    int peerHolds = 0;
    const Contact ana = person("ana", "Ana");
    state::ProviderContainer process;
    state::ProviderContainer session(
        process, state::ScopeKind::Identity,
        {state::overrideWith(conversationPresenceProvider,
                             [&map](state::Ref& ref) {
                                 // Watching the counter is what ties this override to the test.
                                 // Editing the map notifies no one, so the test has to insert
                                 // first and call move() afterwards.
                                 ref.watch(presenceMovesProvider);
                                 return map;
                             }),
         state::overrideWith(openDirectPresenceProvider(ana), [&peerHolds](state::Ref& ref) {
             // Building the provider stands for subscribing to the peer and disposing it for
             // unsubscribing, so the counter equals the subscriptions open at that moment.
             ++peerHolds;
             ref.onDispose([&peerHolds] { --peerHolds; });
             return true;
         })});

    // With true as the last argument the feed keeps the peer's provider alive for its own
    // lifetime, which the counter shows at once.
    auto feed = std::make_unique<ChatPeerPresence>(session, ana, true);
    EXPECT_EQ(peerHolds, 1);
    // A peer absent from the map gives nullopt, which differs from a presence whose status is
    // unknown.
    EXPECT_EQ(feed->presenceOf("ana"), std::nullopt);
    Emissions changes(feed.get(), &ChatPeerPresence::changed);
    map.insert("ana", presence("ana", RemotePresenceStatus::online));
    session.read(presenceMovesProvider.controller).move();
    EXPECT_EQ(changes.count, 1);
    ASSERT_TRUE(feed->presenceOf("ana").has_value());
    EXPECT_EQ(feed->presenceOf("ana")->status, RemotePresenceStatus::online);
    // Destroying the feed must release the provider immediately; the count is read on the next
    // line with nothing run in between.
    feed.reset();
    EXPECT_EQ(peerHolds, 0) << "closing the chat ends the peer's subscription";

    // Another session took over: the page reads the map but keeps no one subscribed.
    ChatPeerPresence foreign(session, ana, false);
    EXPECT_EQ(peerHolds, 0);
    EXPECT_EQ(foreign.presenceOf("ana")->status, RemotePresenceStatus::online);
}

// ---- bar layout and actions ------------------------------------------------------------------------

TEST(ChatHeaderRules, CompactUnder360PixelsOrWhenTextOutgrowsTheBar) {
    // The layout is compact below 360 pixels or above a text scale of 1.2. The height ignores the
    // width and switches at the same scale: 64 up to and including 1.2, beyond that 48 times the
    // scale plus 16. At 2.0 that is 96 + 16 = 112. At 1.2 the formula would give 73.6, yet 64 is
    // expected, so the height jumps there instead of growing smoothly.
    const struct {
        double width;
        double scale;
        bool compact;
        double height;
    } cases[] = {
        {359, 1.0, true, 64},
        {360, 1.0, false, 64},
        {1024, 1.2, false, 64},   // 14 px becomes exactly 16.8 px
        {1024, 1.21, true, 48 * 1.21 + 16},
        {200, 2.0, true, 112},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chat_header::isCompact(c.width, c.scale), c.compact) << c.width << " " << c.scale;
        EXPECT_DOUBLE_EQ(chat_header::toolbarHeight(c.scale), c.height) << c.width << " " << c.scale;
    }
}

// Being offered, available, direct and in normal mode decides whether the buttons show; the
// enabled input only decides whether visible buttons respond. The second row leaves it unset and
// expects buttons that are visible but disabled. Where they are hidden, they must also report
// disabled, even if the input says enabled.
TEST(ChatHeaderModelTest, CallButtonsShowOnlyForAnAvailableDirectChatInNormalMode) {
    const struct {
        const char* name;
        ChatHeaderInputs inputs;
        bool visible;
        bool enabled;
    } cases[] = {
        {"offered and enabled", [] { auto i = directInputs(); i.callButtonsOffered = true; i.callButtonsEnabled = true; return i; }(), true, true},
        {"offered, a call runs", [] { auto i = directInputs(); i.callButtonsOffered = true; return i; }(), true, false},
        {"unavailable", [] { auto i = directInputs(); i.callButtonsOffered = true; i.callButtonsEnabled = true; i.available = false; return i; }(), false, false},
        {"searching", [] { auto i = directInputs(); i.callButtonsOffered = true; i.callButtonsEnabled = true; i.mode = Mode::searching; return i; }(), false, false},
        {"group", [] { auto i = directInputs(group("g1", "G", 3)); i.group = true; i.callButtonsOffered = true; i.callButtonsEnabled = true; return i; }(), false, false},
    };
    for (const auto& c : cases) {
        Header header;
        Emissions calls(&header, &Header::videoCallRequested);
        header.setInputs(c.inputs);
        EXPECT_EQ(header.callButtonsVisible(), c.visible) << c.name;
        EXPECT_EQ(header.callButtonsEnabled(), c.enabled) << c.name;
        // Called for each row, including those with hidden or disabled buttons: the method has to
        // check the state itself and emit nothing there.
        header.startVideoCall();
        EXPECT_EQ(calls.count, c.enabled ? 1 : 0) << c.name;
    }
}

TEST(ChatHeaderModelTest, SelectionActionsNeedASelection) {
    Header header;
    Emissions forwards(&header, &Header::forwardSelectionRequested);
    ChatHeaderInputs selecting = directInputs();
    selecting.mode = Mode::selecting;
    selecting.selectionTitle = QStringLiteral("0 mensagens selecionadas");
    header.setInputs(selecting);
    // Pressed with an empty selection on purpose. The total of one at the end shows that this call
    // emitted nothing and the later one did.
    header.forwardSelection();
    EXPECT_FALSE(header.selectionActionsEnabled());
    // This flag is what enables the actions; the title is display text and is not parsed for a
    // count.
    selecting.selectionNonEmpty = true;
    selecting.selectionTitle = QStringLiteral("2 mensagens selecionadas");
    header.setInputs(selecting);
    header.forwardSelection();
    EXPECT_EQ(forwards.count, 1);
    EXPECT_EQ(header.selectionTitle(), QStringLiteral("2 mensagens selecionadas"));
    EXPECT_FALSE(header.searchButtonVisible());
}

// ---- direct-connection availability ------------------------------------------------------------

class AvailabilityTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<FakeLifecycleSource> source = std::make_shared<FakeLifecycleSource>();
    // Member order matters here. Members are destroyed in reverse, so the model goes first while
    // the repository it points to, the source, the clock and the snack bar list still exist.
    std::unique_ptr<DirectConversationLifecycleRepository> repository = lifecycleRepositoryOver(source, clock);
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{me, 1}};
    QStringList snackBars;
    DirectConnectionAvailabilityModel model{[this](const QString& text) { snackBars.append(text); }};

    // The repository's session is started and its pending work run before the model sees it, so
    // the tests begin from a settled state with no block known.
    void SetUp() override {
        repository->startSession(me);
        clock.pump();
        model.setRepository(repository.get());
        model.setContext(context());
    }
    // The source holds requests until they are released. Letting them finish here means that no
    // completion is left pending when the members are destroyed.
    void TearDown() override {
        source->releaseAll();
        clock.pump();
    }
    // The guard comes from the fixture's own session life, so ending that life in a test also
    // invalidates contexts that were handed out earlier.
    DirectConnectionAvailabilityModel::Context context(bool apiMode = true,
                                                       Conversation conversation = direct("c1", "Ana", {person(me, "Eu"), person("ana", "Ana")})) {
        return {apiMode, std::move(conversation), me, life.guard()};
    }
    // Sets the status the way the repository would learn it, then pumps so that the model has
    // reacted before the caller reads it.
    void block(Availability availability) {
        repository->applyConnectionAvailability(QStringLiteral("ana"), availability);
        clock.pump();
    }
};

TEST_F(AvailabilityTest, TheNoticeFollowsTheBlockStatusOfThePeer) {
    EXPECT_TRUE(model.available()) << "no block status counts as available";
    EXPECT_EQ(model.directTargetUserId(), QStringLiteral("ana"));

    block(Availability::pausedByCurrentUser);
    EXPECT_EQ(model.availability(), DirectConnectionAvailabilityModel::Availability::PausedByCurrentUser);
    EXPECT_EQ(model.noticeTitle(), QStringLiteral("Você pausou esta conexão."));
    EXPECT_EQ(model.noticeDetail(), QStringLiteral("Desbloqueie o contacto para voltar a enviar mensagens."));
    EXPECT_TRUE(model.unblockOffered());
    EXPECT_FALSE(model.isDirectConnectionAvailable());

    block(Availability::unavailable);
    EXPECT_EQ(model.availability(), DirectConnectionAvailabilityModel::Availability::PausedByCurrentUser)
        << "the user's own block outlives the peer's";
    // Starting the session again drops the remembered own block. Without this, the status below
    // would again be covered by it and the peer's notice could not be seen.
    repository->clearSession();
    repository->startSession(me);
    block(Availability::unavailable);
    // When the block is not the user's own, the notice stays general: no detail line and no offer
    // to unblock, since the user could not lift it.
    EXPECT_EQ(model.noticeTitle(), QStringLiteral("Esta conexão não está disponível no momento."));
    EXPECT_TRUE(model.noticeDetail().isEmpty());
    EXPECT_FALSE(model.unblockOffered());
}

TEST(DirectConnectionAvailabilityAskTest, ABlockSetOnAnotherDeviceIsAskedForOncePerPeer) {
    async::FakeClock clock;
    auto source = std::make_shared<FakeLifecycleSource>();
    // Makes the source report a block that this repository was not told about, which is how one
    // set on another device looks.
    source->stillBlocked = true;
    auto repository = lifecycleRepositoryOver(source, clock);
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{me, 1}};
    DirectConnectionAvailabilityModel model{{}};
    const auto withPeer = [&](bool apiMode, const QString& peerId) {
        return DirectConnectionAvailabilityModel::Context{
            apiMode, direct("c1", "Ana", {person(me, "Eu"), person(peerId, "Ana")}), me, life.guard()};
    };

    // The local mode never asks.
    model.setContext(withPeer(false, QStringLiteral("ana")));
    model.setRepository(repository.get());
    clock.pump();
    EXPECT_TRUE(source->blockStatusReads.empty());

    // A direct chat in the server's mode asks for its peer.
    repository->startSession(me);
    model.setContext(withPeer(true, QStringLiteral("ana")));
    clock.pump();
    EXPECT_EQ(source->blockStatusReads, std::vector<QString>{QStringLiteral("ana")});
    // The answer to the read has to reach the model through the repository; the test does not
    // apply a status itself.
    EXPECT_EQ(model.availability(), DirectConnectionAvailabilityModel::Availability::PausedByCurrentUser);

    // Known now: later builds and changes do not ask again; another peer is asked for once.
    model.setContext(withPeer(true, QStringLiteral("ana")));
    // A change concerning someone else still alters the repository. It must not make the model ask
    // again for its own peer.
    repository->applyConnectionAvailability(QStringLiteral("rui"), Availability::unavailable);
    clock.pump();
    EXPECT_EQ(source->blockStatusReads.size(), 1u);
    model.setContext(withPeer(true, QStringLiteral("bia")));
    // The repeated context arrives before the clock is pumped, so the first read has not finished.
    // One entry for this peer shows that a pending request counts as asked, not just an answered
    // one.
    model.setContext(withPeer(true, QStringLiteral("bia")));
    clock.pump();
    EXPECT_EQ(source->blockStatusReads, (std::vector<QString>{QStringLiteral("ana"), QStringLiteral("bia")}));
}

TEST_F(AvailabilityTest, GroupsAndTheLocalModeAreAlwaysAvailable) {
    // The peer is blocked first, so that an available result must come from the context and not
    // from the lack of a block. In the last row the other member has an empty id, which does not
    // count as a peer.
    block(Availability::unavailable);
    const struct {
        const char* name;
        DirectConnectionAvailabilityModel::Context context;
    } cases[] = {
        {"local mode", context(false)},
        {"group", [this] { auto c = context(); c.conversation.type = ConversationType::group; return c; }()},
        {"no peer", context(true, direct("c1", "Eu", {person(me, "Eu"), person("", "Sem id")}))},
    };
    for (const auto& c : cases) {
        model.setContext(c.context);
        EXPECT_TRUE(model.available()) << c.name;
        EXPECT_TRUE(model.isDirectConnectionAvailable()) << c.name;
    }
}

TEST_F(AvailabilityTest, TheCheckAtTheMomentOfActingReadsTheRepositoryNow) {
    Emissions drawn(&model, &DirectConnectionAvailabilityModel::availableChanged);
    block(Availability::unavailable);
    EXPECT_FALSE(model.isDirectConnectionAvailable());
    EXPECT_EQ(drawn.count, 1);
    // Without a repository there is no status to consult, so the check answers available although
    // the peer was blocked a moment ago. It must not answer from what the model last showed.
    model.setRepository(nullptr);
    EXPECT_TRUE(model.isDirectConnectionAvailable()) << "outside a session nothing is known to be blocked";
}

TEST_F(AvailabilityTest, PressingUnblockTwiceSendsOneAndTheNoticeGoesOnSuccess) {
    block(Availability::pausedByCurrentUser);
    model.unblock();
    // The second press comes before the first request has got anywhere. The source must see one
    // call, and the busy flag stays set because the source is still holding the answer.
    model.unblock();
    clock.pump();
    EXPECT_EQ(source->calls, (std::vector<std::string>{"unblock ana"}));
    EXPECT_TRUE(model.unblocking());

    source->releaseAll();
    clock.pump();
    EXPECT_FALSE(model.unblocking());
    // No status is applied by the test here: a successful unblock has to clear it in the
    // repository, and the model follows. Success shows no snack bar.
    EXPECT_TRUE(model.available());
    EXPECT_TRUE(snackBars.isEmpty());
}

TEST_F(AvailabilityTest, UnblockActsOnlyOnTheUsersOwnBlock) {
    block(Availability::unavailable);
    model.unblock();
    clock.pump();
    EXPECT_TRUE(source->calls.empty());
    EXPECT_FALSE(model.unblocking());
}

TEST_F(AvailabilityTest, AFailedUnblockSaysSoAndClearsTheBusyFlag) {
    const struct {
        const char* name;
        DirectConversationErrorKind kind;
        // A changed session is not the user's problem to solve, so it clears the busy flag without
        // a message, whereas a network failure is reported.
        bool told;
    } cases[] = {
        {"network", DirectConversationErrorKind::network, true},
        {"session changed", DirectConversationErrorKind::sessionChanged, false},
    };
    for (const auto& c : cases) {
        snackBars.clear();
        block(Availability::pausedByCurrentUser);
        // Has to be set before unblock() so that the held request ends in this failure once it is
        // released.
        source->unblockFailure = c.kind;
        model.unblock();
        clock.pump();
        source->releaseAll();
        clock.pump();
        EXPECT_FALSE(model.unblocking()) << c.name;
        EXPECT_EQ(snackBars, c.told ? QStringList{QStringLiteral("Não foi possível desbloquear. Tente novamente.")} : QStringList{})
            << c.name;
    }
    {
        const testing::InterfaceLanguage english;
        snackBars.clear();
        source->unblockFailure = DirectConversationErrorKind::network;
        // Works without applying the block again because a failed unblock leaves it in place. The
        // message then appears in the language active at that moment.
        model.unblock();
        clock.pump();
        source->releaseAll();
        clock.pump();
        EXPECT_EQ(snackBars, QStringList{QStringLiteral("Could not unblock. Try again.")});
    }
}

TEST_F(AvailabilityTest, AFailureAfterTheSessionEndedIsDropped) {
    block(Availability::pausedByCurrentUser);
    source->unblockFailure = DirectConversationErrorKind::network;
    model.unblock();
    clock.pump();
    // The life ends after the request was sent and before its answer. The same network failure
    // would show a message in a live session; here it is dropped, but the busy flag must still be
    // cleared.
    life.end();
    source->releaseAll();
    clock.pump();
    EXPECT_TRUE(snackBars.isEmpty());
    EXPECT_FALSE(model.unblocking());
}

TEST_F(AvailabilityTest, APageClosedDuringTheUnblockIsLeftAlone) {
    block(Availability::pausedByCurrentUser);
    source->unblockFailure = DirectConversationErrorKind::network;
    QStringList told;
    // A separate model, since the test has to destroy it early. The text list is declared before
    // it and outlives it, so a late message would be recorded and not lost.
    auto page = std::make_unique<DirectConnectionAvailabilityModel>([&told](const QString& text) { told.append(text); });
    page->setRepository(repository.get());
    page->setContext(context());
    page->unblock();
    clock.pump();
    // Destroyed while its request is held. The failure then arrives with the repository still
    // alive, and the completion must notice that the model is gone before touching its state or
    // its callback. A failure is used because success would not call back anyway.
    page.reset();
    source->releaseAll();
    clock.pump();
    EXPECT_TRUE(told.isEmpty());
}

TEST(DirectConnectionAvailabilitySessionTest, FollowsTheSessionsRepositoryAcrossARebuild) {
    async::FakeClock clock;
    auto source = std::make_shared<FakeLifecycleSource>();
    // Counts how often the session built its repository, which proves that invalidating really
    // replaced it and did not merely notify watchers.
    int built = 0;
    state::ProviderContainer process;
    state::ProviderContainer session(
        process, state::ScopeKind::Identity,
        {state::overrideWith(directConversationLifecycleRepositoryProvider, [&](state::Ref&) {
            ++built;
            auto repository = lifecycleRepositoryOver(source, clock);
            repository->startSession(me);
            return repository;
        })});
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{me, 1}};
    DirectConnectionAvailabilityModel model{[](const QString&) {}};
    model.setContext({true, direct("c1", "Ana", {person(me, "Eu"), person("ana", "Ana")}), me, life.guard()});
    // Here the model takes its repository from the container, in place of setRepository(), and
    // must switch over whenever the provider is rebuilt.
    model.followSession(&session);
    clock.pump();
    session.read(directConversationLifecycleRepositoryProvider.controller)
        .applyConnectionAvailability(QStringLiteral("ana"), Availability::pausedByCurrentUser);
    EXPECT_FALSE(model.available());

    // Block statuses live in the repository instance. After the rebuild the new one knows none, so
    // the model has to drop the old status along with the old pointer.
    session.invalidate(directConversationLifecycleRepositoryProvider);
    clock.pump();
    EXPECT_EQ(built, 2);
    EXPECT_TRUE(model.available()) << "the new repository knows no block";
    session.read(directConversationLifecycleRepositoryProvider.controller)
        .applyConnectionAvailability(QStringLiteral("ana"), Availability::unavailable);
    EXPECT_EQ(model.availability(), DirectConnectionAvailabilityModel::Availability::Unavailable);
    // Detaching has the same effect as having no repository: the peer was marked unavailable just
    // above, and the check still answers available.
    model.followSession(nullptr);
    EXPECT_TRUE(model.isDirectConnectionAvailable());
}

// ---- pinned bar ------------------------------------------------------------------------------------

TEST(PinnedMessagesBarModelTest, CyclesThroughThePinnedMessagesOldestFirst) {
    const QList<ChatMessage> shown{message("s1", "", "primeira"), message("s2", "c2", "segunda"),
                                   message("s3", "", "terceira"), message("s4", "", "quarta")};
    // The last pin has no message in the shown list and "s2" is shown but not pinned, so the bar
    // counts three: what is both shown and pinned, in the order of the list.
    QStringList pins{QStringLiteral("s1"), QStringLiteral("s3"), QStringLiteral("s4"), QStringLiteral("gone")};
    const auto isPinned = [&pins](const ChatMessage& m) { return pins.contains(m.id()); };
    PinnedMessagesBarModel bar;
    bar.setMessages(shown, isPinned);

    // Each row continues from the position the previous one left; the null step reads the start.
    // Stepping wraps at both ends: previous from 1/3 gives 3/3, and next from there returns to
    // 1/3.
    const struct {
        void (PinnedMessagesBarModel::*step)();
        const char* position;
        const char* text;
    } steps[] = {
        {nullptr, "1/3", "3 mensagens fixadas: primeira"},
        {&PinnedMessagesBarModel::previous, "3/3", "3 mensagens fixadas: quarta"},
        {&PinnedMessagesBarModel::next, "1/3", "3 mensagens fixadas: primeira"},
        {&PinnedMessagesBarModel::next, "2/3", "3 mensagens fixadas: terceira"},
    };
    for (const auto& s : steps) {
        if (s.step) (bar.*s.step)();
        EXPECT_EQ(bar.positionText(), QString::fromUtf8(s.position));
        EXPECT_EQ(bar.text(), QString::fromUtf8(s.text));
    }
    EXPECT_TRUE(bar.canStep());

    // Unpinning leaves the position where it was, read within the new count.
    bar.previous();
    // Two steps back from 2/3 pass 1/3 and wrap to 3/3, which puts the bar on the last message,
    // the one about to be unpinned.
    bar.previous();
    EXPECT_EQ(bar.positionText(), QStringLiteral("3/3"));
    // The stored index is 2. With two pins left it is read as 2 modulo 2 = 0, hence "1/2";
    // limiting it to the last entry would have given "2/2".
    pins.removeOne(QStringLiteral("s4"));
    bar.setMessages(shown, isPinned);
    EXPECT_EQ(bar.positionText(), QStringLiteral("1/2"));
    EXPECT_EQ(bar.text(), QStringLiteral("2 mensagens fixadas: primeira"));
}

TEST(PinnedMessagesBarModelTest, OnePinnedMessageReadsInThePluralAndCannotStep) {
    PinnedMessagesBarModel bar;
    bar.setMessages({message("s1", "", "oi")}, [](const ChatMessage&) { return true; });
    EXPECT_EQ(bar.text(), QStringLiteral("1 mensagens fixadas: oi"));
    EXPECT_EQ(bar.positionText(), QStringLiteral("1/1"));
    EXPECT_FALSE(bar.canStep());
    // Stepping is not an error with a single message; it wraps onto the same one.
    bar.next();
    EXPECT_EQ(bar.positionText(), QStringLiteral("1/1"));
    // No messages are set again after the switch, so the text has to be built from the current
    // language when it is read.
    const testing::InterfaceLanguage english;
    EXPECT_EQ(bar.text(), QStringLiteral("1 pinned messages: oi"));
}

TEST(PinnedMessagesBarModelTest, TheTapAsksForTheShownMessageByItsChatIdentity) {
    // The optional constructor argument turns a message into its preview. The quotation marks show
    // that the bar's text went through it and did not use the raw content.
    PinnedMessagesBarModel bar([](const ChatMessage& m) { return QStringLiteral("«%1»").arg(m.content()); });
    Emissions jumps(&bar, &PinnedMessagesBarModel::jumpRequested);
    bar.setMessages({message("s1", "", "a"), message("s2", "c2", "b")}, [](const ChatMessage&) { return true; });
    EXPECT_EQ(bar.text(), QStringLiteral("2 mensagens fixadas: «a»"));
    bar.activate();
    bar.next();
    bar.activate();
    ASSERT_EQ(jumps.count, 2);
    EXPECT_EQ(jumps.texts.at(0), QStringLiteral("s1"));
    // The first message has no client id and is named by "s1"; the second has both ids, and "c2"
    // wins over "s2".
    EXPECT_EQ(jumps.texts.at(1), QStringLiteral("c2")) << "the client id names a message first";
}

TEST(PinnedMessagesBarModelTest, SearchHidesTheBarAndKeepsItsPosition) {
    PinnedMessagesBarModel bar;
    bar.setMessages({message("s1", "", "a"), message("s2", "", "b")}, [](const ChatMessage&) { return true; });
    // Moves off the first message, so that a position reset by the search would be visible as
    // "1/2".
    bar.next();
    bar.setSearching(true);
    EXPECT_FALSE(bar.shown());
    bar.setSearching(false);
    EXPECT_TRUE(bar.shown());
    EXPECT_EQ(bar.positionText(), QStringLiteral("2/2"));
    // An empty list hides the bar even when no search is running, so being shown depends on both
    // conditions.
    bar.setMessages({}, [](const ChatMessage&) { return true; });
    EXPECT_FALSE(bar.shown());
    bar.activate();  // nothing shown: nothing to jump to
}

}  // namespace
}  // namespace trivalo::conversations
