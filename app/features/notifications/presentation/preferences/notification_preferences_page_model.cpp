/*
 * Turns the notice controller's state, the push status and the interface language into one view
 * value for the preferences page. A change in any of the three rebuilds the whole view, and the
 * page is told only if it differs. Edits go the other way: they are checked against the current
 * state, passed to the controller, and show up when it reports a change.
 */
#include "features/notifications/presentation/preferences/notification_preferences_page_model.h"

#include "core/formatting/trivalo_date_time.h"
#include "core/localization/ui_language.h"

#include <QDateTime>

namespace trivalo::notifications {
namespace {

using localization::translate;


}  // namespace

NotificationPreferencesPageModel::NotificationPreferencesPageModel(
    SystemNoticePreferences& preferences, NoticePushStatus& push, const async::Clock& clock,
    TonePreviewPlayerFactory makePlayer, ContactTonePreviewModel::ShowTransient showTransient, QTimeZone zone,
    QObject* parent)
    : QObject(parent),
      _preferences(&preferences),
      _push(&push),
      _clock(clock),
      _zone(std::move(zone)),
      _tonePicker(std::make_unique<ContactTonePreviewModel>(preferences, std::move(makePlayer),
                                                            std::move(showTransient))) {
    connect(_preferences, &SystemNoticePreferences::changed, this, &NotificationPreferencesPageModel::publish);
    connect(_push, &NoticePushStatus::changed, this, &NotificationPreferencesPageModel::publish);
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            &NotificationPreferencesPageModel::publish);
    // The picker must start closed here, since its sheet opens only through `showCallTonePicker`.
    _tonePicker->close();
    // Fills the first view, so the page does not bind to the defaults.
    publish();
}

NotificationPreferencesPageModel::~NotificationPreferencesPageModel() { dispose(); }

bool NotificationPreferencesPageModel::editable() const {
    return _preferences && _preferences->state().ready && !_preferences->state().busy;
}

// Builds a complete new view instead of patching the old one, so values that depend on each other
// cannot drift apart.
void NotificationPreferencesPageModel::publish() {
    if (_disposed || !_preferences) return;
    const SystemNoticeState& state = _preferences->state();
    const SystemNoticeSettings& settings = state.settings;
    const bool english = localization::UiLanguage::instance().english();
    NotificationPreferencesView next;
    next.editable = editable();
    next.messagesOn = settings.enabled(AlertOption::messages);
    next.messageSoundOn = settings.enabled(AlertOption::messageSound);
    // With messages off, the sound switch keeps showing its stored value but stops reacting.
    next.messageSoundEnabled = next.editable && next.messagesOn;
    next.callsOn = settings.enabled(AlertOption::calls);
    // It also rings with the window in front, so it does not follow the call notices.
    next.callSoundOn = settings.enabled(AlertOption::callSound);
    next.previewOn = settings.enabled(AlertOption::preview);
    next.previewEnabled = next.editable && settings.any();
    next.lockContentOn = settings.enabled(AlertOption::lockContent);
    // The chain is editable, then any option on, then preview on. If preview is off, the lock
    // screen switch is disabled, whatever its own value.
    next.lockContentEnabled = next.previewEnabled && next.previewOn;
    next.toneLine = translate(label(settings.callTone()));
    const QDateTime now = _clock.now();
    if (settings.quiet(now.toMSecsSinceEpoch())) {
        // The end is shown in the page's zone: an end at 18:30 there reads "Até 18:30" in
        // Portuguese.
        const QDateTime end = QDateTime::fromMSecsSinceEpoch(settings.quietUntil(), _zone);
        next.quietLine = english ? QStringLiteral("Until ") + formatting::TrivaloDateTime(_clock, _zone).time(end, true)
                                 : QStringLiteral("Até ") + end.toString(QStringLiteral("HH:mm"));
    } else {
        next.quietLine = translate(QStringLiteral("Desativado"));
    }
    next.blocked = state.permission == QStringLiteral("denied");
    const bool pushOn = _push && _push->available() && _push->status() == NoticeStatus::on;
    // True only when notices could appear now but would not come through push: with permission
    // granted, one option on and push off it is true, and with push on it is false.
    next.closedAppNotice = state.ready && settings.any() && state.granted() && !pushOn;
    next.error = state.error ? translate(*state.error) : QString();
    for (int hours : {0, 1, 8, 24}) next.quietChoices.push_back(quietChoiceLabel(hours));
    // Sources also signal changes that do not alter the page; this keeps them from reaching QML.
    if (next == _view) return;
    _view = std::move(next);
    emit viewChanged();
}

// An unknown option name is ignored, as is any call while the state is not ready or is busy.
void NotificationPreferencesPageModel::setOption(const QString& option, bool value) {
    const std::optional<AlertOption> found = alertOptionFromWire(option);
    if (_disposed || !found || !editable()) return;
    // A disabled switch shows its value but does not react.
    if ((*found == AlertOption::messageSound && !_view.messageSoundEnabled) ||
        (*found == AlertOption::preview && !_view.previewEnabled) ||
        (*found == AlertOption::lockContent && !_view.lockContentEnabled)) {
        return;
    }
    // The view is not touched here; the switch follows once the controller's state changes.
    _preferences->setOption(*found, value);
}

void NotificationPreferencesPageModel::openQuietSheet() {
    if (_disposed || !editable() || _quietSheetOpen) return;
    _quietSheetOpen = true;
    emit quietSheetOpenChanged();
}

// The open flag is cleared first, so a second answer from the same sheet is ignored. A choice of 8
// becomes 28,800,000 milliseconds, 0 passes no duration, and -1 only closes the sheet.
void NotificationPreferencesPageModel::chooseQuiet(int hours) {
    if (_disposed || !_quietSheetOpen) return;
    _quietSheetOpen = false;
    emit quietSheetOpenChanged();
    if (hours < 0 || !_preferences) return;
    // A new choice replaces the running period, counted from now.
    _preferences->silence(hours == 0 ? std::nullopt
                                     : std::optional<std::chrono::milliseconds>(std::chrono::hours(hours)));
}

// The plural is joined from translated pieces around the number: 8 gives "Por ", "8" and " horas".
QString NotificationPreferencesPageModel::quietChoiceLabel(int hours) const {
    if (hours == 0) return translate(QStringLiteral("Desativado"));
    if (hours == 1) return translate(QStringLiteral("Por 1 hora"));
    return translate(QStringLiteral("Por ")) + QString::number(hours) + translate(QStringLiteral(" horas"));
}

void NotificationPreferencesPageModel::openSettings() {
    if (!_disposed && _preferences) _preferences->openSettings();
}

void NotificationPreferencesPageModel::showCallTonePicker() {
    if (_disposed || !editable() || _tonePicker->isOpen()) return;
    _tonePicker->open();
    emit tonePickerOpenChanged();
}

// Does not ask for an editable state: an open sheet must be closable while the controller is busy.
void NotificationPreferencesPageModel::closeCallTonePicker() {
    if (!_tonePicker->isOpen()) return;
    _tonePicker->close();
    emit tonePickerOpenChanged();
}

// Called when the route leaves and again by the destructor; the second call does nothing. The
// navigator may keep the model alive in between, and the flag stops its updates and edits for that
// time.
void NotificationPreferencesPageModel::dispose() {
    if (_disposed) return;
    closeCallTonePicker();
    _disposed = true;
}

}  // namespace trivalo::notifications
