#pragma once

#include "features/calls/domain/call_audio_output_controller_state.h"
#include "quorvel/media_devices.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace trivalo::calls {

// The audio-output control's fixed texts in one language (each a Portuguese/English pair).
class WindowsAudioOutputMenuTexts {
    Q_GADGET
    QML_VALUE_TYPE(windowsAudioOutputMenuTexts)
    Q_PROPERTY(QString outputCaption MEMBER outputCaption CONSTANT)
    Q_PROPERTY(QString enlargeHint MEMBER enlargeHint CONSTANT)
    Q_PROPERTY(QString openPicker MEMBER openPicker CONSTANT)
    Q_PROPERTY(QString closePicker MEMBER closePicker CONSTANT)
    Q_PROPERTY(QString panelTitle MEMBER panelTitle CONSTANT)
    Q_PROPERTY(QString dragTooltip MEMBER dragTooltip CONSTANT)
    Q_PROPERTY(QString moveHandleLabel MEMBER moveHandleLabel CONSTANT)
    Q_PROPERTY(QString moveHandleHint MEMBER moveHandleHint CONSTANT)
    Q_PROPERTY(QString moveLeft MEMBER moveLeft CONSTANT)
    Q_PROPERTY(QString moveRight MEMBER moveRight CONSTANT)
    Q_PROPERTY(QString moveUp MEMBER moveUp CONSTANT)
    Q_PROPERTY(QString moveDown MEMBER moveDown CONSTANT)
    Q_PROPERTY(QString loading MEMBER loading CONSTANT)
    Q_PROPERTY(QString queryFailure MEMBER queryFailure CONSTANT)
    Q_PROPERTY(QString enumerationFailure MEMBER enumerationFailure CONSTANT)
    Q_PROPERTY(QString mutationFailure MEMBER mutationFailure CONSTANT)
    Q_PROPERTY(QString refresh MEMBER refresh CONSTANT)

public:
    QString outputCaption;  // the tile's label, the button's tooltip and the caption under it
    QString enlargeHint;
    QString openPicker;
    QString closePicker;  // also the panel's close button
    QString panelTitle;
    QString dragTooltip;
    QString moveHandleLabel;
    QString moveHandleHint;
    QString moveLeft;
    QString moveRight;
    QString moveUp;
    QString moveDown;
    QString loading;
    QString queryFailure;
    QString enumerationFailure;
    QString mutationFailure;
    QString refresh;

    friend bool operator==(const WindowsAudioOutputMenuTexts&, const WindowsAudioOutputMenuTexts&) = default;
};

WindowsAudioOutputMenuTexts windowsAudioOutputMenuTexts(bool english);

namespace detail {

// "Default do sistema" / "System default".
QString systemDefaultOutputText(bool english);
// "Default de comunicações" / "Communications default".
QString communicationsDefaultOutputText(bool english);

// The output's label without surrounding white space; a blank one reads "Saída de áudio " or
// "Audio output " and the output's place in the list counted from 1.
QString outputLabel(const quorvel::MediaDeviceInfo& output, int position, bool english);

// The label of the first listed output with this id, else "Saída selecionada (não enumerada)".
QString explicitDescription(const QString& deviceId, const std::vector<quorvel::MediaDeviceInfo>& outputs,
                            bool english);

// What the engine confirms as the current output, in words.
QString authoritativeDescription(const WindowsAudioOutputControllerState& state, bool english);

}  // namespace detail
}  // namespace trivalo::calls

Q_DECLARE_METATYPE(trivalo::calls::WindowsAudioOutputMenuTexts)
