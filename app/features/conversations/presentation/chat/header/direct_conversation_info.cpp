#include "features/conversations/presentation/chat/header/direct_conversation_info.h"

#include "core/async/completer.h"
#include "core/localization/ui_language.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

namespace trivalo::conversations {

QString toWire(DirectConversationInfoResult result) {
    switch (result) {
    case DirectConversationInfoResult::removed: return QStringLiteral("removed");
    case DirectConversationInfoResult::search: return QStringLiteral("search");
    }
    return {};
}

std::optional<DirectConversationInfoResult> directConversationInfoResultFrom(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    const QString text = value.toString();
    if (text == QStringLiteral("removed")) return DirectConversationInfoResult::removed;
    if (text == QStringLiteral("search")) return DirectConversationInfoResult::search;
    return std::nullopt;
}

QString directConversationInfoRouteName(const QString& conversationId) {
    return QStringLiteral("/conversations/") + conversationId + QStringLiteral("/info");
}

DirectConversationInfoStandInModel::DirectConversationInfoStandInModel(DirectConversationInfoRouteArgs args, bool retained,
                                                                 Steps steps, QObject* parent)
    : QObject(parent),
      _args(std::move(args)),
      _retained(retained),
      _steps(std::move(steps)),
      _deleteDialog(std::make_unique<DeleteDirectConversationsDialogModel>()) {
    _changes.start();
}

QString DirectConversationInfoStandInModel::title() const {
    const QString name = _args.fallback.name.trimmed();
    return name.isEmpty() ? localization::translate(QStringLiteral("Dados do contato")) : name;
}

void DirectConversationInfoStandInModel::finish(std::optional<DirectConversationInfoResult> result) {
    // A route completes once: a second tap while the page slides out must not pop the chat.
    if (_finished) return;
    _finished = true;
    if (_steps.finish) _steps.finish(result);
}

void DirectConversationInfoStandInModel::search() {
    if (!_removing) finish(DirectConversationInfoResult::search);
}

void DirectConversationInfoStandInModel::back() {
    if (!_removing) finish(std::nullopt);
}

void DirectConversationInfoStandInModel::openSharedContent(bool storageMode) {
    if (!_removing && !_finished && _steps.openSharedContent) _steps.openSharedContent(storageMode);
}

void DirectConversationInfoStandInModel::remove() {
    if (_removing || _finished || !_steps.remove) return;
    _removing = true;
    _changes.publish();
    async::toFuture(runRemoval(this)).then([] {}, [](std::exception_ptr) {});
}

QCoro::Task<void> DirectConversationInfoStandInModel::runRemoval(QPointer<DirectConversationInfoStandInModel> self) {
    bool removed = false;
    try {
        auto removal = self->_steps.remove(self.data(), self->_deleteDialog.get());
        removed = co_await std::move(removal);
    } catch (const std::exception& e) {
        // The removal reports its own failures to the user; the page only stays.
        qWarning() << "chat: the conversation was not removed from the info page:" << e.what();
    }
    if (!self) co_return;
    self->_removing = false;
    self->_changes.publish();
    if (removed) self->finish(DirectConversationInfoResult::removed);
}

namespace {

navigation::Route infoRoute(const QString& name, const DirectConversationInfoRouteArgs& args,
                            DirectConversationInfoStandInModel* model) {
    return navigation::Route(name,
                             QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/DirectConversationInfoStandInPage.qml")),
                             {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)},
                              {QStringLiteral("conversationId"), args.conversationId}});
}

}  // namespace

navigation::Route retainedDirectConversationInfoRoute(const DirectConversationInfoRouteArgs& args,
                                                      DirectConversationInfoStandInModel* model) {
    return infoRoute(QStringLiteral("/conversations/") + args.conversationId + QStringLiteral("/local-info"), args, model);
}

}  // namespace trivalo::conversations
