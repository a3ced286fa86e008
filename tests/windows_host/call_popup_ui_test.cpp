// The incoming-call popup on Qt: its window stays out of the user's way, a screen reader reaches
// and presses its buttons, real pictures pass or fail the picture rule, and a person can look at
// it: PNG files under <build>/screenshots/notices, with and without a caller and in high
// contrast, Portuguese and English, in fixed colours.
#include "notices/incoming_call_popup.h"
#include "qt_call_popup.h"
#include "qt_call_popup_window.h"
#include "qt_native_window.h"

#include "support/task_waiting.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace trivalo::host {
namespace {

using notices::IncomingCallPopup;
using Part = QtCallPopupWindow::Part;

// The main window's chain, as far as the popup reaches it: how many decision messages arrived.
class DecisionMessages final : public HostMessageSink {
public:
    // The tests reset it between cases, because one fixture serves a whole loop of them.
    int count = 0;
    bool dispatchMessage(const HostMessage& message) override {
        // Counts only the popup's decision message, so whatever else the window receives while
        // events are processed does not disturb the count.
        if (message.kind == HostMessageKind::Other && message.platformId == notices::kPopupDecisionMessage) ++count;
        return false;
    }
};

// The format is named explicitly because a buffer has no file extension to take it from. If the
// image cannot be encoded, the expectation records it and the caller goes on with whatever bytes
// were written.
std::vector<uint8_t> encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return {bytes.begin(), bytes.end()};
}

// A caller's picture: a face on a warm background, wider than tall so the centred square shows.
QImage callerPicture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(0xE0, 0x8A, 0x3C));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x5A, 0x3A, 0x2A));
    // At 96 × 72 the centred square runs from x = 12 to 84. The head is 0.44 × 72, about 32 wide,
    // around x = 48, and the shoulders reach from about 19 to 77, so both lie inside the square.
    // The lower ellipse ends at 1.36 times the height and is cut off by the picture's edge.
    painter.drawEllipse(QRectF(width / 2.0 - height * 0.22, height * 0.18, height * 0.44, height * 0.44));
    painter.drawEllipse(QRectF(width / 2.0 - height * 0.4, height * 0.66, height * 0.8, height * 0.7));
    return image;
}

// Colours for the screenshots and the high-contrast look that no desktop theme changes.
QPalette fixedPalette() {
    // The high-contrast screenshot test reads the Window colour back from a pixel, so a change
    // here has to be matched there.
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Button, Qt::black);
    palette.setColor(QPalette::ButtonText, QColor(0xFF, 0xFF, 0x00));
    palette.setColor(QPalette::Highlight, QColor(0x1A, 0xEB, 0xFF));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::Dark, QColor(0x3D, 0x55, 0x51));
    return palette;
}

// At namespace scope so that the probe set in SetUp can read it without a capture. False makes a
// notice language left at System resolve as not Portuguese, whatever the machine is set to.
bool systemIsPortuguese = false;

// Each test gets a real main window whose messages go to log, and a popup on a Qt surface beside
// it. The palette, language, probe and environment variable belong to the whole process, so
// TearDown has to put them back or the next test would inherit them.
class CallPopupUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before it is replaced, and both before any window exists, so that no window is
        // created with the desktop's colours.
        savedPalette = QGuiApplication::palette();
        QGuiApplication::setPalette(fixedPalette());
        notices::setSystemLanguageProbe([] { return systemIsPortuguese; });
        ASSERT_TRUE(owner.create("main", {0, 0, 640, 480}, log));
        auto ownedSurface = std::make_unique<QtPopupSurface>(owner);
        // Taken before the move below, because afterwards the popup owns the surface and the
        // unique_ptr here is empty.
        surface = ownedSurface.get();
        popup = std::make_unique<IncomingCallPopup>(std::move(ownedSurface), std::make_unique<QtAvatarDecoder>());
    }
    void TearDown() override {
        // The popup goes first because its surface was built on the owner window. Events still
        // pending are then processed while log, which receives the owner's messages, is alive.
        popup.reset();
        owner.destroy();
        testing::pumpTurns();
        qunsetenv("TRIVALO_HIGH_CONTRAST");
        notices::noticeLanguage = int(notices::NoticeLanguage::System);
        notices::setSystemLanguageProbe(nullptr);
        QGuiApplication::setPalette(savedPalette);
    }

    // Asked anew each time instead of being kept, since it turns null once the popup has closed.
    QtCallPopupWindow* window() const { return surface->window(); }

    QPalette savedPalette;
    // Members are destroyed in reverse order, so log, declared before owner, outlives the window
    // that reports to it.
    DecisionMessages log;
    QtNativeWindow owner;
    // Does not own the surface; it is valid only while popup exists.
    QtPopupSurface* surface = nullptr;
    std::unique_ptr<IncomingCallPopup> popup;
    notices::NoticeConfig config;
};

