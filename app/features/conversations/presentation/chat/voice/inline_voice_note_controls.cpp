/*
 * Turns raw playback numbers into the texts and slider state of a voice-note row. Setters store a
 * value that differs, drop a drag that no longer fits and publish through _changes; the getters
 * compute from the stored inputs on demand, so no derived value can go stale. Times flow from
 * totalMs() and sliderValue() through voiceNoteTimes() into the strings. Between drag() and
 * endDrag() the dragged value stands in for the playback position.
 */
#include "features/conversations/presentation/chat/voice/inline_voice_note_controls.h"

#include "core/localization/ui_language.h"

#include <algorithm>
#include <cmath>

namespace trivalo::conversations {

QString voiceNoteTimeText(std::int64_t ms, bool roundUp) {
    // Adding 999 before the division rounds up: 4001 ms becomes 5000 and reads 0:05, while exactly
    // 5000 becomes 5999 and still reads 0:05. Negative input counts as zero.
    const std::int64_t value = std::max<std::int64_t>(0, ms) + (roundUp ? 999 : 0);
    const std::int64_t seconds = value / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString voiceNoteRateLabel(double rate) {
    // Shortest decimal form, so 1.5 reads "1,5" and 2.0 reads "2".
    QString number = QString::number(rate, 'g', 15);
    if (number.endsWith(QLatin1String(".0"))) number.chop(2);
    number.replace(QLatin1Char('.'), QLatin1Char(','));
    return number + QChar(0x00D7);
}

VoiceNoteTimes voiceNoteTimes(std::int64_t totalMs, std::int64_t valueMs, bool playing) {
    const bool empty = totalMs < 1;
    VoiceNoteTimes t;
    t.total = voiceNoteTimeText(empty ? 0 : totalMs, true);
    // Elapsed rounds down until the end is reached, then up like the total. For 4500 ms, 4499
    // reads "0:04 / 0:05" and 4500 reads "0:05 / 0:05", so a finished note shows two equal times.
    t.elapsed = voiceNoteTimeText(valueMs, !empty && valueMs >= totalMs);
    t.shown = valueMs > 0 || playing ? t.elapsed + QStringLiteral(" / ") + t.total : t.total;
    return t;
}

InlineVoiceNoteControlsModel::InlineVoiceNoteControlsModel(QObject* parent) : QObject(parent) { _changes.start(); }

std::int64_t InlineVoiceNoteControlsModel::totalMs() const {
    // The finite check comes first because converting NaN or infinity to an integer is undefined.
    // A length below one millisecond floors to 0 and makes the note empty.
    return std::isfinite(_durationMs) ? std::int64_t(std::max(0.0, std::floor(_durationMs))) : 0;
}

double InlineVoiceNoteControlsModel::sliderValue() const {
    if (empty()) return 0;
    // A drag wins over the reported position, so position updates during playback do not pull the
    // slider from under the finger.
    const double value = _dragValue ? *_dragValue : (std::isfinite(_positionMs) ? _positionMs : 0);
    return std::clamp(value, 0.0, double(totalMs()));
}

VoiceNoteTimes InlineVoiceNoteControlsModel::times() const {
    return voiceNoteTimes(totalMs(), std::llround(sliderValue()), _playing);
}

QString InlineVoiceNoteControlsModel::accessibleValue() const {
    const VoiceNoteTimes t = times();
    return t.elapsed + (localization::UiLanguage::instance().english() ? QStringLiteral(" of ") : QStringLiteral(" de ")) +
           t.total;
}

void InlineVoiceNoteControlsModel::inputsChanged(bool sameNote) {
    if (!sameNote || _preparing) _dragValue.reset();
    _changes.publish();
}

void InlineVoiceNoteControlsModel::setNoteId(const QString& noteId) {
    if (_noteId == noteId) return;
    _noteId = noteId;
    inputsChanged(false);
}

void InlineVoiceNoteControlsModel::setPositionMs(double positionMs) {
    if (_positionMs == positionMs) return;
    _positionMs = positionMs;
    inputsChanged(true);
}

void InlineVoiceNoteControlsModel::setDurationMs(double durationMs) {
    if (_durationMs == durationMs) return;
    _durationMs = durationMs;
    // A new length drops the drag even for the same note, because the dragged value was measured
    // on the old scale.
    inputsChanged(false);
}

void InlineVoiceNoteControlsModel::setPlaying(bool playing) {
    if (_playing == playing) return;
    _playing = playing;
    inputsChanged(true);
}

void InlineVoiceNoteControlsModel::setPreparing(bool preparing) {
    if (_preparing == preparing) return;
    _preparing = preparing;
    inputsChanged(true);
}

void InlineVoiceNoteControlsModel::setCanSeek(bool canSeek) {
    if (_canSeek == canSeek) return;
    _canSeek = canSeek;
    inputsChanged(true);
}

void InlineVoiceNoteControlsModel::setTextScale(double textScale) {
    if (_textScale == textScale) return;
    _textScale = textScale;
    _changes.publish();
}

void InlineVoiceNoteControlsModel::setRate(double rate) {
    if (_rate == rate) return;
    _rate = rate;
    _changes.publish();
}

void InlineVoiceNoteControlsModel::drag(double valueMs) {
    if (!seekEnabled() || !std::isfinite(valueMs)) return;
    _dragValue = std::clamp(valueMs, 0.0, double(totalMs()));
    _changes.publish();
}

double InlineVoiceNoteControlsModel::endDrag() {
    if (!_dragValue) return -1;
    const double value = *_dragValue;
    // The drag is cleared before seekEnabled() is asked, so a refused seek also returns the slider
    // to the playback position.
    _dragValue.reset();
    _changes.publish();
    if (!seekEnabled()) return -1;
    return double(std::llround(value));
}

}  // namespace trivalo::conversations
