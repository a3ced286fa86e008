/*
 * Checks how the manual-point dialog's model turns typed text into a point and back, without any
 * QML. submit() reads both fields and gives either the "geo:" text or an empty string with an
 * error set, while start() fills the fields from such a text and clears the error. Both tests are
 * tables, with a new model for each case.
 */
#include "features/conversations/presentation/location/manual_point/manual_point_dialog_model.h"

#include <gtest/gtest.h>

#include <optional>

namespace trivalo::conversations {
namespace {

// The typographic minus sign, U+2212, which submit() must read like the ASCII hyphen.
const QString minus = QString(QChar(0x2212));

// Submit over the fields as typed: the message text of the point, or "" with the error shown.
TEST(ManualPointDialogModelTest, SubmitReadsPlainDecimalsInRange) {
    // A comma or a point may mark the decimals: U+2212 followed by "23,5" gives -23.500000. The
    // limits themselves are accepted, so "+90" passes and "90.0001" does not. At the far ends, 1
    // followed by 400 zeros overflows a double and is refused, while a 1 behind 400 decimal zeros
    // comes out as plain zero and is accepted.
    const struct {
        QString latitude;
        QString longitude;
        const char* content;  // "" when refused
    } cases[] = {
        {minus + QStringLiteral("23,5"), QStringLiteral("-46.6"), "geo:-23.500000,-46.600000"},
        {QStringLiteral(" .5 "), QStringLiteral("5."), "geo:0.500000,5.000000"},
        {QStringLiteral("+90"), QStringLiteral("-180"), "geo:90.000000,-180.000000"},
        {QStringLiteral("-90"), QStringLiteral("180"), "geo:-90.000000,180.000000"},
        {QStringLiteral("\t12\n"), QStringLiteral("0"), "geo:12.000000,0.000000"},
        {QStringLiteral("90.0001"), QStringLiteral("0"), ""},
        {QStringLiteral("0"), QStringLiteral("180.5"), ""},
        {QStringLiteral("1e3"), QStringLiteral("0"), ""},
        {QStringLiteral("12 5"), QStringLiteral("0"), ""},
        {QStringLiteral("0"), QStringLiteral("1.234,5"), ""},
        {QStringLiteral(""), QStringLiteral("10"), ""},
        {QStringLiteral("10"), QStringLiteral("   "), ""},
        {QStringLiteral("."), QStringLiteral("0"), ""},
        {QStringLiteral("--1"), QStringLiteral("0"), ""},
        {QStringLiteral("0x10"), QStringLiteral("0"), ""},
        {QStringLiteral("nan"), QStringLiteral("0"), ""},
        {QStringLiteral("inf"), QStringLiteral("0"), ""},
        {QStringLiteral("１２"), QStringLiteral("0"), ""},  // full-width digits are not digits here
        {QStringLiteral("1") + QString(400, u'0'), QStringLiteral("0"), ""},  // reads as infinity
        {QStringLiteral("0.") + QString(400, u'0') + u'1', QStringLiteral("0"), "geo:0.000000,0.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.latitude + QStringLiteral(" | ") + c.longitude).toStdString());
        ManualPointDialogModel model;
        model.setLatitude(c.latitude);
        model.setLongitude(c.longitude);
        const QString content = model.submit();
        EXPECT_EQ(content, QString::fromUtf8(c.content));
        // Ties the two results together: an error is set exactly when no content comes back.
        EXPECT_EQ(model.error(), content.isEmpty() ? ManualPointDialogModel::rangeError : QString());
        EXPECT_EQ(model.latitude(), c.latitude) << "the fields keep their text";
        EXPECT_EQ(model.longitude(), c.longitude);
    }
}

// The fields start from the selected point in its six-decimal form, a negative zero unsigned.
TEST(ManualPointDialogModelTest, OpeningFillsTheFieldsFromTheSelectedPoint) {
    // -0.0000001 rounds to zero at six decimals and must not show as "-0.000000"; 12.3456789
    // rounds to 12.345679. A place name stays out of the fields, and a text such as "geo:1,2"
    // fills nothing.
    const struct {
        QString content;
        const char* latitude;
        const char* longitude;
    } cases[] = {
        {ChatMapPoint::fromCoordinates(-0.0000001, 12.3456789)->content(), "0.000000", "12.345679"},
        {ChatMapPoint::fromCoordinates(-23.5, -46.6)->withPlaceName(QStringLiteral("Praça")).content(), "-23.500000",
         "-46.600000"},
        {QString(), "", ""},
        {QStringLiteral("geo:1,2"), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        ManualPointDialogModel model;
        // Leaves typed text and an error behind, since these words are no number, so that the
        // checks show start() replacing both.
        model.setLatitude(QStringLiteral("typed before"));
        model.submit();
        model.start(c.content);
        EXPECT_EQ(model.latitude(), QString::fromUtf8(c.latitude));
        EXPECT_EQ(model.longitude(), QString::fromUtf8(c.longitude));
        EXPECT_EQ(model.error(), QString()) << "a new opening shows no error";
    }
}

}  // namespace
}  // namespace trivalo::conversations
