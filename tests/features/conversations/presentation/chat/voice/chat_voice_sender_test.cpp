/*
 * Checks which source voiceSenderAvatar takes a voice note's sender name and picture from. A table
 * pairs conversations, messages, an optional own profile and cached group members with the full
 * avatar expected. Each row goes through one loop, so a new rule needs only a new row.
 */
#include "features/conversations/presentation/chat/voice/chat_voice_sender.h"

#include "voice_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

Conversation chat(ConversationType type, QList<Contact> members) {
    Conversation c;
    c.id = voiceChat;
    c.type = type;
    c.title = QStringLiteral("Conversa");
    c.members = std::move(members);
    return c;
}

Contact contact(const QString& id, const QString& name, std::optional<QString> avatar = std::nullopt) {
    Contact c;
    c.id = id;
    c.name = name;
    c.avatarUrl = std::move(avatar);
    return c;
}

TEST(ChatVoiceSender, TheAvatarComesFromTheBestSourceThatKnowsThePerson) {
    const ChatVoiceSenderProfile profile{voiceMe, QStringLiteral("Marina"), QStringLiteral("https://a/me.png"), 7};
    // The cached member and the conversation's contact share one id but differ in name and
    // picture, so the result shows which of them answered.
    GroupMember cached;
    cached.userId = voicePeer;
    cached.displayName = QStringLiteral("Bruno (grupo)");
    cached.avatarUrl = QStringLiteral("https://a/bruno.png");
    const QHash<QString, GroupMember> members{{voicePeer, cached}};
    const Conversation group = chat(ConversationType::group, {contact(voicePeer, "Bruno", "https://a/contact.png")});
    const Conversation direct = chat(ConversationType::direct, {contact(voicePeer, "Bruno", "https://a/contact.png")});
    // Without members there is nothing to fall back on, which leads to the generic name
    // "Participante" and an empty picture.
    const Conversation strangers = chat(ConversationType::group, {});
    const ChatMessage received = VoiceMsg{QStringLiteral("m1"), voicePeer}.make();
    const ChatMessage mine = VoiceMsg{QStringLiteral("m2"), voiceMe}.make();

    // The conversation and message are held by reference, so the objects declared above must
    // outlive the table. The profile and member map are copies, which lets a row pass them inline.
    const struct {
        const char* name;
        const Conversation& conversation;
        const ChatMessage& message;
        std::optional<ChatVoiceSenderProfile> profile;
        QHash<QString, GroupMember> members;
        ChatVoiceSenderAvatar expected;
    } cases[] = {
        {"own note, own profile", direct, mine, profile, {}, {"voice-sender-m2", "Marina", "https://a/me.png", 7}},
        {"own note, profile of another user", direct, mine, ChatVoiceSenderProfile{"someone", "X", "https://x", 3}, {},
         {"voice-sender-m2", "Você", "", 0}},
        {"group note, cached member", group, received, std::nullopt, members,
         {"voice-sender-m1", "Bruno (grupo)", "https://a/bruno.png", 0}},
        {"group note, member not loaded", group, received, std::nullopt, {},
         {"voice-sender-m1", "Bruno", "https://a/contact.png", 0}},
        {"group note, nobody knows them", strangers, received, std::nullopt, {}, {"voice-sender-m1", "Participante", "", 0}},
        {"direct note: the cached members are a group's", direct, received, std::nullopt, members,
         {"voice-sender-m1", "Bruno", "https://a/contact.png", 0}},
    };
    // The comparison covers the whole avatar, including the final number: 7 comes through from the
    // matching profile, while the other rows expect 0. The case name is printed on failure.
    for (const auto& c : cases) {
        EXPECT_EQ(voiceSenderAvatar(c.conversation, c.message, voiceMe, c.profile, c.members), c.expected) << c.name;
    }
    EXPECT_EQ(ChatVoiceSenderAvatar::radius, 17);
}

}  // namespace
}  // namespace trivalo::conversations::testing
