/*
 * Sets properties on the group view models straight from C++, with no scene or window, and checks
 * the texts, flags and numbers they derive. The tables of texts build a fresh model for each row,
 * so nothing carries over. Where a text is translated, the Portuguese form is read first; an
 * InterfaceLanguage object then switches to English until its block ends, and the same model is
 * read again without setting its properties anew. The joined date is also checked under other time
 * zones, through a guard that puts the old zone back.
 */
#include "features/conversations/presentation/groups/views/group_avatar_model.h"
#include "features/conversations/presentation/groups/views/group_empty_state_model.h"
#include "features/conversations/presentation/groups/views/group_member_avatar_model.h"
#include "features/conversations/presentation/groups/views/group_member_tile_model.h"
#include "features/conversations/presentation/groups/views/group_members_preview_header_model.h"
#include "features/conversations/presentation/groups/views/group_profile_header_model.h"
#include "features/conversations/presentation/groups/views/group_role_chip_model.h"

#include "base/instant.h"
#include "core/icons/trivalo_icon_kind.h"
#include "support/qml_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace trivalo::conversations {
namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// ---- avatars ------------------------------------------------------------------------------------

TEST(GroupAvatarModelTest, InitialAndLabel) {
    // The initial skips leading spaces, but the label keeps the name as given: "  ámigos " yields
    // "Á" and a label with three spaces after "grupo", one from the phrase and two from the name.
    // A name of spaces alone, or with no text at all, falls back to "?".
    const struct {
        const char* name;
        const char* initial;
        const char* label;
        const char* english;
    } cases[] = {
        {"clube do livro", "C", "Avatar do grupo clube do livro", "Avatar for the clube do livro group"},
        {"  ámigos ", "Á", "Avatar do grupo   ámigos ", "Avatar for the   ámigos  group"},
        {"   ", "?", "Avatar do grupo    ", "Avatar for the     group"},
        {"", "?", "Avatar do grupo ", "Avatar for the  group"},
        // Half a surrogate pair would draw a broken glyph: the whole first character.
        {"\U0001F3B8 banda", "\U0001F3B8", "Avatar do grupo \U0001F3B8 banda", "Avatar for the \U0001F3B8 banda group"},
    };
    for (const auto& c : cases) {
        GroupAvatarModel avatar;
        avatar.setName(u8(c.name));
        EXPECT_EQ(avatar.initial(), u8(c.initial)) << c.name;
        EXPECT_EQ(avatar.accessibleName(), u8(c.label)) << c.name;
        const testing::InterfaceLanguage english;
        EXPECT_EQ(avatar.accessibleName(), u8(c.english)) << c.name;
    }
}

TEST(GroupAvatarModelTest, OnlyAnAddressWithTextShowsAPicture) {
    GroupAvatarModel avatar;
    for (const auto& [url, picture] : {std::pair{"", ""}, {"   ", ""}, {" /api/v1/groups/g1/avatar ", "/api/v1/groups/g1/avatar"}}) {
        avatar.setAvatarUrl(u8(url));
        EXPECT_EQ(avatar.showsPicture(), *picture != '\0') << url;
        EXPECT_EQ(avatar.pictureUrl(), u8(picture)) << url;
    }
}

TEST(GroupMemberAvatarModelTest, MonogramIsTheFirstGraphemeUpperCased) {
    // A grapheme may span several code points, so taking one QChar or one code point is not
    // enough. The flag is two code points, four UTF-16 units, and must come out whole; "a" with a
    // combining accent is upper-cased to "A" with the accent kept.
    const struct {
        const char* name;
        const char* monogram;
    } cases[] = {
        {"ana", "A"},
        {" bruno ", "B"},
        {"ávila", "Á"},
        {"a\u0301vila", "A\u0301"},                      // the accent as its own code point
        {"\U0001F600 feliz", "\U0001F600"},              // outside the basic plane
        {"\U0001F44D\U0001F3FD Rui", "\U0001F44D\U0001F3FD"},  // skin tone modifier
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467 Silva", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},  // ZWJ
        {"\U0001F1E7\U0001F1F7 Bia", "\U0001F1E7\U0001F1F7"},  // a flag: two regional indicators
        {"   ", "P"},                                    // "Participante"
    };
    for (const auto& c : cases) {
        GroupMemberAvatarModel avatar;
        avatar.setName(u8(c.name));
        EXPECT_EQ(avatar.initial(), u8(c.monogram)) << c.name;
    }
}

