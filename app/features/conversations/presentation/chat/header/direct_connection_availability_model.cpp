/*
 * Tracks whether the peer of a direct chat can be messaged and runs the unblock action. A new
 * context, a new repository or a change in the repository's state leads to follow(), which
 * requests a missing block status, refreshes _watched and publishes. The drawn getters read
 * _watched, while isDirectConnectionAvailable() and unblockConnection() look at the repository
 * itself. An unblock runs in a static coroutine that holds guarded pointers and copies, because
 * the model may be destroyed before it finishes.
 */
#include "features/conversations/presentation/chat/header/direct_connection_availability_model.h"

#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/presentation/chat/header/chat_header_rules.h"

#include <QDebug>

namespace trivalo::conversations {

using localization::translate;

namespace {

// Kept as UTF-8 bytes, which is why it passes through QString::fromUtf8() before translation.
const char* const kUnblockFailed = "Não foi possível desbloquear. Tente novamente.";

}  // namespace

DirectConnectionAvailabilityModel::DirectConnectionAvailabilityModel(std::function<void(const QString&)> showSnackBar,
                                                                     QObject* parent)
    : QObject(parent), _showSnackBar(std::move(showSnackBar)) {
    _changes.start();
}

DirectConnectionAvailabilityModel::~DirectConnectionAvailabilityModel() { _sessionRepository.close(); }

void DirectConnectionAvailabilityModel::setContext(Context context) {
    _context = std::move(context);
    // Runs even for an unchanged context, which is what gives a failed block status request
    // another try.
    follow();
}

void DirectConnectionAvailabilityModel::setRepository(DirectConversationLifecycleRepository* repository) {
    if (_repository == repository) return;
    // The old repository is disconnected first; otherwise its changes would go on calling follow()
    // for a model that now reads another one.
    QObject::disconnect(_repositoryChanges);
    _repository = repository;
    if (repository) {
        _repositoryChanges = connect(repository, &state::ControllerBase::stateChanged, this,
                                     &DirectConnectionAvailabilityModel::follow);
    }
    // Needed for a null repository too: _watched then returns to available instead of keeping the
    // last session's value.
    follow();
}

void DirectConnectionAvailabilityModel::followSession(state::ProviderContainer* session) {
    // The callback below captures the raw session pointer, so the container has to stay alive
    // until this subscription is closed, either here on the next call or in the destructor.
    _sessionRepository.close();
    if (!session) {
        setRepository(nullptr);
        return;
    }
    // Listening keeps the repository alive; a rebuilt one arrives as a new value.
    _sessionRepository = session->listen(
        directConversationLifecycleRepositoryProvider,
        [this, session](const std::optional<DirectConversationLifecycleState>&, const DirectConversationLifecycleState&) {
            setRepository(&session->read(directConversationLifecycleRepositoryProvider.controller));
        });
    // Takes up the current repository at once instead of waiting for a change. If the callback
    // later delivers the same one, setRepository() returns early.
    setRepository(&session->read(directConversationLifecycleRepositoryProvider.controller));
}

std::optional<QString> DirectConnectionAvailabilityModel::directTargetUserId() const {
    return chat_header::directTargetUserId(_context.conversation.members, _context.currentUserId);
}

// A true result also guarantees that directTargetUserId() has a value; readAvailability() and
// askBlockStatusOnce() dereference it on that basis.
bool DirectConnectionAvailabilityModel::checksConnection() const {
    return _context.apiMode && !_context.conversation.isGroup() && directTargetUserId().has_value();
}

DirectConnectionAvailability DirectConnectionAvailabilityModel::readAvailability() const {
    if (!checksConnection() || !_repository) return DirectConnectionAvailability::available;
    const auto& statuses = _repository->state().blockStatuses;
    const auto found = statuses.find(*directTargetUserId());
    return found == statuses.end() ? DirectConnectionAvailability::available : found->second;
}

bool DirectConnectionAvailabilityModel::isDirectConnectionAvailable() const {
    return readAvailability() == DirectConnectionAvailability::available;
}

void DirectConnectionAvailabilityModel::follow() {
    // Asked before the read, so a status that reaches the repository during the call is already
    // part of the value stored next.
    askBlockStatusOnce();
    _watched = readAvailability();
    _changes.publish();
}

void DirectConnectionAvailabilityModel::askBlockStatusOnce() {
    if (!checksConnection() || !_repository) return;
    const QString peer = *directTargetUserId();
    if (_repository->state().blockStatuses.count(peer) != 0) return;
    // follow() runs on each repository change, so without this test every unrelated change would
    // start another request while the first is pending. A different repository or peer does not
    // match and is asked anew.
    if (_askedRepository == _repository && _askedPeer == peer) return;
    // Recorded before the request starts, so a state change raised while it starts finds the marks
    // set and does not ask twice.
    _askedRepository = _repository;
    _askedPeer = peer;
    QPointer<DirectConversationLifecycleRepository> repository = _repository;
    QPointer<DirectConnectionAvailabilityModel> self(this);
    // The answer arrives through the repository's state; a failed read (no session bound yet, no
    // server) is asked again with the next context or repository change.
    async::toFuture(repository->fetchBlockStatus(peer))
        .then([](DirectConnectionAvailability) {},
              [self, repository, peer](std::exception_ptr) {
                  // Clears the marks only if they still belong to this request: a late failure for
                  // one peer must not erase the mark of the peer asked for since. Nothing is
                  // retried from here, so a server that keeps failing causes no loop.
                  if (self && self->_askedRepository == repository && self->_askedPeer == peer) {
                      self->_askedRepository.clear();
                      self->_askedPeer.clear();
                  }
              });
}

DirectConnectionAvailabilityModel::Availability DirectConnectionAvailabilityModel::availability() const {
    switch (_watched) {
    case DirectConnectionAvailability::pausedByCurrentUser: return Availability::PausedByCurrentUser;
    case DirectConnectionAvailability::unavailable: return Availability::Unavailable;
    case DirectConnectionAvailability::available: break;
    }
    return Availability::Available;
}

QString DirectConnectionAvailabilityModel::noticeTitle() const {
    switch (_watched) {
    case DirectConnectionAvailability::available: return {};
    case DirectConnectionAvailability::pausedByCurrentUser: return translate(QStringLiteral("Você pausou esta conexão."));
    case DirectConnectionAvailability::unavailable: break;
    }
    // Reached only for an unavailable connection; the text does not say who ended it, unlike the
    // paused case above.
    return translate(QStringLiteral("Esta conexão não está disponível no momento."));
}

QString DirectConnectionAvailabilityModel::noticeDetail() const {
    if (_watched != DirectConnectionAvailability::pausedByCurrentUser) return {};
    return translate(QStringLiteral("Desbloqueie o contacto para voltar a enviar mensagens."));
}

void DirectConnectionAvailabilityModel::unblock() {
    // QML cannot await the coroutine, so it is turned into a future whose error handler logs what
    // unblockConnection() lets through.
    async::toFuture(unblockConnection()).then([] {}, [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            qWarning() << "unblocking the direct connection failed:" << e.what();
        } catch (...) {
            qWarning() << "unblocking the direct connection failed";
        }
    });
}

