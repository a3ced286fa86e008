/*
 * Opens the info page of a direct conversation and hands back what it closed with. A host object
 * answers the page model's questions from the process container and from the session container
 * that was open when the page started. Provider subscriptions make the host signal a change, after
 * which the page can read again. The model owns the host and the navigator's push receives the
 * model, so the host must learn its route before the push. Small coroutines above the host turn a
 * missing session or service into a failed task, or into false for contact sharing.
 */
#include "features/conversations/presentation/direct_info/page/direct_conversation_info_pages.h"
#include "features/conversations/presentation/direct_info/header/direct_info_services.h"
#include "features/conversations/presentation/direct_info/panorama/direct_info_panorama_services.h"

#include "core/config/app_environment_providers.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/contacts/data/contact_directory.h"
#include "features/contacts/data/contact_personal_details.h"
#include "features/contacts/presentation/contact_pages.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/presentation/contact_share/chat_contact_share_pages.h"
#include "features/conversations/presentation/direct_info/page/direct_conversation_info_page_model.h"
#include "features/conversations/presentation/report/conversation_report_pages.h"
#include "features/conversations/presentation/shared_content/shared_content_page.h"
#include "features/conversations/presentation/starred/starred_messages_page.h"

#include <QDebug>
#include <QUrl>

#include <map>
#include <memory>

namespace trivalo::conversations {

namespace {

using state::ProviderContainer;

// The owner is only ever compared as an address, never dereferenced, so it may be any pointer that
// identifies the setter. The messenger is a QPointer and reads as null once the object is
// destroyed.
struct SharedMessenger {
    const void* owner = nullptr;
    QPointer<navigation::Messenger> messenger;
};
SharedMessenger& sharedMessenger() {
    static SharedMessenger shared;
    return shared;
}

// For work started from a plain void method, where nobody awaits the outcome. The empty error
// handler swallows the exception, so a failed reload or page opening ends silently.
void ignore(QCoro::Task<void> task) { async::toFuture(std::move(task)).then([] {}, [](std::exception_ptr) {}); }

// Lets a task that yields a value be passed to ignore, which accepts only a void task. An
// exception from the inner task still passes through.
template <class T>
QCoro::Task<void> dropValue(QCoro::Task<T> task) {
    co_await std::move(task);
}

QCoro::Task<std::optional<contacts::ContactPersonalDetails>> awaitDetails(
    async::Future<std::optional<contacts::ContactPersonalDetails>> future) {
    co_return co_await future;
}

// The shared pointer is a by-value parameter, so the coroutine frame keeps the directory alive
// until the save has finished. A null directory throws inside the coroutine, so the caller meets
// the failure when it awaits the task, not at the call.
QCoro::Task<void> saveThrough(std::shared_ptr<contacts::ContactDirectory> directory, QString conversationId) {
    if (!directory) throw Exception(QStringLiteral("no session"));
    auto saving = directory->saveConversationContact(std::move(conversationId));
    co_await std::move(saving);
}

// Unlike the shared pointer in saveThrough, a QPointer does not keep the controller alive. It is
// tested once, before the request is started.
QCoro::Task<void> addThrough(QPointer<ConversationsController> controller, QString groupId, QString userId) {
    if (!controller) throw Exception(QStringLiteral("no session"));
    auto adding = controller->addGroupMembers(std::move(groupId), AddGroupMembersRequest{{std::move(userId)}});
    co_await std::move(adding);
}

QCoro::Task<bool> shareThrough(ProviderContainer* process, QPointer<navigation::Navigator> navigator, QString contactId,
                               std::function<bool()> isCurrent) {
    // A navigator that is already gone counts as nothing shared, so the caller gets false and no
    // exception.
    if (!navigator) co_return false;
    auto sharing = openContactSharePageForContact(*process, *navigator, std::move(contactId), std::move(isCurrent));
    co_return co_await std::move(sharing);
}

QCoro::Task<void> editThrough(QString contactId, QString name, contacts::ContactPersonalDetails details) {
    contacts::ContactPages* pages = contacts::ContactPages::shared();
    if (!pages) throw Exception(QStringLiteral("no contact pages"));
    auto editing = pages->openPersonalEditor(std::move(contactId), std::move(name), std::move(details));
    co_await std::move(editing);
}

// The page over the app's providers. Every reach goes through the process's open session, so a
// page left standing after a sign-out finds none.
class ProvidersHost final : public DirectConversationInfoHost {
public:
    // Wires up the subscriptions and remembers which session the page belongs to. Local history
    // providers are followed only if local history is on at this moment, and the lifecycle
    // repository is fetched only in API mode with an open session.
    ProvidersHost(ProviderContainer& process, QPointer<navigation::Navigator> navigator,
                  std::function<void(const QString&)> notice, QString conversationId)
        : _process(process), _navigator(std::move(navigator)), _notice(std::move(notice)) {
        // Every value the page reads is followed for its life: a change of any rebuilds it.
        const auto changedNow = [this](const auto&, const auto&) { emit changed(); };
        // Sign-in changes have their own signal, separate from changed, so the listener can tell
        // them from an ordinary data refresh.
        _watching.push_back(_process.listen(auth::sessionAuthStateProvider, [this](const auto&, const auto&) {
            emit authChanged();
        }));
        if (_process.read(auth::localHistoryEnabledProvider)) {
            _watching.push_back(_process.listen(localHistoryControllerProvider, changedNow));
            _watching.push_back(_process.listen(currentLocalConversationProvider(conversationId), changedNow));
        }
        // This pointer becomes the page's reference session. liveSession later compares the open
        // session with it, so it must be taken here and not renewed.
        _session = auth::openSessionContainer(_process);
        if (_session && apiMode()) {
            // Reaching the repository may throw. The page then still opens, with repository()
            // returning null, instead of the whole opening failing.
            try {
                _watching.push_back(_session->listen(directConversationLifecycleRepositoryProvider, changedNow));
                _repository = &_session->read(directConversationLifecycleRepositoryProvider.controller);
            } catch (const std::exception& e) {
                qWarning() << "direct info: the lifecycle repository is out of reach:" << e.what();
            }
        }
    }

