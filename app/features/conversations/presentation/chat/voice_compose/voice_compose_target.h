#pragma once

#include <QString>

namespace trivalo::conversations {

// What the microphone button drives: the draft it stands beside, the voice-note composer's start
// and press pad, and the message field.
class VoiceComposeTarget {
public:
    virtual ~VoiceComposeTarget() = default;
    virtual QString draft() const = 0;
    // Voice may be offered now and the composer gives a start (the draft aside).
    virtual bool recordingOffered() const = 0;
    // Starts a hands-free take.
    virtual void record() = 0;
    // Arms the press pad of the enclosing voice-note composer; false when there is none.
    virtual bool arm() = 0;
    // Replaces the draft with dictated text, caret at its end, as the user's own change.
    virtual void applyDictation(const QString& text) = 0;
    // Asks the message field for the keyboard focus; whether it took it shows after a frame.
    virtual void focusField() = 0;
    virtual void placeCaret(int position) = 0;
    // A short notice at the foot of the chat, already in the interface language.
    virtual void showNotice(const QString& text) = 0;
};

}  // namespace trivalo::conversations
