#pragma once

#include "core/async/completer.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/calls/presentation/page_controls/direct_call_controls.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace trivalo::navigation {
class Messenger;
}

namespace trivalo::calls {

class CallLocalAudioMuteController;
class CallLocalSpeakerphoneController;
class CallLocalVideoCameraController;
class CallMediaControls;
class DirectCallController;

// What the controls run. Each entry may be empty (then the control does nothing); the page binds
// them to the session's controllers with directCallControlActions, tests to fakes.
struct DirectCallControlActions {
    std::function<async::Future<void>()> cancel;
    std::function<async::Future<void>()> decline;
    std::function<async::Future<void>()> accept;
    std::function<async::Future<void>()> end;
    std::function<async::Future<void>()> retryStartCall;
    std::function<void()> abandonStartCall;

    std::function<async::Future<void>(DirectCallMediaMode)> requestMedia;
    std::function<async::Future<void>()> acceptMedia;
    std::function<async::Future<void>()> declineMedia;
    std::function<async::Future<void>()> synchronizeMedia;

    // Empty while the current call has no such controller.
    std::function<async::Future<void>(QString callId, bool muted)> setMicrophoneMuted;
    std::function<async::Future<void>(QString callId, bool on)> setSpeakerphoneOn;
    std::function<async::Future<void>(QString callId)> switchCamera;

    // Asks the shown call's screen sharing to stop without waiting; empty: nothing to stop.
    std::function<void()> stopScreenSharing;

    // The controller's current call id and whether it is accepted, for the camera's snack bar.
    std::function<std::optional<std::pair<QString, bool>>()> currentCall;
};

// Binds the actions to the session's objects; any of them may be null.
DirectCallControlActions directCallControlActions(QPointer<DirectCallController> controller,
                                                  QPointer<CallMediaControls> mediaControls,
                                                  QPointer<CallLocalAudioMuteController> muteController,
                                                  QPointer<CallLocalSpeakerphoneController> speakerphoneController,
                                                  QPointer<CallLocalVideoCameraController> cameraController);

// The call page's row of controls as QML draws it: an id-keyed list of DirectCallControl rows
// (keys stay stable from one picture to the next, so the dock keeps its buttons), the dock's
// flags, the more menu's open state and the media-change notice. Pressing a control runs its
// action here; no failure of an action ever leaves it.
class DirectCallControlsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the call page's view-model")
    Q_PROPERTY(trivalo::models::IdListModel* controls READ controls CONSTANT)
    // Showing the end: nothing is drawn.
    Q_PROPERTY(bool none READ none NOTIFY noneChanged)
    Q_PROPERTY(bool startFailure READ startFailure NOTIFY startFailureChanged)
    Q_PROPERTY(bool video READ video NOTIFY videoChanged)
    Q_PROPERTY(bool separateEndRow READ separateEndRow NOTIFY separateEndRowChanged)
    // The shown call's id; empty without a call.
    Q_PROPERTY(QString callId READ callId NOTIFY callIdChanged)
    // The more menu ("call-more-<call id>") and its one entry.
    Q_PROPERTY(bool moreMenuOpen READ moreMenuOpen NOTIFY moreMenuOpenChanged)
    Q_PROPERTY(QString moreMenuKey READ moreMenuKey NOTIFY moreMenuKeyChanged)
    Q_PROPERTY(QString moreMenuEntryLabel READ moreMenuEntryLabel NOTIFY moreMenuEntryLabelChanged)
    Q_PROPERTY(bool moreMenuEntryEnabled READ moreMenuEntryEnabled NOTIFY moreMenuEntryEnabledChanged)
    // The media-change notice; empty text when there is none.
    Q_PROPERTY(QString mediaNoticeText READ mediaNoticeText NOTIFY mediaNoticeTextChanged)
    Q_PROPERTY(bool mediaNoticeOverVideo READ mediaNoticeOverVideo NOTIFY mediaNoticeOverVideoChanged)

public:
    // Roles of `controls`: kind ("action", "mute", "speakerphone", "cameraSwitch", "audioOutput",
    // "screenAction", "moreMenu", "startFailure"), key, label, tooltip, icon (the standard icon's
    // name), glyph (its CallGlyphKind, None without one), iconKind (the app icon shown instead,
    // -1 when there is a glyph), glyphKey, busy,
    // destructive, prominent, overVideo, hasActive, active, actionEnabled, menuKey.
    explicit DirectCallControlsModel(QObject* parent = nullptr);
    ~DirectCallControlsModel() override;

