#pragma once

#include "features/conversations/presentation/chat/voice_compose/voice_compose_target.h"

#include <functional>

namespace trivalo::conversations {

class ChatComposerModel;

// The chat's composer as the microphone sees it: its draft, its record offer and start.
class ChatComposerVoiceTarget final : public VoiceComposeTarget {
public:
    using Arm = std::function<bool()>;
    using Notice = std::function<void(const QString& text)>;

    // `arm` is the voice-note composer's press pad; without one a choice to record starts a
    // hands-free take.
    ChatComposerVoiceTarget(ChatComposerModel& composer, Notice notice, Arm arm = {});

    QString draft() const override;
    bool recordingOffered() const override;
    void record() override;
    bool arm() override { return _arm && _arm(); }
    void applyDictation(const QString& text) override;
    void focusField() override;
    void placeCaret(int position) override;
    void showNotice(const QString& text) override;

private:
    ChatComposerModel& _composer;
    Notice _notice;
    Arm _arm;
};

}  // namespace trivalo::conversations
