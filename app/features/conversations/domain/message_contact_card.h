#pragma once

#include "base/json_reading.h"

#include <QString>

namespace trivalo::conversations {

// A contact shared in a conversation.
struct MessageContactCard {
    QString userId;  // 24 lower-case hex digits
    QString name;    // as received, not trimmed

    // Fails with "Invalid contact card." unless the value is an object with exactly the keys userId
    // and name, the id is 24 lower-case hex digits and the name is not blank and has at most 80
    // code units.
    static MessageContactCard fromJson(const formatting::Json& json);
    formatting::Json toJson() const;

    // The required content of a contact card message.
    QString preview() const { return QStringLiteral("Contato: ") + name; }

    friend bool operator==(const MessageContactCard&, const MessageContactCard&) = default;
};

}  // namespace trivalo::conversations
