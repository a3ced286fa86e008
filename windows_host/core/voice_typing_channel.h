#pragma once

#include "bridge_slots.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <span>

namespace trivalo::host {

// One keyboard input of the voice-typing shortcut.
struct KeyInput {
    uint16_t virtualKey = 0;
    bool keyUp = false;
    bool extended = false;

    friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

// What sending the shortcut needs of the desktop. A layer without a system voice-typing panel
// never lets the shortcut go out.
class VoiceTypingInput {
public:
    virtual ~VoiceTypingInput() = default;
    // The main window exists, is shown, not minimised and in front, and the keyboard focus is in
    // the engine's view (so the panel opens for the message field and nowhere else).
    virtual bool focusIsInForegroundView() = 0;
    virtual bool isKeyDown(uint16_t virtualKey) = 0;
    // Sends the inputs in one go and answers how many of them the system took.
    virtual int send(std::span<const KeyInput> inputs) = 0;
};

// Serves "trivalo/voice_typing": "start" answers whether the Windows + H shortcut was sent;
// every refusal is false, never an error. It keeps no state between calls.
class VoiceTypingChannel final : public HostChannel {
public:
    static inline const QString channelName = QStringLiteral("trivalo/voice_typing");

    VoiceTypingChannel(platform::BinaryMessenger& messenger, std::unique_ptr<VoiceTypingInput> input);
    ~VoiceTypingChannel() override;

    // Sends the shortcut when nothing stands in its way. A partly taken shortcut is released
    // again, so that no key stays down on the user's keyboard.
    static bool start(VoiceTypingInput& input);

private:
    platform::BinaryMessenger& _messenger;
    std::unique_ptr<VoiceTypingInput> _input;
};

}  // namespace trivalo::host
