#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace trivalo::calls {

// The call screens' own control symbols. QML reaches them as `CallGlyphKind.Microphone`; C++ as
// `CallGlyphKind::Microphone` (type `CallGlyphKind::Kind`). `None` is not a glyph: it is what a
// control holds when it shows a plain icon instead.
class CallGlyphKind : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Only its values are used.")

public:
    enum Kind {
        Microphone,
        MicrophoneMuted,
        Speaker,
        Earpiece,
        Headset,
        Video,
        VideoOff,
        SwitchCamera,
        Handset,
        HangUp,
        More,
        ScreenShare,
        ScreenStop,
        Monitor,
        Devices,
        Window,
        Minimize,
        Expand,
        Back,
        Check,
        Close,
        Refresh,
        None,
    };
    Q_ENUM(Kind)
};

inline constexpr int callGlyphKindCount = CallGlyphKind::None;

// The member's own name ("microphoneMuted"), for logs and test names.
QString callGlyphKindName(CallGlyphKind::Kind kind);

// The standard icons the call controls are described with (filled and outlined forms apart,
// since some match only in one form). QML reaches them as `CallStandardIcon.MicOutlined`.
class CallStandardIcon : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Only its values are used.")

public:
    enum Icon {
        Mic,
        MicOutlined,
        MicOff,
        MicOffOutlined,
        VolumeUp,
        VolumeUpOutlined,
        SpeakerOutlined,
        SpeakerGroupOutlined,
        VolumeDown,
        VolumeDownOutlined,
        HeadsetMicOutlined,
        Videocam,
        VideocamOutlined,
        VideocamOff,  // the filled form: no glyph, drawn as a plain icon
        VideocamOffOutlined,
        CameraswitchOutlined,
        Call,
        CallOutlined,
        CallEnd,
        KeyboardControl,
        KeyboardControlRounded,
        ScreenShareOutlined,
        StopScreenShareOutlined,
        ComputerOutlined,
        Monitor,
        Phonelink,
        WebAsset,
        ArrowBack,
        CheckRounded,
        CheckCircle,
        Close,
        CloseRounded,
        Refresh,
        SyncRounded,
        ChatBubbleOutlined,  // no glyph
        PersonOutlined,      // no glyph
    };
    Q_ENUM(Icon)
};

inline constexpr int callStandardIconCount = CallStandardIcon::PersonOutlined + 1;

// The glyph a standard icon is shown with, or none when the icon has no glyph of its own.
std::optional<CallGlyphKind::Kind> callGlyphForIcon(CallStandardIcon::Icon icon);

// The app icon (`TrivaloIcon::Kind` value) that stands for an icon without a glyph, or none for
// an icon that has a glyph.
std::optional<int> callPlainIconKind(CallStandardIcon::Icon icon);

// The highlighted look of a control: the microphone always, the muted microphone never, every
// other glyph (and a plain icon, `None`) while the control is active.
bool isCallGlyphHighlighted(CallGlyphKind::Kind glyph, bool active);
// The same rule read from the control's standard icon.
bool isCallIconHighlighted(CallStandardIcon::Icon icon, bool active);

}  // namespace trivalo::calls