TEST_F(CallPopupUiTest, AFramelessTopMostToolWindowAtTheWorkAreasTopRight) {
    ASSERT_TRUE(popup->show(1, config));
    testing::pumpTurns();
    ASSERT_NE(window(), nullptr);
    const Qt::WindowFlags flags = window()->flags();
    for (const Qt::WindowType flag :
         {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus}) {
        // Qt::Tool consists of several bits, and testFlag is true only when all of them are set,
        // so another window type that shares some of them does not pass.
        EXPECT_TRUE(flags.testFlag(flag)) << "flag " << std::hex << int(flag);
    }
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->transientParent(), nullptr) << "no owner: it must not follow the main window";

    // The available geometry leaves out task bars and panels. Feeding it to the popup's own
    // placement rule makes the expected rectangle right for any screen the test runs on.
    const QRect area = owner.quickWindow()->screen()->availableGeometry();
    const WindowRect expected = IncomingCallPopup::placement({area.x(), area.y(), area.width(), area.height()}, 96);
    EXPECT_EQ(window()->geometry(), QRect(expected.x, expected.y, expected.width, expected.height));
}

// The buttons are found by their names and pressed through the accessibility tree, as the
// end-to-end walk and a screen reader do; a press is one decision posted to the main window.
TEST_F(CallPopupUiTest, ButtonsAreReachableAndPressableThroughAccessibility) {
    struct Case {
        notices::NoticeLanguage language;
        QString accept, decline;
        bool pressAccept;
    };
    // Two rows cover both languages and both buttons: Accept is pressed in Portuguese, Decline in
    // English.
    const Case cases[] = {
        {notices::NoticeLanguage::Portuguese, "Aceitar", "Recusar", true},
        {notices::NoticeLanguage::English, "Accept", "Decline", false},
    };
    uint32_t id = 10;
    for (const Case& c : cases) {
        // Set before show, so that the button names are already in this language when the tree is
        // read.
        notices::noticeLanguage = int(c.language);
        ASSERT_TRUE(popup->show(++id, config));
        // Must carry the id just shown. The picture and the kind of call are left empty, as this
        // test only looks for the name.
        popup->update(id, {u"Ana Souza", u"", {}});
        testing::pumpTurns();

        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->role(), QAccessible::Window);
        QAccessibleInterface* application = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
        // indexOfChild gives -1 for an object that is not a child, and a client walking down from
        // the application would then not find the popup.
        EXPECT_GE(application->indexOfChild(root), 0) << "the popup is a top-level window of the application's tree";
        QAccessibleInterface* accept = nullptr;
        QAccessibleInterface* decline = nullptr;
        QStringList labels;
        for (int index = 0; index < root->childCount(); ++index) {
            QAccessibleInterface* child = root->child(index);
            ASSERT_NE(child, nullptr);
            // Going down to a child, up to its parent and back to its index must agree, because
            // assistive tools move through the tree in all these directions.
            EXPECT_EQ(child->parent(), root);
            EXPECT_EQ(root->indexOfChild(child), index);
            if (child->role() == QAccessible::Button) {
                if (child->text(QAccessible::Name) == c.accept) accept = child;
                if (child->text(QAccessible::Name) == c.decline) decline = child;
            } else {
                // Whatever is not a button is collected by name, so the caller's name is found
                // without depending on its position or role.
                labels << child->text(QAccessible::Name);
            }
        }
        ASSERT_NE(accept, nullptr);
        ASSERT_NE(decline, nullptr);
        EXPECT_TRUE(labels.contains("Ana Souza")) << labels.join(", ").toStdString();
        // A button with an empty rectangle could be pressed here but not located on the screen by
        // a tool that uses its position.
        EXPECT_FALSE(accept->rect().isEmpty());

        QAccessibleInterface* pressed = c.pressAccept ? accept : decline;
        ASSERT_NE(pressed->actionInterface(), nullptr);
        pressed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press only posts the decision, so it arrives once the event loop has run. The
        // accessible objects found above belong to the closed window and must not be used from
        // here on.
        ASSERT_TRUE(testing::pumpUntil([&] { return log.count == 1; }));
        EXPECT_EQ(window(), nullptr) << "a decision closes the popup";
        const notices::PopupDecision decision = popup->takeDecision();
        EXPECT_TRUE(decision.present);
        // The id grows with each round, so a decision left over from the previous popup would not
        // match.
        EXPECT_EQ(decision.noticeId, id);
        EXPECT_EQ(decision.accepted, c.pressAccept);
        log.count = 0;
    }
}

