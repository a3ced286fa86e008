/*
 * Turns a message's content into an optional point and passes that point to the details pages when
 * the card is opened. Content that yields no point leaves the subtitle empty and makes opening do
 * nothing.
 */
#include "features/conversations/presentation/location/cards/chat_location_card_model.h"

#include "features/conversations/presentation/location/cards/chat_location_pages.h"

namespace trivalo::conversations {

ChatLocationCardModel::ChatLocationCardModel(QObject* parent) : ChatLocationCardModel(nullptr, parent) {}

ChatLocationCardModel::ChatLocationCardModel(ChatLocationPages* pages, QObject* parent)
    : QObject(parent), _pages(pages) {
    _changes.start();
}

void ChatLocationCardModel::setPointContent(const QString& content) {
    if (_content == content) return;
    _content = content;
    _point = ChatMapPoint::fromMessage(content);
    _changes.publish();
}

void ChatLocationCardModel::setRetained(bool retained) {
    if (_retained == retained) return;
    _retained = retained;
    _changes.publish();
}

QString ChatLocationCardModel::subtitle() const {
    if (!_point) return {};
    return _point->placeName().value_or(_point->label());
}

void ChatLocationCardModel::open() {
    // Pages given at construction win over the shared ones, which are looked up on each call and
    // so may be set after this model.
    ChatLocationPages* pages = _pages ? _pages : ChatLocationPages::shared();
    if (!pages || !_point) return;
    pages->openDetails(*_point, _retained);
}

}  // namespace trivalo::conversations
