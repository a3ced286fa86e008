/*
 * Opens the chat behind a contact link, shows it in a screen and lets the user add the other
 * person. Construction starts the first attempt; openRun() resets the state and openBody() stores
 * the outcome, and a failed attempt can be retried. Every change of state goes through publish(),
 * which creates, updates or drops the chat screen to fit the current face. Replies count only
 * while the model lives and its session is current, and an opening reply must also belong to the
 * latest attempt.
 */
#include "features/contacts/presentation/linked_chat_model.h"

#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/network/api_exception.h"
#include "features/contacts/presentation/contact_link_texts.h"

namespace trivalo::contacts {
namespace {

// Lets a run continue with no one waiting for it. Whatever it throws is swallowed, so a run must
// report its own failures.
void start(QCoro::Task<void> run) { async::toFuture(std::move(run)).then([] {}, [](std::exception_ptr) {}); }

// A link the server no longer honours (revoked or unknown): trying again cannot help.
bool linkGone(std::exception_ptr failure) {
    // An exception_ptr can only be inspected by throwing it again. 403 and 404 give true; a 500 or
    // an error of another type gives false and leaves the retry open.
    try {
        std::rethrow_exception(failure);
    } catch (const network::ApiException& error) {
        return error.statusCode() == 403 || error.statusCode() == 404;
    } catch (...) {
        return false;
    }
}

}  // namespace

LinkedChatModel::LinkedChatModel(auth::AuthenticatedSessionIdentity identity, QString token,
                                 std::shared_ptr<ContactDirectory> directory, auth::SessionGuard guard,
                                 QPointer<navigation::Messenger> messenger, std::shared_ptr<LinkedChatScreens> screens,
                                 QObject* parent)
    : QObject(parent),
      _identity(std::move(identity)),
      _token(std::move(token)),
      _directory(std::move(directory)),
      _guard(guard.boundTo(this)),
      _messenger(std::move(messenger)),
      _screens(std::move(screens)),
      _sessionNow(_identity) {
    // Change tracking starts before the first attempt, because openRun() publishes at once.
    _changes.start();
    start(openRun());
}

LinkedChatModel::~LinkedChatModel() = default;

void LinkedChatModel::setSessionIdentity(std::optional<auth::AuthenticatedSessionIdentity> identity) {
    _sessionNow = std::move(identity);
    publish();
}

void LinkedChatModel::publish() {
    // Dropping the screen here also covers a change of identity. If the same identity comes back,
    // the face is open again and a new screen is made from the kept conversation.
    if (face() != QLatin1String("open")) {
        // Only the open page shows a chat; another session's page shows nothing, so its chat goes.
        _screen.reset();
    } else if (_screens) {
        if (!_screen) {
            // _opened has a value here, as openBody() sets it together with the open state and
            // openRun() clears it when leaving that state. The callback holds the model weakly
            // because the screen may call it late.
            _screen = _screens->open(_opened->conversation, _place, [self = QPointer(this)] {
                if (self) self->leave();
            });
        }
        // The menu offers the add while it may run; otherwise it tells how the contact stands.
        std::function<void()> add;
        if (canAdd()) {
            add = [self = QPointer(this)] {
                if (self) self->add();
            };
        }
        if (_screen) _screen->setContactState(std::move(add), saved());
    }
    _changes.publish();
}

// Does nothing once the route has left the navigator, so a repeated call is harmless. A page on
// top is popped; one lying under others is removed by its route, since a pop would act on the page
// above it.
void LinkedChatModel::leave() {
    navigation::Navigator* navigator = _place.navigator;
    if (!navigator || !_place.route || !navigator->contains(*_place.route)) return;
    if (navigator->isCurrent(*_place.route)) {
        navigator->maybePop();
    } else {
        navigator->removeRoute(*_place.route);
    }
}

// Both are needed: the guard follows the session itself, while _sessionNow is the identity last
// handed to setSessionIdentity().
bool LinkedChatModel::current() const { return _guard.isCurrent() && _sessionNow == _identity; }

QString LinkedChatModel::face() const {
    if (_sessionNow != _identity) return QStringLiteral("hidden");
    switch (_opening) {
    case Opening::running: return QStringLiteral("opening");
    case Opening::unavailable: return QStringLiteral("unavailable");
    case Opening::failed: return QStringLiteral("failed");
    case Opening::open: return QStringLiteral("open");
    }
    return QStringLiteral("opening");
}

// A title of spaces only counts as empty and gives way to the other person's name.
QString LinkedChatModel::conversationTitle() const {
    if (!_opened) return QString();
    const QString title = _opened->conversation.title.trimmed();
    return title.isEmpty() ? _opened->peer.name : title;
}

// False while an add runs and after one succeeded; after a failed add it is true again, so the
// user can try once more.
bool LinkedChatModel::canAdd() const { return _opened && !_opened->saved && !_adding && !_added; }

bool LinkedChatModel::saved() const { return _opened && (_opened->saved || _added); }

void LinkedChatModel::showText(const QString& portuguese) {
    if (_messenger) _messenger->showSnackBar(localization::translate(portuguese));
}

void LinkedChatModel::retry() {
    // A link found unavailable is not asked for again, and a second tap during an attempt does
    // nothing because the state is already running.
    if (_opening != Opening::failed) return;
    start(openRun());
}

QCoro::Task<void> LinkedChatModel::openRun() {
    _opening = Opening::running;
    _opened.reset();
    publish();
    // The number marks this attempt as the latest. If attempt 1 is still waiting when attempt 2
    // starts, its reply finds 2 and is dropped.
    return openBody(this, ++_attempt);
}

QCoro::Task<void> LinkedChatModel::openBody(QPointer<LinkedChatModel> self, int attempt) {
    const std::shared_ptr<ContactDirectory> directory = self->_directory;
    const QString token = self->_token;
    std::optional<OpenedContactChat> opened;
    std::exception_ptr failure;
    try {
        // Thrown inside the try so that a missing directory takes the same path as a failed
        // request.
        if (!directory) throw ContactStateError(contact_texts::sessionEnded);
        QCoro::Task<OpenedContactChat> asked = directory->openChat(token);
        opened = co_await std::move(asked);
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer attempt, or another session, owns the page now.
    if (!self || self->_attempt != attempt || !self->current()) co_return;
    if (opened) {
        self->_opened = std::move(opened);
        self->_opening = Opening::open;
    } else {
        self->_opening = linkGone(failure) ? Opening::unavailable : Opening::failed;
    }
    self->publish();
}

void LinkedChatModel::add() { start(addRun()); }

QCoro::Task<void> LinkedChatModel::addRun() {
    // A refused add still returns a task, one that is already finished, so callers can await
    // either result alike.
    if (!current() || !canAdd()) return []() -> QCoro::Task<void> { co_return; }();
    return addBody(this);
}

QCoro::Task<void> LinkedChatModel::addBody(QPointer<LinkedChatModel> self) {
    // Set before the first wait, so a second add() finds canAdd() false and sends no second
    // request.
    self->_adding = true;
    self->publish();
    const std::shared_ptr<ContactDirectory> directory = self->_directory;
    // Read before the wait, since the reply is compared with it even if the model is gone by then.
    const QString peerId = self->_opened->peer.id;
    const ContactLookup lookup{ContactLookupKind::token, self->_token};
    bool added = false;
    try {
        QCoro::Task<std::optional<Contact>> asked = directory->add(lookup, peerId);
        const std::optional<Contact> contact = co_await std::move(asked);
        // Success means the server returned this very person; no contact, or one with another id,
        // is shown as a failed add.
        added = contact && contact->id == peerId;
    } catch (...) {
        added = false;
    }
    if (!self || !self->current()) co_return;
    if (added) {
        // Set before _adding is cleared below, so canAdd() does not turn true for a moment between
        // the two.
        self->_added = true;
        self->showText(link_texts::contactAdded);
    } else {
        self->showText(link_texts::addFailed);
    }
    self->_adding = false;
    self->publish();
}

}  // namespace trivalo::contacts
