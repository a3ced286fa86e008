/*
 * Gives last-seen lines their text and their ticks from one place. A line calls hold to be told of
 * each tick, then lastSeen to format its time against the current instant.
 */
#include "core/formatting/presence_display.h"

#include "core/formatting/formatting_providers.h"
#include "core/localization/ui_text.h"
#include "core/state/provider_container.h"

namespace trivalo::formatting {

namespace {

PresenceDisplay*& sharedDisplay() {
    static PresenceDisplay* display = nullptr;
    return display;
}

}  // namespace

PresenceDisplay::PresenceDisplay(state::ProviderContainer& scope, const localization::UiText* uiText, bool use24Hours,
                                 QObject* parent)
    : QObject(parent),
      _scope(scope),
      _uiText(uiText),
      _use24Hours(use24Hours),
      _now(*scope.read(presenceDisplayNowProvider)),
      _dateTime(_now) {
    // Signal to signal: a language change is passed straight on to the lines, which rebuild
    // themselves.
    if (uiText) connect(uiText, &localization::UiText::localeChanged, this, &PresenceDisplay::localeChanged);
}

PresenceDisplay::~PresenceDisplay() {
    // Another display may have been made the shared one since, and that one must stay.
    if (sharedDisplay() == this) sharedDisplay() = nullptr;
}

void PresenceDisplay::setShared(PresenceDisplay* display) { sharedDisplay() = display; }

PresenceDisplay* PresenceDisplay::shared() { return sharedDisplay(); }

state::Subscription PresenceDisplay::hold(std::function<void()> onTick) {
    // The tick's value is ignored, since lastSeen reads the instant from the clock itself.
    return _scope.listen(presenceDisplayClockProvider,
                         [onTick = std::move(onTick)](const auto&, const auto&) { onTick(); });
}

QString PresenceDisplay::lastSeen(const QDateTime& lastSeenAt) const {
    // Made for each call, so the language is the one the scope has now; a UiText that is gone
    // counts as none.
    const ChatDateLabels labels(_dateTime, _uiText ? &_uiText->scope() : nullptr, _use24Hours);
    return labels.lastSeen(lastSeenAt, _now.now());
}

}  // namespace trivalo::formatting
