#pragma once

#include "base/exception.h"

namespace trivalo::quorvel {

// A failed engine request, as a plain text: the operation's prefix and the engine's message
// ("Unable to RTCPeerConnection::createOffer: ..."). Callers read the text, not a type.
class QuorvelException : public Exception {
public:
    using Exception::Exception;
};

// An engine reply or event that does not have the shape the binding reads: a missing key or a
// value of another type. The operation fails whole; nothing is built from a part of the reply.
class QuorvelFormatException : public Exception {
public:
    using Exception::Exception;
};

// An operation asked of a binding object in a state that does not allow it (a disposed renderer,
// an ended microphone control). Nothing was sent to the engine.
class QuorvelStateError : public Exception {
public:
    using Exception::Exception;
};

// An argument the operation cannot use; `name` is the parameter's name.
class QuorvelArgumentError : public Exception {
public:
    QuorvelArgumentError(QString name, QString message) : Exception(std::move(message)), _name(std::move(name)) {}
    const QString& name() const noexcept { return _name; }

private:
    QString _name;
};

}  // namespace trivalo::quorvel
