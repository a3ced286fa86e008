/*
 * Opens the notification preferences page and the call tone picker, and owns the models behind
 * them. A page's model is stored under its route's id and shared with the navigator; each change
 * of the stack retires the models whose routes are gone. The notice controller is read when first
 * needed, the push registration at construction, and either may be absent.
 */
#include "features/notifications/presentation/pages/notification_pages.h"

#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "features/notifications/application/system_notice_controller.h"
#include "features/notifications/data/notification_registration.h"
#include "features/notifications/presentation/preferences/notification_preferences_page_model.h"
#include "features/notifications/presentation/tone_picker/sound_effect_tone_player.h"

#include <QDebug>
#include <QQmlEngine>

namespace trivalo::notifications {
namespace {

// Returns a reference to the pointer, so that the setter and the destructor can assign through it.
NotificationPages*& sharedPages() {
    static NotificationPages* pages = nullptr;
    return pages;
}

}  // namespace

// One pushed preferences page. The model is shared with the navigator's page, so a page on its way
// out (an exit transition) still reads it; the push status it reads is its child and goes with it.
struct NotificationPages::Page {
    std::shared_ptr<NotificationPreferencesPageModel> model;
};

NotificationPages::NotificationPages(state::ProviderContainer& container, navigation::Navigator& navigator,
                                     navigation::Messenger& messenger, QObject* parent)
    : QObject(parent), _container(container), _navigator(&navigator), _messenger(&messenger) {
    // Every way off the stack ends here, so neither `close` nor the push result has to clean up.
    connect(&navigator, &navigation::Navigator::stackChanged, this, &NotificationPages::dropLeft);
    // A failed read leaves `_registration` null: the pages still open, with push shown as
    // unavailable and the banner without notices.
    try {
        _registration = container.read(notificationRegistrationProvider);
    } catch (const std::exception& error) {
        qWarning() << "notifications: no push registration for the pages:" << error.what();
    }
    _banner = std::make_unique<NoticeBannerModel>(_registration ? _registration->foreground() : nullptr);
}

// The navigator may still hold shares of the models, so they are disposed rather than just
// released. The shared pointer is cleared only if it is this instance, which keeps one set later.
NotificationPages::~NotificationPages() {
    if (_tonePicker) _tonePicker->close();
    for (auto& [id, page] : _pages) page->model->dispose();
    if (sharedPages() == this) sharedPages() = nullptr;
}

void NotificationPages::setShared(NotificationPages* pages) { sharedPages() = pages; }

NotificationPages* NotificationPages::shared() { return sharedPages(); }

// Without CppOwnership the QML engine would take the singleton as its own and delete it with
// itself. The result is null when no instance is set.
NotificationPages* NotificationPages::create(QQmlEngine*, QJSEngine*) {
    NotificationPages* pages = sharedPages();
    if (pages) QQmlEngine::setObjectOwnership(pages, QQmlEngine::CppOwnership);
    return pages;
}

// Only a successful read is kept; after a failure the next opening tries again.
SystemNoticeController* NotificationPages::controller() {
    if (!_controller) {
        try {
            _controller = _container.read(systemNoticeControllerProvider);
        } catch (const std::exception& error) {
            qWarning() << "notifications: the notice pages have no notice controller:" << error.what();
        }
    }
    return _controller.get();
}

void NotificationPages::showTransient(const QString& text) const {
    if (_messenger) _messenger->showSnackBar(text);
}

void NotificationPages::openPreferences() {
    // The call to `controller()` also fills `_controller`, which is dereferenced below.
    if (!_navigator || !controller()) return;
    auto page = std::make_unique<Page>();
    auto push = std::make_unique<RegistrationPushStatus>(_registration);
    auto model = std::make_unique<NotificationPreferencesPageModel>(
        *_controller, *push, *_container.read(platform::clockProvider),
        [] { return std::make_unique<SoundEffectTonePlayer>(); },
        [self = QPointer<NotificationPages>(this)](const QString& text) {
            if (self) self->showTransient(text);
        });
    // The model refers to the push status, so it becomes its parent. Ownership is released only
    // now, so a throwing model constructor would not leak it.
    push.release()->setParent(model.get());
    page->model = navigation::sharePageModel(std::move(model));
    navigation::Route route(
        QStringLiteral("notification-preferences"),
        QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Notifications/NotificationPreferencesPage.qml")),
        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(page->model.get())}});
    // A second share for the navigator, taken before the page moves into the map.
    const navigation::Navigator::PageModel shared = page->model;
    // Stored before the push, so `modelOf` already knows the route when it reaches the stack.
    _pages.emplace(route.id(), std::move(page));
    // The result is not needed; a page's leaving is seen through the stack.
    _navigator->push(route, shared).then([](const QVariant&) {}, [](std::exception_ptr) {});
}

// Assigning the new model deletes the one from the last opening, which is closed by then.
void NotificationPages::openCallTonePicker() {
    if (tonePickerOpen() || !controller()) return;
    _tonePicker = std::make_unique<ContactTonePreviewModel>(
        *_controller, [] { return std::make_unique<SoundEffectTonePlayer>(); },
        [self = QPointer<NotificationPages>(this)](const QString& text) {
            if (self) self->showTransient(text);
        });
    // One signal serves both properties: the model's pointer and the open flag.
    emit tonePickerChanged();
}

void NotificationPages::closeCallTonePicker() {
    if (!tonePickerOpen()) return;
    _tonePicker->close();
    emit tonePickerChanged();
}

// Ends right after the removal, because the list of routes has changed. An unknown model removes
// nothing.
void NotificationPages::close(QObject* model) {
    if (!_navigator || model == nullptr) return;
    for (const navigation::Route& route : _navigator->routes()) {
        if (modelOf(route) == model) {
            _navigator->removeRoute(route);
            return;
        }
    }
}

// Null for a route that this object did not push.
QObject* NotificationPages::modelOf(const navigation::Route& route) const {
    const auto found = _pages.find(route.id());
    return found == _pages.end() ? nullptr : found->second->model.get();
}

// With pages 4 and 7 stored and only 7 on the stack, 4 is disposed and erased while 7 stays.
void NotificationPages::dropLeft() {
    for (auto it = _pages.begin(); it != _pages.end();) {
        bool onStack = false;
        for (const navigation::Route& route : _navigator->routes()) onStack = onStack || route.id() == it->first;
        if (onStack) {
            ++it;
            continue;
        }
        // The page that binds to the model may still be on its way out (an exit transition): it
        // holds its own share of the model until its item is deleted.
        it->second->model->dispose();
        it = _pages.erase(it);
    }
}

}  // namespace trivalo::notifications
