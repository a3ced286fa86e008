/*
 * Runs the camera page from opening a camera through the shot and its review to the result.
 * Opening, capturing and closing are steps put on one serial queue, while the page itself changes
 * state at once. Each start or stop raises a generation number, and a start or capture step
 * compares it with the number it was queued under, again after its waits, so a late outcome is not
 * shown. Steps reach the page only through the shared session, which can outlive it.
 */
#include "features/conversations/presentation/camera/chat_camera_page_model.h"

#include "core/async/serial_queue.h"
#include "core/localization/ui_language.h"

#include <QImage>
#include <QPointer>

namespace trivalo::conversations {

namespace detail {

// What the camera chain's steps share with the page, kept alive by every queued step so that a
// step queued before the page went away still runs (and closes its camera).
struct CameraSession {
    ChatCameraOpener opener;
    QPointer<ChatCameraPageModel> page;
    // Cleared by the page's destructor. The QPointer alone would not do, as it turns null only in
    // QObject's destructor, after the page's own members are gone.
    bool mounted = true;
    bool paused = false;
    // Kept across restarts, so retry and retake ask for the same camera as before.
    bool preferOtherCamera = false;
    // Raised by startCamera and stopCamera. A capture only reads it, and so belongs to the start
    // that supplied its camera.
    int generation = 0;
    async::SerialQueue chain;

    // A queued step may act only while the page is on screen, nothing restarted or stopped the
    // camera since the step was queued, and the app is in front.
    bool current(int queuedAt) const { return mounted && page && generation == queuedAt && !paused; }

    // What a current step shows on the page.
    void hold(std::shared_ptr<ChatPhotoCamera> camera) { page->holdCamera(std::move(camera)); }
    void review(ChatCameraPhoto photo) { page->showPhoto(std::move(photo)); }
    void fail(std::exception_ptr failure) { page->showFailure(failure); }
};

namespace {

// The pointer is taken by value, so the camera lives until its close has finished. Null is
// accepted, as on the first start, when no camera is held.
QCoro::Task<void> closeQuietly(std::shared_ptr<ChatPhotoCamera> camera) {
    if (!camera) co_return;
    try {
        auto closing = camera->close();
        co_await closing;
    } catch (...) {
        // A camera that fails to close is gone as far as the page can tell.
    }
}

// The old camera is closed before the new one is opened.
QCoro::Task<void> startStep(std::shared_ptr<CameraSession> session, std::shared_ptr<ChatPhotoCamera> held, int generation) {
    auto closingHeld = closeQuietly(std::move(held));
    co_await closingHeld;
    // If the page stopped, restarted or paused during the close, no camera is opened for this
    // step.
    if (!session->current(generation)) co_return;
    std::shared_ptr<ChatPhotoCamera> camera;
    std::exception_ptr failure;
    try {
        auto opening = session->opener(session->preferOtherCamera);
        camera = co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A stale failure stays hidden, since it would overwrite the state of a newer start.
        if (session->current(generation)) session->fail(failure);
        co_return;
    }
    // The camera arrived too late, for example after the page was left. The page never received
    // it, so this step has to close it.
    if (!session->current(generation)) {
        auto closingLate = closeQuietly(std::move(camera));
        co_await closingLate;
        co_return;
    }
    session->hold(std::move(camera));
}

// The unnamed parameter keeps the session, and with it the queue, alive until the close ends, even
// when the page's destructor queued this step.
QCoro::Task<void> closeStep(std::shared_ptr<CameraSession>, std::shared_ptr<ChatPhotoCamera> camera) {
    auto closing = closeQuietly(std::move(camera));
    co_await closing;
}

QCoro::Task<void> captureStep(std::shared_ptr<CameraSession> session, std::shared_ptr<ChatPhotoCamera> camera, int generation) {
    if (!session->current(generation)) co_return;
    std::optional<ChatCameraPhoto> photo;
    std::exception_ptr failure;
    try {
        auto taking = camera->takePhoto();
        photo.emplace(co_await taking);
    } catch (...) {
        failure = std::current_exception();
    }
    // The stop or restart that voided this capture has taken the camera and closes it.
    if (!session->current(generation)) co_return;
    if (photo) {
        session->review(std::move(*photo));
    } else {
        // No photo means the catch block ran, so `failure` is set here.
        session->fail(failure);
    }
    // showPhoto and showFailure have both dropped the page's reference, so closing falls to this
    // step; retake and retry then open a camera afresh.
    auto closing = closeQuietly(std::move(camera));
    co_await closing;
}

}  // namespace
}  // namespace detail

namespace {

// Kept in one place because errorText recognises this case by comparing the text.
QString accessRefusedText() {
    return QStringLiteral(QT_TR_NOOP("Permita o acesso do Trivalo à câmera nas configurações do aparelho."));
}

}  // namespace

// Rethrows the failure to sort it by type. A null failure, a foreign exception or an unlisted code
// ends at the general text.
QString chatCameraErrorText(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const ChatCameraFailure& camera) {
        // Matches "access" anywhere in the code and in either case, so "CameraAccessDenied" would
        // count as a refusal.
        if (camera.code().toLower().contains(QStringLiteral("access"))) return accessRefusedText();
        if (camera.code() == QStringLiteral("NoCamera")) {
            return QStringLiteral(QT_TR_NOOP("Nenhuma câmera foi encontrada neste aparelho."));
        }
    } catch (...) {
    }
    return QStringLiteral(
        QT_TR_NOOP("Não foi possível usar a câmera. Confira se ela está disponível e tente novamente."));
}

