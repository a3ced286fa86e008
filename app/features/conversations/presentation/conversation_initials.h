#pragma once

#include <QString>

namespace trivalo::conversations {

// The letters drawn where a person or a group has no picture: "?" for a name without words, the
// first letter of a single word, else the first letters of the first and last words, upper-cased.
QString profileInitials(const QString& name);

}  // namespace trivalo::conversations
