/*
 * Opens the shared-content page and connects its model to the list and download controllers of the
 * open session. ProvidersHost looks the session up again on each call, so the model holds no
 * session object itself and gets null or an error once the session is gone. The opener builds host
 * and model, subscribes to the list, forwards both controllers' stateChanged signals to the
 * model's refresh, and then pushes the route. The task completes when the page has left.
 */
#include "features/conversations/presentation/shared_content/shared_content_page.h"

#include "core/navigation/navigator.h"
#include "core/navigation/route.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/attachments/attachment_download_manager_providers.h"
#include "features/conversations/application/shared_content/shared_content_providers.h"
#include "features/conversations/data/attachment_cache/attachment_download_providers.h"
#include "features/conversations/presentation/chat/attachments/media_save_buttons.h"
#include "features/conversations/presentation/shared_content/shared_content_page_model.h"

#include <QDebug>
#include <QPointer>
#include <QVariant>

#include <memory>

namespace trivalo::conversations {

namespace {

// The arguments are held by value in the coroutine's frame, so they last through the await. A
// missing manager surfaces as an exception when the task is awaited, not at the call, which lets
// the model handle it like a failed eviction.
QCoro::Task<void> evictThrough(QPointer<AttachmentDownloadManager> manager, Attachment attachment) {
    if (!manager) throw Exception(QStringLiteral("no session"));
    auto evicting = manager->evict(std::move(attachment));
    co_await std::move(evicting);
}

// The shared pointer keeps the service alive while the lookup runs. An empty result means that no
// cached copy was found, whereas a missing session throws, so the page can tell "absent" from
// "could not check".
QCoro::Task<std::optional<CachedAttachment>> lookUp(std::shared_ptr<HttpAttachmentDownloadService> service,
                                                    Attachment attachment) {
    if (!service) throw Exception(QStringLiteral("no session"));
    auto looking = service->getCachedAttachment(std::move(attachment), false);
    co_return co_await std::move(looking);
}

// The page over the session it was opened in: every reach goes through the process's open
// session, so a page left standing after a sign-out sees none and its rows refuse to act.
class ProvidersHost final : public SharedContentPageHost {
public:
    ProvidersHost(state::ProviderContainer& process, QString conversationId, std::function<void()> leave,
                  std::function<void(const QString&)> notice)
        : _process(process),
          _conversationId(std::move(conversationId)),
          _leave(std::move(leave)),
          _notice(std::move(notice)) {}

    SharedContentController* controller() override {
        // The local variable hides the method of the same name, hence this-> here and in the
        // methods below.
        state::ProviderContainer* session = this->session();
        if (!session) return nullptr;
        return &session->read(sharedContentControllerProvider(_conversationId).controller);
    }
    AttachmentDownloadStates downloads() override {
        AttachmentDownloadManager* manager = this->manager();
        // Without a manager the map is empty, and each row falls back to a default download state.
        return manager ? manager->state() : AttachmentDownloadStates{};
    }
    void ensureAvailable(Attachment attachment) override {
        if (AttachmentDownloadManager* manager = this->manager()) manager->ensureAvailable(std::move(attachment));
    }
    void downloadNow(Attachment attachment) override {
        if (AttachmentDownloadManager* manager = this->manager()) manager->downloadNow(std::move(attachment));
    }
    QCoro::Task<void> evict(Attachment attachment) override {
        return evictThrough(QPointer(manager()), std::move(attachment));
    }
    QCoro::Task<std::optional<CachedAttachment>> cachedFile(Attachment attachment) override {
        state::ProviderContainer* session = this->session();
        return lookUp(session ? session->read(attachmentDownloadServiceProvider) : nullptr, std::move(attachment));
    }
    std::optional<auth::AuthenticatedSessionIdentity> identity() override {
        return _process.read(auth::sessionAuthStateProvider).sessionIdentity();
    }
    std::unique_ptr<MediaSaveButton> saveButton(const Attachment& attachment, QObject* parent) override {
        state::ProviderContainer* session = this->session();
        // Stays null for audio and documents, which have no save button.
        std::unique_ptr<MediaSaveButton> button;
        if (attachment.kind == AttachmentKind::image) {
            button = SaveImageToGalleryButton::fromScope(attachment, session, parent);
        } else if (attachment.kind == AttachmentKind::video) {
            button = SaveVideoToGalleryButton::fromScope(attachment, session, parent);
        }
        // The button is also the connection's context, so the connection and its copy of the
        // notice go away with the button.
        if (button && _notice) QObject::connect(button.get(), &MediaSaveButton::snackBar, button.get(), _notice);
        return button;
    }
    void leave() override {
        if (_leave) _leave();
    }

