#pragma once

#include "base/exception.h"

#include <QString>

namespace trivalo::history {

// The one failure type of the history store and its records. The code is a short lowercase word
// list ("invalid_id", "closed") that callers branch on; the message is the code's text form.
class HistoryException : public trivalo::Exception {
public:
    explicit HistoryException(QString code)
        : trivalo::Exception(QStringLiteral("HistoryException(%1)").arg(code)), _code(std::move(code)) {}

    const QString& code() const noexcept { return _code; }

private:
    QString _code;
};

}  // namespace trivalo::history
