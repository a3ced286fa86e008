/*
 * Turns the notice controller's state and the running preview into list rows, and hands taps back
 * as a choice or as a preview. publish() rebuilds the rows from the controller's state and
 * _previewing, so a change to either is followed by a publish() while the sheet is open. A preview
 * runs as a coroutine: _previewBusy keeps a second one out, and _session, raised by close(), tells
 * it after a wait whether its sheet is still the one shown. close() and open() alternate; a
 * repeated call does nothing.
 */
#include "features/notifications/presentation/tone_picker/contact_tone_preview_model.h"

#include "core/async/completer.h"
#include "core/localization/ui_language.h"

namespace trivalo::notifications {
namespace {

using localization::translate;


QString previewTip(CallTone tone, bool playing) {
    // Built from parts, so both languages read it in their own order of words.
    if (localization::UiLanguage::instance().english()) {
        return (playing ? QStringLiteral("Stop") : QStringLiteral("Play")) + QStringLiteral(" preview for ") +
               translate(label(tone));
    }
    return (playing ? QStringLiteral("Parar") : QStringLiteral("Ouvir")) + QStringLiteral(" prévia de ") + label(tone);
}

}  // namespace

ContactTonePreviewModel::ContactTonePreviewModel(SystemNoticePreferences& preferences,
                                                 TonePreviewPlayerFactory makePlayer, ShowTransient showTransient,
                                                 QObject* parent)
    : QObject(parent),
      _preferences(&preferences),
      _makePlayer(std::move(makePlayer)),
      _showTransient(std::move(showTransient)),
      _tones(std::make_unique<models::IdListModelOf<CallToneRow>>(
          [](const CallToneRow& row) { return row.id; },
          std::vector<models::IdListModelOf<CallToneRow>::Role>{
              {"toneId", [](const CallToneRow& row) { return QVariant(row.id); }},
              {"label", [](const CallToneRow& row) { return QVariant(row.label); }},
              {"chosen", [](const CallToneRow& row) { return QVariant(row.chosen); }},
              {"hasPreview", [](const CallToneRow& row) { return QVariant(row.hasPreview); }},
              {"playing", [](const CallToneRow& row) { return QVariant(row.playing); }},
              {"previewTip", [](const CallToneRow& row) { return QVariant(row.previewTip); }},
          })) {
    connect(_preferences, &SystemNoticePreferences::changed, this, &ContactTonePreviewModel::publish);
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            &ContactTonePreviewModel::publish);
    // Fills the rows at once; the two connections above act only on a later change.
    publish();
}

ContactTonePreviewModel::~ContactTonePreviewModel() { close(); }

models::IdListModel* ContactTonePreviewModel::tones() const { return _tones.get(); }

bool ContactTonePreviewModel::choosable() const { return _choosable; }

void ContactTonePreviewModel::publish() {
    // Changes that arrive while the sheet is closed are skipped here and caught up by the
    // publish() in open().
    if (_closed) return;
    // _preferences turns null when the controller is destroyed. The rows then mark the standard
    // tone, choosable becomes false and the error text empty.
    const SystemNoticeState* state = _preferences ? &_preferences->state() : nullptr;
    const CallTone chosen = state ? state->settings.callTone() : CallTone::standard;
    std::vector<CallToneRow> rows;
    for (CallTone tone : allCallTones) {
        // An empty _previewing equals no tone, so without a preview each row gets false.
        const bool playing = _previewing == tone;
        rows.push_back({toWire(tone), translate(label(tone)), tone == chosen, tone != CallTone::standard, playing,
                        tone == CallTone::standard ? QString() : previewTip(tone, playing)});
    }
    _tones->setItems(std::move(rows));
    const bool choosable = state && state->ready && !state->busy;
    if (choosable != _choosable) {
        _choosable = choosable;
        emit choosableChanged();
    }
    const QString error = state && state->error ? translate(*state->error) : QString();
    if (error != _error) {
        _error = error;
        emit errorChanged();
    }
}

void ContactTonePreviewModel::choose(const QString& toneId) {
    const std::optional<CallTone> tone = callToneFromWire(toneId);
    // The state is asked again here and not taken from the view, since a tap can arrive after the
    // controller became busy. The mark moves with the controller's next change, not in this
    // method.
    if (_closed || !tone || !_preferences) return;
    const SystemNoticeState& state = _preferences->state();
    if (!state.ready || state.busy) return;
    _preferences->setCallTone(*tone);
}

void ContactTonePreviewModel::preview(const QString& toneId) {
    const std::optional<CallTone> tone = callToneFromWire(toneId);
    if (_closed || _previewBusy || !tone || *tone == CallTone::standard) return;
    setPreviewBusy(true);
    async::toFuture(runPreview(this, *tone)).then([] {}, [](std::exception_ptr) {});
}

// Static and given a QPointer because the model may be destroyed during a wait; after one, self is
// used only once current() has held. With tone A playing, a tap on A stops it, while a tap on B
// stops A and then starts B on the same player.
QCoro::Task<void> ContactTonePreviewModel::runPreview(QPointer<ContactTonePreviewModel> self, CallTone tone) {
    // Each opening of the sheet is its own session: a preview of an earlier one touches nothing.
    const int session = self->_session;
    const auto current = [&self, session] { return self && !self->_closed && self->_session == session; };
    // Read before the first wait: if the tone ends by itself during stop(), _previewing is
    // cleared, and a later test would turn this tap into a new start.
    const bool stopping = self->_previewing == tone;
    try {
        if (!self->_player) {
            self->_player = self->_makePlayer();
            connect(self->_player.get(), &TonePreviewPlayer::finished, self.data(), &ContactTonePreviewModel::previewEnded);
        }
        TonePreviewPlayer* player = self->_player.get();
        co_await player->stop();
        // player is still valid when this passes, since only close() gives it up and close() also
        // raises _session.
        if (!current()) co_return;
        // Set before play() is awaited, so the row already offers a stop while the tone loads; the
        // catch below takes it back if the start fails.
        self->_previewing = stopping ? std::nullopt : std::optional<CallTone>(tone);
        self->publish();
        if (!stopping) co_await player->play(callToneAsset(toWire(tone)));
    } catch (const std::exception&) {
        if (current()) {
            self->_previewing.reset();
            self->publish();
            if (self->_showTransient) self->_showTransient(translate(QStringLiteral("Não foi possível ouvir a prévia.")));
        }
    }
    // An outdated run must leave the flag alone: close() has cleared it, and a newer session may
    // have set it for a preview of its own.
    if (current()) self->setPreviewBusy(false);
}

void ContactTonePreviewModel::previewEnded() {
    if (_closed || !_previewing) return;
    _previewing.reset();
    publish();
}

void ContactTonePreviewModel::setPreviewBusy(bool busy) {
    if (busy == _previewBusy) return;
    _previewBusy = busy;
    emit previewBusyChanged();
}

void ContactTonePreviewModel::open() {
    if (!_closed) return;
    _closed = false;
    publish();
}

void ContactTonePreviewModel::close() {
    if (_closed) return;
    _closed = true;
    // A preview begun in session 0 may wake after a close and a reopen. _closed is false again by
    // then, but 0 no longer matches 1, so it gives up.
    ++_session;
    setPreviewBusy(false);
    if (_player) {
        // Cut first, so that no signal of the old player reaches the next session. release()
        // leaves _player empty, which makes the next preview build a new one.
        disconnect(_player.get(), nullptr, this, nullptr);
        // Its destruction ends the sound; later, so that a preview waiting on it wakes first.
        _player.release()->deleteLater();
    }
    _previewing.reset();
}

}  // namespace trivalo::notifications
