/*
 * Opens the report page and ties its model to the session and the navigator through three
 * callbacks. The returned task stays suspended until the pushed page leaves, while the model does
 * the sending. Model and route refer to each other, so the route is created empty, captured by the
 * leave callback and filled once the model exists.
 */
#include "features/conversations/presentation/report/conversation_report_pages.h"

#include "core/navigation/navigator.h"
#include "core/navigation/route.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/data/reports/conversation_report_service.h"
#include "features/conversations/presentation/report/conversation_report_page_model.h"

#include <QPointer>
#include <QVariant>

#include <memory>

namespace trivalo::conversations {

QCoro::Task<void> openConversationReportPage(state::ProviderContainer& process, navigation::Navigator& navigator,
                                             QString conversationId, bool group,
                                             std::function<void(const QString& text)> notice) {
    if (!auth::openSessionContainer(process)) co_return;
    const std::optional<auth::AuthenticatedSessionIdentity> openedIn =
        process.read(auth::sessionAuthStateProvider).sessionIdentity();
    const QPointer<navigation::Navigator> on(&navigator);
    state::ProviderContainer* p = &process;
    auto route = std::make_shared<navigation::Route>();

    ConversationReportPageModel::Services services;
    // Only the session the page was opened in may send its report.
    services.service = [p, openedIn]() -> std::shared_ptr<ConversationReportService> {
        // After a sign-out or a change of account the identity differs, so the model gets null and
        // shows its failure text instead of sending under another session.
        if (p->read(auth::sessionAuthStateProvider).sessionIdentity() != openedIn) return nullptr;
        state::ProviderContainer* session = auth::openSessionContainer(*p);
        return session ? session->read(conversationReportServiceProvider) : nullptr;
    };
    services.leave = [on, route] {
        // A send may finish while another page lies on top; then nothing is popped.
        if (on && on->isCurrent(*route)) on->maybePop();
    };
    services.notice = std::move(notice);
    // The route below stores only a bare pointer to this model, so it has to be filled before
    // ownership moves away in the push.
    auto model = std::make_unique<ConversationReportPageModel>(std::move(conversationId), group, std::move(services));

    *route = navigation::Route(QStringLiteral("conversation-report"),
                               QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ConversationReportPage.qml")),
                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
    const async::Future<QVariant> shown = navigator.push(*route, navigation::sharePageModel(std::move(model)));
    // An error from the page's future ends the wait just as a normal close does.
    try {
        co_await shown;
    } catch (const std::exception&) {
    }
}

}  // namespace trivalo::conversations
