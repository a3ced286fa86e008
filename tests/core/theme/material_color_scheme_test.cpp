#include "core/theme/hct_color.h"
#include "core/theme/material_color_scheme.h"
#include "scheme_goldens.h"

#include <gtest/gtest.h>

#include <QString>

namespace trivalo::theme {
namespace {

QString hex(QRgb v) { return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0')).toUpper(); }

// Every role of every reference scheme, compared field by field so a failure names the role.
TEST(MaterialColorScheme, MatchesTheReferenceSchemesForEverySeedAndBrightness) {
  ASSERT_EQ(testing::schemeGoldens().size(), 48u);
  for (const testing::SchemeGolden& g : testing::schemeGoldens()) {
    const MaterialColorScheme expected = *testing::goldenScheme(g.seed, g.dark);
    const MaterialColorScheme actual = MaterialColorScheme::fromSeed(g.seed, g.dark);
    const auto e = testing::rolesOf(expected);
    const auto a = testing::rolesOf(actual);
    for (size_t i = 0; i < e.size(); ++i) {
      EXPECT_EQ(hex(a[i]), hex(e[i])) << "seed " << hex(g.seed).toStdString()
                                      << (g.dark ? " dark " : " light ") << testing::roleNames()[i];
    }
  }
}

TEST(HctColor, KeepsToneAndReducesChromaOutsideTheGamut) {
  // A chroma no sRGB colour has at this hue and tone: the tone must hold, the chroma shrinks.
  const HctColor c = HctColor::from(120.0, 200.0, 50.0);
  EXPECT_NEAR(c.tone(), 50.0, 0.5);
  EXPECT_LT(c.chroma(), 200.0);
  // Greys and the extremes are exact.
  EXPECT_EQ(HctColor::from(0, 0, 0).argb(), 0xFF000000u);
  EXPECT_EQ(HctColor::from(0, 0, 100).argb(), 0xFFFFFFFFu);
  const HctColor seed = HctColor::fromArgb(0xFF795132);
  EXPECT_EQ(HctColor::from(seed.hue(), seed.chroma(), seed.tone()).argb(), 0xFF795132u);
}

}  // namespace
}  // namespace trivalo::theme
