/*
 * Runs a tap on a contact's photo from start to end and keeps the state its viewer page depends
 * on. A tap starts one coroutine, run(), which reads the status, may wait for a choice from the
 * sheet, and then opens the status or pushes the viewer and waits for it to close. Changes to the
 * contact, picture or download setting remove an open viewer. Separately, a single timer is armed
 * or dropped as posts and the navigation stack change.
 */
#include "features/conversations/presentation/direct_info/header/contact_profile_photo_model.h"

#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "core/navigation/navigator.h"
#include "core/platform/app_lifecycle.h"
#include "features/conversations/presentation/direct_info/header/direct_info_services.h"

#include <QDebug>
#include <QUrl>

namespace trivalo::conversations {

QString contactPhotoViewerRouteName() { return QStringLiteral("contact-profile-photo-viewer"); }

// ---- viewer ----------------------------------------------------------------------------------

ContactPhotoViewerModel::ContactPhotoViewerModel(QString name, QString avatarUrl, bool mayDownload,
                                                 std::optional<profile::AvatarSessionScope> scope,
                                                 DirectInfoServices* services, QObject* parent)
    : QObject(parent),
      _name(std::move(name)),
      _avatarUrl(std::move(avatarUrl)),
      _mayDownload(mayDownload),
      _scope(std::move(scope)),
      _services(services) {
    if (_services) {
        // Title and picture address are computed from the scope on each read, so a scope change
        // has to be published although no field here changes.
        connect(_services, &DirectInfoServices::avatarScopeChanged, this, [this] { _changes.publish(); });
    }
    _changes.start();
}

bool ContactPhotoViewerModel::sameScope() const {
    // A viewer made without a scope never matches, even when the services have none either: two
    // empty values do not count as the same session.
    return _scope && _services && _services->avatarScope() == _scope;
}

QString ContactPhotoViewerModel::title() const {
    return sameScope() ? _name : localization::translate(QStringLiteral("Foto do perfil"));
}

void ContactPhotoViewerModel::close() {
    if (!_services) return;
    const QPointer<navigation::Navigator> navigator = _services->navigator();
    // Pops only while the viewer is the top page; otherwise the pop would take away whatever page
    // lies above it.
    if (navigator && navigator->currentName() == contactPhotoViewerRouteName()) navigator->pop();
}

// ---- photo -----------------------------------------------------------------------------------

ContactProfilePhotoModel::ContactProfilePhotoModel(QObject* parent)
    : ContactProfilePhotoModel(DirectInfoServices::shared(), parent) {}

ContactProfilePhotoModel::ContactProfilePhotoModel(DirectInfoServices* services, QObject* parent)
    : QObject(parent), _services(services) {
    if (_services) {
        connect(&_services->status(), &ContactStatusSource::postsChanged, this, [this](const QString& userId) {
            // The signal carries the id of whichever user's posts changed; other users' posts
            // affect neither the ring nor the timer.
            if (userId != _statusUserId) return;
            _changes.publish();
            updateStatusTimer();
        });
        if (const QPointer<navigation::Navigator> navigator = _services->navigator()) {
            // Whatever route is on top at construction is taken as the page this photo belongs to,
            // and routeIsCurrent() compares against it later.
            _pageRoute = navigator->current();
            connect(navigator, &navigation::Navigator::stackChanged, this, [this] { updateStatusTimer(); });
        }
    }
    _changes.start();
}

ContactProfilePhotoModel::~ContactProfilePhotoModel() {
    _statusTimer.reset();
    closePhoto();
    // The tap still waiting on the sheet ends with the photo.
    if (_choice) answerChoice(std::nullopt);
}

void ContactProfilePhotoModel::setName(const QString& name) {
    if (_name == name) return;
    _name = name;
    _changes.publish();
}

void ContactProfilePhotoModel::setAvatarUrl(const QString& url) {
    if (_avatarUrl == url) return;
    _avatarUrl = url;
    _changes.publish();
    // The viewer holds its own copy of the address from the tap, so it cannot follow the change
    // and is removed instead.
    closePhoto();
}

void ContactProfilePhotoModel::setStatusUserId(const QString& id) {
    if (_statusUserId == id) return;
    _statusUserId = id;
    closePhoto();
    // The pending re-read was for the contact shown before.
    _statusTimer.reset();
    _changes.publish();
    // During QML setup the timer waits for componentComplete(), when all the initial properties
    // are set.
    if (!_building) updateStatusTimer();
}

void ContactProfilePhotoModel::setMayDownload(bool may) {
    if (_mayDownload == may) return;
    _mayDownload = may;
    _changes.publish();
    closePhoto();
}

void ContactProfilePhotoModel::componentComplete() {
    _building = false;
    updateStatusTimer();
}

ContactStatusPosts ContactProfilePhotoModel::currentPosts() const {
    if (!_services || _statusUserId.isEmpty()) return {};
    return _services->status().posts(_statusUserId);
}

bool ContactProfilePhotoModel::unread() const { return !_statusUserId.isEmpty() && currentPosts().anyUnread(); }

QString ContactProfilePhotoModel::accessibleName() const {
    return localization::translate(unread() ? QStringLiteral("Foto do perfil, status novo")
                                            : QStringLiteral("Ver foto do perfil"));
}

bool ContactProfilePhotoModel::routeIsCurrent() const {
    // With no recorded route or no navigator the page counts as being in front, so the re-read
    // still works without navigation.
    if (!_pageRoute || !_services) return true;
    const QPointer<navigation::Navigator> navigator = _services->navigator();
    return !navigator || navigator->isCurrent(*_pageRoute);
}

bool ContactProfilePhotoModel::inForeground() const {
    platform::AppLifecycle* lifecycle = _services ? _services->lifecycle() : nullptr;
    return !lifecycle || lifecycle->state() == platform::AppLifecycleState::resumed;
}

void ContactProfilePhotoModel::updateStatusTimer() {
    if (_building || !_services) return;
    const ContactStatusPosts posts = currentPosts();
    const bool polling = routeIsCurrent() && !_statusUserId.isEmpty() && !posts.loading;
    // Only a finished, empty list on the front page needs the timer. Posts that arrive, a load
    // that begins or a page pushed on top each drop it.
    if (!polling || !posts.empty()) {
        _statusTimer.reset();
        return;
    }
    // A pending timer is left to run. If the stack changes 50 seconds into the wait, the re-read
    // still comes 10 seconds later rather than after another full 60.
    if (_statusTimer) return;
    const QString userId = _statusUserId;
    _statusTimer = _services->clock().createTimer(statusRefreshDelay, [this, userId] { statusTimerFired(userId); });
}

// The id is taken by value because resetting the timer may destroy the callback that holds the
// captured copy. Clearing the timer first also lets updateStatusTimer() arm a new one if the
// invalidation leads back to it.
void ContactProfilePhotoModel::statusTimerFired(QString userId) {
    // The timer is owned here, so it never outlives the photo; it forgets itself first.
    _statusTimer.reset();
    if (!_services || userId != _statusUserId || !inForeground()) return;
    _services->status().invalidate(userId);
}

// Forgets the route before scheduling its removal, so a second call does nothing. The callback
// captures the navigator and a copy of the route but not this object, and so may run after the
// photo is destroyed. It looks the route up again because the page may have been closed in the
// meantime.
void ContactProfilePhotoModel::closePhoto() {
    if (!_viewer) return;
    const navigation::Route viewer = *_viewer;
    _viewer.reset();
    const QPointer<navigation::Navigator> navigator = _services ? _services->navigator() : nullptr;
    if (!navigator) return;
    // After the frame: the page may be in the middle of building when its inputs change.
    async::scheduleFrameCallback(navigator, [navigator, viewer] {
        if (navigator && navigator->contains(viewer)) navigator->removeRoute(viewer);
    });
}

void ContactProfilePhotoModel::open() {
    // The flag stays set through the status read, the sheet and the whole time the viewer is open,
    // until finish() clears it. Further taps in between are ignored.
    if (_opening || !_services) return;
    _opening = true;
    _changes.publish();
    async::toFuture(run(this)).then([] {}, [](std::exception_ptr) {});
}

void ContactProfilePhotoModel::choose(Choice choice) { answerChoice(choice); }

void ContactProfilePhotoModel::dismissChoice() { answerChoice(std::nullopt); }

void ContactProfilePhotoModel::answerChoice(std::optional<Choice> choice) {
    if (!_choice) return;
    // The completer is copied out and the field emptied before completing, so code resumed by the
    // answer already sees choosing() as false, and a second answer, such as a dismissal after a
    // choice, finds nothing to complete.
    async::Completer<std::optional<Choice>> completer = *_choice;
    _choice.reset();
    completer.complete(choice);
    _changes.publish();
}

QCoro::Task<void> ContactProfilePhotoModel::run(QPointer<ContactProfilePhotoModel> self) {
    // These values fix what the tap was made for. Each wait below can outlast a change of contact
    // or session, so current() compares them again before the tap goes on.
    DirectInfoServices* services = self->_services;
    const std::optional<profile::AvatarSessionScope> scope = services->avatarScope();
    const std::optional<auth::AuthenticatedSessionIdentity> statusIdentity = services->status().identity();
    const QString userId = self->_statusUserId;
    const auto current = [&self, &scope, &statusIdentity, &userId] {
        return self && self->_services && self->_statusUserId == userId && self->_services->avatarScope() == scope &&
               self->_services->status().identity() == statusIdentity;
    };
    // Ends the tap on each path, and does nothing once the photo is gone.
    const auto finish = [&self] {
        if (!self) return;
        self->_viewer.reset();
        self->_opening = false;
        self->_changes.publish();
    };

    bool unread = false;
    // Without a contact id or a status identity there is nothing to read, and the tap goes
    // straight to the photo.
    if (!userId.isEmpty() && statusIdentity) {
        try {
            auto reading = services->status().readAfresh(userId);
            const QList<bool> posts = co_await std::move(reading);
            // One true entry is enough: [false, true] brings up the sheet, while an empty list or
            // [false, false] opens the photo directly.
            unread = posts.contains(true);
        } catch (const std::exception& e) {
            // A failed read counts as nothing unseen: the photo opens.
            qDebug() << "info: the contact's status was not read:" << e.what();
        }
    }
    if (!current()) co_return finish();

    if (unread) {
        self->_choice.emplace();
        const async::Future<std::optional<Choice>> asked = self->_choice->future();
        self->_changes.publish();
        const std::optional<Choice> choice = co_await asked;
        // None means the sheet was dismissed or the photo destroyed; either way the tap ends
        // without opening anything.
        if (!choice || !current()) co_return finish();
        if (*choice == Choice::status) {
            self->_services->status().openAuthor(userId);
            co_return finish();
        }
    }

    const QPointer<navigation::Navigator> navigator = self->_services->navigator();
    if (!navigator) co_return finish();
    auto viewer = std::make_unique<ContactPhotoViewerModel>(self->_name, self->_avatarUrl, self->_mayDownload, scope,
                                                            self->_services.data());
    // Taken before the move below leaves the unique_ptr null. The route carries only this plain
    // pointer, while ownership goes to the page model passed to push().
    ContactPhotoViewerModel* raw = viewer.get();
    const navigation::Route route(contactPhotoViewerRouteName(),
                                  QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ContactProfilePhotoViewer.qml")),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(raw)}});
    // Recorded before the wait, so that closePhoto() can find and remove the page while this
    // coroutine is suspended.
    self->_viewer = route;
    const async::Future<QVariant> closed = navigator->push(route, navigation::sharePageModel(std::move(viewer)));
    try {
        // Resumes when the viewer's route ends, by its back button or by closePhoto(). The photo
        // may be gone by then, which finish() checks.
        co_await closed;
    } catch (const std::exception& e) {
        qWarning() << "info: the photo viewer did not open:" << e.what();
    }
    finish();
}

}  // namespace trivalo::conversations
