#pragma once

#include "core/navigation/route.h"
#include "core/theme/trivalo_ui_layout.h"
#include "features/settings/presentation/attachment_cache_tile_model.h"
#include "features/settings/presentation/save_received_media_tile_model.h"
#include "features/settings/presentation/voice_transcript_preference_tile_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace trivalo::navigation {
class Messenger;
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}
namespace trivalo::conversations {
class VoiceTranscriptAccount;
}

namespace trivalo::settings {

// Pushes the appearance screens onto the app's navigator, each with a view-model over the
// process providers of `container`, and lets each model go once its route has left the stack and
// the view has let go of it. Everything left is released with this object, which must go before
// the container. QML sees the root's instance as the `SettingsPages` singleton.
class SettingsPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The voice-transcript setting of the signed-in account.
    Q_PROPERTY(trivalo::settings::VoiceTranscriptPreferenceTileModel* voiceTranscripts READ voiceTranscripts CONSTANT)
    // Whether received photos and videos are copied into Pictures, for the signed-in account.
    Q_PROPERTY(trivalo::settings::SaveReceivedMediaTileModel* saveReceivedMedia READ saveReceivedMedia CONSTANT)
    // The size of the signed-in account's downloaded attachments, and their clear.
    Q_PROPERTY(trivalo::settings::AttachmentCacheTileModel* attachmentCache READ attachmentCache CONSTANT)

public:
    // `platformDark`: the platform's brightness, which the system theme follows.
    SettingsPages(state::ProviderContainer& container, navigation::Navigator& navigator,
                  navigation::Messenger& messenger, bool platformDark, QObject* parent = nullptr);
    ~SettingsPages() override;

    // The instance every QML engine gets; the setter keeps ownership.
    static void setShared(SettingsPages* pages);
    static SettingsPages* shared();
    static SettingsPages* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    Q_INVOKABLE void openAppearance();
    Q_INVOKABLE void openInterfaceGallery();
    void openInterfacePreview(theme::TrivaloUiLayout layout);
    // Takes the page showing `model` off the navigator (its back button).
    Q_INVOKABLE void close(QObject* model);

    VoiceTranscriptPreferenceTileModel* voiceTranscripts() const { return _transcriptTile.get(); }
    SaveReceivedMediaTileModel* saveReceivedMedia() const { return _saveReceivedMediaTile.get(); }
    AttachmentCacheTileModel* attachmentCache() const { return _attachmentCacheTile.get(); }

    // The model of a route still on the stack, else null.
    QObject* modelOf(const navigation::Route& route) const;

private:
    navigation::Route push(const QString& name, const QUrl& page, std::unique_ptr<QObject> model);
    void dropLeft();
    void followSessionTiles();

    state::ProviderContainer& _container;
    QPointer<navigation::Navigator> _navigator;
    QPointer<navigation::Messenger> _messenger;
    bool _platformDark = false;
    std::map<navigation::Route::Id, std::unique_ptr<QObject>> _models;
    // The tile reads the account: the account goes last.
    std::unique_ptr<conversations::VoiceTranscriptAccount> _transcriptAccount;
    std::unique_ptr<VoiceTranscriptPreferenceTileModel> _transcriptTile;
    std::unique_ptr<SaveReceivedMediaTileModel> _saveReceivedMediaTile;
    std::unique_ptr<AttachmentCacheTileModel> _attachmentCacheTile;
};

}  // namespace trivalo::settings
