/*
 * Loads one text for a conversation and shows it only if it still belongs to the current state.
 * Every trigger, whether a new id, the end of QML setup or a signal from the services, goes
 * through reload(), which clears the old text and starts read(). The generation and session
 * identity taken there are compared again once the answer is in.
 */
#include "features/conversations/presentation/direct_info/header/contact_about_model.h"

#include "core/async/completer.h"
#include "features/conversations/presentation/direct_info/header/direct_info_services.h"

#include <QDebug>

namespace trivalo::conversations {

std::optional<QString> aboutTextFromAnswer(const network::Json& answer) {
    if (!answer.is_object()) return std::nullopt;
    const auto found = answer.find("about");
    if (found == answer.end() || !found->is_string()) return std::nullopt;
    // "  hi " becomes "hi". A text of blanks alone becomes an empty string, not none, and shown()
    // hides both.
    return QString::fromStdString(found->get<std::string>()).trimmed();
}

ContactAboutModel::ContactAboutModel(QObject* parent) : ContactAboutModel(DirectInfoServices::shared(), parent) {}

ContactAboutModel::ContactAboutModel(DirectInfoServices* services, QObject* parent)
    : QObject(parent), _services(services) {
    if (_services) {
        connect(_services, &DirectInfoServices::historyChanged, this, &ContactAboutModel::reload);
        connect(_services, &DirectInfoServices::sessionChanged, this, &ContactAboutModel::reload);
    }
    _changes.start();
}

ContactAboutModel::~ContactAboutModel() { ++_generation; }

void ContactAboutModel::setConversationId(const QString& id) {
    if (_conversationId == id) return;
    _conversationId = id;
    // While QML is still setting properties no read starts; componentComplete() starts the one
    // read.
    if (_building) _changes.publish();
    else reload();
}

void ContactAboutModel::componentComplete() {
    _building = false;
    reload();
}

void ContactAboutModel::reload() {
    // Raised even when no read follows, so clearing the id also cuts off a read under way: it
    // started with 1, finds 2 and drops its answer.
    const std::int64_t generation = ++_generation;
    const std::optional<auth::AuthenticatedSessionIdentity> identity =
        _services ? _services->sessionIdentity() : std::nullopt;
    _text.reset();
    _loading = !_conversationId.isEmpty() && identity.has_value();
    _changes.publish();
    if (!_loading) return;
    async::toFuture(read(this, generation, _conversationId, identity)).then([] {}, [](std::exception_ptr) {});
}

QCoro::Task<void> ContactAboutModel::read(QPointer<ContactAboutModel> self, std::int64_t generation,
                                          QString conversationId,
                                          std::optional<auth::AuthenticatedSessionIdentity> identity) {
    std::optional<QString> text;
    try {
        auto reading = self->_services->readAbout(conversationId);
        const network::Json answer = co_await std::move(reading);
        text = aboutTextFromAnswer(answer);
    } catch (const std::exception& e) {
        // A failed read shows nothing; the next history signal or page tries again.
        qDebug() << "info: the about note was not read:" << e.what();
    }
    // The model, its services or the session may have changed during the wait. After a failed read
    // the text is none, but loading must still end here.
    if (!self || self->_generation != generation || !self->_services ||
        self->_services->sessionIdentity() != identity) {
        co_return;
    }
    self->_text = text;
    self->_loading = false;
    self->_changes.publish();
}

}  // namespace trivalo::conversations
