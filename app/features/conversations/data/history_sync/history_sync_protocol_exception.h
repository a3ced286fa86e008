#pragma once

#include "base/exception.h"

#include <QString>

namespace trivalo::conversations {

// A history-sync answer (or a cursor in it) broke the protocol. The code names the broken rule
// ("invalid_payload", "invalid_cursor", "owner_mismatch", ...); the text form is
// "HistorySyncProtocolException(" + code + ")".
class HistorySyncProtocolException : public Exception {
public:
    explicit HistorySyncProtocolException(QString code)
        : Exception(QStringLiteral("HistorySyncProtocolException(") + code + QLatin1Char(')')),
          _code(std::move(code)) {}

    const QString& code() const noexcept { return _code; }

private:
    QString _code;
};

namespace history_sync_codes {
inline const QString invalidPayload = QStringLiteral("invalid_payload");
inline const QString invalidLimit = QStringLiteral("invalid_limit");
inline const QString invalidCursor = QStringLiteral("invalid_cursor");
inline const QString ownerMismatch = QStringLiteral("owner_mismatch");
inline const QString epochMismatch = QStringLiteral("epoch_mismatch");
inline const QString cursorRegression = QStringLiteral("cursor_regression");
inline const QString cursorMismatch = QStringLiteral("cursor_mismatch");
inline const QString schemaMismatch = QStringLiteral("schema_mismatch");
inline const QString inconsistentLatest = QStringLiteral("inconsistent_latest");
inline const QString visibilityMismatch = QStringLiteral("visibility_mismatch");
inline const QString lossyModel = QStringLiteral("lossy_model");
}  // namespace history_sync_codes

}  // namespace trivalo::conversations
