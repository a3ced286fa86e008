/*
 * Paints the icons and marks into one image and saves it as a PNG, so that shapes, sizes and
 * colours can be judged by eye. The sheet is a grid with one column per icon kind: light rows on
 * top, dark rows below, and large drawings across the last rows. The automatic checks are that two
 * runs give the same pixels and that the file can be written.
 */
#include "core/icons/trivalo_brand_mark.h"
#include "core/icons/trivalo_compose_icon.h"
#include "core/icons/trivalo_icon_painter.h"
#include "icon_rendering.h"

#include <gtest/gtest.h>

#include <QDir>

namespace trivalo::icons {
namespace {

// Every glyph (plain, selected, small and coloured) and every mark on one sheet, saved in the
// build folder for a person to look at.
QImage drawSheet() {
    constexpr int cell = 64;
    // The width follows the number of kinds. The marks below use fixed columns up to 13 and the
    // large drawings reach x = 1040, so a much shorter list of kinds would cut them off.
    QImage sheet(QSize(cell * int(allTrivaloIconKinds.size()), cell * 8), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xF2, 0xF3, 0xF5));
    QPainter painter(&sheet);
    // Centres a drawing of the given side in its cell. Resetting first keeps placements from
    // adding up: column 2, row 0 and side 48 give 2 * 64 + 8 = 136 across and 8 down.
    auto at = [&](int column, int row, qreal side) {
        painter.resetTransform();
        painter.translate(column * cell + (cell - side) / 2, row * cell + (cell - side) / 2);
    };
    int column = 0;
    for (TrivaloIconKind kind : allTrivaloIconKinds) {
        at(column, 0, 48);
        TrivaloIconPainter(kind, Qt::black, false).paint(painter, QSizeF(48, 48));
        at(column, 1, 48);
        TrivaloIconPainter(kind, QColor(0x1F, 0x6F, 0xEB), true).paint(painter, QSizeF(48, 48));
        at(column, 2, 24);
        TrivaloIconPainter(kind, QColor(0x44, 0x44, 0x44), false).paint(painter, QSizeF(24, 24));
        ++column;
    }
    // The last icon left its own offset behind, and the dark area has to start at the left edge of
    // the sheet.
    painter.resetTransform();
    painter.fillRect(QRect(0, cell * 3, sheet.width(), cell * 5), QColor(0x10, 0x14, 0x18));
    for (int i = 0; i < int(allTrivaloIconKinds.size()); ++i) {
        at(i, 3, 32);
        // Odd columns show the selected form, so one row covers both looks on the dark ground.
        TrivaloIconPainter(allTrivaloIconKinds[i], QColor(0xE6, 0xE9, 0xEC), i % 2 == 1).paint(painter, QSizeF(32, 32));
    }
    const qreal brandSizes[] = {20, 28, 32, 50, 60};
    for (int i = 0; i < 5; ++i) {
        at(i, 4, brandSizes[i]);
        brandMarkPainter({}).paint(painter, QSizeF(brandSizes[i], brandSizes[i]));
    }
    at(5, 4, 50);
    brandMarkPainter({true, QColor(0xFF, 0x2E, 0xD1), QColor(), false, QColor()}).paint(painter, QSizeF(50, 50));
    at(6, 4, 50);
    brandMarkPainter({false, QColor(), QColor(Qt::white), true, QColor()}).paint(painter, QSizeF(50, 50));
    const VavivoVizeVedurer compose = composeIconPainter({QColor::fromRgba(brandBalloonColor), QColor::fromRgba(brandInkColor), QColor(), false});
    const qreal composeSizes[] = {28, 32, 36, 46};
    // Starts at column 8, after the brand marks in columns 0 to 6 of the same row.
    for (int i = 0; i < 4; ++i) {
        at(8 + i, 4, composeSizes[i]);
        paintComposeIcon(painter, QSizeF(composeSizes[i], composeSizes[i]), compose, true);
    }
    at(12, 4, 46);
    // Same size and colours as the tile before it; just the last argument differs, which puts the
    // two looks side by side.
    paintComposeIcon(painter, QSizeF(46, 46), compose, false);
    at(13, 4, 46);
    paintComposeIcon(painter, QSizeF(46, 46),
                     composeIconPainter({QColor(0x7C, 0x4D, 0xFF), Qt::white, QColor(Qt::white), true}), true);
    // Large versions to judge the curves.
    painter.resetTransform();
    // From here the offsets are meant to add up, so at() is not used. Each step is the width just
    // drawn plus a gap of 16: 160 + 16 = 176, then 240 + 16 = 256. The top is at 328, so drawings
    // 160 high end at 488, within the sheet's 512.
    painter.translate(16, cell * 5 + 8);
    brandMarkPainter({}).paint(painter, QSizeF(160, 160));
    painter.translate(176, 0);
    paintComposeIcon(painter, QSizeF(160, 160), compose, true);
    painter.translate(176, 0);
    paintSymbol(painter, QRectF(0, 0, 160, 160));
    painter.translate(176, 0);
    // A size that is wider than high shows how the mark sits in a space that is not square.
    brandMarkPainter({true, QColor(0xFF, 0x2E, 0xD1), QColor(), false, QColor()}).paint(painter, QSizeF(240, 160));
    painter.translate(256, 0);
    composeIconPainter({QColor::fromRgba(brandBalloonColor), QColor::fromRgba(brandInkColor), QColor(), false})
        .paint(painter, QSizeF(240, 160));
    // Ends painting before the image is handed out, while the painter is still in scope.
    painter.end();
    return sheet;
}

TEST(IconSheetTest, SavesTheSheetForReview) {
    const QImage sheet = drawSheet();
    // A second drawing must match pixel for pixel, so the result may not depend on state left by
    // the first.
    EXPECT_EQ(sheet, drawSheet());
    const QString folder = QStringLiteral(TRIVALO_BINARY_DIR "/icons");
    // mkpath also succeeds when the folder is already there, so repeated runs work.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/icon_sheet.png");
    ASSERT_TRUE(sheet.save(file)) << file.toStdString();
    std::cout << "icon sheet: " << file.toStdString() << std::endl;
}

}  // namespace
}  // namespace trivalo::icons
