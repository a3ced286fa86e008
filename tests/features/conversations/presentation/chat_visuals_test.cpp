/*
 * Checks the parts a chat bubble and its emoji are drawn from: the emoji catalogue and its font,
 * the insertion of an emoji into typed text, the shape, width and colours of a bubble, and the
 * names of attachment actions. Most tests call free functions with tables of cases. The palette
 * and background tests go through a `ThemeBridge` on a fake clock: themes or mode are set, the
 * clock advances 400 ms so a colour transition has ended, and then the colours are read.
 * `ChatBubbleBackground` finds its bridge through a shared pointer, which has to be set before and
 * cleared after its use.
 */
#include "features/conversations/presentation/chat/visuals/chat_attachment_action.h"
#include "features/conversations/presentation/chat/visuals/chat_bubble_look.h"
#include "features/conversations/presentation/chat/visuals/chat_emoji_catalogue.h"
#include "features/conversations/presentation/chat/visuals/chat_emoji_insertion.h"
#include "features/conversations/presentation/chat/visuals/chat_reaction_glyph.h"

#include "core/theme/theme_bridge.h"
#include "core/theme/theme_fonts.h"
#include "core/theme/trivalo_theme.h"
#include "support/fake_clock.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace trivalo::conversations {
namespace {

using namespace std::chrono_literals;
using theme::TrivaloUiLayout;

// `fromRgba` keeps the alpha byte, unlike the QColor constructor that takes a QRgb. Values passed
// here therefore need their own 0xFF in front, or they come out transparent.
QColor hex(QRgb rgb) { return QColor::fromRgba(rgb); }

TEST(ChatEmojiCatalogue, HoldsTheThirtyTwoEmojiInOrderWithTheirNames) {
    const char* expected[][2] = {
        {"😀", "Sorriso"},       {"😂", "Rindo"},           {"🥰", "Carinho"},        {"😍", "Apaixonado"},
        {"🥹", "Emocionado"},    {"😎", "Óculos escuros"},  {"🤔", "Pensando"},       {"😮", "Surpresa"},
        {"😢", "Triste"},        {"😅", "Aliviado"},        {"🥳", "Comemorando"},    {"😴", "Com sono"},
        {"👍", "Positivo"},      {"👎", "Negativo"},        {"👏", "Palmas"},         {"🙌", "Celebração"},
        {"🙏", "Agradecimento"}, {"👋", "Aceno"},           {"🤝", "Aperto de mãos"}, {"💪", "Força"},
        {"❤️", "Coração"},       {"💚", "Coração verde"},   {"💜", "Coração roxo"},   {"🔥", "Fogo"},
        {"✨", "Brilho"},        {"🎉", "Festa"},           {"✅", "Confirmado"},     {"👀", "Olhos"},
        {"💯", "Cem pontos"},    {"🌻", "Girassol"},        {"☕", "Café"},           {"🚀", "Foguete"},
    };
    const auto& catalogue = chatEmojiCatalogue();
    // Stops the test on a wrong size, since the loop below indexes `expected` by the catalogue's
    // length.
    ASSERT_EQ(catalogue.size(), std::size(expected));
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        EXPECT_EQ(catalogue[i].emoji, QString::fromUtf8(expected[i][0])) << "entry " << i + 1;
        EXPECT_EQ(catalogue[i].name, QString::fromUtf8(expected[i][1])) << "entry " << i + 1;
    }
}

TEST(ChatEmojiCatalogue, TheHeartCarriesTheVariationSelectorAndABareHeartIsAnotherText) {
    // Index 20 is the twenty-first entry, the first after five rows of four in the table above.
    // Comparing code points makes the selector visible, where a printed heart could look the same
    // without it.
    const QString heart = chatEmojiCatalogue()[20].emoji;
    EXPECT_EQ(heart.toUcs4(), (QList<uint>{0x2764, 0xFE0F}));
    const QString bare = QString(QChar(0x2764));
    for (const ChatEmojiEntry& entry : chatEmojiCatalogue()) EXPECT_NE(entry.emoji, bare);
    // Every other entry is one code point: nothing was split or joined on the way in.
    for (std::size_t i = 0; i < chatEmojiCatalogue().size(); ++i) {
        // Counted in code points, because most of these emoji take two UTF-16 units in a QString
        // and `size()` on the string itself would give 2.
        if (i != 20) EXPECT_EQ(chatEmojiCatalogue()[i].emoji.toUcs4().size(), 1) << "entry " << i + 1;
    }
}

