#pragma once

#include "core/async/completer.h"
#include "features/conversations/presentation/camera/camera_frame_source.h"
#include "features/conversations/presentation/camera/chat_camera_page_model.h"
#include "features/conversations/presentation/camera/chat_photo_camera.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace trivalo::conversations::testing {

// A small JPEG, so the review shows a real picture.
inline QByteArray jpegBytes(QColor colour = QColor(0x2e, 0x7d, 0x6b)) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The preview frame the fake cameras show: a striped test card.
inline QImage previewCard() {
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    const QColor stripes[] = {QColor("#d8d8d8"), QColor("#d8c840"), QColor("#40c8d8"), QColor("#40c040"),
                              QColor("#c040c0"), QColor("#c04040"), QColor("#4040c0")};
    for (int i = 0; i < 7; ++i) painter.fillRect(i * 640 / 7, 0, 640 / 7 + 1, 480, stripes[i]);
    return image;
}

// Every camera the page opens through `opener()`: how many are open, what each open asked for,
// and opens or captures held until the test answers them.
class CameraRig {
public:
    bool alternative = false;
    bool holdOpens = false;
    bool holdCaptures = false;
    std::exception_ptr openFailure;
    std::exception_ptr captureFailure;
    QByteArray photo = jpegBytes();
    QImage frame = previewCard();

    int open = 0;      // opened and not closed
    int maxOpen = 0;   // the most open at one time
    int opened = 0;
    int captures = 0;
    std::vector<bool> preferred;  // the flag of each open, in order
    std::deque<async::Completer<void>> pendingOpens;
    std::deque<async::Completer<void>> pendingCaptures;

    ChatCameraOpener opener() {
        return [this](bool preferOther) { return openCamera(this, preferOther); };
    }

    void answerOpen() {
        auto gate = pendingOpens.front();
        pendingOpens.pop_front();
        gate.complete();
    }
    void answerCapture() {
        auto gate = pendingCaptures.front();
        pendingCaptures.pop_front();
        gate.complete();
    }

private:
    class Camera final : public ChatPhotoCamera {
    public:
        explicit Camera(CameraRig* rig) : _rig(rig) { _preview.setImage(rig->frame); }
        CameraFrameSource* preview() override { return &_preview; }
        QCoro::Task<ChatCameraPhoto> takePhoto() override { return capture(_rig); }
        QCoro::Task<void> close() override {
            if (!_closed) --_rig->open;
            _closed = true;
            co_return;
        }
        bool hasAlternative() const override { return _rig->alternative; }

    private:
        CameraRig* _rig;
        CameraFrameSource _preview;
        bool _closed = false;
    };

    static QCoro::Task<std::unique_ptr<ChatPhotoCamera>> openCamera(CameraRig* rig, bool preferOther) {
        rig->preferred.push_back(preferOther);
        if (rig->holdOpens) {
            async::Completer<void> gate;
            rig->pendingOpens.push_back(gate);
            auto answered = gate.future();
            co_await answered;
        }
        if (rig->openFailure) std::rethrow_exception(rig->openFailure);
        ++rig->opened;
        rig->maxOpen = std::max(rig->maxOpen, ++rig->open);
        co_return std::make_unique<Camera>(rig);
    }

    static QCoro::Task<ChatCameraPhoto> capture(CameraRig* rig) {
        ++rig->captures;
        if (rig->holdCaptures) {
            async::Completer<void> gate;
            rig->pendingCaptures.push_back(gate);
            auto answered = gate.future();
            co_await answered;
        }
        if (rig->captureFailure) std::rethrow_exception(rig->captureFailure);
        co_return ChatCameraPhoto(rig->photo);
    }
};

// A camera page over a CameraRig, on a route the test says is current or not.
struct CameraPageHarness {
    async::FakeClock clock;
    CameraRig rig;
    std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
    bool onRoute = true;
    int closes = 0;

    static ChatCameraPageModel::Texts chatTexts() {
        return {QStringLiteral("Ana Souza"), false, QStringLiteral("Enviar foto"), ChatCameraPageModel::ConfirmIcon::Send};
    }
    static ChatCameraPageModel::Texts profileTexts() {
        return {QStringLiteral("Foto do perfil"), true, QStringLiteral("Usar como foto de perfil"),
                ChatCameraPageModel::ConfirmIcon::CheckMark};
    }

    // A page that leaves with its camera open queues the close, and a held open or capture waits
    // for the test: run and answer them all, so no step outlives the test and every camera the
    // pages opened ends closed.
    ~CameraPageHarness() {
        clock.pump();
        while (!rig.pendingOpens.empty() || !rig.pendingCaptures.empty()) {
            while (!rig.pendingOpens.empty()) rig.answerOpen();
            while (!rig.pendingCaptures.empty()) rig.answerCapture();
            clock.pump();
        }
        EXPECT_EQ(rig.open, 0) << "a camera left open after its page went away";
    }

    std::unique_ptr<ChatCameraPageModel> page(ChatCameraPageModel::Texts texts = chatTexts()) {
        return std::make_unique<ChatCameraPageModel>(std::move(texts), rig.opener(), lifecycle,
                                                     ChatCameraPageHost{[this] { return onRoute; },
                                                                        [this] {
                                                                            ++closes;
                                                                            onRoute = false;
                                                                        }});
    }
};

}  // namespace trivalo::conversations::testing
