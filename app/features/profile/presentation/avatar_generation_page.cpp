/*
 * Runs the page on which a signed-in user generates a profile picture, and hands the accepted
 * picture back to the caller. The controller's state reaches the view through takeState, and a
 * change of session through followSession; both end in change signals for the bindings. accept and
 * leave answer through the close function, which takes the route off the navigator and so ends the
 * wait in openAvatarGenerationPage.
 */
#include "features/profile/presentation/avatar_generation_page.h"

#include "core/navigation/navigator.h"
#include "core/session/session_guard.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"

#include <QPointer>

namespace trivalo::profile {

AvatarGenerationPageModel::AvatarGenerationPageModel(state::ProviderContainer& process,
                                                     auth::AuthenticatedSessionIdentity identity,
                                                     std::function<void(std::optional<QByteArray>)> close,
                                                     QObject* parent)
    : QObject(parent), _identity(std::move(identity)), _close(std::move(close)) {
    const auto sessions = process.read(auth::sessionScopeProvider);
    state::ProviderContainer* session = sessions ? sessions->container() : nullptr;
    // The controller is made only if the open session is still the one the page was opened for.
    // Otherwise it stays null, and the getters that read it fall back to empty or false values.
    if (session && sessions->identity() == _identity) {
        // Held, not only read: an unwatched generator may be swept away (and closed) meanwhile.
        _generator = session->listen(avatarGeneratorProvider, [](const auto&, const auto&) {});
        _controller = std::make_unique<AvatarGenerationController>(session->read(avatarGeneratorProvider),
                                                                   session->read(auth::sessionGuardProvider));
        connect(_controller.get(), &state::ControllerBase::stateChanged, this, &AvatarGenerationPageModel::takeState);
    }
    // This subscription is made on the process container, not on the session's, so it does not
    // depend on the session whose end it has to report.
    _session = process.listen(
        auth::sessionAuthStateProvider,
        [this](const std::optional<auth::AuthState>&, const auth::AuthState& state) { followSession(state); }, true);
}

AvatarGenerationPageModel::~AvatarGenerationPageModel() = default;

void AvatarGenerationPageModel::followSession(const auth::AuthState& state) {
    // Without a controller the page counts as ended whatever identity is signed in. With one, the
    // flag can also go back to false when the same identity returns.
    const bool ended = !_controller || state.sessionIdentity() != _identity;
    if (ended == _sessionEnded) return;
    _sessionEnded = ended;
    emit sessionEndedChanged();
    emit generationChanged();  // the buttons follow the session too
}

QString AvatarGenerationPageModel::description() const {
    return _controller ? _controller->state().description : QString();
}

void AvatarGenerationPageModel::setDescription(const QString& description) {
    if (_controller) _controller->setDescription(description);
}

QString AvatarGenerationPageModel::error() const {
    return _controller ? _controller->state().error.value_or(QString()) : QString();
}

bool AvatarGenerationPageModel::busy() const { return _controller && _controller->state().busy; }

bool AvatarGenerationPageModel::canGenerate() const {
    return !_sessionEnded && _controller && _controller->state().canGenerate();
}

bool AvatarGenerationPageModel::canAccept() const {
    return !_sessionEnded && _controller && _controller->accepted().has_value();
}

QString AvatarGenerationPageModel::generateLabel() const {
    return _controller ? _controller->state().generateLabel() : AvatarGenerationState{}.generateLabel();
}

void AvatarGenerationPageModel::generate() {
    if (canGenerate()) _controller->generate();
}

void AvatarGenerationPageModel::accept() {
    if (!canAccept() || !_close) return;
    // The function is copied because closing can destroy this model, and with it the member, while
    // the function is still running.
    const auto close = _close;
    close(_controller->accepted());
}

void AvatarGenerationPageModel::leave() {
    if (const auto close = _close) close(std::nullopt);
}

void AvatarGenerationPageModel::takeState() {
    const QByteArray& bytes = _controller->state().preview;
    // State changes also arrive when the picture is the same, for instance after an edit of the
    // description; comparing the bytes avoids decoding the PNG again.
    if (bytes != _previewBytes) {
        // The controller let only decodable bytes through; decoded once here for the view.
        _previewBytes = bytes;
        _preview = bytes.isEmpty() ? QImage() : QImage::fromData(bytes, "PNG");
    }
    emit generationChanged();
}

namespace {

QUrl page(const char* file) { return QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Profile/") + QLatin1String(file)); }

}  // namespace

QCoro::Task<std::optional<QByteArray>> openAvatarGenerationPage(state::ProviderContainer& container,
                                                                navigation::Navigator& navigator,
                                                                const auth::AuthenticatedSessionIdentity& identity) {
    // Everything taken from the arguments before the first wait.
    const QPointer<navigation::Navigator> held(&navigator);
    // The close function needs the route and the route needs the model, so an empty shared route
    // comes first and is filled once the model exists.
    const auto route = std::make_shared<navigation::Route>();
    auto model = std::make_unique<AvatarGenerationPageModel>(
        container, identity, [held, route](std::optional<QByteArray> picture) {
            // A route already off the navigator is left alone, so a second accept or leave does
            // nothing. The picture is handed over only while the page is the current one; with
            // another page above it, the route is removed without a result.
            if (!held || !held->contains(*route)) return;
            if (picture && held->isCurrent(*route))
                held->pop(QVariant(*picture));
            else
                held->removeRoute(*route);
        });
    *route = navigation::Route(QStringLiteral("avatar-generation"), page("AvatarGenerationPage.qml"),
                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
    QVariant result;
    try {
        auto shown = navigator.push(*route, navigation::sharePageModel(std::move(model)));
        result = co_await shown;
    } catch (...) {
        result = QVariant();
    }
    // The type is tested first because toByteArray would also convert other values, such as a
    // string.
    if (result.typeId() == QMetaType::QByteArray && !result.toByteArray().isEmpty()) co_return result.toByteArray();
    co_return std::nullopt;
}

}  // namespace trivalo::profile
