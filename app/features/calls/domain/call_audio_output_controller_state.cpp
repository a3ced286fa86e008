/*
 * Builds changed copies of the audio-output menu state and flattens a state into a variant map for
 * QML. A copy starts from the current values and takes over just what the change set carries, and
 * the three failures follow a rule of their own because a null failure cannot say whether to keep
 * or to remove.
 */
#include "features/calls/domain/call_audio_output_controller_state.h"

#include "base/exception.h"

#include <QVariantList>
#include <QVariantMap>

namespace trivalo::calls {

namespace {

// A null given failure means no change, so the clear flag is the one way to drop a stored failure.
// With A stored, giving B yields B, giving null keeps A, and clear yields null even if B is given.
std::exception_ptr failureAfter(const std::exception_ptr& current, const std::exception_ptr& given, bool clear) {
    if (clear) return nullptr;
    return given ? given : current;
}

}  // namespace

WindowsAudioOutputControllerState WindowsAudioOutputControllerState::copyWith(const Changes& changes) const {
    WindowsAudioOutputControllerState next = *this;
    // The outer optional says whether to change the field, the inner one is the new value, so an
    // engaged outer holding an empty inner resets the confirmed state to none.
    if (changes.authoritativeState) next.authoritativeState = *changes.authoritativeState;
    if (changes.enumeratedOutputs) next.enumeratedOutputs = *changes.enumeratedOutputs;
    if (changes.initialLoading) next.initialLoading = *changes.initialLoading;
    if (changes.refreshInFlight) next.refreshInFlight = *changes.refreshInFlight;
    if (changes.mutationInFlight) next.mutationInFlight = *changes.mutationInFlight;
    next.queryFailure = failureAfter(queryFailure, changes.queryFailure, changes.clearQueryFailure);
    next.enumerationFailure = failureAfter(enumerationFailure, changes.enumerationFailure, changes.clearEnumerationFailure);
    next.mutationFailure = failureAfter(mutationFailure, changes.mutationFailure, changes.clearMutationFailure);
    return next;
}

QVariant toVariant(const WindowsAudioOutputControllerState& state) {
    QVariantList outputs;
    for (const quorvel::MediaDeviceInfo& output : state.enumeratedOutputs) {
        outputs.push_back(QVariantMap{{QStringLiteral("deviceId"), output.deviceId},
                                      {QStringLiteral("label"), output.label}});
    }
    // An empty confirmedDeviceId covers both no confirmed state and a confirmed state without a
    // device id; confirmedStatus is what separates them.
    const auto& confirmed = state.authoritativeState;
    return QVariantMap{
        {QStringLiteral("confirmedStatus"), confirmed ? quorvel::toWire(confirmed->kind()) : QString()},
        {QStringLiteral("confirmedDeviceId"), confirmed ? confirmed->deviceId().value_or(QString()) : QString()},
        {QStringLiteral("outputs"), outputs},
        {QStringLiteral("initialLoading"), state.initialLoading},
        {QStringLiteral("refreshInFlight"), state.refreshInFlight},
        {QStringLiteral("mutationInFlight"), state.mutationInFlight},
        {QStringLiteral("queryFailure"), exceptionText(state.queryFailure)},
        {QStringLiteral("enumerationFailure"), exceptionText(state.enumerationFailure)},
        {QStringLiteral("mutationFailure"), exceptionText(state.mutationFailure)},
    };
}

}  // namespace trivalo::calls
