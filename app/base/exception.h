#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace trivalo {

// The base of every exception the program throws. It carries a QString message (a developer text,
// or the user text where a feature says so) and answers what() with the same text in UTF-8, so code
// that only knows std::exception still logs something useful.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : _message(std::move(message)), _utf8(_message.toUtf8()) {}

    const QString& message() const noexcept { return _message; }
    const char* what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

// The text of a caught failure: what() of a std::exception, "" for anything else (or no failure).
inline QString exceptionText(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return {};
}

}  // namespace trivalo
