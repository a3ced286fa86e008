/*
 * Turns the account's transcript mode and the server's availability into the texts of a settings
 * row and its sheet, and stores the mode picked there. Nothing is cached from the account: the
 * getters ask it each time, and a change in it or in the sheet goes through _changes.publish().
 * tap() notes whose preference the sheet is for, pick() checks that it is still the same holder,
 * and store() saves in the background.
 */
#include "features/settings/presentation/voice_transcript_preference_tile_model.h"

#include "core/localization/voice_transcript_texts.h"
#include "features/conversations/application/voice_transcripts.h"

#include <QDebug>

#include <exception>
#include <utility>

namespace trivalo::settings {

namespace {

using localization::VoiceTranscriptMode;
using localization::VoiceTranscriptText;

// Looks the language up on each call, so the texts follow a language switch.
QString text(VoiceTranscriptText which) {
    return localization::voiceTranscriptText(which, localization::currentVoiceTranscriptLanguage());
}

QString label(VoiceTranscriptMode mode) {
    switch (mode) {
    case VoiceTranscriptMode::automatic:
        return text(VoiceTranscriptText::automatic);
    case VoiceTranscriptMode::manual:
        return text(VoiceTranscriptText::manual);
    case VoiceTranscriptMode::never:
        return text(VoiceTranscriptText::never);
    }
    // Reached only for a value outside the enumerators; the label is then empty.
    return {};
}

}  // namespace

VoiceTranscriptPreferenceTileModel::VoiceTranscriptPreferenceTileModel(conversations::VoiceTranscriptAccount& account,
                                                                       std::function<void(const QString&)> notify,
                                                                       QObject* parent)
    : QObject(parent), _account(&account), _notify(std::move(notify)) {
    connect(&account, &conversations::VoiceTranscriptAccount::changed, this, [this] { _changes.publish(); });
    _changes.start();
}

VoiceTranscriptPreferenceTileModel::~VoiceTranscriptPreferenceTileModel() = default;

void VoiceTranscriptPreferenceTileModel::tap() {
    if (!_account || !_account->mode()) return;
    // True for "no" and for "not known yet" alike. The sheet opens without waiting for the answer.
    if (_account->available() != true) _account->askAvailability();
    // Kept only as an identity to compare in pick(); it is never dereferenced.
    _sheetHolder = _account->preferenceHolder();
    _sheetOpen = true;
    _changes.publish();
}

// Picking `automatic` while it is unavailable leaves the sheet open. Text that names no mode
// closes it and stores nothing.
void VoiceTranscriptPreferenceTileModel::pick(const QString& mode) {
    if (!_sheetOpen) return;
    const std::optional<VoiceTranscriptMode> picked = localization::voiceTranscriptModeFromWire(mode);
    // The sheet offers `automatic` only where the server transcribes.
    if (picked == VoiceTranscriptMode::automatic && !available()) return;
    _sheetOpen = false;
    _changes.publish();
    // If the sheet was opened for holder A and the account now belongs to B, picking "manual"
    // closes the sheet but saves nothing. A null holder is refused too, even when both sides are
    // null.
    if (!picked || !_account || _account->preferenceHolder() != _sheetHolder || !_sheetHolder) return;
    store(QPointer<VoiceTranscriptPreferenceTileModel>(this), *picked);
}

void VoiceTranscriptPreferenceTileModel::dismiss() {
    if (!_sheetOpen) return;
    _sheetOpen = false;
    _changes.publish();
}

void VoiceTranscriptPreferenceTileModel::setShown(bool shown) {
    if (_account) _account->setWatching(shown);
}

// Static and given a QPointer because the tile may go away during the save; a failure is then
// logged but no notice is shown. The code before co_await runs at once, while the account pick()
// checked is still there. Success changes nothing here, since the row reads its mode from the
// account.
QCoro::Task<void> VoiceTranscriptPreferenceTileModel::store(QPointer<VoiceTranscriptPreferenceTileModel> self,
                                                            VoiceTranscriptMode mode) {
    bool failed = false;
    try {
        const async::Future<void> saving = self->_account->select(mode);
        co_await saving;
    } catch (const std::exception& error) {
        qWarning() << "settings: the voice transcript mode was not saved:" << error.what();
        failed = true;
    }
    if (failed && self && self->_notify) self->_notify(text(VoiceTranscriptText::saveFailed));
}

QString VoiceTranscriptPreferenceTileModel::title() const { return text(VoiceTranscriptText::settingTitle); }

// An unanswered availability shows the ellipsis. A "yes" with a known mode shows that mode's
// label. A "no", a missing mode or a destroyed account shows the unavailable text, so a stored
// `manual` is hidden while the server offers nothing.
QString VoiceTranscriptPreferenceTileModel::subtitle() const {
    const std::optional<bool> offered = _account ? _account->available() : std::optional(false);
    if (!offered) return QStringLiteral("…");
    const std::optional<VoiceTranscriptMode> current = _account ? _account->mode() : std::nullopt;
    if (*offered && current) return label(*current);
    return text(VoiceTranscriptText::unavailableOnServer);
}

// An unknown answer compares unequal to true, so it counts as not available.
bool VoiceTranscriptPreferenceTileModel::available() const { return _account && _account->available() == true; }

// Empty while no mode is known or once the account is gone.
QString VoiceTranscriptPreferenceTileModel::mode() const {
    const std::optional<VoiceTranscriptMode> current = _account ? _account->mode() : std::nullopt;
    return current ? localization::toWire(*current) : QString();
}

QString VoiceTranscriptPreferenceTileModel::privacyText() const { return text(VoiceTranscriptText::privacy); }
QString VoiceTranscriptPreferenceTileModel::unavailableText() const {
    return text(VoiceTranscriptText::unavailableOnServer);
}
QString VoiceTranscriptPreferenceTileModel::automaticLabel() const { return label(VoiceTranscriptMode::automatic); }
QString VoiceTranscriptPreferenceTileModel::automaticSubtitle() const {
    return text(VoiceTranscriptText::automaticSubtitle);
}
QString VoiceTranscriptPreferenceTileModel::manualLabel() const { return label(VoiceTranscriptMode::manual); }
QString VoiceTranscriptPreferenceTileModel::neverLabel() const { return label(VoiceTranscriptMode::never); }

}  // namespace trivalo::settings
