#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace trivalo::conversations::poll_editor {

inline constexpr int minimumOptions = 2;
inline constexpr int maximumOptions = 12;
// What the fields take, in user-perceived characters; the validation below counts UTF-16 units of
// the trimmed text, so a text full of multi-unit symbols can be refused although the field took it.
inline constexpr int questionInputLimit = 255;
inline constexpr int optionInputLimit = 100;

// The message under the question field, or none when it is valid.
std::optional<QString> validateQuestion(const QString& question);

// The message under option `index` of `options` (every option's text as typed), or none. Options
// equal once trimmed and lower-cased all show the same message.
std::optional<QString> validateOption(const QStringList& options, int index);

// `text` cut to its first `limit` user-perceived characters (a character never loses a part).
QString limitCharacters(const QString& text, int limit);

}  // namespace trivalo::conversations::poll_editor
