#include "features/conversations/presentation/conversation_initials.h"

#include <QStringList>

namespace trivalo::conversations {

QString profileInitials(const QString& name) {
    // Split by QChar::isSpace rather than a regular expression: trimmed() uses the same test, so
    // a name made only of non-ASCII spaces (no-break, ideographic) has no word either.
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const bool space = i == name.size() || name.at(i).isSpace();
        if (space && start >= 0) {
            words.append(name.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    if (words.isEmpty()) return QStringLiteral("?");
    if (words.size() == 1) return words.first().left(1).toUpper();
    return (words.first().left(1) + words.last().left(1)).toUpper();
}

}  // namespace trivalo::conversations
