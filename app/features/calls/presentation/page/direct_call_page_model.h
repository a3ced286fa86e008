#pragma once

#include "core/navigation/messenger.h"
#include "features/calls/application/call_media_controls.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/calls/presentation/page/direct_call_media_change_stall.h"
#include "features/calls/presentation/page/direct_call_picture.h"
#include "features/calls/presentation/page_controls/direct_call_controls_model.h"
#include "features/calls/presentation/screen_share/call_screen_panel_runtime.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::async {
class Clock;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::calls {

// How the page found the peer: through the callee's lookup (no cache), or through the ordinary
// sources in their order (the result is cached for the same session and peer).
struct DirectCallIdentityLookup {
    bool viaCallLookup = false;
    // The call lookup has settled (no longer loading).
    bool settled = true;
    std::optional<DirectCallPictureIdentity> found;
};

// What the page reads of the screen-share runtime presenting a controller for `callId`.
DirectCallScreenShareInputs directCallScreenShareInputs(const QString& callId, const CallScreenPanelFacts& facts,
                                                        quorvel::RTCVideoRenderer* renderer);

// The controls' inputs as the picture gives them.
DirectCallControlsInputs directCallControlsInputs(const DirectCallPicture& picture, theme::TargetPlatform platform);

// Where the page's reply with a message goes: the direct conversation with the caller.
class DirectCallReplySender {
public:
    virtual ~DirectCallReplySender() = default;
    // The conversation id of the direct conversation with `peerUserId` (created when missing).
    virtual QCoro::Task<QString> createDirect(QString peerUserId) = 0;
    virtual QCoro::Task<void> sendText(QString clientId, QString text, QString conversationId) = 0;
};

// Everything the page watches, behind one change signal: the providers in the app, fakes in tests.
class DirectCallPageSources : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DirectCallPageSources() override = default;

    // All the watched states but the identity and the language (the model adds those).
    virtual DirectCallPictureInputs inputs() const = 0;
    virtual QPointer<DirectCallController> controller() const = 0;
    // The session's media controls, or null.
    virtual QPointer<CallMediaControls> mediaControls() const = 0;
    virtual DirectCallIdentityLookup lookupIdentity(const auth::AuthenticatedSessionIdentity& session,
                                                    const QString& peerUserId,
                                                    const std::optional<QString>& lookupCallId) = 0;
    // Null when no session can send.
    virtual std::shared_ptr<DirectCallReplySender> replySender() const = 0;
    // The app is in front of the person; a change is announced through changed().
    virtual bool foreground() const { return true; }
    // The session's screen-share runtime as the panel uses it, for the call `callId` alone (for
    // any other call it presents nothing); null without a runtime or without a call. The same
    // object comes back while the runtime and the call id stay.
    virtual CallScreenPanelRuntime* screenRuntime(const QString& callId) {
        Q_UNUSED(callId);
        return nullptr;
    }
    // What the controls run; by default over the controller and the media controls only.
    virtual DirectCallControlActions controlActions() const {
        return directCallControlActions(controller(), mediaControls(), nullptr, nullptr, nullptr);
    }

signals:
    void changed();
};

// The providers' sources for the running app: the process container's current call, device and
// authentication states, the app's foreground state and, through the signed-in session's scope,
// the capture failure, the watchdog, the media controls, the conversations and the peer lookups.
std::unique_ptr<DirectCallPageSources> makeDirectCallPageSources(state::ProviderContainer& process,
                                                                 QObject* parent = nullptr);

// The pending back confirmation: title, text and the two buttons.
class DirectCallBackConfirmation {
    Q_GADGET
    QML_VALUE_TYPE(directCallBackConfirmation)
    Q_PROPERTY(bool open MEMBER open CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QString stayLabel MEMBER stayLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel MEMBER confirmLabel CONSTANT)
public:
    bool open = false;
    QString title;
    QString text;
    QString stayLabel;
    QString confirmLabel;
    DirectCallBackAction action = DirectCallBackAction::nothing;
    friend bool operator==(const DirectCallBackConfirmation&, const DirectCallBackConfirmation&) = default;
};