    bool apiMode() const override { return _process.read(config::useApiServicesProvider); }
    auth::AuthState authState() const override { return _process.read(auth::sessionAuthStateProvider); }
    DirectConversationLifecycleRepository* repository() override { return _repository.data(); }
    bool localHistoryEnabled() const override { return _process.read(auth::localHistoryEnabledProvider); }

    std::optional<Conversation> localConversation(const QString& conversationId) override {
        // With local history on, the local provider alone decides, and the session's conversation
        // list is not consulted as a second source.
        if (localHistoryEnabled()) return _process.read(currentLocalConversationProvider(conversationId));
        ProviderContainer* session = liveSession();
        // Gives up if the session does not hold the list provider, whereas conversationList reads
        // it without asking. The caller sees the same empty answer as for an unknown id.
        if (!session || !session->holds(conversationsProvider)) return std::nullopt;
        followList(session);
        for (const Conversation& conversation : session->read(conversationsProvider).conversations) {
            // A group with the requested id is passed over, because this page shows direct
            // conversations only.
            if (conversation.id == conversationId && !conversation.isGroup()) return conversation;
        }
        return std::nullopt;
    }

    HistoryStatus historyStatus() override {
        // The issue is reduced to whether there is one; its content does not reach the page
        // through here.
        const LocalHistoryViewState& view = _process.read(localHistoryControllerProvider);
        return {view.reading, view.issue.has_value(), view.identity};
    }

    // Answers at once from the cache and leaves the actual read to finish later. The first call
    // for a peer subscribes and starts a read; until that completes the answer is empty, and the
    // changed signal then tells the page to ask again.
    std::optional<contacts::ContactPersonalDetails> personalDetails(const QString& peerUserId) override {
        ProviderContainer* session = liveSession();
        if (!session) return std::nullopt;
        if (!_detailsFollowed.contains(peerUserId)) {
            // Marked before listening and reading, so a call that re-enters for the same peer
            // finds it followed and adds no second subscription.
            _detailsFollowed.insert(peerUserId);
            _watching.push_back(session->listen(contacts::contactPersonalDetailsProvider(peerUserId),
                                                [this, peerUserId](const auto&, const auto&) { readDetailsInto(peerUserId); }));
            readDetailsInto(peerUserId);
        }
        // An empty result has three possible causes: the read is still running, it failed, or the
        // peer has no details. The caller cannot tell them apart here.
        const auto found = _details.find(peerUserId);
        return found == _details.end() ? std::nullopt : found->second;
    }

    QCoro::Task<std::optional<contacts::ContactPersonalDetails>> readPersonalDetails(QString peerUserId,
                                                                                     bool fresh) override {
        ProviderContainer* session = liveSession();
        // This method is not a coroutine, so the exception leaves the call itself and is not
        // carried by the returned task.
        if (!session) throw Exception(QStringLiteral("no session"));
        // Invalidation has to come before the read; the other way round, the read could return the
        // value held so far.
        if (fresh) session->invalidate(contacts::contactPersonalDetailsProvider(peerUserId));
        return awaitDetails(session->read(contacts::contactPersonalDetailsProvider(peerUserId)));
    }

    ConversationsState conversationList() override {
        ProviderContainer* session = liveSession();
        if (!session) return {};
        followList(session);
        return session->read(conversationsProvider);
    }

