#pragma once

#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "core/state/subscription.h"
#include "features/conversations/application/chat_map_config.h"
#include "features/conversations/domain/chat_map_point.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trivalo::auth {
class SessionScope;
}

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// What the preview area of a location card may show and load. Nothing about someone else's point
// leaves the app before the user taps the cover: only then (or at once for the user's own point,
// or when the embedding card already revealed it) is the map configuration watched, and a Google
// server needs one more tap before a static image is asked for. A card without an open action, a
// retained or ended one, or one whose session is no longer the one it was made in loads nothing.
//
// A static image holds only for the point label it was made for and is let go as soon as the
// label changes or the card goes. Each request carries a generation, raised by every request, by
// every change of point label, end or retained flag, by a change of session and by removal; an
// answer of an older generation changes nothing.
class ChatLocationBubbleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The card's inputs.
    Q_PROPERTY(QString pointContent READ pointContent WRITE setPointContent NOTIFY pointContentChanged)
    Q_PROPERTY(bool ended READ ended WRITE setEnded NOTIFY endedChanged)
    Q_PROPERTY(bool retained READ retained WRITE setRetained NOTIFY retainedChanged)
    Q_PROPERTY(bool mine READ mine WRITE setMine NOTIFY mineChanged)
    Q_PROPERTY(bool revealed READ revealed WRITE setRevealed NOTIFY revealedChanged)
    Q_PROPERTY(bool openable READ openable WRITE setOpenable NOTIFY openableChanged)
    Q_PROPERTY(bool revealable READ revealable WRITE setRevealable NOTIFY revealableChanged)
    // The theme is dark: a static image is asked for in its dark form.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

    Q_PROPERTY(bool mayLoad READ mayLoad NOTIFY mayLoadChanged)
    Q_PROPERTY(bool wantsMap READ wantsMap NOTIFY wantsMapChanged)
    Q_PROPERTY(bool showTileMap READ showTileMap NOTIFY showTileMapChanged)
    Q_PROPERTY(bool showImage READ showImage NOTIFY showImageChanged)
    Q_PROPERTY(QString coverLabel READ coverLabel NOTIFY coverLabelChanged)
    Q_PROPERTY(bool coverTappable READ coverTappable NOTIFY coverTappableChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool previewFailed READ previewFailed NOTIFY previewFailedChanged)
    Q_PROPERTY(bool revealedHere READ revealedHere NOTIFY revealedHereChanged)
    // The static image to show (a QImage), null unless showImage.
    Q_PROPERTY(QVariant image READ imageVariant NOTIFY imageChanged)

public:
    // QML's instances use the container given to setSharedContainer.
    explicit ChatLocationBubbleModel(QObject* parent = nullptr);
    // `process` is the app's process container (the session scope is found there).
    explicit ChatLocationBubbleModel(state::ProviderContainer* process, QObject* parent = nullptr);
    ~ChatLocationBubbleModel() override;

    // The process container every card made by QML reads from; the root sets it before any card
    // is made and clears it before the container goes.
    static void setSharedContainer(state::ProviderContainer* container);
    static state::ProviderContainer* sharedContainer();

    QString pointContent() const { return _pointContent; }
    void setPointContent(const QString& content);
    bool ended() const { return _ended; }
    void setEnded(bool ended);
    bool retained() const { return _retained; }
    void setRetained(bool retained);
    bool mine() const { return _mine; }
    void setMine(bool mine);
    bool revealed() const { return _revealed; }
    void setRevealed(bool revealed);
    bool openable() const { return _openable; }
    void setOpenable(bool openable);
    bool revealable() const { return _revealable; }
    void setRevealable(bool revealable);
    bool dark() const { return _dark; }
    void setDark(bool dark);

    bool mayLoad() const;
    bool wantsMap() const;
    bool showTileMap() const;
    bool showImage() const;
    QString coverLabel() const;
    bool coverTappable() const { return mayLoad() && !_loading; }
    bool loading() const { return _loading; }
    bool previewFailed() const { return _previewFailed; }
    bool revealedHere() const { return _revealedHere; }
    // The decoded image held, shown or not (tests look).
    QImage heldImage() const { return _image; }
    QVariant imageVariant() const { return QVariant::fromValue(showImage() ? _image : QImage()); }

    // Whether the configuration is watched for this card now (tests look).
    bool watchesConfig() const { return _configSubscription.isActive(); }
    int generation() const { return _generation; }

    // The tap on the cover: reveals, retries a failed read, asks for the static image, or hands a
    // Google server without static images over to the details page (openRequested).
    Q_INVOKABLE void tapCover();
    // Whether a header of this width and text scale has room for the live status beside the title.
    Q_INVOKABLE bool statusBesideTitle(double width, double textScale) const;

signals:
    void pointContentChanged();
    void endedChanged();
    void retainedChanged();
    void mineChanged();
    void revealedChanged();
    void openableChanged();
    void revealableChanged();
    void darkChanged();
    void mayLoadChanged();
    void wantsMapChanged();
    void showTileMapChanged();
    void showImageChanged();
    void coverLabelChanged();
    void coverTappableChanged();
    void loadingChanged();
    void previewFailedChanged();
    void revealedHereChanged();
    void imageChanged();

    void openRequested();
    void revealRequested();

private:
    using Self = QPointer<ChatLocationBubbleModel>;
    struct Request {
        int generation = 0;
        std::optional<auth::AuthenticatedSessionIdentity> identity;
        QString label;
    };

    std::optional<auth::AuthenticatedSessionIdentity> currentIdentity() const;
    state::ProviderContainer* sessionContainer() const;
    std::optional<ChatMapConfigState> config() const;
    bool configFailed() const;
    bool isGoogle() const;
    bool stillCurrent(const Request& request) const;
    // A new point label, end or retained flag, or session: older answers no longer count.
    void restart();
    void dropImage();
    void followConfig();
    void update();
    void startPreview();
    static QCoro::Task<void> runPreview(Self self, Request request, ChatMapPoint point, bool dark);

    state::ProviderContainer* _process = nullptr;
    QPointer<auth::SessionScope> _scope;
    std::optional<auth::AuthenticatedSessionIdentity> _sessionAtStart;
    QString _pointContent;
    std::optional<ChatMapPoint> _point;
    bool _ended = false;
    bool _retained = false;
    bool _mine = false;
    bool _revealed = false;
    bool _openable = false;
    bool _revealable = false;
    bool _dark = false;

    bool _revealedHere = false;
    bool _loading = false;
    bool _previewFailed = false;
    int _generation = 0;
    QImage _image;
    QString _imageLabel;

    state::Subscription _configSubscription;
    state::ProviderContainer* _configContainer = nullptr;
    std::optional<ChatMapConfigState> _config;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
