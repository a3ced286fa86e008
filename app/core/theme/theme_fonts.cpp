#include "core/theme/theme_fonts.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QResource>
#include <QSet>

namespace trivalo::theme {

namespace {

// The font files are compiled into the app, where they stay mapped for as long as it runs: the
// font database reads an uncompressed one in place instead of holding a copy of every file
// (some 18 MB, the colour emoji font more than half of it) in memory.
QByteArray fontData(const QString& path) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data()) {
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

QStringList registerBundledFonts() {
  static QStringList families = [] {
    QSet<QString> found;
    QDirIterator it(QStringLiteral(":/assets/fonts"), {QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const int id = QFontDatabase::addApplicationFontFromData(fontData(it.next()));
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