// What a person does to the window, and what reaches the main window: a click is a press and a
// release on the same button, two clicks of one burst are one decision, Escape and a close
// request end the popup without one.
TEST_F(CallPopupUiTest, PointerAndKeysGiveAtMostOneDecision) {
    enum Step { ClickAccept, ClickDecline, PressAcceptReleaseOutside, Escape, Enter, Tab, CloseRequest };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int decisions;
        bool accepted;
        bool stillOpen;
    };
    // Steps of one row follow each other with no event processing requested in between. In the
    // double-click rows the second click comes before the main window has handled the first
    // decision, and the first one must stand: Accept then Decline counts as Accept.
    const Case cases[] = {
        {"click Accept", {ClickAccept}, 1, true, false},
        {"click Decline", {ClickDecline}, 1, false, false},
        {"double click Accept", {ClickAccept, ClickAccept}, 1, true, false},
        {"Accept then Decline in one burst", {ClickAccept, ClickDecline}, 1, true, false},
        {"press dragged off the button", {PressAcceptReleaseOutside}, 0, false, true},
        {"Enter presses Accept, which has the focus first", {Enter}, 1, true, false},
        {"Tab moves to Decline", {Tab, Enter}, 1, false, false},
        {"Escape", {Escape}, 0, false, false},
        {"close request", {CloseRequest}, 0, false, false},
    };
    uint32_t id = 50;
    for (const Case& c : cases) {
        log.count = 0;
        ASSERT_TRUE(popup->show(++id, config));
        testing::pumpTurns();
        // A QPointer turns null when the window is deleted, which a click in the middle of a row
        // may cause; a plain pointer would dangle. If the window is still there for the second
        // click, that click must not add a decision.
        QPointer<QtCallPopupWindow> target = window();
        for (const Step step : c.steps) {
            if (!target) break;  // the window went with the first click
            const QPoint accept = target->partRect(Part::AcceptButton).center();
            const QPoint decline = target->partRect(Part::DeclineButton).center();
            switch (step) {
            case ClickAccept: QTest::mouseClick(target, Qt::LeftButton, {}, accept); break;
            case ClickDecline: QTest::mouseClick(target, Qt::LeftButton, {}, decline); break;
            case PressAcceptReleaseOutside:
                QTest::mousePress(target, Qt::LeftButton, {}, accept);
                // Same x as the press but at y = 20, off the button, so the release completes no
                // click and the popup stays open.
                QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(accept.x(), 20));
                break;
            case Escape: QTest::keyClick(target, Qt::Key_Escape); break;
            // Key_Return is the main Enter key; Qt gives the one on the keypad a separate code.
            case Enter: QTest::keyClick(target, Qt::Key_Return); break;
            case Tab: QTest::keyClick(target, Qt::Key_Tab); break;
            case CloseRequest: target->close(); break;
            }
        }
        testing::pumpTurns();
        EXPECT_EQ(log.count, c.decisions) << c.what;
        const notices::PopupDecision decision = popup->takeDecision();
        EXPECT_EQ(decision.present, c.decisions > 0) << c.what;
        // The choice and the id mean something only when a decision is present; rows without one
        // skip them.
        if (decision.present) {
            EXPECT_EQ(decision.accepted, c.accepted) << c.what;
            EXPECT_EQ(decision.noticeId, id) << c.what;
        }
        EXPECT_EQ(window() != nullptr, c.stillOpen) << c.what;
        // The id is 0 when no popup is open, so the window and the id have to agree about whether
        // it closed.
        EXPECT_EQ(popup->popupId(), c.stillOpen ? id : 0u) << c.what;
        // Needed after the row that leaves the popup open, so that the next show starts without an
        // earlier window.
        popup->close();
    }
}

