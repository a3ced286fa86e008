#include "features/conversations/presentation/conversation_initials.h"

#include <QRegularExpression>
#include <QStringList>

namespace trivalo::conversations {

QString profileInitials(const QString& name) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("?");
    // One UTF-16 unit of each word, as the avatars have always drawn them.
    if (parts.size() == 1) return QString(parts.first().at(0)).toUpper();
    return (QString(parts.first().at(0)) + parts.last().at(0)).toUpper();
}

}  // namespace trivalo::conversations
