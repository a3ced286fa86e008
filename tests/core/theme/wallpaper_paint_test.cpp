/*
 * Paints chat wallpapers into transparent in-memory images and checks the resulting pixels,
 * without opening a window. The helpers turn a style and a look into an image, then reduce that
 * image to a short hash or to its one colour, and most tests assert on that result. Scenes are
 * pinned by hash, while flat fills and pictures are checked by colour. The repaint decision is
 * compared as a table of wallpapers and looks. The last two tests read a ChatWallpaperLayer
 * directly, the second through a shared ThemeBridge whose fake clock is advanced before the result
 * is read.
 */
#include "core/theme/chat_wallpaper_layer.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/wallpaper_illustrations.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

namespace trivalo::theme {
namespace {

using namespace std::chrono_literals;

// Off-white with three different channels, so a fall-back to the chat background can't be mistaken
// for the white, black or red that other cases expect.
const QColor chatBackground(0xF2, 0xF0, 0xED);
const QColor mutedInk(0x6B, 0x65, 0x5E);

// The look is filled by position: background, muted ink, dark, neon, rounded. lookOf(true, false,
// true) is therefore dark and rounded without neon.
ChatWallpaperLook lookOf(bool dark, bool neon = false, bool rounded = false) {
    return {chatBackground, mutedInk, dark, neon, rounded};
}

// A QImage built from a size alone holds undefined pixels. The fill gives tests a known start, so
// whatever the painter leaves alone reads back as qRgba(0, 0, 0, 0).
QImage blank(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Goes through the full wallpaper painter. The picture cache lives for one call, so a picture
// loaded by an earlier render can't hide a failed load in this one.
QImage render(const ChatWallpaper& wallpaper, const ChatWallpaperLook& look, QSize size = {160, 120},
              const QString& neonPicture = QString::fromLatin1(neonWallpaperPicture)) {
    QImage image = blank(size);
    WallpaperPictureCache pictures;
    QPainter painter(&image);
    paintChatWallpaper(painter, QSizeF(size), wallpaper, look, pictures, neonPicture);
    return image;
}

// Skips the look and the picture cache: a scene is given just its style, its brightness and the
// size of its area.
QImage renderScene(WallpaperStyle style, bool dark, QSize size = {160, 120}) {
    QImage image = blank(size);
    QPainter painter(&image);
    paintWallpaperIllustration(painter, QSizeF(size), style, dark);
    return image;
}

// Takes width * 4 bytes from each row, so the image must have four bytes per pixel, as those from
// blank() do; a 160-pixel row adds 640 bytes. Padding after a row would stay out of the hash. The
// result is the first 16 hex digits, or 8 bytes, of the digest, which is the length of the pinned
// values.
std::string pixelHash(const QImage& image) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
    return hash.result().toHex().left(16).toStdString();
}

// The one colour every pixel has, or none when they differ.
std::optional<QRgb> uniformColour(const QImage& image) {
    // The first pixel is the reference, so the image must not be empty. An untouched image from
    // blank() has one colour too and returns transparent black, which differs from the nullopt of
    // a mixed image.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return std::nullopt;
    return first;
}

// PNG keeps colours exactly, so tests can compare what is painted with the colour they saved. The
// file goes away with dir, which must outlive the use of the returned path.
QString writePicture(const QTemporaryDir& dir, const QString& name, const QImage& picture) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(picture.save(path, "PNG"));
    return path;
}

// Pins every scene in both brightnesses: a changed curve, colour or star draw shows up here. A
// scene changed on purpose is looked at (the gallery's screenshots) and its hash pinned again.
TEST(WallpaperIllustration, EachSceneAndBrightnessKeepsItsPixels) {
    // These hashes belong to the default 160 by 120 of renderScene(). Changing that default calls
    // for new values here, even if no scene has changed.
    const struct {
        WallpaperStyle style;
        const char* light;
        const char* dark;
    } goldens[] = {
        {WallpaperStyle::dunes, "0e78a2c67bc77791", "3b1063922f9f6993"},
        {WallpaperStyle::tide, "98ee9051557d14e7", "5e8c3e48f71730a2"},
        {WallpaperStyle::ridge, "ea7552d8aebb2ce9", "76c657b6f490a356"},
        {WallpaperStyle::grove, "6c885729f5d680a0", "af1a05229f46c20f"},
        {WallpaperStyle::constellation, "e87ba9575bd3f75b", "ebdc54b411ab31e5"},
        {WallpaperStyle::arches, "107b0fb46bd4dc3f", "57e04f2395a1f9d2"},
    };
    for (const auto& golden : goldens) {
        const QString name = wallpaperStyleName(golden.style);
        EXPECT_EQ(pixelHash(renderScene(golden.style, false)), golden.light) << name.toStdString() << " light";
        EXPECT_EQ(pixelHash(renderScene(golden.style, true)), golden.dark) << name.toStdString() << " dark";
    }
}

TEST(WallpaperIllustration, DrawnAgainGivesTheSamePixels) {
    // Walks the shared list of styles, so a style that isIllustratedWallpaper() accepts is covered
    // here without being named, unlike in the table of hashes above.
    for (const WallpaperStyle style : allWallpaperStyles) {
        if (!isIllustratedWallpaper(style)) continue;
        const QImage first = renderScene(style, true);
        // A draw at another size in between: a generator kept between paints would move the stars.
        renderScene(style, true, {90, 90});
        EXPECT_EQ(renderScene(style, true), first) << wallpaperStyleName(style).toStdString();
    }
}

// Checks two rules: an area with a zero or negative side leaves the target untouched for every
// listed style, and a scene stays within the size it is given even when the image is larger.
TEST(WallpaperIllustration, StaysInsideItsAreaAndDrawsNothingWithoutOne) {
    const QSizeF empties[] = {{0, 0}, {0, 40}, {40, 0}, {-5, 40}};
    for (const WallpaperStyle style : allWallpaperStyles) {
        const std::string name = wallpaperStyleName(style).toStdString();
        for (const QSizeF& empty : empties) {
            QImage image = blank({40, 40});
            QPainter painter(&image);
            WallpaperPictureCache pictures;
            paintChatWallpaper(painter, empty, {style, std::nullopt}, lookOf(true, false, true), pictures);
            paintWallpaperIllustration(painter, empty, style, false);
            // Ends the painting before the pixels are read.
            painter.end();
            EXPECT_EQ(uniformColour(image), qRgba(0, 0, 0, 0)) << name;
        }
        if (!isIllustratedWallpaper(style)) continue;
        // Branches and arches reach past the edges; the clip keeps them off the rest of the window.
        QImage image = blank({100, 80});
        // The scene gets 50 by 40 of a 100 by 80 image. The two copies below take the right half
        // at full height and the lower left quarter, which together are everything outside the
        // area. The pixel at (49, 39) is the last one inside, so its full alpha shows that the
        // scene reaches its far corner.
        QPainter painter(&image);
        paintWallpaperIllustration(painter, QSizeF(50, 40), style, false);
        painter.end();
        EXPECT_EQ(uniformColour(image.copy(50, 0, 50, 80)), qRgba(0, 0, 0, 0)) << name;
        EXPECT_EQ(uniformColour(image.copy(0, 40, 50, 40)), qRgba(0, 0, 0, 0)) << name;
        EXPECT_EQ(qAlpha(image.pixel(49, 39)), 255) << name;
    }
    QImage image = blank({10, 10});
    QPainter painter(&image);
    paintRoundedChatPattern(painter, QSizeF(0, 0), mutedInk);
}

// A single colour over the whole image also proves that no pattern was drawn on top. That is why
// both plain rows and the neon row ask for the rounded look: they must stay flat in spite of it.
// An image style without a loadable file, and neon without its picture, fall back to the chat
// background.
TEST(ChatWallpaperPaint, FlatStylesFillWithTheirColour) {
    const QRgb background = chatBackground.rgba();
    const struct {
        const char* name;
        ChatWallpaper wallpaper;
        ChatWallpaperLook look;
        QString neonPicture;
        QRgb expected;
    } cases[] = {
        {"plain dark", {WallpaperStyle::plain, {}}, lookOf(true, false, true), {}, qRgb(0, 0, 0)},
        {"plain light", {WallpaperStyle::plain, {}}, lookOf(false, false, true), {}, qRgb(255, 255, 255)},
        {"theme, neither neon nor rounded", {WallpaperStyle::theme, {}}, lookOf(false), {}, background},
        {"image without a file", {WallpaperStyle::image, {}}, lookOf(true), {}, background},
        {"image whose file is gone", {WallpaperStyle::image, QStringLiteral("/nonexistent/a.png")}, lookOf(true), {},
         background},
        {"neon without its picture", {WallpaperStyle::theme, {}}, lookOf(true, true, true),
         QStringLiteral(":/assets/wallpapers/missing.webp"), background},
    };
    for (const auto& c : cases) {
        // An empty path in a row means the bundled picture, so the last row is the one that swaps
        // in a path that can't be loaded.
        const QString neon = c.neonPicture.isEmpty() ? QString::fromLatin1(neonWallpaperPicture) : c.neonPicture;
        EXPECT_EQ(uniformColour(render(c.wallpaper, c.look, {160, 120}, neon)), c.expected) << c.name;
    }
}

TEST(ChatWallpaperPaint, RoundedLayoutsDrawAFaintPatternTiledFromAFixedOrigin) {
    const ChatWallpaper theme{WallpaperStyle::theme, {}};
    const QImage small = render(theme, lookOf(false, false, true), {200, 200});
    // The first cell starts at (−20, −20): its circle is centred at (41, 41) with radius 7, and
    // inside it, away from the line across it, the background shows.
    EXPECT_EQ(small.pixel(41, 37), chatBackground.rgba());
    // 48 is 41 + 7, the point of the ring to the right of its centre. Red would go from 242
    // towards 107, so a stroke at 0.055 moves it by about 135 * 0.055 = 7.4, which fits under the
    // limit of 9 below.
    const QColor ring = small.pixelColor(48, 41);
    EXPECT_NE(ring.rgba(), chatBackground.rgba());
    // At 0.055 of the muted ink the stroke stays within a few levels of the background.
    EXPECT_LE(std::abs(ring.red() - chatBackground.red()), 9);
    // A larger area shows the same cells where they overlap.
    EXPECT_EQ(render(theme, lookOf(false, false, true), {310, 260}).copy(0, 0, 200, 200), small);
}

// The 300 by 100 picture already has the height of the 100 by 100 area, so it isn't scaled and
// loses 100 columns on either side. What stays is x from 100 to 199, the red band. The tall
// picture does the same with its rows.
TEST(ChatWallpaperPaint, PicturesCoverTheAreaCroppedEvenly) {
    QTemporaryDir dir;
    // Three bands across the long side; covering a square shows only the middle one.
    const auto banded = [](QSize size, bool across) {
        QImage picture(size, QImage::Format_RGB32);
        // The long side is 300 in both calls, so three bands of 100 fill the picture and leave no
        // undefined pixels.
        const int third = (across ? size.width() : size.height()) / 3;
        QPainter painter(&picture);
        const QColor bands[] = {Qt::green, Qt::red, Qt::blue};
        for (int i = 0; i < 3; ++i)
            painter.fillRect(across ? QRect(i * third, 0, third, size.height()) : QRect(0, i * third, size.width(), third),
                             bands[i]);
        return picture;
    };
    const QString wide = writePicture(dir, QStringLiteral("wide.png"), banded({300, 100}, true));
    const QString tall = writePicture(dir, QStringLiteral("tall.png"), banded({100, 300}, false));
    for (const QString& path : {wide, tall}) {
        // The outer points lie near opposite corners. A crop shifted by four pixels or more along
        // the long side would put green or blue under one of them.
        const QImage image = render({WallpaperStyle::image, path}, lookOf(false), {100, 100});
        for (const QPoint point : {QPoint(3, 3), QPoint(50, 50), QPoint(96, 96)})
            EXPECT_EQ(image.pixel(point), qRgb(255, 0, 0)) << path.toStdString();
    }
    // The neon layout's picture covers the same way, and no pattern is drawn over it.
    EXPECT_EQ(uniformColour(render({WallpaperStyle::theme, {}}, lookOf(true, true, true), {100, 100}, wide)),
              qRgb(255, 0, 0));
}

TEST(ChatWallpaperPaint, AStoredPictureIsReadAgainWhenItChangesOrGoes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("own.png"));
    // Shared by all three draws, unlike the cache in render(), because the test is about what a
    // cache that has already loaded the file does next.
    WallpaperPictureCache pictures;
    const auto draw = [&] {
        // A new image for each draw, so the colour of the previous one can't show through.
        QImage image = blank({40, 40});
        QPainter painter(&image);
        paintChatWallpaper(painter, QSizeF(40, 40), {WallpaperStyle::image, path}, lookOf(false), pictures);
        return image;
    };
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path, "PNG"));
    EXPECT_EQ(uniformColour(draw()), qRgb(255, 0, 0));
    // Another picture under the same name (of another size, so the file differs in length).
    QImage blue(60, 60, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(path, "PNG"));
    EXPECT_EQ(uniformColour(draw()), qRgb(0, 0, 255));
    // With the file gone, the blue picture still held from the last draw must not be used; the
    // area falls back to the chat background.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(uniformColour(draw()), chatBackground.rgba());
}

