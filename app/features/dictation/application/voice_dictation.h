#pragma once

#include "base/exception.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace trivalo::dictation {

// Why an utterance gave no text.
enum class DictationFailure { busy, denied, interrupted, unavailable };

class VoiceDictationException : public Exception {
public:
    explicit VoiceDictationException(DictationFailure failure);
    DictationFailure failure() const { return _failure; }

private:
    DictationFailure _failure;
};

// What the dictation dialog answers: dictated text, or none as the request to open the system's
// voice typing instead.
struct DictationResult {
    std::optional<QString> text;

    friend bool operator==(const DictationResult&, const DictationResult&) = default;
};

// Turns one spoken utterance into text.
class VoiceDictation {
public:
    virtual ~VoiceDictation() = default;
    // The recognised text, trimmed and never empty, or none when nothing was recognised. Fails
    // with VoiceDictationException (or another error).
    virtual QCoro::Task<std::optional<QString>> transcribe(QString localeId) = 0;
    // Ends listening early and lets the final text arrive.
    virtual QCoro::Task<void> finish() = 0;
    // Ends the current utterance with no text. Never fails.
    virtual void cancel() = 0;
};

}  // namespace trivalo::dictation
