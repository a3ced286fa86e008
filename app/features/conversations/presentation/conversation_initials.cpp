#include "features/conversations/presentation/conversation_initials.h"

#include <QStringView>

namespace trivalo::conversations {

QString profileInitials(const QString& name) {
    // Words are split at the same white space trimming removes (a no-break space included), so a
    // name typed with one never reads as a single word.
    QStringView first;
    QStringView last;
    qsizetype at = 0;
    while (at < name.size()) {
        while (at < name.size() && name.at(at).isSpace()) ++at;
        const qsizetype start = at;
        while (at < name.size() && !name.at(at).isSpace()) ++at;
        if (at == start) break;
        const QStringView word = QStringView(name).mid(start, at - start);
        if (first.isNull()) first = word;
        last = word;
    }
    if (first.isNull()) return QStringLiteral("?");
    // One UTF-16 unit of each word.
    if (first.data() == last.data()) return QString(first.at(0)).toUpper();
    return (QString(first.at(0)) + last.at(0)).toUpper();
}

}  // namespace trivalo::conversations
