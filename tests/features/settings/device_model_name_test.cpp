/*
 * Checks with tables of cases how a raw device model name is cleaned or rejected, and how the
 * lookup moves on to the family name when the product name is missing or unusable. An empty
 * optional means that there is no usable name.
 */
#include "features/settings/data/device_model_name.h"

#include <gtest/gtest.h>

#include <QMap>

namespace trivalo::settings {
namespace {

TEST(DeviceModelNameTest, CleansOrRejectsNames) {
    // The emoji takes two UTF-16 units. The valid pair must pass unchanged, while half a pair on
    // its own is rejected below.
    const QString surrogatePair = QString::fromUtf16(u"Caf\U0001F600 PC");
    // Two lengths are limited. The cleaned name may have 80 units but not 81. The raw value has a
    // larger limit: 152 units that collapse to "a b" pass, while 162 fail although just "a" would
    // remain. A number is rejected, not turned into text.
    const std::vector<std::pair<QVariant, std::optional<QString>>> cases{
        {QVariant(QStringLiteral("  ThinkPad   X1  Carbon ")), QStringLiteral("ThinkPad X1 Carbon")},
        {QVariant(QStringLiteral("Model\u00A0\u00A0One")), QStringLiteral("Model\u00A0\u00A0One")},  // only U+0020 runs collapse
        {QVariant(QStringLiteral("\u2003Wide\u2003")), QStringLiteral("Wide")},                      // White_Space trimmed
        {QVariant(surrogatePair), surrogatePair},
        {QVariant(QStringLiteral("Think\tPad")), std::nullopt},
        {QVariant(QStringLiteral("Think\nPad")), std::nullopt},
        {QVariant(QStringLiteral("Zero\u200BWidth")), std::nullopt},  // Cf
        {QVariant(QStringLiteral("Line\u2028Sep")), std::nullopt},
        {QVariant(QString(QChar(0xD800)) + QStringLiteral("x")), std::nullopt},  // lone surrogate
        {QVariant(QStringLiteral("TO BE FILLED BY O.E.M.")), std::nullopt},
        {QVariant(QStringLiteral(" Default String ")), std::nullopt},
        {QVariant(QStringLiteral("N/A")), std::nullopt},
        {QVariant(QStringLiteral("   ")), std::nullopt},
        {QVariant(QString(80, u'x')), QString(80, u'x')},
        {QVariant(QString(81, u'x')), std::nullopt},
        {QVariant(QStringLiteral("a") + QString(150, u' ') + QStringLiteral("b")), QStringLiteral("a b")},
        {QVariant(QString(161, u' ') + QStringLiteral("a")), std::nullopt},  // raw limit before trimming
        {QVariant(42), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(cleanDeviceModel(value), expected) << value.toString().toStdString();
    }
}

TEST(DeviceModelNameTest, FallsBackFromProductNameToFamily) {
    struct Case {
        QMap<QString, QString> values;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {{{"SystemProductName", "  Latitude   7420 "}, {"SystemFamily", "Latitude"}}, QStringLiteral("Latitude 7420")},
        {{{"SystemProductName", "To Be Filled By O.E.M."}, {"SystemFamily", "Aspire"}}, QStringLiteral("Aspire")},
        {{{"SystemFamily", "Aspire"}}, QStringLiteral("Aspire")},
        {{{"SystemProductName", "System Product Name"}, {"SystemFamily", "DEFAULT STRING"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        QStringList asked;
        // Stands in for the system lookup and records each name asked for, so the order can be
        // checked even when no value exists.
        const auto read = [&](const QString& name) -> std::optional<QString> {
            asked << name;
            return c.values.contains(name) ? std::optional(c.values.value(name)) : std::nullopt;
        };
        EXPECT_EQ(readDeviceModelFrom(read), c.expected);
        EXPECT_EQ(asked.first(), "SystemProductName");
    }
}

}  // namespace
}  // namespace trivalo::settings
