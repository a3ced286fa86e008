/*
 * Stateless checks behind the poll form: two give the message for a field, or nothing when its
 * text passes, and one cuts text by graphemes.
 */
#include "features/conversations/presentation/chat/structured/poll_editor_rules.h"

#include <QTextBoundaryFinder>

namespace trivalo::conversations::poll_editor {

std::optional<QString> validateQuestion(const QString& question) {
    const QString trimmed = question.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("Escreva a pergunta.");
    if (trimmed.size() > 255) return QStringLiteral("Encurte a pergunta.");
    return std::nullopt;
}

std::optional<QString> validateOption(const QStringList& options, int index) {
    if (index < 0 || index >= options.size()) return std::nullopt;
    const QString trimmed = options.at(index).trimmed();
    const QString normalised = trimmed.toLower();
    if (normalised.isEmpty()) return QStringLiteral("Escreva uma opção.");
    if (trimmed.size() > 100) return QStringLiteral("Encurte esta opção.");
    // The count includes the option itself, so 2 means one other match. With "Sim", " sim " and
    // "Não", the first two reach 2 and the third stays at 1.
    int same = 0;
    for (const QString& option : options) {
        if (option.trimmed().toLower() == normalised) ++same;
    }
    if (same >= 2) return QStringLiteral("Cada opção precisa ser diferente.");
    return std::nullopt;
}

QString limitCharacters(const QString& text, int limit) {
    if (text.size() <= limit) return text;  // never more characters than code units
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int characters = 0;
    // Cutting "a", a two-unit emoji and "b" to 2 characters stops at position 3, so the surrogate
    // pair stays whole.
    while (finder.toNextBoundary() != -1) {
        if (++characters == limit) return text.left(finder.position());
    }
    return text;
}

}  // namespace trivalo::conversations::poll_editor