    // The reload's result arrives through the list subscription, if one exists, and its failure is
    // dropped. Without a live session nothing happens.
    void reloadConversationList() override {
        if (ProviderContainer* session = liveSession()) ignore(session->read(conversationsProvider.controller).load());
    }

    QCoro::Task<void> saveConversationContact(QString conversationId) override {
        ProviderContainer* session = liveSession();
        // A missing session is passed on as a null directory, which saveThrough turns into a
        // failed task.
        return saveThrough(session ? session->read(contacts::contactDirectoryProvider) : nullptr, std::move(conversationId));
    }

    QCoro::Task<void> addGroupMember(QString groupId, QString userId) override {
        ProviderContainer* session = liveSession();
        return addThrough(session ? QPointer(&session->read(conversationsProvider.controller)) : nullptr,
                          std::move(groupId), std::move(userId));
    }

    bool canPop() override { return _navigator && _navigator->canPop(); }
    void pop(std::optional<DirectConversationInfoResult> result) override {
        // Only the route on top may be popped. If another page has been opened over this one, a
        // late request to close would otherwise remove that page instead.
        if (!_navigator || !_navigator->isCurrent(route)) return;
        // A result travels in its wire form and showPage decodes it after the pop. No result is
        // sent as an invalid QVariant.
        _navigator->pop(result ? QVariant(toWire(*result)) : QVariant());
    }
    void popToFirst() override {
        // The predicate accepts no route, so it never stops the popping early; the navigator's own
        // limit ends it.
        if (_navigator) _navigator->popUntil([](const navigation::Route&) { return false; });
    }
    void showNotice(const QString& text) override {
        // The messenger is looked up at each notice, so one set or cleared while the page is open
        // takes effect at once. With neither messenger nor opener's notice, the text is dropped.
        if (navigation::Messenger* messenger = sharedMessenger().messenger.data()) {
            messenger->showSnackBar(text);
        } else if (_notice) {
            _notice(text);
        }
    }
    void showPersistentNotice(const QString& text, const QString& actionLabel, std::function<void()> action) override {
        navigation::Messenger* messenger = sharedMessenger().messenger.data();
        // The plain notice has no room for an action, so in this case the user sees the text alone
        // and the label and callback are discarded.
        if (!messenger) {
            showNotice(text);
            return;
        }
        // Stays until dismissed or acted on.
        messenger->showSnackBar(text, navigation::Messenger::Action{actionLabel, std::move(action)},
                                std::chrono::hours(24 * 365));
    }
    void openReport(const QString& conversationId) override {
        if (_navigator) ignore(openConversationReportPage(_process, *_navigator, conversationId, false, _notice));
    }
    QCoro::Task<bool> openContactShare(QString contactUserId, std::function<bool()> isCurrent) override {
        return shareThrough(&_process, _navigator, std::move(contactUserId), std::move(isCurrent));
    }
    void openStarred(const Conversation& conversation) override {
        if (_navigator) ignore(dropValue(openStarredMessagesPage(_process, *_navigator, conversation)));
    }
    void openSharedContent(const QString& conversationId, bool storageMode) override {
        if (!_navigator) return;
        // Storage mode passes an empty route name. Otherwise the name carries the id: conversation
        // c1 gives /conversations/c1/shared-content.
        const QString name = storageMode ? QString()
                                         : QStringLiteral("/conversations/") + conversationId +
                                               QStringLiteral("/shared-content");
        ignore(openSharedContentPage(_process, *_navigator, conversationId, storageMode, _notice, name));
    }
    void openGroupCreation(const Contact& contact) override {
        if (!_navigator) return;
        // The creation page takes the chosen contact as its optional arguments.
        _navigator->push(navigation::Route(
            QStringLiteral("/groups/new"), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/GroupCreationPage.qml")),
            {{QStringLiteral("preselectedContactId"), contact.id},
             {QStringLiteral("preselectedContactName"), contact.name}}));
    }
    QCoro::Task<void> openPersonalEditor(QString contactUserId, QString contactName,
                                         contacts::ContactPersonalDetails details) override {
        return editThrough(std::move(contactUserId), std::move(contactName), std::move(details));
    }
    void openWallpaper(const QString& userId) override {
        // Without registered services the request does nothing, while openCallTonePicker reports
        // the same situation by returning false.
        if (DirectInfoServices* services = DirectInfoServices::shared()) services->openChatWallpaper(userId);
    }
    bool openCallTonePicker() override {
        DirectInfoServices* services = DirectInfoServices::shared();
        return services && services->openCallTonePicker();
    }
    DirectInfoPanoramaServices* panoramaServices() override {
        // Built on the first request and then reused, so repeated calls give the same object for
        // as long as the host lives.
        if (!_panoramaServices) _panoramaServices = makeDirectInfoPanoramaServices(_process, this);
        return _panoramaServices;
    }