// The page's own fixed texts in the UI language.
class DirectCallPageTexts {
    Q_GADGET
    QML_VALUE_TYPE(directCallPageTexts)
    Q_PROPERTY(QString replyWithMessage MEMBER replyWithMessage CONSTANT)
    Q_PROPERTY(QString replySheetHeader MEMBER replySheetHeader CONSTANT)
    Q_PROPERTY(QStringList replies MEMBER replies CONSTANT)
    Q_PROPERTY(QString retryStart MEMBER retryStart CONSTANT)
    Q_PROPERTY(QString abandonStart MEMBER abandonStart CONSTANT)
public:
    QString replyWithMessage;
    QString replySheetHeader;
    QStringList replies;
    QString retryStart;
    QString abandonStart;
    static DirectCallPageTexts forLanguage(bool english);
    friend bool operator==(const DirectCallPageTexts&, const DirectCallPageTexts&) = default;
};

// The call page's view-model: one picture of the call re-derived on every change of what it
// watches, and the page's own flows (back, reply with a message, the start failure actions).
// The call route makes one per stay; the coordinator hands it the minimize or restore action.
class DirectCallPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the call route")
    Q_PROPERTY(trivalo::calls::DirectCallPicture picture READ picture NOTIFY pictureChanged)
    Q_PROPERTY(trivalo::calls::DirectCallPageTexts texts READ texts NOTIFY textsChanged)
    Q_PROPERTY(bool minimizeAvailable READ minimizeAvailable NOTIFY minimizeAvailableChanged)
    Q_PROPERTY(bool restoreAvailable READ restoreAvailable NOTIFY restoreAvailableChanged)
    Q_PROPERTY(bool layoutCanMinimize READ layoutCanMinimize NOTIFY pictureChanged)
    Q_PROPERTY(bool replying READ replying NOTIFY replyingChanged)
    Q_PROPERTY(bool replyEnabled READ replyEnabled NOTIFY replyEnabledChanged)
    Q_PROPERTY(bool replySheetOpen READ replySheetOpen NOTIFY replySheetOpenChanged)
    Q_PROPERTY(trivalo::calls::DirectCallBackConfirmation backConfirmation READ backConfirmation NOTIFY
                   backConfirmationChanged)
    Q_PROPERTY(trivalo::calls::DirectCallControlsModel* controls READ controls CONSTANT)
    // The shown call's screen-share runtime for its panels, or null.
    Q_PROPERTY(trivalo::calls::CallScreenPanelRuntime* screenRuntime READ screenRuntime NOTIFY screenRuntimeChanged)
    Q_PROPERTY(trivalo::navigation::Messenger* messenger READ messenger CONSTANT)

public:
    struct Dependencies {
        std::unique_ptr<DirectCallPageSources> sources;
        // The snack bars; may be null (then failures go to the log).
        QPointer<navigation::Messenger> messenger;
        // A fresh client message id (UUID v4) per new reply; the default draws one from QUuid.
        std::function<QString()> newClientId;
        // The time of the page's own waits; null takes callScreenClock(). Must outlive the model.
        async::Clock* clock = nullptr;
    };

    explicit DirectCallPageModel(Dependencies dependencies, QObject* parent = nullptr);
    ~DirectCallPageModel() override;

    const DirectCallPicture& picture() const { return _picture; }
    const DirectCallPageTexts& texts() const { return _texts; }
    DirectCallPageSources& sources() const { return *_sources; }
    // The row of controls, fed from every new picture.
    DirectCallControlsModel* controls() const { return _controls.get(); }
    CallScreenPanelRuntime* screenRuntime() const { return _screenRuntime; }
    navigation::Messenger* messenger() const { return _messenger; }

    // The coordinator's actions; an empty function takes one away.
    void setMinimizeAction(std::function<void()> minimize);
    void setRestoreAction(std::function<void()> restore);
    bool minimizeAvailable() const { return static_cast<bool>(_minimize); }
    bool restoreAvailable() const { return static_cast<bool>(_restore); }
    // The minimize action as the layout gets it: only for an accepted call not showing its end.
    bool layoutCanMinimize() const { return minimizeAvailable() && _picture.canMinimize; }

    bool replying() const { return _replying; }
    bool replyEnabled() const;
    bool replySheetOpen() const { return _replySheetOpen; }
    const DirectCallBackConfirmation& backConfirmation() const { return _confirmation; }

    // ---- the controller's operations (failures land in the controller's error) ----------------
    Q_INVOKABLE void cancelCall();
    Q_INVOKABLE void declineCall();
    Q_INVOKABLE void acceptCall();
    Q_INVOKABLE void endCall();
    Q_INVOKABLE void retryStartCall();
    Q_INVOKABLE void abandonStartCall();
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void restore();
    // The floating form's buttons.
    Q_INVOKABLE void toggleMicrophone();
    Q_INVOKABLE void floatingCameraAction();
    // The stage's thumbnail of the shared screen: shows it large.
    Q_INVOKABLE void showSharedScreen();

    // ---- back -----------------------------------------------------------------------------------
    // A back request on the route: ignored, minimizes, or opens the confirmation. Never pops the
    // route itself (the route refuses to be popped while it shows a call).
    Q_INVOKABLE void requestBack();
    // The confirmation's answer; false also for a dismissed dialog.
    Q_INVOKABLE void confirmBack(bool confirmed);

    // ---- reply with a message -------------------------------------------------------------------
    // Opens the sheet of quick replies for the incoming ringing call.
    Q_INVOKABLE void replyWithMessage();
    // One of the sheet's replies (in the language shown).
    Q_INVOKABLE void chooseReply(const QString& text);
    // The sheet closed without a choice.
    Q_INVOKABLE void dismissReplySheet();

    // The desktop pane's start and card for a space of `width` x `height`.
    Q_INVOKABLE double desktopPaneStart(double width, double height) const { return desktopCallPaneStart(width, height); }
    Q_INVOKABLE QRectF desktopPaneCard(double width, double height, bool showsVideo) const {
        return desktopCallPaneCard(width, height, showsVideo);
    }

    // Re-derives at once (the model also does so on every change of its sources).
    void refresh();