// The user goes on typing in whatever has the keyboard while the popup rings.
TEST_F(CallPopupUiTest, ShowingDoesNotTakeTheFocus) {
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
        GTEST_SKIP() << "the offscreen platform activates every window it shows; popup_xvfb_ui_tests runs this";
    }
    owner.show();
    owner.quickWindow()->requestActivate();
    // The main window must really have the focus first. Without this wait the last checks could
    // fail because the focus had not arrived yet, not because the popup took it.
    ASSERT_TRUE(testing::waitUntil([&] { return QGuiApplication::focusWindow() == owner.quickWindow(); }));
    ASSERT_TRUE(popup->show(2, config));
    testing::pumpTurns();
    // A window that is not on the screen yet has had no chance to take the focus, so the check
    // waits for exposure and then lets further events run in case a focus change comes late.
    ASSERT_TRUE(window()->isExposed() || testing::waitUntil([&] { return window()->isExposed(); }));
    testing::pumpTurns();
    EXPECT_EQ(QGuiApplication::focusWindow(), owner.quickWindow());
    EXPECT_FALSE(window()->isActive());
}

TEST_F(CallPopupUiTest, RealPicturesPassOrFailThePictureRule) {
    std::vector<uint8_t> padded = encoded(callerPicture(48, 48), "PNG");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool shown;
    };
    std::vector<uint8_t> largest = padded;
    // Zeros after the end of a PNG do not change the picture, so this file and the next, one byte
    // longer, hold the same image and only the size limit tells them apart. The resize adds bytes
    // only because the encoded picture is far smaller than the limit.
    largest.resize(notices::kAvatarMaxBytes, 0);
    std::vector<uint8_t> tooLong = padded;
    tooLong.resize(notices::kAvatarMaxBytes + 1, 0);
    // Each refused row breaks one rule: 97 pixels against an allowed 96, one byte too many,
    // another format at a permitted size, or missing data. The PNG signature and header chunk take
    // 33 bytes, so a file cut at 60 still states its size but lacks the complete pixel data.
    const Case cases[] = {
        {"96 × 96 PNG", encoded(callerPicture(96, 96), "PNG"), true},
        {"PNG of 65,536 bytes", largest, true},
        {"PNG of 65,537 bytes", tooLong, false},
        {"97 × 97 PNG", encoded(callerPicture(97, 97), "PNG"), false},
        {"JPEG", encoded(callerPicture(48, 48).convertToFormat(QImage::Format_RGB32), "JPEG"), false},
        {"cut-off PNG", std::vector<uint8_t>(padded.begin(), padded.begin() + 60), false},
    };
    QtAvatarDecoder decoder;
    for (const Case& c : cases) {
        EXPECT_EQ(IncomingCallPopup::decodeAvatar(c.bytes, notices::popup_look::background, decoder).has_value(),
                  c.shown)
            << c.what;
    }

    // A half-transparent pixel reaches the bitmap blended over the popup's background.
    QImage half(1, 1, QImage::Format_ARGB32);
    // Red 255 at alpha 128 over black gives 255 × 128 / 255 = 128. The bytes are in blue, green,
    // red, alpha order, so the result reads 0, 0, 128, and then 255 because the blended pixel is
    // opaque.
    half.setPixel(0, 0, qRgba(255, 0, 0, 128));
    const auto bitmap = IncomingCallPopup::decodeAvatar(encoded(half, "PNG"), 0x000000, decoder);
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_EQ(bitmap->bgra, (std::vector<uint8_t>{0, 0, 128, 255}));
}