    state::ProviderContainer* session() { return auth::openSessionContainer(_process); }
    AttachmentDownloadManager* manager() {
        state::ProviderContainer* session = this->session();
        if (!session) return nullptr;
        // Reading the provider may throw. Turning that into null keeps the page usable: the list
        // still shows, and the download calls do nothing.
        try {
            return &session->read(attachmentDownloadManagerProvider.controller);
        } catch (const std::exception& e) {
            qWarning() << "shared content: the attachment downloads are out of reach:" << e.what();
            return nullptr;
        }
    }

private:
    state::ProviderContainer& _process;
    QString _conversationId;
    std::function<void()> _leave;
    std::function<void(const QString&)> _notice;
};

}  // namespace

QCoro::Task<void> openSharedContentPage(state::ProviderContainer& process, navigation::Navigator& navigator,
                                        QString conversationId, bool storageMode,
                                        std::function<void(const QString& text)> notice, QString routeName) {
    state::ProviderContainer* session = auth::openSessionContainer(process);
    if (!session) co_return;
    const QPointer<navigation::Navigator> on(&navigator);
    // Empty for now; the leave callback shares it and sees the real route assigned further down.
    auto route = std::make_shared<navigation::Route>();
    auto host = std::make_shared<ProvidersHost>(
        process, conversationId,
        [on, route] {
            // Pops only while this page is on top, so a late call cannot close a page opened over
            // it.
            if (on && on->isCurrent(*route)) on->maybePop();
        },
        std::move(notice));

    // Listening keeps the conversation's list for as long as the page lives; the downloads'
    // map is followed the same way, so a download started elsewhere shows at once.
    struct Following {
        std::vector<state::Subscription> subscriptions;
    };
    auto following = std::make_shared<Following>();
    auto model = std::make_unique<SharedContentPageModel>(host, storageMode);
    const QPointer<SharedContentPageModel> page(model.get());
    const auto refresh = [page] {
        if (page) page->refresh();
    };
    // The callback is empty because holding the subscription is what matters here; changes reach
    // the page through stateChanged below.
    following->subscriptions.push_back(
        session->listen(sharedContentControllerProvider(conversationId), [](const auto&, const auto&) {}));
    // Connected once, to the controllers of the session open now. The model is the context object,
    // so its destruction also ends the connections.
    if (SharedContentController* controller = host->controller()) {
        QObject::connect(controller, &state::ControllerBase::stateChanged, page.data(), refresh);
    }
    if (AttachmentDownloadManager* manager = host->manager()) {
        QObject::connect(manager, &state::ControllerBase::stateChanged, page.data(), refresh);
    }
    // This coroutine's frame holds a share of the list too, so the handler empties it explicitly
    // instead of waiting for the last share to go.
    QObject::connect(page.data(), &QObject::destroyed, [following]() mutable { following->subscriptions.clear(); });
    // The constructor refreshed before the subscription and connections existed; this second pass
    // picks up whatever changed in between.
    model->refresh();

    *route = navigation::Route(routeName.isEmpty() ? QStringLiteral("shared-content") : routeName,
                               QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/SharedContentPage.qml")),
                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
    // The model's pointer was put into the route above, before this move hands its ownership to
    // the pushed page.
    const async::Future<QVariant> shown = navigator.push(*route, navigation::sharePageModel(std::move(model)));
    try {
        co_await shown;
    } catch (const std::exception&) {
    }
}

}  // namespace trivalo::conversations