signals:
    void pictureChanged();
    void textsChanged();
    void minimizeAvailableChanged();
    void restoreAvailableChanged();
    void replyingChanged();
    void replyEnabledChanged();
    void replySheetOpenChanged();
    void backConfirmationChanged();
    void screenRuntimeChanged();

private:
    struct ReplyStart {
        auth::AuthenticatedSessionIdentity session;
        QString callId;
        QString callerUserId;
    };
    static QCoro::Task<void> runReply(QPointer<DirectCallPageModel> self, ReplyStart start, QString text);
    bool stillRinging(const ReplyStart& start) const;
    DirectCallPictureIdentity resolveIdentity(const DirectCallPictureInputs& inputs,
                                              const std::optional<QString>& peerUserId,
                                              const std::optional<QString>& lookupCallId);
    void setReplying(bool replying);
    void showSnackBar(const QString& text);
    void runOperation(const char* name, const std::function<async::Future<void>(DirectCallController&)>& operation);
    void followScreenRuntime(const QString& callId);
    // The shown call's shared screen stops before the call ends; the end never waits for it.
    void stopScreenSharing();
    static QCoro::Task<void> runScreenStep(QPointer<CallScreenPanelRuntime> runtime, const char* name,
                                           std::function<QCoro::Task<void>(CallScreenPanelRuntime&)> step);

    std::unique_ptr<DirectCallPageSources> _sources;
    std::unique_ptr<DirectCallControlsModel> _controls;
    DirectCallMediaChangeStall _mediaChangeStall;
    QPointer<navigation::Messenger> _messenger;
    std::function<QString()> _newClientId;
    std::function<void()> _minimize;
    std::function<void()> _restore;
    DirectCallPicture _picture;
    DirectCallPageTexts _texts;
    bool _replying = false;
    bool _replyEnabled = false;
    bool _replySheetOpen = false;
    std::optional<ReplyStart> _sheetFor;
    QHash<QPair<QString, QString>, QString> _replyClientIds;
    DirectCallBackConfirmation _confirmation;
    QPointer<CallScreenPanelRuntime> _screenRuntime;
    QMetaObject::Connection _screenChanges;
    // The app was in front at the last picture: a return to it re-reads the shared screen's state.
    bool _foreground = true;
    // The one-entry identity cache.
    std::optional<auth::AuthenticatedSessionIdentity> _identitySession;
    std::optional<QString> _identityPeerUserId;
    std::optional<DirectCallPictureIdentity> _cachedIdentity;
};

}  // namespace trivalo::calls