QCoro::Task<void> DirectConnectionAvailabilityModel::unblockConnection() {
    // With the flag set below before the coroutine first suspends, this keeps a second tap from
    // starting a parallel unblock.
    if (_unblocking) co_return;
    const std::optional<QString> peer = directTargetUserId();
    if (!peer || !_repository) co_return;
    // Acts on the repository as it is now, not on what was last drawn.
    if (_repository->state().blockStatuses.count(*peer) == 0 ||
        _repository->state().blockStatuses.at(*peer) != DirectConnectionAvailability::pausedByCurrentUser) {
        co_return;
    }
    _unblocking = true;
    _changes.publish();
    // Everything needed later is passed as a copy or a guarded pointer. The page may change its
    // context, or this object may go, while the request runs, so no member may be used after this
    // await.
    co_await runUnblock(QPointer<DirectConnectionAvailabilityModel>(this), _repository, _context.conversation.id, *peer, _context.session);
}

QCoro::Task<void> DirectConnectionAvailabilityModel::runUnblock(QPointer<DirectConnectionAvailabilityModel> self,
                                                                QPointer<DirectConversationLifecycleRepository> repository,
                                                                QString conversationId, QString peerId,
                                                                auth::SessionGuard session) {
    // Does nothing once the model is gone. It resets only the busy flag; the drawn availability is
    // left to follow(), which is the one place that writes _watched.
    const auto finish = [&self] {
        if (!self) return;
        self->_unblocking = false;
        self->_changes.publish();
    };
    try {
        QCoro::Task<void> change = repository->unblock(conversationId, peerId);
        co_await change;
    } catch (const DirectConversationException& failure) {
        // A failure that arrives after the page or its session went belongs to nobody on screen.
        const bool current = self && session.isCurrent() && self->_repository == repository;
        // A failure caused by a session change stays silent even if the other checks pass.
        if (current && failure.kind() != DirectConversationErrorKind::sessionChanged && self->_showSnackBar) {
            self->_showSnackBar(translate(QString::fromUtf8(kUnblockFailed)));
        }
        finish();
        co_return;
    } catch (...) {
        // The flag is reset before rethrowing; left set, it would make each later unblock return
        // at once. The exception then travels through unblockConnection() to its caller, which for
        // unblock() means the log.
        finish();
        throw;
    }
    finish();
}

}  // namespace trivalo::conversations
