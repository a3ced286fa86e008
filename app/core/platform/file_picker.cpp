/*
 * Builds a dialog's name filter from a label and extensions without dots: "Imagens" with png and
 * jpg gives "Imagens (*.png *.jpg *.PNG *.JPG)".
 */
#include "core/platform/file_picker.h"

namespace trivalo::platform {

QString fileNameFilter(const QString& label, const QStringList& extensions) {
    if (extensions.isEmpty()) return label + QStringLiteral(" (*)");
    QStringList patterns;
    for (const QString& extension : extensions) patterns.append(QStringLiteral("*.") + extension.toLower());
    for (const QString& extension : extensions) patterns.append(QStringLiteral("*.") + extension.toUpper());
    return label + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

}  // namespace trivalo::platform