    // The page's picture of the call and the peer's shown name (for the notice).
    void setInputs(DirectCallControlsInputs inputs, QString peerName);
    void setActions(DirectCallControlActions actions);
    // Where the snack bars of failed device changes go; may be null.
    void setMessenger(QPointer<navigation::Messenger> messenger);

    const DirectCallControlsInputs& inputs() const { return _inputs; }
    const DirectCallControlsRow& row() const { return _row; }

    // Runs the control with this key, if the row holds it and it is available now. The more
    // control opens or closes its menu.
    Q_INVOKABLE void trigger(const QString& key);
    // The more menu's entry ("request-call-audio"): closes the menu and asks for voice.
    Q_INVOKABLE void triggerMenuEntry(const QString& key);
    Q_INVOKABLE void closeMoreMenu();

    // The action of the last trigger, settled once it and its snack bar are done (tests wait on it).
    async::Future<void> lastRun() const { return _lastRun; }

    models::IdListModel* controls() const;
    bool none() const { return _row.none; }
    bool startFailure() const { return _row.startFailure; }
    bool video() const { return _row.video; }
    bool separateEndRow() const { return _row.separateEndRow; }
    QString callId() const;
    bool moreMenuOpen() const { return _moreMenuOpen; }
    QString moreMenuKey() const;
    QString moreMenuEntryLabel() const;
    bool moreMenuEntryEnabled() const;
    QString mediaNoticeText() const { return _notice.text; }
    bool mediaNoticeOverVideo() const { return _notice.overVideo; }

signals:
    void noneChanged();
    void startFailureChanged();
    void videoChanged();
    void separateEndRowChanged();
    void callIdChanged();
    void moreMenuOpenChanged();
    void moreMenuKeyChanged();
    void moreMenuEntryLabelChanged();
    void moreMenuEntryEnabledChanged();
    void mediaNoticeTextChanged();
    void mediaNoticeOverVideoChanged();

private:
    void rebuild();
    void run(std::function<async::Future<void>()> action, std::function<void(std::exception_ptr)> onFailure);

    struct Rows;
    std::unique_ptr<Rows> _rows;
    DirectCallControlsInputs _inputs;
    QString _peerName;
    DirectCallControlActions _actions;
    QPointer<navigation::Messenger> _messenger;
    DirectCallControlsRow _row;
    DirectCallMediaNotice _notice;
    bool _moreMenuOpen = false;
    async::Future<void> _lastRun = async::Future<void>::ready();
    models::PropertyChanges _changes{*this};
};

// The default avatar's texts: the initials of `name`, whether it shows the person icon instead,
// and its accessibility label in the interface language.
class DirectCallAvatarFallbackModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY initialsChanged)
    Q_PROPERTY(bool showsPersonIcon READ showsPersonIcon NOTIFY showsPersonIconChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY accessibleNameChanged)

public:
    explicit DirectCallAvatarFallbackModel(QObject* parent = nullptr);

    QString name() const { return _name; }
    void setName(const QString& name);
    QString initials() const;
    bool showsPersonIcon() const;
    QString accessibleName() const;

signals:
    void nameChanged();
    void initialsChanged();
    void showsPersonIconChanged();
    void accessibleNameChanged();

private:
    QString _name;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::calls
