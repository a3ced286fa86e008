#pragma once

#include "base/instant.h"

#include <QDate>
#include <QString>
#include <QTimeZone>

namespace trivalo::formatting {
class ChatDateLabels;
}

namespace trivalo::conversations {

// The text of the separator above the first message of a day: "Hoje", "Ontem" or the date, in the
// view's language and the zone its labels use.
QString chatDayLabelText(const formatting::ChatDateLabels& labels, const formatting::Instant& createdAt);

// The calendar day of an instant in `zone`. Separators follow the user's days, not UTC's: two
// messages a few minutes apart across local midnight belong to different days.
QDate chatLocalDay(const formatting::Instant& instant, const QTimeZone& zone);

}  // namespace trivalo::conversations