// The painter covers up a missing neon picture by filling with the background, so a broken
// resource path is caught here by loading it directly.
TEST(ChatWallpaperPaint, TheBundledNeonPictureIsReadable) {
    WallpaperPictureCache pictures;
    const QImage& picture = pictures.picture(QString::fromLatin1(neonWallpaperPicture));
    ASSERT_FALSE(picture.isNull());
    // Measures the shorter side, so the orientation doesn't matter: 1024 by 2000 would pass, 1000
    // by 2000 would not.
    EXPECT_GE(std::min(picture.width(), picture.height()), 1024);
}

// Each row starts from lookOf(false) and changes either the look or the wallpaper. Scenes and
// plain depend on brightness, the theme style also on the muted ink, and a picture on the
// background, which shows when its file can't be loaded.
TEST(ChatWallpaperRepaint, ScenesFollowOnlyTheBrightnessAndTheRestTheirColours) {
    ChatWallpaperLook otherColours = lookOf(false);
    otherColours.background = Qt::darkCyan;
    otherColours.mutedText = Qt::darkRed;
    // Differs from the starting look in the muted ink alone, which separates the two picture rows:
    // a new ink needs no repaint, a new background does.
    ChatWallpaperLook otherMuted = lookOf(false);
    otherMuted.mutedText = Qt::darkRed;
    const ChatWallpaper dunes{WallpaperStyle::dunes, {}};
    const ChatWallpaper plain{WallpaperStyle::plain, {}};
    const ChatWallpaper theme{WallpaperStyle::theme, {}};
    const ChatWallpaper image{WallpaperStyle::image, QStringLiteral("/a.png")};
    const struct {
        const char* name;
        ChatWallpaper before, after;
        ChatWallpaperLook lookAfter;
        bool repaint;
    } cases[] = {
        {"scene, colours", dunes, dunes, otherColours, false},
        {"scene, brightness", dunes, dunes, lookOf(true), true},
        {"scene, another one", dunes, {WallpaperStyle::tide, {}}, lookOf(false), true},
        {"plain, colours", plain, plain, otherColours, false},
        {"plain, brightness", plain, plain, lookOf(true), true},
        {"theme, muted ink", theme, theme, otherMuted, true},
        {"theme, neon", theme, theme, lookOf(false, true), true},
        {"picture, muted ink", image, image, otherMuted, false},
        {"picture, background", image, image, otherColours, true},
        {"picture, another file", image, {WallpaperStyle::image, QStringLiteral("/b.png")}, lookOf(false), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatWallpaperNeedsRepaint(c.before, lookOf(false), c.after, c.lookAfter), c.repaint) << c.name;
}

TEST(ChatWallpaperLayerItem, ReadsItsStyleAndPictureFromQmlValues) {
    ChatWallpaperLayer layer;
    const struct {
        QString style;
        QString file;
        ChatWallpaper expected;
    } cases[] = {
        {QStringLiteral("grove"), {}, {WallpaperStyle::grove, {}}},
        {QStringLiteral("image"), QStringLiteral("file:///tmp/own%20picture.png"),
         {WallpaperStyle::image, QStringLiteral("/tmp/own picture.png")}},
        {QStringLiteral("image"), QStringLiteral("/tmp/own.png"), {WallpaperStyle::image, QStringLiteral("/tmp/own.png")}},
        {QStringLiteral("image"), {}, {WallpaperStyle::image, {}}},
        // A style only applies its own picture.
        {QStringLiteral("tide"), QStringLiteral("/tmp/own.png"), {WallpaperStyle::tide, {}}},
        // The old stored name of the neon picture, and anything unknown, draw the theme.
        {QStringLiteral("neon"), {}, {WallpaperStyle::theme, {}}},
        {QStringLiteral("Dunes"), {}, {WallpaperStyle::theme, {}}},
    };
    // One layer goes through all rows, so every result must follow from the current style and file
    // and not from the row before. File URLs are decoded to a path (%20 becomes a space), and
    // style names are case-sensitive, so \"Dunes\" counts as unknown.
    for (const auto& c : cases) {
        layer.setStyle(c.style);
        layer.setImageFile(c.file);
        EXPECT_EQ(layer.wallpaper(), c.expected) << c.style.toStdString() << " " << c.file.toStdString();
    }
}

TEST(ChatWallpaperLayerItem, FollowsTheThemeOnScreenUnlessGivenItsOwn) {
    async::FakeClock clock;
    ThemeBridge bridge(clock);
    // The layer isn't handed the bridge; it finds it through this shared pointer, which is
    // therefore set before the layer is built.
    ThemeBridge::setShared(&bridge);
    bridge.setThemes(TrivaloUiLayout::midnightEmerald, TrivaloTheme::lightFor(TrivaloUiLayout::midnightEmerald),
                     TrivaloTheme::darkFor(TrivaloUiLayout::midnightEmerald));
    bridge.setMode(ThemeMode::light);
    clock.advance(250ms);
    ChatWallpaperLayer layer;
    // Compares the layer with what the bridge shows instead of fixed colours, so a theme can be
    // recoloured without touching this test. The separate checks for dark and neon below prove
    // that the bridge itself has moved; otherwise both could stand still and still agree.
    const auto expectShown = [&](const char* when) {
        const TrivaloChatColors chat = chatColorsOf(bridge.shown());
        EXPECT_EQ(layer.look().background, QColor::fromRgba(chat.background)) << when;
        EXPECT_EQ(layer.look().mutedText, QColor::fromRgba(chat.mutedText)) << when;
        EXPECT_EQ(layer.look().dark, bridge.shown().dark) << when;
        EXPECT_EQ(layer.look().neon, paletteOf(bridge.shown()).neon) << when;
        EXPECT_EQ(layer.look().roundedStyle, bridge.usesRoundedStyle()) << when;
    };
    expectShown("at first");
    bridge.setMode(ThemeMode::dark);
    clock.advance(250ms);
    EXPECT_TRUE(layer.look().dark);
    expectShown("after dark");
    bridge.setThemes(TrivaloUiLayout::neon, TrivaloTheme::lightFor(TrivaloUiLayout::neon),
                     TrivaloTheme::darkFor(TrivaloUiLayout::neon));
    clock.advance(250ms);
    EXPECT_TRUE(layer.look().neon);
    expectShown("in neon");

    // The bridge still shows neon here, but the given look expects neon off and an unset muted
    // ink, so the layer keeps nothing from the theme it stops following.
    layer.setFollowsTheme(false);
    layer.setChatBackground(Qt::red);
    layer.setDark(false);
    layer.setRoundedStyle(true);
    const ChatWallpaperLook given{Qt::red, QColor(), false, false, true};
    EXPECT_EQ(layer.look(), given);
    bridge.setMode(ThemeMode::light);
    clock.advance(250ms);
    EXPECT_EQ(layer.look(), given);
    // The bridge went to light while the layer was detached. Following again must pick that up at
    // once, with no further change from the bridge.
    layer.setFollowsTheme(true);
    expectShown("following again");
    // The bridge is a local, so the shared pointer is cleared before it goes out of scope and
    // later tests can't reach a destroyed object.
    ThemeBridge::setShared(nullptr);
}

}  // namespace
}  // namespace trivalo::theme
