/*
 * Builds the model behind a retained chat page and connects it to the provider container. Most of
 * what the model needs goes in as functions that read the container at the moment of the call, so
 * a value is looked up fresh; the lifecycle and the clock are read once, while the page is made.
 * Beside that, one combined provider gathers the inputs, and a listener owned by the page calls
 * `refresh` when that provider reports a change.
 */
#include "features/conversations/presentation/history_conversation_page_sources.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/local_outbox_providers.h"
#include "features/conversations/presentation/chat/chat_page_sources.h"

#include <QPointer>

namespace trivalo::conversations {

namespace {

using state::ProviderContainer;

// Everything a change of which the page must hear about. The history and the outbox are only
// looked at while the local history is in use, so a configuration without one makes neither.
struct PageInputs {
    bool enabled = false;
    auth::AuthState auth = auth::AuthState::initial();
    LocalHistoryViewState history;
    LocalOutboxView outbox;
    std::shared_ptr<ConversationDrafts> drafts;
};

const state::Provider<PageInputs> pageInputsProvider{
    [](state::Ref& ref) {
        PageInputs inputs;
        inputs.enabled = ref.watch(auth::localHistoryEnabledProvider);
        inputs.auth = ref.watch(auth::sessionAuthStateProvider);
        // With the flag off both members keep their defaults and neither provider is touched. The
        // flag itself is watched, so switching it on runs this function again and picks both up.
        if (inputs.enabled) {
            inputs.history = ref.watch(localHistoryControllerProvider);
            inputs.outbox = ref.watch(localOutboxProvider);
        }
        inputs.drafts = ref.watch(conversationDraftsProvider);
        return inputs;
    },
    {.name = QStringLiteral("historyConversationPageInputs")}};

// Holds the page's subscription; a child of the page, so it ends with it.
class Following final : public QObject {
public:
    using QObject::QObject;
    state::Subscription subscription;
};

}  // namespace

std::unique_ptr<HistoryConversationPageModel> makeHistoryConversationPage(
    ProviderContainer& container, Conversation conversation, bool signedOut,
    std::function<void(const QString& text)> showNotice, QObject* parent, QPointer<navigation::Navigator> navigator) {
    ProviderContainer* c = &container;
    HistoryConversationPageModel::Sources s;
    s.localHistoryEnabled = [c] { return c->read(auth::localHistoryEnabledProvider); };
    s.auth = [c] { return c->read(auth::sessionAuthStateProvider); };
    s.history = [c] { return c->read(localHistoryControllerProvider); };
    // Hands the controller out as a plain `const QObject*`, which is enough to tell one controller
    // from another; the calls on it go through `readMessages`.
    s.historyController = [c]() -> const QObject* { return &c->read(localHistoryControllerProvider.controller); };
    s.readMessages = [c](QString conversationId, std::optional<QString> pageToken) {
        return c->read(localHistoryControllerProvider.controller).messages(std::move(conversationId), std::move(pageToken));
    };
    s.outbox = [c] { return c->read(localOutboxProvider); };
    s.outboxController = [c]() -> const QObject* { return &c->read(localOutboxProvider.controller); };
    s.enqueue = [c](QString conversationId, QString text, QString sentDraft) {
        return c->read(localOutboxProvider.controller)
            .enqueue(std::move(conversationId), std::move(text), std::nullopt, std::move(sentDraft));
    };
    s.makeLiveChat = [c, showNotice, navigator](ChatPageParameters parameters, std::function<bool()> routeIsCurrent,
                                                std::function<std::optional<navigation::Route>()> route) {
        return makeChatPage(*c, std::move(parameters),
                            ChatPageHost{showNotice, navigator, std::move(routeIsCurrent), std::move(route)});
    };
    // Moved only now: the `makeLiveChat` lambda above has already taken its own copy, and an
    // earlier move would leave that copy unusable.
    s.showNotice = std::move(showNotice);
    s.drafts = [c] { return c->read(conversationDraftsProvider); };
    s.draftKey = [c](const auth::StoredAuthenticatedSession& owner, const QString& conversationId) {
        return localConversationDraftKey(c->read(config::appEnvironmentProvider), owner, conversationId);
    };
    // The model gets a bare pointer here and shares no ownership, so the lifecycle object has to
    // stay alive for as long as the page uses it.
    s.lifecycle = c->read(platform::appLifecycleProvider).get();
    s.clock = c->read(platform::clockProvider);

    auto page = std::make_unique<HistoryConversationPageModel>(std::move(conversation), signedOut, std::move(s), parent);
    auto* following = new Following(page.get());
    // The listener ignores both values: the combined provider serves as a signal. The QPointer
    // keeps a late call from reaching a page that is already gone.
    following->subscription = container.listen(
        pageInputsProvider, [page = QPointer(page.get())](const std::optional<PageInputs>&, const PageInputs&) {
            if (page) page->refresh();
        });
    return page;
}

}  // namespace trivalo::conversations
