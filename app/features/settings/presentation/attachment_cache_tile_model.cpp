/*
 * Feeds the attachment cache row from the session's cache controller and runs a confirmed clear.
 * setSession looks the controller up and passes it to setController, which forwards its state
 * changes as the row's single changed signal. The getters keep no copy: they read the controller's
 * state at each call and give empty or false without one. A clear goes through askToClear,
 * confirmClear and runClear in that order, and its result is told only if the row still exists and
 * has kept the same controller.
 */
#include "features/settings/presentation/attachment_cache_tile_model.h"

#include "core/localization/ui_language.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/attachments/attachment_cache_management_providers.h"

#include <QDebug>

namespace trivalo::settings {

using conversations::AttachmentCacheManagementStatus;

// Both notices are returned in Portuguese; runClear translates the text just before showing it.
QString AttachmentCacheTileModel::clearedNotice() { return QStringLiteral("Cache de anexos limpo."); }
QString AttachmentCacheTileModel::clearFailedNotice() { return QStringLiteral("Não foi possível limpar o cache de anexos."); }

AttachmentCacheTileModel::AttachmentCacheTileModel(std::function<void(const QString&)> notify, QObject* parent)
    : QObject(parent), _notify(std::move(notify)) {
    // The texts are translated when read, so a language change only has to make QML read them
    // again.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            &AttachmentCacheTileModel::changed);
}

// Disconnecting here stops the controller from signalling through the row while its members are
// being destroyed.
AttachmentCacheTileModel::~AttachmentCacheTileModel() { disconnect(_stateChanges); }

void AttachmentCacheTileModel::setSession(state::ProviderContainer* session) {
    conversations::AttachmentCacheManagementController* controller = nullptr;
    if (session) {
        try {
            controller = &session->read(conversations::attachmentCacheManagementControllerProvider.controller);
        } catch (const std::exception& error) {
            // A failed lookup is only logged: the controller stays null, and the row is then not
            // shown.
            qWarning() << "settings: the attachment cache is out of reach:" << error.what();
        }
    }
    setController(controller);
}

void AttachmentCacheTileModel::setController(conversations::AttachmentCacheManagementController* controller) {
    // Setting the same controller again must change nothing, or it would close an open
    // confirmation and silence a running clear.
    if (controller == _controller) return;
    disconnect(_stateChanges);
    // A clear started at generation 3 finds 4 after a switch and stays silent. Going to another
    // controller and back gives 5, so the old result is dropped even then.
    ++_generation;
    _controller = controller;
    // A confirmation asked for one session must not clear the cache of the next.
    _confirming = false;
    if (controller) {
        _stateChanges = connect(controller, &state::ControllerBase::stateChanged, this,
                                &AttachmentCacheTileModel::changed);
    }
    emit changed();
}

QString AttachmentCacheTileModel::title() const { return localization::translate(QStringLiteral("Cache de anexos")); }

QString AttachmentCacheTileModel::usage() const {
    if (!_controller) return {};
    const conversations::AttachmentCacheManagementState& state = _controller->state();
    switch (state.status) {
    case AttachmentCacheManagementStatus::calculating:
        return localization::translate(QStringLiteral("A calcular…"));
    case AttachmentCacheManagementStatus::error:
        return localization::translate(QStringLiteral("Não foi possível calcular o tamanho."));
    case AttachmentCacheManagementStatus::ready:
    case AttachmentCacheManagementStatus::clearing:
        // While clearing, the row goes on showing the size and count held in the state.
        break;
    }
    if (state.bytes == 0) return localization::translate(QStringLiteral("Cache vazio"));
    const QString files = state.files == 1
                              ? localization::translate(QStringLiteral("1 ficheiro"))
                              : localization::translate(QStringLiteral("%1 ficheiros")).arg(state.files);
    return conversations::formatAttachmentCacheBytes(state.bytes) + QStringLiteral(" · ") + files;
}

QString AttachmentCacheTileModel::notice() const {
    if (!_controller) return {};
    const conversations::AttachmentCacheManagementState& state = _controller->state();
    // The failures have their own line; this one says only what a finished clear left behind.
    if (state.status != AttachmentCacheManagementStatus::ready || !state.message) return {};
    return localization::translate(*state.message);
}

bool AttachmentCacheTileModel::busy() const {
    return _controller && (_controller->state().status == AttachmentCacheManagementStatus::calculating ||
                           _controller->state().status == AttachmentCacheManagementStatus::clearing);
}

bool AttachmentCacheTileModel::clearing() const {
    return _controller && _controller->state().status == AttachmentCacheManagementStatus::clearing;
}

bool AttachmentCacheTileModel::canRetry() const {
    return _controller && _controller->state().status == AttachmentCacheManagementStatus::error;
}

// A failed measurement does not count as busy, so a clear stays possible after one if the state's
// byte count is not zero.
bool AttachmentCacheTileModel::canClear() const { return _controller && !busy() && _controller->state().bytes != 0; }

void AttachmentCacheTileModel::refresh() {
    if (_controller) _controller->refresh();
}

void AttachmentCacheTileModel::askToClear() {
    if (!canClear() || _confirming) return;
    _confirming = true;
    emit changed();
}

void AttachmentCacheTileModel::dismissClear() {
    if (!_confirming) return;
    _confirming = false;
    emit changed();
}

void AttachmentCacheTileModel::confirmClear() {
    if (!_confirming) return;
    // The flag falls before the clear starts, so a second confirmation returns at the check above
    // and starts no second clear.
    _confirming = false;
    emit changed();
    if (_controller) runClear(QPointer<AttachmentCacheTileModel>(this), _generation);
}

// Static, with a guarded pointer, because the row may be destroyed while the clear runs. Before
// the wait, self and its controller are used unchecked: confirmClear has just tested the
// controller.
QCoro::Task<void> AttachmentCacheTileModel::runClear(QPointer<AttachmentCacheTileModel> self, std::uint64_t generation) {
    const bool everything = co_await self->_controller->clear();
    // The row was closed or follows another session: the result is no longer its to tell.
    if (!self || self->_generation != generation || !self->_notify) co_return;
    QString text = everything ? clearedNotice() : clearFailedNotice();
    // On failure the controller's own message, if it has one, replaces the general text.
    if (!everything && self->_controller && self->_controller->state().message) {
        text = *self->_controller->state().message;
    }
    self->_notify(localization::translate(text));
}

}  // namespace trivalo::settings
