/*
 * Decides what the preview area of a location card shows and when it may fetch something for it.
 * The setters store an input and end in update, which opens or drops the configuration watch
 * through followConfig and then publishes; the derived getters are computed afresh from the
 * inputs, the configuration and the held image. Changes that make earlier answers stale call
 * restart first, which raises _generation. A tap goes through tapCover to startPreview and the
 * coroutine runPreview, which checks after its wait that the request still counts before it writes
 * to the model.
 */
#include "features/conversations/presentation/location/cards/chat_location_bubble_model.h"

#include "core/localization/ui_language.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/chat_map_lookups.h"
#include "features/conversations/presentation/location/cards/location_card_texts.h"

#include <QLoggingCategory>

#include <exception>
#include <stdexcept>
#include <utility>

Q_LOGGING_CATEGORY(locationBubbleLog, "trivalo.location.bubble")

namespace trivalo::conversations {

namespace {

namespace texts = location_card_texts;

// Returns a reference to the slot, so the setter and the default constructor share one variable.
// The pointer is not owned.
state::ProviderContainer*& sharedSlot() {
    static state::ProviderContainer* container = nullptr;
    return container;
}

// The session scope of the process, none where it cannot be read (a closing process scope).
auth::SessionScope* sessionScopeOf(state::ProviderContainer* process) {
    if (!process) return nullptr;
    try {
        return process->read(auth::sessionScopeProvider).get();
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

// The slot is read once, at construction: a container set later does not reach cards that already
// exist.
ChatLocationBubbleModel::ChatLocationBubbleModel(QObject* parent) : ChatLocationBubbleModel(sharedSlot(), parent) {}

ChatLocationBubbleModel::ChatLocationBubbleModel(state::ProviderContainer* process, QObject* parent)
    : QObject(parent), _process(process), _scope(sessionScopeOf(process)) {
    // Kept for the card's whole life and compared in mayLoad. Two absent identities compare equal,
    // so a card made without a session may still show the open map.
    _sessionAtStart = currentIdentity();
    if (_scope) {
        // Before the session's container closes: the configuration watch lives there.
        connect(_scope, &auth::SessionScope::closing, this, [this] {
            _configSubscription.close();
            _configContainer = nullptr;
            _config.reset();
            restart();
            update();
        });
        // The derived getters depend on the current identity, so they are published again. Loading
        // is possible only if the new session has the identity the card started with.
        connect(_scope, &auth::SessionScope::opened, this, [this] {
            restart();
            update();
        });
    }
    _changes.start();
}

ChatLocationBubbleModel::~ChatLocationBubbleModel() {
    // A preview still running sees the card gone through its QPointer; the image goes with it.
    ++_generation;
    _configSubscription.close();
}

void ChatLocationBubbleModel::setSharedContainer(state::ProviderContainer* container) { sharedSlot() = container; }

state::ProviderContainer* ChatLocationBubbleModel::sharedContainer() { return sharedSlot(); }

void ChatLocationBubbleModel::setPointContent(const QString& content) {
    if (_pointContent == content) return;
    const QString before = _point ? _point->label() : QString();
    _pointContent = content;
    _point = ChatMapPoint::fromMessage(content);
    // Only a changed label makes the image and a running request stale; new content with the same
    // label keeps both. A missing point counts as an empty label.
    if ((_point ? _point->label() : QString()) != before) restart();
    update();
}

void ChatLocationBubbleModel::setEnded(bool ended) {
    if (_ended == ended) return;
    _ended = ended;
    restart();
    update();
}

void ChatLocationBubbleModel::setRetained(bool retained) {
    if (_retained == retained) return;
    _retained = retained;
    restart();
    update();
}

// Unlike ended and retained, this flag does not make a running request or a held image stale, so
// there is no restart.
void ChatLocationBubbleModel::setMine(bool mine) {
    if (_mine == mine) return;
    _mine = mine;
    update();
}

void ChatLocationBubbleModel::setRevealed(bool revealed) {
    if (_revealed == revealed) return;
    _revealed = revealed;
    update();
}

void ChatLocationBubbleModel::setOpenable(bool openable) {
    if (_openable == openable) return;
    _openable = openable;
    update();
}

void ChatLocationBubbleModel::setRevealable(bool revealable) {
    if (_revealable == revealable) return;
    _revealable = revealable;
    update();
}

// _dark is read when a preview starts, so an image already held or on its way keeps the form it
// was asked for in.
void ChatLocationBubbleModel::setDark(bool dark) {
    if (_dark == dark) return;
    _dark = dark;
    update();
}

std::optional<auth::AuthenticatedSessionIdentity> ChatLocationBubbleModel::currentIdentity() const {
    return _scope ? _scope->identity() : std::nullopt;
}

state::ProviderContainer* ChatLocationBubbleModel::sessionContainer() const {
    return _scope ? _scope->container() : nullptr;
}

bool ChatLocationBubbleModel::mayLoad() const {
    return _openable && !_retained && !_ended && currentIdentity() == _sessionAtStart;
}

bool ChatLocationBubbleModel::wantsMap() const { return mayLoad() && (_revealedHere || _mine || _revealed); }

// None means either that the map is not wanted or that no configuration has arrived yet;
// coverLabel tells the two apart through wantsMap.
std::optional<ChatMapConfigState> ChatLocationBubbleModel::config() const {
    if (!wantsMap()) return std::nullopt;
    // Without a session there is nothing to ask: the open map without any server service.
    if (!sessionContainer()) return ChatMapConfigState{ChatMapConfigState::Status::ready, {}};
    return _config;
}

bool ChatLocationBubbleModel::configFailed() const {
    const std::optional<ChatMapConfigState> state = config();
    return state && state->status == ChatMapConfigState::Status::failed;
}

bool ChatLocationBubbleModel::isGoogle() const {
    const std::optional<ChatMapConfigState> state = config();
    return state && state->status == ChatMapConfigState::Status::ready && state->config.google;
}

bool ChatLocationBubbleModel::showTileMap() const {
    const std::optional<ChatMapConfigState> state = config();
    return state && state->status == ChatMapConfigState::Status::ready && !state->config.google && _point.has_value();
}

bool ChatLocationBubbleModel::showImage() const {
    return isGoogle() && !_image.isNull() && _point && _imageLabel == _point->label();
}

// The order matters: a failure wins over loading, and loading over the offers to tap. Before the
// first tap on someone else's point, config gives none and wantsMap is false, so the last line
// applies.
QString ChatLocationBubbleModel::coverLabel() const {
    const std::optional<ChatMapConfigState> state = config();
    if (_previewFailed || configFailed()) return texts::retry;
    if (_loading || (wantsMap() && (!state || state->status == ChatMapConfigState::Status::loading || !_point))) {
        return localization::translate(texts::loadingMap);
    }
    if (isGoogle()) {
        return localization::translate(state->config.staticPreviews ? texts::loadGoogle : texts::openMap);
    }
    return localization::translate(texts::showMap);
}

bool ChatLocationBubbleModel::statusBesideTitle(double width, double textScale) const {
    // Both limits must hold: at width 300 a scale of 1.2 gives 16.8 and fits, while 1.25 gives
    // 17.5 and does not.
    return width >= 265 && 14 * textScale <= 17;
}

// _revealedHere is left alone, so a card already revealed by a tap stays revealed after a new
// label.
void ChatLocationBubbleModel::restart() {
    ++_generation;
    dropImage();
    _loading = false;
    _previewFailed = false;
}

void ChatLocationBubbleModel::dropImage() {
    // The only copy of the decoded picture: the view's copy goes when it reads the null image.
    _image = QImage();
    _imageLabel.clear();
}

void ChatLocationBubbleModel::followConfig() {
    state::ProviderContainer* session = wantsMap() ? sessionContainer() : nullptr;
    // Nothing to do when the watch already fits: the same container, with an active subscription
    // exactly when there is a session to watch. A failed attempt leaves the subscription closed,
    // so the next update tries again.
    if (session == _configContainer && (session == nullptr) == !_configSubscription.isActive()) return;
    _configSubscription.close();
    _configContainer = nullptr;
    _config.reset();
    if (!session) return;
    try {
        // The callback holds a plain this, which is why the destructor closes the subscription.
        _configSubscription = session->listen(chatMapConfigProvider, [this](const auto&, const ChatMapConfigState& next) {
            _config = next;
            update();
        });
        _configContainer = session;
        // Takes the present value at once instead of waiting for the next change.
        _config = session->read(chatMapConfigProvider);
    } catch (const std::exception& error) {
        qCWarning(locationBubbleLog) << "map configuration unavailable:" << error.what();
        _configSubscription.close();
        _config = ChatMapConfigState{ChatMapConfigState::Status::failed, {}};
    }
}

void ChatLocationBubbleModel::update() {
    // Runs before publishing, so the getters are read against a configuration that fits the new
    // inputs.
    followConfig();
    _changes.publish();
}

void ChatLocationBubbleModel::tapCover() {
    if (!coverTappable()) return;
    // Both are read before the tap changes anything. On someone else's point the first tap finds
    // no configuration, so google is false and the tap only reveals; a later tap finds a Google
    // server and starts the image.
    const bool google = isGoogle();
    const std::optional<ChatMapConfigState> state = config();
    if (google && !state->config.staticPreviews) {
        if (_openable) emit openRequested();
        return;
    }
    if (configFailed() && _configContainer) {
        // Read again: a failed read is not retried on its own.
        _configContainer->invalidate(chatMapConfigProvider);
        _config = _configContainer->read(chatMapConfigProvider);
    }
    // Set before the signal, so a handler of revealRequested already finds the card revealed here.
    _revealedHere = true;
    if (!_revealed && _revealable) emit revealRequested();
    if (google && _point && !_loading) startPreview();
    update();
}

bool ChatLocationBubbleModel::stillCurrent(const Request& request) const {
    return request.generation == _generation && currentIdentity() == request.identity && request.identity == _sessionAtStart &&
           !_ended && !_retained && _point && _point->label() == request.label;
}

// The number is raised before the request copies it: going from 5 to 6 makes an answer still under
// way for 5 fail stillCurrent. Loading is published before the call because a QCoro task starts at
// once and may even finish within it, for instance when there is no session.
void ChatLocationBubbleModel::startPreview() {
    ++_generation;
    Request request{_generation, _sessionAtStart, _point->label()};
    _loading = true;
    _previewFailed = false;
    _changes.publish();
    runPreview(Self(this), std::move(request), *_point, _dark);
}

// Static, with its arguments taken by value, because the coroutine can outlive the card: the frame
// keeps its own copies, and self turns null when the card is destroyed.
QCoro::Task<void> ChatLocationBubbleModel::runPreview(Self self, Request request, ChatMapPoint point, bool dark) {
    const auto isCurrent = [self, request] { return self && self->stillCurrent(request); };
    QByteArray bytes;
    bool failed = false;
    try {
        state::ProviderContainer* session = self->sessionContainer();
        if (!session) throw std::runtime_error("no session");
        std::shared_ptr<network::ApiClient> api = session->read(auth::authApiClientProvider);
        QCoro::Task<QByteArray> asked = requestChatMapPreview(std::move(api), isCurrent, point, dark);
        bytes = co_await std::move(asked);
    } catch (const std::exception& error) {
        qCInfo(locationBubbleLog) << "map preview failed:" << error.what();
        failed = true;
    }
    // Must come before self is used again, as the card may have gone during the wait. A stale
    // answer leaves _loading alone, since restart or a newer request has already set it.
    if (!isCurrent()) co_return;
    QImage image;
    // Bytes that do not decode, including an empty answer, count as a failure just like an
    // exception.
    if (!failed && !image.loadFromData(bytes)) failed = true;
    if (failed) {
        self->_previewFailed = true;
    } else {
        self->_image = std::move(image);
        // Stored with the image so that showImage can refuse it for a point with another label.
        self->_imageLabel = request.label;
    }
    self->_loading = false;
    self->update();
}

}  // namespace trivalo::conversations
