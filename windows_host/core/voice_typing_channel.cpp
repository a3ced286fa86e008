#include "voice_typing_channel.h"

#include "core/platform/method_channel.h"

#include <array>

namespace trivalo::host {

namespace {

constexpr uint16_t leftWindows = 0x5B;
constexpr uint16_t keyH = 0x48;
// Any of these held would turn the shortcut into another one (or type an "h").
constexpr std::array<uint16_t, 6> keysThatMustBeUp{leftWindows, 0x5C, 0x11, 0x12, 0x10, keyH};

constexpr std::array<KeyInput, 4> shortcut{{
    {leftWindows, false, true},
    {keyH, false, false},
    {keyH, true, false},
    {leftWindows, true, true},
}};

}  // namespace

VoiceTypingChannel::VoiceTypingChannel(platform::BinaryMessenger& messenger, std::unique_ptr<VoiceTypingInput> input)
    : _messenger(messenger), _input(std::move(input)) {
    const platform::MethodChannel channel(channelName, _messenger);
    channel.setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
        if (call.method != QLatin1String("start")) {
            result->notImplemented();
            return;
        }
        result->success(_input != nullptr && start(*_input));
    });
}

VoiceTypingChannel::~VoiceTypingChannel() { platform::MethodChannel(channelName, _messenger).setMethodCallHandler({}); }

bool VoiceTypingChannel::start(VoiceTypingInput& input) {
    if (!input.focusIsInForegroundView()) return false;
    for (const uint16_t key : keysThatMustBeUp) {
        if (input.isKeyDown(key)) return false;
    }
    const int taken = input.send(shortcut);
    if (taken == static_cast<int>(shortcut.size())) return true;
    // Release what went down: after both downs, H and then Windows; after Windows alone or after
    // H's release, only Windows.
    if (taken == 2) {
        input.send(std::span(shortcut).subspan(2, 2));
    } else if (taken == 1 || taken == 3) {
        input.send(std::span(shortcut).subspan(3, 1));
    }
    return false;
}

}  // namespace trivalo::host
