/*
 * Places an instant in its calendar day, either as separator text from the given labels or as a
 * date computed in the given zone.
 */
#include "features/conversations/presentation/chat/rows/chat_day_label.h"

#include "core/formatting/chat_date_labels.h"

#include <QDateTime>

namespace trivalo::conversations {

QString chatDayLabelText(const formatting::ChatDateLabels& labels, const formatting::Instant& createdAt) {
    return labels.messageDay(createdAt.toDateTime());
}

QDate chatLocalDay(const formatting::Instant& instant, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(instant.millisecondsSinceEpoch(), zone).date();
}

}  // namespace trivalo::conversations
