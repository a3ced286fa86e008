#include "features/calls/domain/direct_call_records.h"

namespace trivalo::calls {

bool isBackendObjectId(const QString& text) {
    if (text.size() != 24) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex) return false;
    }
    return true;
}

bool isBackendObjectId(const Json& value) {
    return value.is_string() && isBackendObjectId(QString::fromStdString(value.get<std::string>()));
}

}  // namespace trivalo::calls
