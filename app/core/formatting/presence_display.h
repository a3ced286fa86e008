#pragma once

#include "core/formatting/chat_date_labels.h"
#include "core/formatting/trivalo_date_time.h"
#include "core/state/subscription.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace trivalo::localization {
class UiText;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::formatting {

// What every last-seen line on screen shares: the display clock (held while at least one line
// holds it, so nothing ticks when no line shows), the current instant, and the app's locale and
// 24-hour setting. The root makes one for its window; lines made by QML use shared().
class PresenceDisplay : public QObject {
    Q_OBJECT
public:
    // `scope` (the process scope) and `uiText` must outlive the object; without a UiText the
    // lines are Portuguese.
    PresenceDisplay(state::ProviderContainer& scope, const localization::UiText* uiText,
                    bool use24Hours = systemUses24HourFormat(), QObject* parent = nullptr);
    ~PresenceDisplay() override;

    // The display QML lines use; the setter keeps ownership. Cleared when that display goes.
    static void setShared(PresenceDisplay* display);
    static PresenceDisplay* shared();

    // Holds the display clock while the handle lives and calls `onTick` on each of its ticks.
    state::Subscription hold(std::function<void()> onTick);

    // The last-seen line of `lastSeenAt` as of the current instant.
    QString lastSeen(const QDateTime& lastSeenAt) const;

signals:
    // The lines' language changed.
    void localeChanged();

private:
    state::ProviderContainer& _scope;
    QPointer<const localization::UiText> _uiText;
    bool _use24Hours;
    const async::Clock& _now;
    TrivaloDateTime _dateTime;
};

}  // namespace trivalo::formatting
