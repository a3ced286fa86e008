#include "features/conversations/domain/message_text_rules.h"

#include <cmath>
#include <limits>

namespace trivalo::conversations {

namespace {

bool isLowerHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f');
}

}  // namespace

bool isLowerHex(const QString& text, qsizetype length) {
    if (text.size() != length) return false;
    for (const QChar c : text) {
        if (!isLowerHexDigit(c)) return false;
    }
    return true;
}

bool isLowerCaseUuidV4(const QString& text) {
    if (text.size() != 36) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-') return false;
        } else if (!isLowerHexDigit(c)) {
            return false;
        }
    }
    const char16_t variant = text.at(19).unicode();
    return text.at(14) == u'4'
        && (variant == u'8' || variant == u'9' || variant == u'a' || variant == u'b');
}

std::int64_t readRetryCount(const formatting::Json& object) {
    const formatting::Json* value = formatting::findField(object, "retryCount");
    if (value == nullptr || value->is_null()) return 0;
    if (const auto integer = formatting::integerValue(*value)) return *integer;
    if (!value->is_number()) throw formatting::JsonTypeError();
    const double number = std::trunc(value->get<double>());
    if (number >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (number <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(number);
}

}  // namespace trivalo::conversations
