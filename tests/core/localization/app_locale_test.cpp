/*
 * Checks how the app's language is settled: a fixed choice gives its own locale, while the system
 * choice walks the device's list, where the first supported language wins and English is the
 * fallback. Matching goes by language and not by region, so pt_PT yields Brazilian Portuguese and
 * en_GB plain English.
 */
#include "core/localization/app_locale.h"

#include <gtest/gtest.h>

namespace trivalo::localization {
namespace {

const QLocale kPtBr(QLocale::Portuguese, QLocale::Brazil);
const QLocale kEn(QLocale::English);

QList<QLocale> locales(std::initializer_list<const char*> names) {
    QList<QLocale> list;
    for (const char* name : names) {
        list.append(QLocale(QString::fromLatin1(name)));
    }
    return list;
}

TEST(AppLocaleTest, ResolvesDeviceLocales) {
    struct Case {
        // An absent list and an empty one are separate cases, and both end in English.
        std::optional<QList<QLocale>> device;
        QLocale expected;
        const char* why;
    };
    // In the first row es_ES is skipped and pt_PT matches on its language alone, giving kPtBr.
    const Case cases[] = {
        {locales({"es_ES", "pt_PT"}), kPtBr, "first supported language decides"},
        {locales({"es_ES"}), kEn, "nothing supported"},
        {QList<QLocale>{}, kEn, "no device locales"},
        {std::nullopt, kEn, "absent list"},
        {locales({"en_GB", "pt_BR"}), kEn, "British English"},
        {locales({"fr_FR", "en_US", "pt_BR"}), kEn, "order of the device list"},
        {locales({"pt_PT"}), kPtBr, "Portuguese of Portugal"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveAppLocale(c.device), c.expected) << c.why;
    }
}

TEST(AppLocaleTest, ChoiceFixesTheLocaleUnlessSystem) {
    const auto spanish = locales({"es_ES"});
    EXPECT_EQ(appLocaleFor(AppLanguage::portuguese, spanish), kPtBr);
    EXPECT_EQ(appLocaleFor(AppLanguage::english, locales({"pt_BR"})), kEn);
    EXPECT_EQ(appLocaleFor(AppLanguage::system, locales({"pt_PT"})), kPtBr);
    EXPECT_EQ(appLocaleFor(AppLanguage::system, spanish), kEn);
}

TEST(AppLocaleTest, CanonicalCodesAndSupport) {
    // The code iw is the old one for Hebrew and must come out as the current he.
    EXPECT_EQ(canonicalLanguageCode(QLocale(QStringLiteral("iw"))), "he");
    EXPECT_EQ(canonicalLanguageCode(QLocale(QStringLiteral("pt_PT"))), "pt");
    EXPECT_TRUE(isSupportedAppLocale(QLocale(QStringLiteral("pt_PT"))));
    EXPECT_TRUE(isSupportedAppLocale(QLocale(QStringLiteral("en_AU"))));
    EXPECT_FALSE(isSupportedAppLocale(QLocale(QStringLiteral("es_MX"))));
}

TEST(AppLocaleTest, LanguageNames) {
    EXPECT_EQ(toString(AppLanguage::english), "AppLanguage.english");
    EXPECT_EQ(appLanguageFromWire("portuguese"), AppLanguage::portuguese);
    // Wire names match by exact case, and unknown or empty text gives no value rather than a
    // default language.
    EXPECT_EQ(appLanguageFromWire("English"), std::nullopt);
    EXPECT_EQ(appLanguageFromWire(""), std::nullopt);
}

}  // namespace
}  // namespace trivalo::localization