ChatCameraPageModel::ChatCameraPageModel(Texts texts, ChatCameraOpener opener,
                                         std::shared_ptr<platform::AppLifecycle> lifecycle, ChatCameraPageHost host,
                                         QObject* parent)
    : QObject(parent),
      _texts(std::move(texts)),
      _lifecycle(std::move(lifecycle)),
      _host(std::move(host)),
      _session(std::make_shared<detail::CameraSession>()) {
    // The start step reads the opener and the page from the session, so both are set before
    // startCamera() queues it.
    _session->opener = std::move(opener);
    _session->page = this;
    if (_lifecycle) connect(_lifecycle.get(), &platform::AppLifecycle::stateChanged, this, &ChatCameraPageModel::onLifecycle);
    _changes.start();
    startCamera();
}

ChatCameraPageModel::~ChatCameraPageModel() {
    if (_lifecycle) disconnect(_lifecycle.get(), nullptr, this, nullptr);
    // Must come first: from here on, start and capture steps leave the page alone, while
    // stopCamera() still queues the close of a held camera.
    _session->mounted = false;
    stopCamera();
}

ChatCameraPageModel::Face ChatCameraPageModel::face() const {
    // The order decides: a photo wins over a camera, and an error shows only when there is
    // neither.
    if (_photo) return Face::Reviewing;
    if (_camera) return Face::Live;
    return _error ? Face::Failed : Face::Starting;
}

QString ChatCameraPageModel::title() const {
    return localization::translate(_photo ? QStringLiteral("Prévia da foto") : QStringLiteral("Câmera"));
}

QString ChatCameraPageModel::subtitle() const {
    return _texts.subtitleIsLabel ? localization::translate(_texts.subtitle) : _texts.subtitle;
}

QString ChatCameraPageModel::confirmLabel() const { return localization::translate(_texts.confirmLabel); }

QString ChatCameraPageModel::errorText() const {
    if (!_error) return {};
    // The one text here with an English form of its own; the others read as the table has them.
    if (*_error == accessRefusedText() && localization::UiLanguage::instance().english()) {
        return QStringLiteral("Allow Trivalo to use the camera in your device settings.");
    }
    return localization::translate(*_error);
}

bool ChatCameraPageModel::switchVisible() const { return !_photo && _camera && _camera->hasAlternative(); }

CameraFrameSource* ChatCameraPageModel::preview() const { return _camera ? _camera->preview() : nullptr; }