TEST(ChatEmojiCatalogue, TheListQmlShowsKeepsEveryEntryInOrder) {
    // The list is keyed by the emoji text, so a repeated text would silently lose an entry.
    ChatEmoji emoji;
    models::IdListModel* list = emoji.catalogue();
    ASSERT_EQ(list->rowCount(), 32);
    const QHash<int, QByteArray> roles = list->roleNames();
    // The role numbers belong to the model, so they are looked up by the name QML uses. A name
    // that is missing would give 0 and make the comparisons below fail.
    const int emojiRole = roles.key("emoji");
    const int nameRole = roles.key("name");
    for (int row = 0; row < 32; ++row) {
        EXPECT_EQ(list->data(list->index(row), emojiRole).toString(), chatEmojiCatalogue()[row].emoji);
        EXPECT_EQ(list->data(list->index(row), nameRole).toString(), chatEmojiCatalogue()[row].name);
    }
}

TEST(ChatReactionGlyph, DrawsInTheBundledEmojiFamilyElseASystemOne) {
    // The known families are passed in, so the choice doesn't depend on the fonts of the machine.
    // The bundled family wins over a system one, a system emoji family is the next choice, and
    // with no emoji family at all the result is empty.
    const struct {
        QStringList known;
        const char* family;
    } cases[] = {
        {{"Roboto", "Noto Color Emoji", "Segoe UI Emoji"}, "Noto Color Emoji"},
        {{"Roboto", "Segoe UI Emoji"}, "Segoe UI Emoji"},
        {{"Apple Color Emoji", "Twemoji"}, "Apple Color Emoji"},
        {{"Roboto", "DejaVu Sans"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(chatEmojiFontFamily(c.known), QString::fromLatin1(c.family)) << c.family;
}

TEST(ChatReactionGlyph, TheAppCarriesItsOwnEmojiFontAndQmlDrawsWithIt) {
    // From the app's resources, not from whatever the machine has installed.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/assets/fonts/emoji/NotoColorEmoji.ttf")));
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/assets/fonts/licenses/fonts-noto-color-emoji.txt")));
    // Registered before `ChatEmoji` is made, so the bundled family is already known when its font
    // is asked for.
    EXPECT_TRUE(theme::registerBundledFonts().contains(QString::fromLatin1(chatBundledEmojiFamily)));
    ChatEmoji emoji;
    EXPECT_EQ(emoji.fontFamily(), QString::fromLatin1(chatBundledEmojiFamily));
}

TEST(ChatReactionGlyph, SizesFollowTheTextScale) {
    // The size is multiplied by the scale: 24 at 1.3 gives 31.2. A scale of zero or less can't
    // produce a usable size and counts as 1, so 13 stays 13.
    const struct {
        double size, scale, pixels;
    } cases[] = {{13, 1, 13}, {24, 1.3, 31.2}, {23, 0.85, 19.55}, {13, 0, 13}, {13, -2, 13}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(chatReactionGlyphPixelSize(c.size, c.scale), c.pixels);
}

TEST(ChatEmojiInsertion, PutsTheEmojiAtTheRightPlace) {
    const QString fire = QString::fromUtf8("🔥");
    // `remembered` is the selection at the tap on the emoji button, `current` the one at the time
    // of inserting. Carets count UTF-16 units and the fire emoji takes two, so inserting at 1 in
    // "ab" leaves the caret at 3. The remembered place holds only while the text is the same:
    // "abc" with 1 remembered and 3 current inserts at 1, but once the text is "abcx" the current
    // 4 is used and the caret ends at 6.
    const struct {
        const char* what;
        ChatTextSelection remembered;
        ChatTextSelection current;
        const char* text;
        int caret;
    } cases[] = {
        {"caret between two letters", {"ab", 1, 1}, {"ab", 1, 1}, "a🔥b", 3},
        {"a selected range is replaced", {"abcd", 1, 3}, {"abcd", 1, 3}, "a🔥d", 3},
        {"a backwards selection is the same range", {"abcd", 3, 1}, {"abcd", 3, 1}, "a🔥d", 3},
        {"unchanged text keeps the place the tap saw", {"abc", 1, 1}, {"abc", 3, 3}, "a🔥bc", 3},
        {"changed text takes the current place", {"abc", 1, 1}, {"abcx", 4, 4}, "abcx🔥", 6},
        {"no selection appends", {"abc", -1, -1}, {"abc", -1, -1}, "abc🔥", 5},
        {"an end past the text appends", {"abc", 1, 9}, {"abc", 1, 9}, "abc🔥", 5},
        {"an empty field", {"", -1, -1}, {"", 0, 0}, "🔥", 2},
    };
    for (const auto& c : cases) {
        // An unusable range never cuts the text. With "abc" and a selection from 1 to 9, the emoji
        // goes to the end and the caret to 3 + 2 = 5, instead of "bc" being replaced.
        const ChatEmojiEdit edit = insertChatEmoji(fire, c.remembered, c.current);
        EXPECT_EQ(edit.text, QString::fromUtf8(c.text)) << c.what;
        EXPECT_EQ(edit.caret, c.caret) << c.what;
    }
}

TEST(ChatEmojiInsertion, TheButtonsMemoryIsTheSelectionOfItsTap) {
    ChatEmojiInsertion insertion;
    // Remembered at the start of the field, so the insertion must ignore the later caret at 3 as
    // long as the text is unchanged.
    insertion.remember(QStringLiteral("olá"), 0, 0);
    // The sheet took the focus and the field reported its caret at the end.
    EXPECT_EQ(insertion.insert(QString::fromUtf8("👍"), QStringLiteral("olá"), 3, 3).text, QString::fromUtf8("👍olá"));
    // A new tap replaces the earlier memory. The text then differs from the remembered one, so its
    // caret of 3, which lies past the end of "oi", gives way to the current 1.
    insertion.remember(QStringLiteral("olá"), 3, 3);
    EXPECT_EQ(insertion.insert(QString::fromUtf8("👍"), QStringLiteral("oi"), 1, 1).text, QString::fromUtf8("o👍i"));
}

TEST(ChatBubbleLook, CornersMarkTheSendersSide) {
    // The corners run clockwise from the top left. The small one sits on the sender's side, right
    // for own messages and left for others; the rounded form has it at the top, the other form at
    // the bottom.
    const struct {
        bool rounded, own;
        ChatBubbleCorners corners;
    } cases[] = {
        {true, true, {12, 3, 12, 12}},
        {true, false, {3, 12, 12, 12}},
        {false, true, {18, 18, 5, 18}},
        {false, false, {18, 18, 18, 5}},
    };
    for (const auto& c : cases) EXPECT_EQ(chatBubbleCorners(c.rounded, c.own), c.corners) << c.rounded << c.own;
}

TEST(ChatBubbleLook, WidthLimitsAndSpacing) {
    // The limit is a share of the available width, held between a floor and a cap. Without a
    // status reply, 400 gives 84 percent, 336, and 1000 stops at 440; with one, 400 gives 80
    // percent, 320, and 1000 stops at 374. A width of 40 would give 33.6 and is raised to 48,
    // which also covers a width of 0.
    const struct {
        double available;
        bool statusReply;
        double maximum;
    } widths[] = {
        {1000, false, 440}, {400, false, 336}, {1000, true, 374}, {400, true, 320}, {40, false, 48}, {0, true, 48},
    };
    for (const auto& c : widths)
        EXPECT_DOUBLE_EQ(chatBubbleMaximumWidth(c.available, c.statusReply), c.maximum) << c.available;
    // The first argument says whether the message is one's own, the second whether it continues
    // the previous one. A continuation moves closer, with 3 in place of 5.
    EXPECT_EQ(chatBubbleVerticalMargin(false, true), 3);
    EXPECT_EQ(chatBubbleVerticalMargin(false, false), 5);
    // An own message is never a continuation, whatever it is told.
    EXPECT_EQ(chatBubbleVerticalMargin(true, true), 5);
}

TEST(ChatBubbleLook, FillBorderAndBarFollowHighlightAndStatusReply) {
    const theme::TrivaloThemeData data = theme::TrivaloTheme::lightFor(TrivaloUiLayout::graphiteCopper);
    const theme::ChatPaletteColors palette = theme::ChatPaletteColors::of(theme::chatColorsOf(data));
    const theme::ThemeColors scheme = theme::ThemeColors::of(data);

    // The three flags are, in order: own message, status reply, highlighted. With the last two
    // off, the colours are those of the palette for that side, unchanged.
    const ChatBubbleColors own = chatBubbleColors(palette, scheme, true, false, false);
    EXPECT_EQ(own.fill, palette.ownBubble);
    EXPECT_EQ(own.border, palette.ownBubbleBorder);
    EXPECT_EQ(own.text, palette.ownText);
    EXPECT_EQ(own.muted, palette.ownMuted);
    const ChatBubbleColors other = chatBubbleColors(palette, scheme, false, false, false);
    EXPECT_EQ(other.fill, palette.otherBubble);
    EXPECT_EQ(other.text, palette.otherText);
    EXPECT_EQ(other.muted, palette.otherMuted);

    const ChatBubbleColors reply = chatBubbleColors(palette, scheme, false, true, false);
    // A status reply tints the ordinary bubble with a little of the primary colour, 6.5 percent in
    // the fill and 40 percent in the border. The inequality that follows makes sure the tint
    // really changes the colour and isn't lost in rounding.
    EXPECT_EQ(reply.fill, chatColorOver(scheme.primary, 0.065, palette.otherBubble));
    EXPECT_NE(reply.fill, palette.otherBubble);
    EXPECT_EQ(reply.border, chatColorOver(scheme.primary, 0.4, palette.otherBubbleBorder));

    // The highlight takes the fill; the status reply keeps its border and bar.
    const ChatBubbleColors both = chatBubbleColors(palette, scheme, false, true, true);
    EXPECT_EQ(both.fill, scheme.tertiaryContainer);
    EXPECT_EQ(both.border, reply.border);
    EXPECT_EQ(both.bar, scheme.primary);
    // The highlight fill is the same for own messages, so it replaces both sides' bubble colours.
    EXPECT_EQ(chatBubbleColors(palette, scheme, true, false, true).fill, scheme.tertiaryContainer);
}

TEST(ChatBubbleLook, BlendingAndTheShadowTone) {
    // Each channel is mixed by the given share: red 255 x 0.4 = 102, blue 255 x 0.6 = 153. Shares
    // of 0 and 1 have to return exactly the lower and the upper colour.
    EXPECT_EQ(chatColorOver(QColor(255, 0, 0), 0.4, QColor(0, 0, 255)), QColor(102, 0, 153));
    EXPECT_EQ(chatColorOver(QColor(255, 255, 255), 0, QColor(10, 20, 30)), QColor(10, 20, 30));
    EXPECT_EQ(chatColorOver(QColor(255, 255, 255), 1, QColor(10, 20, 30)), QColor(255, 255, 255));

    const theme::TrivaloThemeData data = theme::TrivaloTheme::darkFor(TrivaloUiLayout::neon);
    const theme::ChatPaletteColors palette = theme::ChatPaletteColors::of(theme::chatColorsOf(data));
    theme::ThemeColors scheme = theme::ThemeColors::of(data);
    // Set by hand to a colour that can't be mistaken for black, so the two halves of this test can
    // tell the theme's shadow from the fallback.
    scheme.shadow = QColor(20, 40, 60);
    QColor shadow = chatBubbleColors(palette, scheme, true, false, false).shadow;
    // `rgb()` leaves the alpha out, so the tone is compared here and the strength on its own
    // below. The tolerance of 0.003 leaves room for an alpha stored in 8 bits: 0.045 of 255 is
    // 11.475, and 11 would read back as 0.0431.
    EXPECT_EQ(shadow.rgb(), QColor(20, 40, 60).rgb());
    EXPECT_NEAR(shadow.alphaF(), 0.045, 0.003);
    // An invalid colour stands for a theme without a shadow; black takes its place at the same
    // strength.
    scheme.shadow = QColor();
    shadow = chatBubbleColors(palette, scheme, true, false, false).shadow;
    EXPECT_EQ(shadow.rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(shadow.alphaF(), 0.045, 0.003);
}

// The fifteen colours in the order of the palette, named as QML reads them.
std::vector<QColor> fields(const theme::ChatPaletteColors& p) {
    // The order has to match the two expected tables in the next test, which are compared by
    // position and report a failure by its index.
    return {p.background, p.headerBackground,   p.ownBubble,  p.ownBubbleBorder, p.otherBubble,
            p.otherBubbleBorder, p.composerBackground, p.composerBorder, p.authorChip,  p.authorText,
            p.readReceipt, p.ownText, p.ownMuted, p.otherText, p.otherMuted};
}

TEST(ChatPalette, AThemeWithoutChatColoursGetsTheBuiltInSetOfItsBrightness) {
    const std::vector<QRgb> dark = {0x191A1C, 0x202123, 0x675043, 0x675043, 0x2C2E31, 0x2C2E31, 0x202123, 0x353536,
                                    0x3A332C, 0xE5C9AE, 0xB9C3FF, 0xFFF8EF, 0xE0CEC0, 0xF2F0EC, 0xBDBAB4};
    const std::vector<QRgb> light = {0xF2F0ED, 0xFAF9F7, 0xE0CDB9, 0xE0CDB9, 0xFFFFFF, 0xFFFFFF, 0xFAF9F7, 0xDCD6CE,
                                     0xE9DDCF, 0x573F2C, 0x555BC2, 0x34291F, 0x66513E, 0x292827, 0x6B655E};
    async::FakeClock clock;
    theme::ThemeBridge bridge(clock);
    theme::TrivaloThemeData lightTheme = theme::TrivaloTheme::lightFor(TrivaloUiLayout::neon);
    theme::TrivaloThemeData darkTheme = theme::TrivaloTheme::darkFor(TrivaloUiLayout::midnightEmerald);
    // Removing the themes' own chat colours forces the built-in set. The two themes come from
    // different layouts, so the result is tied to brightness and not to one layout.
    lightTheme.chatColors.reset();
    darkTheme.chatColors.reset();
    bridge.setThemes(TrivaloUiLayout::midnightEmerald, lightTheme, darkTheme);
    for (const auto& [mode, expected] : {std::pair{theme::ThemeMode::light, light}, std::pair{theme::ThemeMode::dark, dark}}) {
        bridge.setMode(mode);
        // Gives the change of mode time to finish on the fake clock; read earlier, a colour could
        // still lie between the two sets.
        clock.advance(400ms);
        const std::vector<QColor> shown = fields(bridge.chatColors());
        ASSERT_EQ(shown.size(), expected.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // The tables hold colours without alpha, so full opacity is added before the
            // comparison.
            EXPECT_EQ(shown[i], hex(0xFF000000 | expected[i])) << "field " << i << (mode == theme::ThemeMode::dark ? " dark" : " light");
            EXPECT_EQ(shown[i].alpha(), 255);
        }
    }
}

TEST(ChatPalette, QmlSeesTheThemesOwnSetUnderTheChatNamesAndFollowsAChange) {
    async::FakeClock clock;
    theme::ThemeBridge bridge(clock);
    bridge.setThemes(TrivaloUiLayout::neon, theme::TrivaloTheme::lightFor(TrivaloUiLayout::neon),
                     theme::TrivaloTheme::darkFor(TrivaloUiLayout::neon));
    // No mode has been set yet, and the bridge is expected to show the dark theme. The checks that
    // follow pin how the theme's names map to the chat names: surface becomes the header
    // background, accent the author text and link the read receipt.
    const theme::TrivaloChatColors neon = theme::chatColorsOf(theme::TrivaloTheme::darkFor(TrivaloUiLayout::neon));
    const theme::ChatPaletteColors shown = bridge.chatColors();
    EXPECT_EQ(shown.headerBackground, hex(neon.surface));
    EXPECT_EQ(shown.authorChip, hex(neon.accentContainer));
    EXPECT_EQ(shown.authorText, hex(neon.accent));
    EXPECT_EQ(shown.readReceipt, hex(neon.link));
    EXPECT_EQ(shown.otherMuted, hex(neon.mutedText));

    // Attached after the first themes are in place, so it counts just the signals of the change
    // that follows.
    QSignalSpy changed(&bridge, &theme::ThemeBridge::chatColorsChanged);
    bridge.setThemes(TrivaloUiLayout::graphiteCopper, theme::TrivaloTheme::lightFor(TrivaloUiLayout::graphiteCopper),
                     theme::TrivaloTheme::darkFor(TrivaloUiLayout::graphiteCopper));
    bridge.setMode(theme::ThemeMode::light);
    clock.advance(400ms);
    // At least one, because a gradual change may signal at several steps and their number isn't
    // part of the rule.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(bridge.chatColors().background, hex(0xFFF2F0ED));
}

TEST(ChatBubbleBackground, FollowsTheLayoutAndBrightnessOnScreen) {
    async::FakeClock clock;
    theme::ThemeBridge bridge(clock);
    bridge.setThemes(TrivaloUiLayout::panoramaDark, theme::TrivaloTheme::lightFor(TrivaloUiLayout::panoramaDark),
                     theme::TrivaloTheme::darkFor(TrivaloUiLayout::panoramaDark));
    bridge.setMode(theme::ThemeMode::light);
    clock.advance(400ms);
    // The background takes no bridge as an argument, so the shared one has to be set before it is
    // created. The inner block destroys the background while the bridge is still there.
    theme::ThemeBridge::setShared(&bridge);
    {
        ChatBubbleBackground background;
        background.setOwn(true);
        // This layout uses the rounded form, so an own message has its small corner of 3 at the
        // top right.
        EXPECT_EQ(background.topRightRadius(), 3);
        EXPECT_EQ(background.bottomRightRadius(), 12);
        EXPECT_EQ(background.fillColor(), bridge.chatColors().ownBubble);

        // Attached after the first state has been read, so the counts below belong to the change
        // of layout alone.
        QSignalSpy fill(&background, &ChatBubbleBackground::fillColorChanged);
        QSignalSpy corner(&background, &ChatBubbleBackground::topRightRadiusChanged);
        bridge.setThemes(TrivaloUiLayout::graphiteCopper, theme::TrivaloTheme::lightFor(TrivaloUiLayout::graphiteCopper),
                         theme::TrivaloTheme::darkFor(TrivaloUiLayout::graphiteCopper));
        clock.advance(400ms);
        // The corner jumps from 3 to 18 in one step and signals exactly once, while the fill may
        // pass through several colours and is checked for at least one signal.
        EXPECT_EQ(corner.count(), 1);
        EXPECT_EQ(background.topRightRadius(), 18);
        EXPECT_EQ(background.bottomRightRadius(), 5);
        EXPECT_GE(fill.count(), 1);
        EXPECT_EQ(background.fillColor(), hex(0xFFE0CDB9));

        // The layout stays and just the brightness changes, so fill and text must follow the mode
        // without new themes being set.
        bridge.setMode(theme::ThemeMode::dark);
        clock.advance(400ms);
        EXPECT_EQ(background.fillColor(), hex(0xFF675043));
        EXPECT_EQ(background.textColor(), hex(0xFFFFF8EF));

        // Turning an own message into another's leaves the margin at 5 and must not signal;
        // marking it as a continuation then lowers it to 3, which gives the single signal
        // expected.
        QSignalSpy margin(&background, &ChatBubbleBackground::verticalMarginChanged);
        background.setOwn(false);
        background.setContinuation(true);
        EXPECT_EQ(background.verticalMargin(), 3);
        EXPECT_EQ(margin.count(), 1);
        background.setAvailableWidth(300);
        // 84 percent of 300, below the cap of 440.
        EXPECT_DOUBLE_EQ(background.maximumWidth(), 252);
    }
    // `bridge` is a local variable, so the shared pointer would refer to a destroyed object in
    // later tests.
    theme::ThemeBridge::setShared(nullptr);
}

TEST(ChatAttachmentAction, NamesAndTextForms) {
    // The wire name is the short form, and the text form puts the type name and a dot in front of
    // it.
    const struct {
        ChatAttachmentAction action;
        const char* name;
        const char* text;
    } cases[] = {
        {ChatAttachmentAction::location, "location", "ChatAttachmentAction.location"},
        {ChatAttachmentAction::contact, "contact", "ChatAttachmentAction.contact"},
        {ChatAttachmentAction::poll, "poll", "ChatAttachmentAction.poll"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toWire(c.action), QString::fromLatin1(c.name));
        EXPECT_EQ(toText(c.action), QString::fromLatin1(c.text));
        // Reading the wire name back must give the same action, so the two directions can't drift
        // apart.
        EXPECT_EQ(chatAttachmentActionFromWire(QString::fromLatin1(c.name)), c.action);
    }
    // Reading is exact: another letter case, an empty string, the long text form and an unknown
    // name all give no action, not a default one.
    for (const char* other : {"Poll", "", "ChatAttachmentAction.poll", "sticker"})
        EXPECT_EQ(chatAttachmentActionFromWire(QString::fromLatin1(other)), std::nullopt) << other;
}

}  // namespace
}  // namespace trivalo::conversations
