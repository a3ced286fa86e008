/*
 * Gives each dictation failure a fixed English message for the base exception and keeps the
 * failure itself, so callers can tell the cases apart.
 */
#include "features/dictation/application/voice_dictation.h"

namespace trivalo::dictation {

namespace {

QString describe(DictationFailure failure) {
    switch (failure) {
    case DictationFailure::busy: return QStringLiteral("Dictation is busy.");
    case DictationFailure::denied: return QStringLiteral("Dictation was not allowed.");
    case DictationFailure::interrupted: return QStringLiteral("Dictation was interrupted.");
    case DictationFailure::unavailable: return QStringLiteral("Dictation is unavailable.");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

}  // namespace

VoiceDictationException::VoiceDictationException(DictationFailure failure)
    : Exception(describe(failure)), _failure(failure) {}

}  // namespace trivalo::dictation
