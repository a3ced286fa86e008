/*
 * Drives one sheet whose open state is the presence of the completer _closed: show stores it and
 * waits on it, close removes and completes it. select starts runSave, which writes the emoji and
 * then closes the sheet or raises the error text. _opening numbers the openings, so a save that
 * returns late can tell whether its sheet is still the one shown.
 */
#include "features/conversations/presentation/chat/actions/default_reaction_picker_model.h"

#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "features/conversations/application/preferred_reaction.h"

#include <QDebug>

#include <exception>

namespace trivalo::conversations {

namespace {

constexpr char saveFailed[] = "Não foi possível salvar a reação. Tente novamente.";

}  // namespace

DefaultReactionPickerModel::DefaultReactionPickerModel(Sources sources, QObject* parent)
    : QObject(parent), _src(std::move(sources)) {
    _changes.start();
}

DefaultReactionPickerModel::~DefaultReactionPickerModel() {
    // Whoever waits for the sheet must not wait for one that is gone.
    if (_closed && !_closed->isCompleted()) _closed->complete();
}

QString DefaultReactionPickerModel::currentEmoji() const {
    if (!_src.preferredReaction) return {};
    try {
        return _src.preferredReaction().value_or(QString());
    } catch (const std::exception& error) {
        qWarning() << "chat: the preferred reaction is out of reach:" << error.what();
        return {};
    }
}

QCoro::Task<void> DefaultReactionPickerModel::show() {
    if (_closed) close();
    // Every opening starts free of an earlier one's busy mark and error.
    ++_opening;
    _busy = false;
    _failed = false;
    async::Completer<void> closed;
    // The local copy shares its outcome with _closed, so the wait below still ends after close()
    // has emptied the member.
    _closed = closed;
    _changes.publish();
    co_await closed.future();
}

QString DefaultReactionPickerModel::errorText() const {
    return _failed ? localization::translate(QString::fromUtf8(saveFailed)) : QString();
}

void DefaultReactionPickerModel::refresh() { _changes.publish(); }

void DefaultReactionPickerModel::close() {
    // Taken out before completing, since whoever resumes may call show() again or delete the
    // model; after complete() no member is touched. The reset is needed because a moved-from
    // optional still holds a value.
    std::optional<async::Completer<void>> closed = std::move(_closed);
    _closed.reset();
    _changes.publish();
    if (closed && !closed->isCompleted()) closed->complete();
}

void DefaultReactionPickerModel::select(const QString& emoji) {
    // Only the catalogue's emoji are ever stored as the preferred reaction.
    if (!open() || _busy || !isCatalogueEmoji(emoji) || !_src.save) return;
    std::optional<auth::AuthenticatedSessionIdentity> identity;
    try {
        identity = _src.sessionIdentity ? _src.sessionIdentity() : std::nullopt;
    } catch (const std::exception& error) {
        qWarning() << "chat: the session is out of reach:" << error.what();
    }
    if (!identity) return;
    _busy = true;
    _failed = false;
    _changes.publish();
    async::toFuture(runSave(Self(this), _opening, *identity, emoji)).then([] {}, [](std::exception_ptr) {});
}

// Static, with a guarded pointer and parameters held by value, because the model may be destroyed
// while the save is suspended.
QCoro::Task<void> DefaultReactionPickerModel::runSave(Self self, std::uint64_t opening,
                                                      auth::AuthenticatedSessionIdentity identity, QString emoji) {
    const auto current = [self, opening, identity] {
        if (!self || !self->shown(opening)) return false;
        try {
            return self->_src.sessionIdentity && self->_src.sessionIdentity() == identity;
        } catch (const std::exception&) {
            return false;
        }
    };
    bool saved = false;
    try {
        auto saving = self->_src.save(std::move(emoji), current);
        co_await saving;
        saved = true;
    } catch (const std::exception& error) {
        qWarning() << "chat: the preferred reaction was not saved:" << error.what();
    } catch (...) {
        qWarning() << "chat: the preferred reaction was not saved";
    }
    // If the save began in opening 1 and the sheet is now in opening 2, shown(1) is false and the
    // newer sheet's busy mark stays as it is.
    if (!self || !self->shown(opening)) co_return;
    // A changed session with the sheet still open only clears the busy mark: no error, no closing.
    if (current()) {
        if (saved) {
            if (self->_src.invalidatePreferredReaction) self->_src.invalidatePreferredReaction();
            // Invalidating may run listeners that destroy the model, hence the second look at
            // self.
            if (!self) co_return;
            self->_busy = false;
            self->close();
            co_return;
        }
        self->_failed = true;
    }
    self->_busy = false;
    self->_changes.publish();
}

}  // namespace trivalo::conversations
