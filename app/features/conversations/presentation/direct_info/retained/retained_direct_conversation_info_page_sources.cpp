/*
 * Wires the info page's model to the app's providers and shows it as a route that completes with
 * the page's answer. One provider gathers the inputs the page depends on; a listener on it calls
 * refresh(), and the model then reads the current values through the callbacks in its Sources.
 * Opening a page creates the route object first, then the callbacks that refer to it, then the
 * model, and only then gives the route its contents and pushes it.
 */
#include "features/conversations/presentation/direct_info/retained/retained_direct_conversation_info_page_sources.h"

#include "core/async/completer.h"
#include "core/localization/app_strings.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/presentation/direct_info/header/direct_info_services.h"
#include "features/conversations/presentation/direct_info/rows/direct_info_notices.h"

#include <QUrl>

namespace trivalo::conversations {

namespace {

using state::ProviderContainer;

// Everything whose change the page must hear about. The history is looked at only while the
// local history is in use, so a configuration without one makes none.
struct PageInputs {
    bool enabled = false;
    auth::AuthState auth = auth::AuthState::initial();
    LocalHistoryViewState history;
    const QObject* controller = nullptr;
};

// The gathered values serve as a change signal: each watch() makes this provider depend on that
// input, while the page itself reads through its Sources. With the history off, the state stays at
// its default and the controller null.
const state::Provider<PageInputs> pageInputsProvider{
    [](state::Ref& ref) {
        PageInputs inputs;
        inputs.enabled = ref.watch(auth::localHistoryEnabledProvider);
        inputs.auth = ref.watch(auth::sessionAuthStateProvider);
        if (inputs.enabled) {
            inputs.history = ref.watch(localHistoryControllerProvider);
            inputs.controller = &ref.watch(localHistoryControllerProvider.controller);
        }
        return inputs;
    },
    {.name = QStringLiteral("retainedDirectInfoPageInputs")}};

// Holds the page's subscription; a child of the page, so it ends with it.
class Following final : public QObject {
public:
    using QObject::QObject;
    state::Subscription subscription;
};

}  // namespace

// Of the Sources passed in, only finish and canClose survive; the other callbacks, the lifecycle
// and the clock are overwritten here.
std::unique_ptr<RetainedDirectConversationInfoPageModel> makeRetainedDirectConversationInfoPage(
    ProviderContainer& process, const DirectConversationInfoRouteArgs& args, auth::StoredAuthenticatedSession owner,
    std::function<void(const QString& text)> showNotice, RetainedDirectConversationInfoPageModel::Sources s) {
    ProviderContainer* c = &process;
    s.localHistoryEnabled = [c] { return c->read(auth::localHistoryEnabledProvider); };
    s.auth = [c] { return c->read(auth::sessionAuthStateProvider); };
    s.history = [c] { return c->read(localHistoryControllerProvider); };
    s.historyController = [c]() -> const QObject* { return &c->read(localHistoryControllerProvider.controller); };
    s.lifecycle = c->read(platform::appLifecycleProvider).get();
    s.clock = c->read(platform::clockProvider);
    // The services and the language are looked up when the notice is shown, not when the page is
    // built, so a change of either in between is respected.
    s.showOffline = [showNotice] {
        DirectInfoServices* services = DirectInfoServices::shared();
        if (services && services->messenger()) {
            showDirectInfoConnectionUnavailable(*services->messenger(), localization::UiLanguage::instance().english());
        } else if (showNotice) {
            showNotice(localization::translate(QStringLiteral("Você está sem internet. Conecte-se e tente novamente.")));
        }
    };
    s.openWallpaper = [](const QString& userId) {
        if (DirectInfoServices* services = DirectInfoServices::shared()) services->openChatWallpaper(userId);
    };
    // Fixes the controller in use now as the one later reads are compared with. This has to come
    // before `s` is moved into the model, because it calls one of its callbacks.
    const RetainedDirectInfoBinding binding{args.conversationId, args.peerUserId, std::move(owner),
                                            s.historyController()};
    auto page = std::make_unique<RetainedDirectConversationInfoPageModel>(binding, std::move(s));
    auto* following = new Following(page.get());
    // Both values are ignored, since refresh() reads afresh. The QPointer turns a call that comes
    // after the page is gone into a no-op.
    following->subscription = process.listen(
        pageInputsProvider, [page = QPointer(page.get())](const std::optional<PageInputs>&, const PageInputs&) {
            if (page) page->refresh();
        });
    return page;
}

QCoro::Task<std::optional<DirectConversationInfoResult>> openRetainedDirectConversationInfo(
    ProviderContainer* process, QPointer<navigation::Navigator> navigator,
    std::function<void(const QString& text)> showNotice, DirectConversationInfoRouteArgs args,
    auth::StoredAuthenticatedSession owner) {
    if (!navigator) co_return std::nullopt;
    // The finish callback needs the route and the route needs the model that holds the callback. A
    // shared, still empty route breaks that circle and is filled in once the model exists.
    auto route = std::make_shared<navigation::Route>();
    RetainedDirectConversationInfoPageModel::Sources base;
    base.finish = [navigator, route](std::optional<DirectConversationInfoResult> result) {
        // Pops only while this route is the current one; otherwise the answer would close whatever
        // page lies on top of it.
        if (!navigator || !navigator->isCurrent(*route)) return;
        // The answer crosses the navigator as a QVariant in its wire form, and an invalid QVariant
        // stands for no answer.
        navigator->pop(result ? QVariant(toWire(*result)) : QVariant());
    };
    base.canClose = [navigator] { return navigator && navigator->canPop(); };
    auto model = makeRetainedDirectConversationInfoPage(*process, args, std::move(owner), std::move(showNotice),
                                                        std::move(base));
    *route = navigation::Route(
        retainedDirectConversationInfoRouteName(args.conversationId),
        QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/RetainedDirectConversationInfoPage.qml")),
        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())},
         {QStringLiteral("conversationId"), args.conversationId}});
    // The route's properties took the raw model pointer above, before this move empties the
    // unique_ptr.
    const async::Future<QVariant> shown = navigator->push(*route, navigation::sharePageModel(std::move(model)));
    const QVariant answer = co_await shown;
    co_return directConversationInfoResultFrom(answer);
}

}  // namespace trivalo::conversations
