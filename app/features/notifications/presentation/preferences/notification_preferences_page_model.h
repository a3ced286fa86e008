#pragma once

#include "core/async/clock.h"
#include "features/notifications/application/system_notice_controller.h"
#include "features/notifications/presentation/preferences/notice_push_status.h"
#include "features/notifications/presentation/tone_picker/contact_tone_preview_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace trivalo::notifications {

// What the preferences page shows: each switch's value and whether it reacts now, the two choice
// rows' second lines and the status rows.
struct NotificationPreferencesView {
    Q_GADGET
    QML_VALUE_TYPE(notificationPreferencesView)
    Q_PROPERTY(bool editable MEMBER editable)
    Q_PROPERTY(bool messagesOn MEMBER messagesOn)
    Q_PROPERTY(bool messageSoundOn MEMBER messageSoundOn)
    Q_PROPERTY(bool messageSoundEnabled MEMBER messageSoundEnabled)
    Q_PROPERTY(bool callsOn MEMBER callsOn)
    Q_PROPERTY(bool callSoundOn MEMBER callSoundOn)
    Q_PROPERTY(bool previewOn MEMBER previewOn)
    Q_PROPERTY(bool previewEnabled MEMBER previewEnabled)
    Q_PROPERTY(bool lockContentOn MEMBER lockContentOn)
    Q_PROPERTY(bool lockContentEnabled MEMBER lockContentEnabled)
    Q_PROPERTY(QString toneLine MEMBER toneLine)
    Q_PROPERTY(QString quietLine MEMBER quietLine)
    Q_PROPERTY(bool blocked MEMBER blocked)
    Q_PROPERTY(bool closedAppNotice MEMBER closedAppNotice)
    Q_PROPERTY(QString error MEMBER error)
    // The quiet sheet's choices, for 0, 1, 8 and 24 hours.
    Q_PROPERTY(QStringList quietChoices MEMBER quietChoices)
public:
    bool editable = false;
    bool messagesOn = false;
    bool messageSoundOn = false;
    bool messageSoundEnabled = false;
    bool callsOn = false;
    bool callSoundOn = false;
    bool previewOn = false;
    bool previewEnabled = false;
    bool lockContentOn = false;
    bool lockContentEnabled = false;
    QString toneLine;
    QString quietLine;
    bool blocked = false;
    bool closedAppNotice = false;
    QString error;
    QStringList quietChoices;

    friend bool operator==(const NotificationPreferencesView&, const NotificationPreferencesView&) = default;
};

// The notification preferences page of the signed-in account. It holds nothing of its own: it
// shows the notice controller's state and the push status, and hands every change to the
// controller. "Editable" is ready and not busy; the system settings row always reacts.
class NotificationPreferencesPageModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by NotificationPages")
    Q_PROPERTY(trivalo::notifications::NotificationPreferencesView view READ view NOTIFY viewChanged)
    Q_PROPERTY(bool quietSheetOpen READ quietSheetOpen NOTIFY quietSheetOpenChanged)
    // The call tone picker's model, and whether its sheet is open.
    Q_PROPERTY(trivalo::notifications::ContactTonePreviewModel* tonePicker READ tonePicker CONSTANT)
    Q_PROPERTY(bool tonePickerOpen READ tonePickerOpen NOTIFY tonePickerOpenChanged)

public:
    NotificationPreferencesPageModel(SystemNoticePreferences& preferences, NoticePushStatus& push,
                                     const async::Clock& clock, TonePreviewPlayerFactory makePlayer,
                                     ContactTonePreviewModel::ShowTransient showTransient,
                                     QTimeZone zone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);
    ~NotificationPreferencesPageModel() override;

    const NotificationPreferencesView& view() const { return _view; }
    bool quietSheetOpen() const { return _quietSheetOpen; }
    ContactTonePreviewModel* tonePicker() const { return _tonePicker.get(); }
    bool tonePickerOpen() const { return _tonePicker->isOpen(); }

    // `option`: an option's wire name ("messages", "callSound"…).
    Q_INVOKABLE void setOption(const QString& option, bool value);
    Q_INVOKABLE void openQuietSheet();
    // Hours of quiet from now; 0 ends the period now; a negative number (a dismissed sheet)
    // changes nothing.
    Q_INVOKABLE void chooseQuiet(int hours);
    // The sheet's label of a choice: "Desativado", "Por 1 hora", "Por 8 horas"…
    QString quietChoiceLabel(int hours) const;
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void showCallTonePicker();
    Q_INVOKABLE void closeCallTonePicker();
    // The page left the stack: a sheet's late answer changes nothing.
    void dispose();

signals:
    void viewChanged();
    void quietSheetOpenChanged();
    void tonePickerOpenChanged();

private:
    void publish();
    bool editable() const;

    QPointer<SystemNoticePreferences> _preferences;
    QPointer<NoticePushStatus> _push;
    const async::Clock& _clock;
    QTimeZone _zone;
    NotificationPreferencesView _view;
    bool _quietSheetOpen = false;
    bool _disposed = false;
    std::unique_ptr<ContactTonePreviewModel> _tonePicker;
};

}  // namespace trivalo::notifications
