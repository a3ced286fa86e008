/*
 * Keeps a stored switch-on time and the row that shows it in step with the open session.
 * setSession() first drops all state through leave(), then takes the key, the issue object and a
 * subscription from the session, and starts a reading. Readings end in awaitTime(), which
 * publishes a result only if its generation is still the current one. toggle() writes or removes
 * the time, then reads it back instead of setting the checked state itself.
 */
#include "features/settings/presentation/save_received_media_tile_model.h"

#include "base/exception.h"
#include "core/localization/ui_language.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/attachments/received_media_providers.h"

#include <QDebug>

namespace trivalo::settings {

// The notice is translated before the user sees it; storeFailure() is only the exception text that
// toggle() logs.
QString SaveReceivedMediaTileModel::failureNotice() { return QStringLiteral("Não foi possível salvar a preferência."); }
QString SaveReceivedMediaTileModel::storeFailure() { return QStringLiteral("Falha ao guardar a preferência."); }

SaveReceivedMediaTileModel::SaveReceivedMediaTileModel(bool supportsMediaGallery, async::Clock& clock,
                                                       std::function<void(const QString&)> notify, QObject* parent)
    : QObject(parent), _supported(supportsMediaGallery), _clock(clock), _notify(std::move(notify)) {
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            &SaveReceivedMediaTileModel::changed);
}

// Moves the generation on and closes the subscription, so a reading still in flight has nothing to
// report to.
SaveReceivedMediaTileModel::~SaveReceivedMediaTileModel() { leave(); }

// The title has no English form: it reads the same in both languages.
QString SaveReceivedMediaTileModel::title() const { return QStringLiteral("Salvar na pasta Imagens"); }

QString SaveReceivedMediaTileModel::description() const {
    if (_issue && _issue->text()) {
        return localization::translate(*_issue->text());
    }
    return localization::translate(
        QStringLiteral("Guardar as novas fotos e vídeos recebidos neste dispositivo após o download."));
}

// Raising the generation turns pending readings stale: one started as 2 resumes, finds 3 and
// returns without touching the next session's state.
void SaveReceivedMediaTileModel::leave() {
    ++_generation;
    _timeFollowing.close();
    disconnect(_issueChanges);
    _issue.reset();
    _session = nullptr;
    _key.reset();
    _enabledSince.reset();
    _loaded = false;
    _changing = false;
}

void SaveReceivedMediaTileModel::setSession(state::ProviderContainer* session) {
    leave();
    if (session && _supported) {
        try {
            _key = session->read(conversations::receivedMediaKeyProvider);
            _session = session;
            if (_key) {
                _issue = session->read(conversations::mediaGalleryIssueProvider(*_key));
                _issueChanges = connect(_issue.get(), &conversations::MediaGalleryIssue::changed, this,
                                        &SaveReceivedMediaTileModel::changed);
            }
            // Every new reading (after a change, or for a new key) is awaited again.
            _timeFollowing = session->listen(
                conversations::mediaEnabledSinceProvider, [this](const auto&, const auto&) { readTime(); });
            readTime();
        } catch (const std::exception& error) {
            qWarning() << "settings: the saving switch cannot follow the session:" << error.what();
            // The failure may come after the key and issue were already taken, so leave() clears
            // them and the switch ends up off and locked.
            leave();
        }
    }
    emit changed();
}

void SaveReceivedMediaTileModel::readTime() {
    if (!_session) {
        return;
    }
    // Locks interactive() until the reading lands. The old time stays in place, so checked() does
    // not flicker meanwhile.
    _loaded = false;
    awaitTime(QPointer<SaveReceivedMediaTileModel>(this), ++_generation);
}

// Static, with a QPointer, because the model may be destroyed while the coroutine is suspended.
// The part before co_await runs at once, so the session readTime() checked is still set there. A
// failed reading leaves `since` empty yet still counts as loaded: the switch shows off and can be
// used.
QCoro::Task<void> SaveReceivedMediaTileModel::awaitTime(QPointer<SaveReceivedMediaTileModel> self,
                                                        std::uint64_t generation) {
    std::optional<std::int64_t> since;
    try {
        const async::Future<std::optional<std::int64_t>> reading =
            self->_session->read(conversations::mediaEnabledSinceProvider);
        since = co_await reading;
    } catch (const std::exception& error) {
        qWarning() << "settings: the saving switch-on time could not be read:" << error.what();
    }
    // A newer reading, another session or the model's end overtook this one.
    if (!self || self->_generation != generation) {
        co_return;
    }
    self->_enabledSince = since;
    self->_loaded = true;
    emit self->changed();
}

// Asking for the state already shown is ignored, so a repeated "on" does not replace the stored
// time with a later one.
void SaveReceivedMediaTileModel::toggle(bool on) {
    if (!interactive() || on == checked()) {
        return;
    }
    _changing = true;
    emit changed();
    state::ProviderContainer* session = _session;
    const QString key = *_key;
    try {
        const std::shared_ptr<platform::Preferences> store = session->read(platform::preferencesProvider);
        const bool written =
            on ? store->setInt(key, _clock.now().toMSecsSinceEpoch()) : store->remove(key);
        // A refused write is turned into an exception so that it shares the log, unlock and notice
        // path below.
        if (!written) {
            throw Exception(storeFailure());
        }
    } catch (const std::exception& error) {
        qWarning() << "settings: the saving switch was not stored:" << error.what();
        _changing = false;
        emit changed();
        if (_notify) {
            _notify(localization::translate(failureNotice()));
        }
        return;
    }
    _changing = false;
    // A completed change clears the last failed save, which returns the description to its general
    // text.
    if (_issue) {
        _issue->set(std::nullopt);
    }
    // Invalidated before readTime(), so the new reading reflects what was just stored. The switch
    // stays locked until that arrives, because readTime() clears _loaded.
    session->invalidate(conversations::mediaEnabledSinceProvider);
    readTime();
    emit changed();
}

}  // namespace trivalo::settings