TEST(GroupMemberAvatarModelTest, PictureOrMonogramWithItsLabel) {
    // The flag and the wording both follow the address: text in it gives "Avatar de", a blank one
    // "Monograma de". The name is trimmed for the label, unlike a group's, so " bruno " reads
    // "Monograma de bruno", and a blank name gives way to the translated word for a participant.
    const struct {
        const char* name;
        const char* url;
        bool picture;
        const char* label;
        const char* english;
    } cases[] = {
        {"ana", "https://a/ana.png", true, "Avatar de ana", "ana’s avatar"},
        {" bruno ", "  ", false, "Monograma de bruno", "Initials for bruno"},
        {"   ", "", false, "Monograma de Participante", "Initials for Participant"},
        {"", "/api/v1/users/x/avatar", true, "Avatar de Participante", "Participant’s avatar"},
        {"\U0001F600 feliz", "", false, "Monograma de \U0001F600 feliz", "Initials for \U0001F600 feliz"},
    };
    for (const auto& c : cases) {
        GroupMemberAvatarModel avatar;
        avatar.setName(u8(c.name));
        avatar.setAvatarUrl(u8(c.url));
        EXPECT_EQ(avatar.showsPicture(), c.picture) << c.name;
        EXPECT_EQ(avatar.accessibleName(), u8(c.label)) << c.name;
        const testing::InterfaceLanguage english;
        EXPECT_EQ(avatar.accessibleName(), u8(c.english)) << c.name;
    }
}

// The picture's cache revision follows the address, the name and the given revision, and
// nothing else: a new photo or name fetches again, a change of language or of padding does not.
TEST(GroupMemberAvatarModelTest, PictureRevisionFoldsInAddressNameAndRevision) {
    // Builds a new model per call, so equal results mean that the number comes from the inputs
    // alone and not from the instance.
    const auto revisionOf = [](const char* url, const char* name, int revision) {
        GroupMemberAvatarModel avatar;
        avatar.setAvatarUrl(u8(url));
        avatar.setName(u8(name));
        avatar.setRevision(revision);
        return avatar.pictureRevision();
    };
    const int base = revisionOf("/api/v1/users/ana/avatar", "Ana", 0);
    EXPECT_EQ(revisionOf(" /api/v1/users/ana/avatar ", " Ana ", 0), base);
    {
        const testing::InterfaceLanguage english;
        EXPECT_EQ(revisionOf("/api/v1/users/ana/avatar", "Ana", 0), base);
    }
    // The revisions are computed while this array is filled. In the last row, address and name
    // joined end to end spell the same text as in the base, "avatarA" and "na" against "avatar"
    // and "Ana", so a fold that merely joined them would give the same number.
    const struct {
        const char* what;
        int revision;
    } changed[] = {
        {"another address", revisionOf("/api/v1/users/ana/avatar?v=2", "Ana", 0)},
        {"another name", revisionOf("/api/v1/users/ana/avatar", "Ana Souza", 0)},
        {"another revision", revisionOf("/api/v1/users/ana/avatar", "Ana", 1)},
        // The parts stay apart: moving text from the address to the name is a change too.
        {"the same units split elsewhere", revisionOf("/api/v1/users/ana/avatarA", "na", 0)},
    };
    for (const auto& c : changed) EXPECT_NE(c.revision, base) << c.what;
}