void ChatCameraPageModel::startCamera() {
    // Makes the earlier start and capture steps stale, including one that is waiting for its
    // camera.
    const int generation = ++_session->generation;
    std::shared_ptr<ChatPhotoCamera> held = std::move(_camera);
    _camera.reset();
    _error.reset();
    // A capture made stale by this start returns without reporting back, so the flag has to be
    // cleared here.
    _busy = false;
    _changes.publish();
    _session->chain.enqueue([session = _session, held, generation] { return detail::startStep(session, held, generation); });
}

// Raises the generation even with no camera held, so that one still being opened is closed on
// arrival. It neither clears _busy nor publishes; onLifecycle does both itself.
void ChatCameraPageModel::stopCamera() {
    ++_session->generation;
    std::shared_ptr<ChatPhotoCamera> held = std::move(_camera);
    _camera.reset();
    if (held) _session->chain.enqueue([session = _session, held] { return detail::closeStep(session, held); });
}

void ChatCameraPageModel::takeShot() {
    // _busy refuses a second shot until the first has ended or been voided.
    if (!_camera || _busy) return;
    const int generation = _session->generation;
    _busy = true;
    _changes.publish();
    // The camera is copied rather than moved, so the page stays live during the capture.
    _session->chain.enqueue([session = _session, camera = _camera, generation] {
        return detail::captureStep(session, camera, generation);
    });
}

void ChatCameraPageModel::retry() {
    if (face() == Face::Failed) startCamera();
}

void ChatCameraPageModel::retake() {
    if (!_photo) return;
    _photo.reset();
    _reviewPhoto->setImage({});
    // If the app is paused, this start step opens nothing; with the photo gone, resuming starts
    // the camera again.
    startCamera();
}

void ChatCameraPageModel::switchCamera() {
    // Switching during a capture would void the shot, so it is refused.
    if (!switchVisible() || _busy) return;
    _session->preferOtherCamera = !_session->preferOtherCamera;
    startCamera();
}

void ChatCameraPageModel::confirm() {
    if (_photo) finish(_photo);
}

void ChatCameraPageModel::cancel() { finish(std::nullopt); }

void ChatCameraPageModel::finish(std::optional<ChatCameraPhoto> photo) {
    // A second confirm or cancel is ignored. A call made while the page is not the current route
    // leaves _finished unset, so a later one can still succeed.
    if (_finished || !_host.isCurrentRoute || !_host.isCurrentRoute()) return;
    _finished = true;
    // Stored before the page closes, because the result is read once the route has left.
    _result = std::move(photo);
    if (_host.closePage) _host.closePage();
}

void ChatCameraPageModel::onLifecycle(platform::AppLifecycleState state) {
    using platform::AppLifecycleState;
    if (state == AppLifecycleState::paused || state == AppLifecycleState::hidden) {
        // When paused and hidden follow each other, only the first stops the camera.
        if (_session->paused) return;
        _session->paused = true;
        stopCamera();
        _busy = false;
        _changes.publish();
    } else if (state == AppLifecycleState::resumed && _session->paused) {
        _session->paused = false;
        // A photo under review stays; the camera opens again only for a new shot.
        if (!_photo) startCamera();
    }
}

void ChatCameraPageModel::holdCamera(std::shared_ptr<ChatPhotoCamera> camera) {
    _camera = std::move(camera);
    _changes.publish();
}

void ChatCameraPageModel::showPhoto(ChatCameraPhoto photo) {
    // The bytes are decoded before the next line moves the photo away.
    _reviewPhoto->setImage(QImage::fromData(photo.bytes()));
    _photo = std::move(photo);
    _busy = false;
    _camera.reset();
    _changes.publish();
}

void ChatCameraPageModel::showFailure(std::exception_ptr failure) {
    _error = chatCameraErrorText(failure);
    // With a camera still held, face() would answer Live and retry() would do nothing.
    _camera.reset();
    _busy = false;
    _changes.publish();
}

}  // namespace trivalo::conversations