TEST_F(CallPopupUiTest, Screenshots) {
    // The literals are joined at compile time, so TRIVALO_BINARY_DIR must itself be defined as a
    // quoted string.
    const QString folder = QStringLiteral(TRIVALO_BINARY_DIR "/screenshots/notices");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Wider than tall, so the screenshots also show how a picture that is not square is cropped.
    const std::vector<uint8_t> picture = encoded(callerPicture(96, 72), "PNG");
    struct Look {
        const char* file;
        bool caller;
        bool highContrast;
    };
    const Look looks[] = {
        {"caller", true, false},
        {"no-caller", false, false},
        {"high-contrast", true, true},
        {"high-contrast-no-caller", false, true},
    };
    struct Language {
        const char* suffix;
        notices::NoticeLanguage language;
        std::u16string kind;
    };
    const Language languages[] = {
        {"pt", notices::NoticeLanguage::Portuguese, std::u16string(notices::text::videoCallPt)},
        {"en", notices::NoticeLanguage::English, std::u16string(notices::text::videoCallEn)},
    };
    uint32_t id = 100;
    for (const Language& language : languages) {
        notices::noticeLanguage = int(language.language);
        for (const Look& look : looks) {
            // Set or cleared on every round and before show, because the variable stays in the
            // process and an earlier look, also from the previous language, may have left it on.
            if (look.highContrast) {
                qputenv("TRIVALO_HIGH_CONTRAST", "1");
            } else {
                qunsetenv("TRIVALO_HIGH_CONTRAST");
            }
            ASSERT_TRUE(popup->show(++id, config));
            // Without an update the popup keeps the look it has before a caller is known, and
            // hasAvatar stays false.
            if (look.caller) popup->update(id, {u"Ana Beatriz Souza", language.kind, picture});
            testing::pumpTurns();
            ASSERT_NE(window(), nullptr);
            EXPECT_EQ(window()->highContrast(), look.highContrast);
            EXPECT_EQ(window()->hasAvatar(), look.caller);

            const QImage shot = window()->render();
            // The pixel positions below are taken from window coordinates, which fit the image
            // only when both have the same size.
            ASSERT_EQ(shot.size(), window()->size());
            // Passing the three texts to one arg call fills all places in a single pass, so a
            // percent sign in the folder's path is not taken for a placeholder. The first file is
            // popup-pt-caller.png.
            const QString path = QStringLiteral("%1/popup-%2-%3.png").arg(folder, language.suffix, look.file);
            EXPECT_TRUE(shot.save(path)) << path.toStdString();

            // The colours are the popup's own, not the desktop's: the background and the Accept
            // face in the normal look; the fixed palette's window colour in high contrast.
            const QPoint inside = window()->partRect(Part::AcceptButton).center() + QPoint(0, 14);
            if (look.highContrast) {
                EXPECT_EQ(shot.pixelColor(4, 4), QColor(Qt::black)) << path.toStdString();
            } else {
                // The point (4, 4) lies close to the corner, away from picture, text and buttons,
                // so it shows plain background.
                EXPECT_EQ(shot.pixelColor(4, 4), QColor(0x17, 0x1F, 0x22)) << path.toStdString();
                // The sample is taken 14 below the button's centre, because the middle carries the
                // label and could return a text colour instead of the face.
                EXPECT_EQ(shot.pixelColor(inside), QColor(0x0D, 0x6E, 0x54)) << path.toStdString();
            }
            // Closes before the next look, so that each show builds its popup under the
            // environment and language set for it.
            popup->close();
        }
    }
}

}  // namespace
}  // namespace trivalo::host
