#pragma once

#include "core/navigation/route.h"
#include "features/notifications/presentation/banner/notice_banner_model.h"
#include "features/notifications/presentation/tone_picker/contact_tone_preview_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace trivalo::navigation {
class Messenger;
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::notifications {

class NotificationRegistration;
class SystemNoticeController;

// Pushes the notification preferences page onto the app's navigator, with its view-model over the
// process's notice controller and push registration, and gives the banner host the foreground
// notices. Each page's model goes once its route has left the stack. Must go before the
// container. QML sees the root's instance as the `NotificationPages` singleton.
class NotificationPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The foreground notices' banner; never shows on this host.
    Q_PROPERTY(trivalo::notifications::NoticeBannerModel* banner READ banner CONSTANT)
    // The call tone picker opened over the current page (a person's info page). The model of the
    // last opening stays until the next one, so a sheet on its way out never sees it go.
    Q_PROPERTY(bool tonePickerOpen READ tonePickerOpen NOTIFY tonePickerChanged)
    Q_PROPERTY(trivalo::notifications::ContactTonePreviewModel* tonePicker READ tonePicker NOTIFY tonePickerChanged)

public:
    NotificationPages(state::ProviderContainer& container, navigation::Navigator& navigator,
                      navigation::Messenger& messenger, QObject* parent = nullptr);
    ~NotificationPages() override;

    static void setShared(NotificationPages* pages);
    static NotificationPages* shared();
    static NotificationPages* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    NoticeBannerModel* banner() const { return _banner.get(); }
    ContactTonePreviewModel* tonePicker() const { return _tonePicker.get(); }
    bool tonePickerOpen() const { return _tonePicker && _tonePicker->isOpen(); }

    Q_INVOKABLE void openPreferences();
    // The call tone picker as a sheet over whatever page is shown; nothing while one is open.
    Q_INVOKABLE void openCallTonePicker();
    Q_INVOKABLE void closeCallTonePicker();
    // Takes the page showing `model` off the navigator (its back button).
    Q_INVOKABLE void close(QObject* model);
    QObject* modelOf(const navigation::Route& route) const;

signals:
    void tonePickerChanged();

private:
    struct Page;
    void dropLeft();
    // The process's controller, read at the first page that needs it; null when it cannot be.
    SystemNoticeController* controller();
    void showTransient(const QString& text) const;

    state::ProviderContainer& _container;
    QPointer<navigation::Navigator> _navigator;
    QPointer<navigation::Messenger> _messenger;
    std::shared_ptr<SystemNoticeController> _controller;
    std::shared_ptr<NotificationRegistration> _registration;
    std::unique_ptr<NoticeBannerModel> _banner;
    std::map<navigation::Route::Id, std::unique_ptr<Page>> _pages;
    std::unique_ptr<ContactTonePreviewModel> _tonePicker;
};

}  // namespace trivalo::notifications
