#pragma once

#include <QString>

namespace trivalo::conversations {

// The letters a round badge shows when there is no picture: "?" for a name without a word, the
// first character of a single word, else the first characters of the first and last words,
// upper-cased. Words are split at any run of white space, so "  Ana   Maria " gives "AM".
QString profileInitials(const QString& name);

}  // namespace trivalo::conversations
