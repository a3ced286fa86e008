/*
 * Asks the directory whether the other person of a conversation is a saved contact and turns the
 * reply into the entry's face. shown() asks once and retry() asks again, both through read(),
 * which shows the running state before the request is sent. Each question carries a generation
 * number, so a late reply to an older one is dropped.
 */
#include "features/contacts/presentation/conversation_contact_menu_item.h"

#include "core/async/completer.h"
#include "core/network/api_exception.h"

namespace trivalo::contacts {
namespace {

// The question lives on by itself; its failures end inside it.
void start(QCoro::Task<void> run) { async::toFuture(std::move(run)).then([] {}, [](std::exception_ptr) {}); }

}  // namespace

ConversationContactMenuItemModel::ConversationContactMenuItemModel(QString conversationId,
                                                                   std::shared_ptr<ContactDirectory> directory,
                                                                   QObject* parent)
    : QObject(parent), _conversationId(std::move(conversationId)), _directory(std::move(directory)) {
    _changes.start();
}

// The directory is checked at each read and comes before any answer, so a lapsed session hides the
// entry even after a good reply.
QString ConversationContactMenuItemModel::face() const {
    if (!_directory || !_directory->isCurrent()) return QStringLiteral("hidden");
    switch (_answer) {
    case Answer::running: return QStringLiteral("checking");
    case Answer::saved: return QStringLiteral("saved");
    case Answer::notSaved: return QStringLiteral("add");
    case Answer::absent: return QStringLiteral("hidden");
    case Answer::failed: return QStringLiteral("retry");
    }
    return QStringLiteral("hidden");
}

void ConversationContactMenuItemModel::shown() {
    if (_asked) return;
    _asked = true;
    start(read());
}

void ConversationContactMenuItemModel::retry() { start(read()); }

QCoro::Task<void> ConversationContactMenuItemModel::read() {
    // Also set here, so a question asked through read() or retry() first keeps shown() from
    // sending another.
    _asked = true;
    _answer = Answer::running;
    _changes.publish();
    // A retry during question 1 makes the generation 2; when reply 1 arrives, 1 differs from 2 and
    // it is ignored.
    return readBody(this, ++_generation);
}

QCoro::Task<void> ConversationContactMenuItemModel::readBody(QPointer<ConversationContactMenuItemModel> self,
                                                             int generation) {
    // This copy keeps the directory alive through the wait, even if the menu closes and the model
    // goes.
    const std::shared_ptr<ContactDirectory> directory = self->_directory;
    Answer answer = Answer::failed;
    try {
        // The answer stays at running here, which is not seen because face() is hidden without a
        // directory.
        if (!directory) co_return;
        QCoro::Task<bool> asking = directory->isConversationContactSaved(self->_conversationId);
        const bool saved = co_await std::move(asking);
        answer = saved ? Answer::saved : Answer::notSaved;
    } catch (const network::ApiException& failure) {
        // A 404 hides the entry since asking again would not help, while a 500, for example,
        // offers a retry.
        answer = failure.statusCode() == 404 ? Answer::absent : Answer::failed;
    } catch (...) {
        answer = Answer::failed;
    }
    // Only the latest question speaks for the entry.
    if (!self || self->_generation != generation) co_return;
    self->_answer = answer;
    self->_changes.publish();
}

}  // namespace trivalo::contacts
