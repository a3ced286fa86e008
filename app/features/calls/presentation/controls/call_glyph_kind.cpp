/*
 * Turns the call controls' standard icons into the call screens' own glyphs and settles which
 * controls look highlighted. An icon is looked up in callGlyphForIcon first, and callPlainIconKind
 * supplies an app icon only when that lookup is empty, so an icon has one or the other. The
 * highlight rule is written once, for glyphs, and the icon form reaches it through the same
 * lookup. Nothing here keeps state between calls.
 */
#include "features/calls/presentation/controls/call_glyph_kind.h"

#include "core/icons/trivalo_icon.h"

namespace trivalo::calls {

QString callGlyphKindName(CallGlyphKind::Kind kind) {
    // Indexed by the enumerator's value, so the order must match CallGlyphKind::Kind entry for
    // entry.
    static const char* const names[] = {
        "microphone", "microphoneMuted", "speaker", "earpiece", "headset", "video", "videoOff", "switchCamera",
        "handset",    "hangUp",          "more",    "screenShare", "screenStop", "monitor", "devices", "window",
        "minimize",   "expand",          "back",    "check",    "close",   "refresh", "none",
    };
    const int index = int(kind);
    // Catches numbers cast to Kind from outside the enum. The upper bound relies on None staying
    // the last enumerator.
    if (index < 0 || index > int(CallGlyphKind::None)) return QStringLiteral("none");
    return QString::fromLatin1(names[index]);
}

std::optional<CallGlyphKind::Kind> callGlyphForIcon(CallStandardIcon::Icon icon) {
    using I = CallStandardIcon;
    using G = CallGlyphKind;
    switch (icon) {
    case I::Mic:
    case I::MicOutlined: return G::Microphone;
    case I::MicOff:
    case I::MicOffOutlined: return G::MicrophoneMuted;
    case I::VolumeUp:
    case I::VolumeUpOutlined:
    case I::SpeakerOutlined:
    case I::SpeakerGroupOutlined: return G::Speaker;
    case I::VolumeDown:
    case I::VolumeDownOutlined: return G::Earpiece;
    case I::HeadsetMicOutlined: return G::Headset;
    case I::Videocam:
    case I::VideocamOutlined: return G::Video;
    case I::VideocamOffOutlined: return G::VideoOff;
    case I::CameraswitchOutlined: return G::SwitchCamera;
    case I::Call:
    case I::CallOutlined: return G::Handset;
    case I::CallEnd: return G::HangUp;
    case I::KeyboardControl:
    case I::KeyboardControlRounded: return G::More;
    case I::ScreenShareOutlined: return G::ScreenShare;
    case I::StopScreenShareOutlined: return G::ScreenStop;
    case I::ComputerOutlined:
    case I::Monitor: return G::Monitor;
    case I::Phonelink: return G::Devices;
    case I::WebAsset: return G::Window;
    case I::ArrowBack: return G::Back;
    case I::CheckRounded:
    case I::CheckCircle: return G::Check;
    case I::Close:
    case I::CloseRounded: return G::Close;
    case I::Refresh:
    case I::SyncRounded: return G::Refresh;
    // Listed by name instead of under a default, so a compiler that checks enum switches can point
    // out a newly added icon.
    case I::VideocamOff:
    case I::ChatBubbleOutlined:
    case I::PersonOutlined: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> callPlainIconKind(CallStandardIcon::Icon icon) {
    if (callGlyphForIcon(icon)) return std::nullopt;
    switch (icon) {
    case CallStandardIcon::ChatBubbleOutlined: return int(icons::TrivaloIcon::Conversations);
    case CallStandardIcon::PersonOutlined: return int(icons::TrivaloIcon::Person);
    // VideocamOff ends up here.
    default: return int(icons::TrivaloIcon::Video);
    }
}

bool isCallGlyphHighlighted(CallGlyphKind::Kind glyph, bool active) {
    if (glyph == CallGlyphKind::Microphone) return true;
    if (glyph == CallGlyphKind::MicrophoneMuted) return false;
    return active;
}

bool isCallIconHighlighted(CallStandardIcon::Icon icon, bool active) {
    // An icon without a glyph counts as None and so follows `active`; MicOff stays plain even when
    // active.
    return isCallGlyphHighlighted(callGlyphForIcon(icon).value_or(CallGlyphKind::None), active);
}

}  // namespace trivalo::calls
