#pragma once

#include "core/session/auth_state.h"
#include "core/state/subscription.h"
#include "features/profile/application/avatar_generation_controller.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::navigation {
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::profile {

// The image generation page of one signed-in session: the description, the preview, the last
// failure and the buttons' states, over the session's generator. Once another session (or none)
// is signed in, the page only says that its session ended.
class AvatarGenerationPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by openAvatarGenerationPage")
    Q_PROPERTY(bool sessionEnded READ sessionEnded NOTIFY sessionEndedChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY generationChanged)
    Q_PROPERTY(QVariant preview READ previewVariant NOTIFY generationChanged)  // a QImage, for AvatarPicture
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY generationChanged)
    Q_PROPERTY(QString error READ error NOTIFY generationChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY generationChanged)
    Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY generationChanged)
    Q_PROPERTY(bool canAccept READ canAccept NOTIFY generationChanged)
    Q_PROPERTY(QString generateLabel READ generateLabel NOTIFY generationChanged)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)

public:
    // `close` takes the page away, answering the accepted picture or nothing.
    AvatarGenerationPageModel(state::ProviderContainer& process, auth::AuthenticatedSessionIdentity identity,
                              std::function<void(std::optional<QByteArray>)> close, QObject* parent = nullptr);
    ~AvatarGenerationPageModel() override;

    bool sessionEnded() const { return _sessionEnded; }
    QString description() const;
    void setDescription(const QString& description);
    QImage preview() const { return _preview; }
    QVariant previewVariant() const { return QVariant::fromValue(_preview); }
    bool hasPreview() const { return !_preview.isNull(); }
    QString error() const;
    bool busy() const;
    bool canGenerate() const;
    bool canAccept() const;
    QString generateLabel() const;
    int maxLength() const { return static_cast<int>(AvatarGenerator::maxDescriptionLength); }

    Q_INVOKABLE void generate();
    // Closes the page with the preview as the new profile photo.
    Q_INVOKABLE void accept();
    // Closes the page answering nothing (its back button).
    Q_INVOKABLE void leave();

signals:
    void sessionEndedChanged();
    void generationChanged();

private:
    void followSession(const auth::AuthState& state);
    void takeState();

    auth::AuthenticatedSessionIdentity _identity;
    std::function<void(std::optional<QByteArray>)> _close;
    state::Subscription _generator;
    std::unique_ptr<AvatarGenerationController> _controller;  // none when the session was gone at once
    state::Subscription _session;
    bool _sessionEnded = false;
    QByteArray _previewBytes;
    QImage _preview;
};

// Pushes the generation page for `identity` and answers the PNG bytes the person accepted, or
// nothing when they left the page.
QCoro::Task<std::optional<QByteArray>> openAvatarGenerationPage(state::ProviderContainer& container,
                                                                navigation::Navigator& navigator,
                                                                const auth::AuthenticatedSessionIdentity& identity);

}  // namespace trivalo::profile