// ---- member row ---------------------------------------------------------------------------------

// The process's local zone, for as long as it lives.
class LocalZone {
public:
    // Changes the zone of the whole process, so nested guards must be destroyed in the reverse of
    // the order they were made for the first zone to come back.
    explicit LocalZone(const char* zone) {
        // Copied before setenv, which may overwrite or free the text that getenv points to.
        if (const char* old = std::getenv("TZ")) _previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // A TZ that was absent is removed again and not set to an empty text, because an absent one
    // means the system's own zone and an empty one does not.
    ~LocalZone() {
        if (_previous)
            setenv("TZ", _previous->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> _previous;
};

TEST(GroupMemberTileModelTest, JoinedDateIsTheRecordsUtcDay) {
    // The first three zones put the local day apart from the UTC one: 23:30Z on 31 December is
    // already 00:30 on 1 January in Berlin and 08:30 in Tokyo, while 01:00Z on 5 March is still
    // 22:00 on 4 March in São Paulo. The offset case needs no such zone, as 01:00 at +02:00 is
    // 23:00Z on the day before. Text that does not parse gives an empty date.
    const struct {
        const char* zone;
        const char* joinedAt;
        const char* date;
    } cases[] = {
        {"Europe/Berlin", "2024-12-31T23:30:00.000Z", "31/12/2024"},
        {"Asia/Tokyo", "2024-12-31T23:30:00.000Z", "31/12/2024"},
        {"America/Sao_Paulo", "2025-03-05T01:00:00Z", "05/03/2025"},
        // An offset in the text is the same moment: its UTC day counts.
        {"UTC", "2025-01-01T01:00:00+02:00", "31/12/2024"},
        {"Asia/Tokyo", "not a time", ""},
    };
    for (const auto& c : cases) {
        const LocalZone zone(c.zone);
        const auto instant = formatting::Instant::parseIso8601(u8(c.joinedAt));
        // Skipped under UTC, where the local and the UTC day agree by definition, and for text
        // that gave no instant.
        if (instant && std::string(c.zone) != "UTC") {
            // The zone really moves the day, or the case would not tell a conversion apart.
            ASSERT_NE(instant->toLocal().toDateTime().toString(QStringLiteral("dd/MM/yyyy")), u8(c.date)) << c.zone;
        }
        EXPECT_EQ(GroupMemberTileModel::shortDate(u8(c.joinedAt)), u8(c.date)) << c.zone << " " << c.joinedAt;

        GroupMemberTileModel tile;
        tile.setJoinedAt(u8(c.joinedAt));
        // A moment that does not parse leaves the whole line empty, not a prefix with no date
        // after it.
        EXPECT_EQ(tile.joinedText(), *c.date ? u8("Entrou em ") + u8(c.date) : QString()) << c.joinedAt;
        const testing::InterfaceLanguage english;
        EXPECT_EQ(tile.joinedText(), *c.date ? u8("Joined on ") + u8(c.date) : QString()) << c.joinedAt;
    }
}

TEST(GroupMemberTileModelTest, TextsByRoleFormAndOwner) {
    // The role line is announced unless the row is compact, holds a plain member and is not the
    // user's; there the name already reads "Rita, Membro". The joined date depends on the form
    // alone and prominence on the role alone. Role words stay Portuguese in English, where only
    // the word for the user changes.
    const struct {
        const char* role;
        bool compact;
        bool currentUser;
        const char* roleText;
        const char* englishRoleText;
        const char* nameLabel;
        bool roleAnnounced;
        bool prominent;
        bool joined;
    } cases[] = {
        {"owner", false, false, "Proprietário", "Proprietário", "Rita", true, true, true},
        {"admin", false, false, "Administrador", "Administrador", "Rita", true, true, true},
        {"member", false, false, "Membro", "Membro", "Rita", true, false, true},
        // A full row never marks the user's own.
        {"member", false, true, "Membro", "Membro", "Rita", true, false, true},
        {"owner", true, true, "Você · Proprietário", "You · Proprietário", "Rita", true, true, false},
        {"admin", true, false, "Administrador", "Administrador", "Rita", true, true, false},
        // The name says a plain member's role, so its line is skipped unless it is the user's.
        {"member", true, false, "Membro", "Membro", "Rita, Membro", false, false, false},
        {"member", true, true, "Você · Membro", "You · Membro", "Rita, Membro", true, false, false},
        // A role the row does not know reads as a plain member.
        {"moderator", true, false, "Membro", "Membro", "Rita, Membro", false, false, false},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.role) + (c.compact ? " compact" : " full") + (c.currentUser ? " mine" : "");
        GroupMemberTileModel tile;
        tile.setUserId(QStringLiteral("u7"));
        tile.setDisplayName(QStringLiteral("Rita"));
        tile.setRole(u8(c.role));
        tile.setJoinedAt(QStringLiteral("2025-03-05T12:00:00Z"));
        tile.setCompact(c.compact);
        tile.setCurrentUser(c.currentUser);
        EXPECT_EQ(tile.mine(), c.compact && c.currentUser) << name;
        EXPECT_EQ(tile.roleText(), u8(c.roleText)) << name;
        EXPECT_EQ(tile.nameAccessibleName(), u8(c.nameLabel)) << name;
        EXPECT_EQ(tile.roleAccessible(), c.roleAnnounced) << name;
        EXPECT_EQ(tile.roleProminent(), c.prominent) << name;
        EXPECT_EQ(tile.joinedText().isEmpty(), !c.joined) << name;
        EXPECT_EQ(tile.sidePadding(), c.compact ? 0 : 16) << name;
        EXPECT_EQ(tile.rowObjectName(), QStringLiteral("group-member-u7")) << name;
        EXPECT_EQ(tile.actionsObjectName(), QStringLiteral("group-member-actions-u7")) << name;
        EXPECT_EQ(tile.actionsTooltip(), QStringLiteral("Ações de Rita")) << name;

        // A change of language reaches the bindings of the texts that have an English form.
        QSignalSpy roleTextSpy(&tile, &GroupMemberTileModel::roleTextChanged);
        QSignalSpy tooltipSpy(&tile, &GroupMemberTileModel::actionsTooltipChanged);
        // Both spies are connected by now and the setters ran before them, so the counts hold only
        // what the language switch emits.
        const testing::InterfaceLanguage english;
        EXPECT_EQ(tile.roleText(), u8(c.englishRoleText)) << name;
        // A role word is the same in both languages, so the text changes only where it starts with
        // "Você". A signal from the other rows would make their bindings run for nothing.
        EXPECT_EQ(roleTextSpy.count(), tile.mine() ? 1 : 0) << name;
        EXPECT_EQ(tile.actionsTooltip(), QStringLiteral("Actions for Rita")) << name;
        EXPECT_EQ(tooltipSpy.count(), 1) << name;
    }
}

// ---- layouts ------------------------------------------------------------------------------------

TEST(GroupViewLayoutTest, MemberRowIsOneLineFrom210TimesTheTextScale) {
    // A row is wide when its width reaches 210 times the scale, the limit included. At 1.3 the
    // limit is 273, so 272.9 stays narrow; at 0.9 it drops to 189, so 209 is enough; at 1.5 it is
    // 315, so 314 is not.
    const struct {
        double width;
        double scale;
        bool wide;
    } cases[] = {
        {209.5, 1, false}, {210, 1, true},   {400, 1, true},   {0, 1, false},
        {272.9, 1.3, false}, {273, 1.3, true}, {209, 0.9, true}, {314, 1.5, false},
    };
    for (const auto& c : cases) {
        GroupMemberTileModel tile;
        QSignalSpy spy(&tile, &GroupMemberTileModel::wideChanged);
        // The scale goes in before the width. The other way round, 272.9 could count as wide under
        // a smaller scale and turn narrow again at 1.3, which would add signals to the count
        // below.
        tile.setTextScale(c.scale);
        tile.setAvailableWidth(c.width);
        EXPECT_EQ(tile.wide(), c.wide) << c.width << " × " << c.scale;
        EXPECT_EQ(spy.count(), c.wide ? 1 : 0) << c.width << " × " << c.scale;
    }
}

TEST(GroupViewLayoutTest, MembersPreviewHeaderStacksWhenNarrowOrLarge) {
    // Two separate limits, not a product as for the member row: a width below 320 or a scale above
    // 1.3 stacks the header, and the limit values themselves do not. A scale of 0.8 does not save
    // a width of 200, nor a width of 600 a scale of 1.31.
    const struct {
        double width;
        double scale;
        bool stacked;
    } cases[] = {
        {319.5, 1, true}, {320, 1, false}, {600, 1.3, false}, {600, 1.31, true}, {200, 0.8, true},
    };
    for (const auto& c : cases) {
        GroupMembersPreviewHeaderModel header;
        header.setAvailableWidth(c.width);
        header.setTextScale(c.scale);
        EXPECT_EQ(header.stacked(), c.stacked) << c.width << " × " << c.scale;
    }
}

// ---- header, chip, empty state ------------------------------------------------------------------

TEST(GroupProfileHeaderModelTest, ParticipantCountAndAvatarFrame) {
    const struct {
        int count;
        const char* text;
        const char* english;
    } cases[] = {
        {0, "0 participantes", "0 participants"},
        {1, "1 participante", "1 participant"},
        {2, "2 participantes", "2 participants"},
    };
    for (const auto& c : cases) {
        GroupProfileHeaderModel header;
        header.setMemberCount(c.count);
        EXPECT_EQ(header.countText(), u8(c.text));
        const testing::InterfaceLanguage english;
        EXPECT_EQ(header.countText(), u8(c.english));
    }
    GroupProfileHeaderModel header;
    EXPECT_EQ(std::pair(header.avatarPadding(), header.avatarBorderWidth()), std::pair(0.0, 0.0));
    header.setRoundedStyle(true);
    EXPECT_EQ(std::pair(header.avatarPadding(), header.avatarBorderWidth()), std::pair(3.0, 1.5));
}

TEST(GroupRoleChipModelTest, LabelsReadTheSameInBothLanguages) {
    // An empty role takes the plain member's label instead of leaving the chip blank.
    for (const auto& [role, label] : {std::pair{"owner", "Proprietário"}, {"admin", "Administrador"},
                                      {"member", "Membro"}, {"", "Membro"}}) {
        GroupRoleChipModel chip;
        chip.setRole(u8(role));
        EXPECT_EQ(chip.label(), u8(label)) << role;
        const testing::InterfaceLanguage english;
        EXPECT_EQ(chip.label(), u8(label)) << role;
    }
}

TEST(GroupEmptyStateModelTest, IconByItsName) {
    GroupEmptyStateModel empty;
    EXPECT_FALSE(empty.hasIcon());
    empty.setIconName(QStringLiteral("errorOutline"));
    EXPECT_TRUE(empty.hasIcon());
    EXPECT_EQ(empty.iconKind(), static_cast<int>(icons::TrivaloIconKind::errorOutline));
    empty.setIconName(QStringLiteral("conversations"));
    EXPECT_EQ(empty.iconKind(), static_cast<int>(icons::TrivaloIconKind::conversations));
    // Set after a name that resolved, so a failed lookup has to clear the earlier icon; keeping it
    // would show a picture that no longer fits the name.
    empty.setIconName(QStringLiteral("no-such-icon"));
    EXPECT_FALSE(empty.hasIcon());
}

}  // namespace
}  // namespace trivalo::conversations
