#include "core/theme/theme_fonts.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QSet>

namespace trivalo::theme {

QStringList registerBundledFonts() {
  static QStringList families = [] {
    QSet<QString> found;
    QDirIterator it(QStringLiteral(":/assets/fonts"), {QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const int id = QFontDatabase::addApplicationFont(it.next());
      if (id < 0) continue;
      for (const QString& family : QFontDatabase::applicationFontFamilies(id)) found.insert(family);
    }
    QStringList list(found.begin(), found.end());
    list.sort();
    return list;
  }();
  return families;
}

std::optional<QString> availableFamily(const std::optional<QString>& requested) {
  if (!requested || requested->isEmpty()) return std::nullopt;
  if (QFontDatabase::families().contains(*requested)) return requested;
  return std::nullopt;
}

}  // namespace trivalo::theme