    // Filled in by openDirectConversationInfoPage after construction, because the route is made
    // from the model and the model needs the host first. pop relies on it to recognise its own
    // page.
    navigation::Route route;

private:
    // The session the page opened in, while it is still the open one.
    ProviderContainer* liveSession() {
        // Compared by identity. After a sign-out and a new sign-in the open container is a
        // different one, so the page gets null rather than another session's data. The remembered
        // pointer is not dereferenced here.
        ProviderContainer* session = auth::openSessionContainer(_process);
        return session == _session ? session : nullptr;
    }
    void followList(ProviderContainer* session) {
        if (_listFollowed) return;
        // Set first, so the many reads of the list share one subscription.
        _listFollowed = true;
        _watching.push_back(session->listen(conversationsProvider, [this](const auto&, const auto&) { emit changed(); }));
    }
    void readDetailsInto(const QString& peerUserId) {
        ProviderContainer* session = liveSession();
        if (!session) return;
        // The future may complete after the page has closed. The callbacks therefore hold a
        // QPointer and return early if the host is gone, instead of capturing this.
        const QPointer<ProvidersHost> self(this);
        session->read(contacts::contactPersonalDetailsProvider(peerUserId))
            .then(
                [self, peerUserId](const std::optional<contacts::ContactPersonalDetails>& details) {
                    if (!self) return;
                    self->_details[peerUserId] = details;
                    emit self->changed();
                },
                [self, peerUserId](std::exception_ptr) {
                    if (!self) return;
                    // A failed read replaces earlier details with an empty entry and still
                    // signals, so the page redraws without them.
                    self->_details[peerUserId] = std::nullopt;
                    emit self->changed();
                });
    }

    // A reference, not ownership: the process container must outlive the host.
    ProviderContainer& _process;
    QPointer<navigation::Navigator> _navigator;
    std::function<void(const QString&)> _notice;
    ProviderContainer* _session = nullptr;
    // Turns null by itself if the session destroys the repository, so repository() must be checked
    // on each use.
    QPointer<DirectConversationLifecycleRepository> _repository;
    bool _listFollowed = false;
    QSet<QString> _detailsFollowed;
    std::map<QString, std::optional<contacts::ContactPersonalDetails>> _details;
    // Keeps the subscriptions for the host's life. Their callbacks capture this directly, so none
    // may be moved to a longer-lived place.
    std::vector<state::Subscription> _watching;
    DirectInfoPanoramaServices* _panoramaServices = nullptr;
};

// Pushes the page and waits for its answer. The navigator is checked again here, and a missing one
// counts as closing without a result.
QCoro::Task<std::optional<DirectConversationInfoResult>> showPage(QPointer<navigation::Navigator> navigator,
                                                                  navigation::Route route,
                                                                  std::shared_ptr<DirectConversationInfoPageModel> model) {
    if (!navigator) co_return std::nullopt;
    const async::Future<QVariant> shown = navigator->push(route, model);
    // Drops this coroutine's share before the wait. Otherwise the suspended frame would keep the
    // model, and the host it owns, alive until the answer arrived, whatever the navigator did with
    // its own share.
    model.reset();
    const QVariant answer = co_await shown;
    co_return directConversationInfoResultFrom(answer);
}

}  // namespace

void setDirectInfoSharedMessenger(const void* owner, QPointer<navigation::Messenger> messenger) {
    // Replaces any earlier owner and messenger without asking; the latest setter wins.
    sharedMessenger() = {owner, std::move(messenger)};
}

void clearDirectInfoSharedMessenger(const void* owner) {
    // If A sets, B sets and A then clears, the owner is B, so the call changes nothing and B's
    // messenger stays.
    if (sharedMessenger().owner == owner) sharedMessenger() = {};
}

QCoro::Task<std::optional<DirectConversationInfoResult>> openDirectConversationInfoPage(
    ProviderContainer& process, QPointer<navigation::Navigator> navigator, std::function<void(const QString&)> notice,
    DirectConversationInfoRouteArgs args) {
    if (!navigator) co_return std::nullopt;
    // A raw pointer for a moment only: it becomes the model's child below, and from then on
    // destroying the model destroys the host too.
    auto host = new ProvidersHost(process, navigator, std::move(notice), args.conversationId);
    auto model = std::make_unique<DirectConversationInfoPageModel>(args, host, *process.read(platform::clockProvider));
    // The host lives as long as its page.
    host->setParent(model.get());
    // Must come before the push, since pop ignores requests while the stored route is not the
    // current one.
    host->route = directConversationInfoRoute(args, model.get());
    // Copied out because the next step moves the model away, and the host's lifetime goes with it.
    const navigation::Route route = host->route;
    auto showing = showPage(navigator, route, navigation::sharePageModel(std::move(model)));
    co_return co_await std::move(showing);
}

}  // namespace trivalo::conversations
