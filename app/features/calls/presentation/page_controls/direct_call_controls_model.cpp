/*
 * Turns the state of a call into an observable row of controls and turns a press on one of them
 * into an asynchronous call operation. New inputs or a language change lead to a rebuild, which
 * recomputes row and notice from the stored inputs, updates the list and then publishes. A press
 * travels the other way: its key is looked up in the current row, mapped to one of the stored
 * actions and started through one common runner that catches failures. The actions hold guarded
 * pointers, so they can outlive the objects they act on. A small separate model supplies the
 * fallback avatar's texts.
 */
#include "features/calls/presentation/page_controls/direct_call_controls_model.h"

#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "features/calls/application/call_media_controls.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/calls/data/call_local_audio_mute_controller.h"
#include "features/calls/data/call_local_speakerphone.h"
#include "features/calls/data/call_local_video_camera_controller.h"
#include "features/calls/presentation/controls/call_glyph_kind.h"

#include <QDebug>
#include <QMetaEnum>
#include <QVariant>

namespace trivalo::calls {

namespace {

using localization::ptEn;

// Gets the text by rethrowing the stored exception, the only standard way to look inside an
// exception_ptr. The pointer must not be null, because rethrowing a null one is undefined
// behaviour.
QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
        return QStringLiteral("an unknown failure");
    }
}

using Rows = models::IdListModelOf<DirectCallControl>;

// The standard icon a control is described with ("micOutlined" names MicOutlined).
std::optional<CallStandardIcon::Icon> standardIcon(const QString& name) {
    if (name.isEmpty()) return std::nullopt;
    // Only the first letter changes case: "callEnd" becomes "CallEnd". The result has to match an
    // enumerator of CallStandardIcon::Icon exactly, so renaming an enumerator breaks the lookup at
    // run time, not at compile time.
    const QByteArray key = (name.left(1).toUpper() + name.mid(1)).toLatin1();
    bool found = false;
    // The found flag decides, not the value: keyToValue also returns a number when the key is
    // unknown.
    const int value = QMetaEnum::fromType<CallStandardIcon::Icon>().keyToValue(key.constData(), &found);
    if (!found) return std::nullopt;
    return CallStandardIcon::Icon(value);
}

// An empty name, an unknown name and an icon without a glyph all end as CallGlyphKind::None, so
// the view gets a valid number in each case.
int glyphOf(const DirectCallControl& control) {
    const auto icon = standardIcon(control.icon);
    const auto glyph = icon ? callGlyphForIcon(*icon) : std::nullopt;
    return glyph ? int(*glyph) : int(CallGlyphKind::None);
}

// Same lookup as glyphOf but for the plain icon kinds, with -1 for no icon. The two are
// independent, so a control can have one, both or neither.
int plainIconOf(const DirectCallControl& control) {
    const auto icon = standardIcon(control.icon);
    const auto kind = icon ? callPlainIconKind(*icon) : std::nullopt;
    return kind ? *kind : -1;
}

// The role names are what the view binds to, and two differ from their fields: onVideo is read as
// "overVideo" and enabled as "actionEnabled". Glyph and iconKind are not stored in the control but
// worked out from its icon name on each read.
std::vector<Rows::Role> controlRoles() {
    using C = DirectCallControl;
    return {
        {"kind", [](const C& c) { return QVariant(toName(c.kind)); }},
        {"key", [](const C& c) { return QVariant(c.key); }},
        {"label", [](const C& c) { return QVariant(c.label); }},
        {"tooltip", [](const C& c) { return QVariant(c.tooltip); }},
        {"icon", [](const C& c) { return QVariant(c.icon); }},
        {"glyph", [](const C& c) { return QVariant(glyphOf(c)); }},
        {"iconKind", [](const C& c) { return QVariant(plainIconOf(c)); }},
        {"glyphKey", [](const C& c) { return QVariant(c.glyphKey); }},
        {"busy", [](const C& c) { return QVariant(c.busy); }},
        {"destructive", [](const C& c) { return QVariant(c.destructive); }},
        {"prominent", [](const C& c) { return QVariant(c.prominent); }},
        {"overVideo", [](const C& c) { return QVariant(c.onVideo); }},
        {"hasActive", [](const C& c) { return QVariant(c.hasActive); }},
        {"active", [](const C& c) { return QVariant(c.active); }},
        {"actionEnabled", [](const C& c) { return QVariant(c.enabled); }},
        {"menuKey", [](const C& c) { return QVariant(c.menuKey); }},
    };
}

}  // namespace

// Inside the class this name hides the alias Rows declared above, which is why the list type is
// written out in full here.
struct DirectCallControlsModel::Rows {
    models::IdListModelOf<DirectCallControl> list;
    // The key serves as a row's identity, so two controls in one row must not share a key. trigger
    // also relies on this, as it takes the first match.
    explicit Rows(QObject* parent) : list([](const DirectCallControl& c) { return c.key; }, controlRoles(), parent) {}
};

// Builds the actions from whichever objects exist. A null pointer leaves its group of actions
// empty, and the model copes with empty actions. stopScreenSharing is not set here, and an end
// press simply skips it while it is empty.
DirectCallControlActions directCallControlActions(QPointer<DirectCallController> controller,
                                                  QPointer<CallMediaControls> mediaControls,
                                                  QPointer<CallLocalAudioMuteController> muteController,
                                                  QPointer<CallLocalSpeakerphoneController> speakerphoneController,
                                                  QPointer<CallLocalVideoCameraController> cameraController) {
    DirectCallControlActions actions;
    // Each action reaches its object through the pointer at the time of the press: an object gone
    // since the row was built makes the press do nothing.
    auto onController = [controller](async::Future<void> (DirectCallController::*operation)()) {
        return [controller, operation]() {
            // data() is needed because QPointer has no operator for calling through a pointer to
            // member. A vanished controller yields an already completed future, so the caller sees
            // a success and reports nothing.
            return controller ? (controller.data()->*operation)() : async::Future<void>::ready();
        };
    };
    if (controller) {
        actions.cancel = onController(&DirectCallController::cancel);
        actions.decline = onController(&DirectCallController::decline);
        actions.accept = onController(&DirectCallController::accept);
        actions.end = onController(&DirectCallController::end);
        actions.retryStartCall = onController(&DirectCallController::retryStartCall);
        actions.abandonStartCall = [controller] {
            if (controller) controller->abandonStartCall();
        };
        // Returns the call id and whether that call is accepted, read from the controller at the
        // moment of asking and not when the actions were built. There is no value once the
        // controller is gone or has no call.
        actions.currentCall = [controller]() -> std::optional<std::pair<QString, bool>> {
            if (!controller || !controller->state().call) return std::nullopt;
            const DirectCallSession& call = *controller->state().call;
            return std::pair{call.callId, call.status == DirectCallStatus::accepted};
        };
    }
    if (mediaControls) {
        // request needs the wanted mode, so it cannot go through onMedia, which takes only
        // operations without arguments.
        actions.requestMedia = [mediaControls](DirectCallMediaMode mode) {
            return mediaControls ? mediaControls->request(mode) : async::Future<void>::ready();
        };
        auto onMedia = [mediaControls](async::Future<void> (CallMediaControls::*operation)()) {
            return [mediaControls, operation]() {
                return mediaControls ? (mediaControls.data()->*operation)() : async::Future<void>::ready();
            };
        };
        actions.acceptMedia = onMedia(&CallMediaControls::accept);
        actions.declineMedia = onMedia(&CallMediaControls::decline);
        actions.synchronizeMedia = onMedia(&CallMediaControls::synchronize);
    }
    if (muteController) {
        actions.setMicrophoneMuted = [muteController](QString callId, bool muted) {
            return muteController ? muteController->setMuted(callId, muted) : async::Future<void>::ready();
        };
    }
    if (speakerphoneController) {
        actions.setSpeakerphoneOn = [speakerphoneController](QString callId, bool on) {
            return speakerphoneController ? speakerphoneController->setSpeakerphoneEnabled(callId, on)
                                          : async::Future<void>::ready();
        };
    }
    if (cameraController) {
        actions.switchCamera = [cameraController](QString callId) {
            return cameraController ? cameraController->switchCamera(callId) : async::Future<void>::ready();
        };
    }
    return actions;
}

DirectCallControlsModel::DirectCallControlsModel(QObject* parent)
    : QObject(parent), _rows(std::make_unique<Rows>(this)) {
    // Labels are stored as finished text in the row, so a new language needs a full rebuild.
    // Passing this as the context object ends the connection together with the model.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this, [this] { rebuild(); });
    rebuild();
    _changes.start();
}

// Defined here because the unique_ptr needs the complete Rows type to delete it, and that type
// exists only in this file.
DirectCallControlsModel::~DirectCallControlsModel() = default;

models::IdListModel* DirectCallControlsModel::controls() const { return &_rows->list; }

void DirectCallControlsModel::setInputs(DirectCallControlsInputs inputs, QString peerName) {
    // Equal inputs stop here, so a page that sets its whole picture again causes neither a list
    // update nor a publish. The peer name is compared as well because the notice depends on it.
    if (inputs == _inputs && peerName == _peerName) return;
    _inputs = std::move(inputs);
    _peerName = std::move(peerName);
    rebuild();
}

// Takes effect with the next press and needs no rebuild, since the row does not depend on the
// actions. Operations already started work on their own copies.
void DirectCallControlsModel::setActions(DirectCallControlActions actions) { _actions = std::move(actions); }

void DirectCallControlsModel::setMessenger(QPointer<navigation::Messenger> messenger) {
    _messenger = std::move(messenger);
}

// Publishing comes last, so that whoever reacts to it reads a row, notice, menu state and list
// that belong together.
void DirectCallControlsModel::rebuild() {
    _row = directCallControls(_inputs);
    _notice = directCallMediaNotice(_inputs, _peerName);
    // The menu hangs on the more control: it closes when the control leaves the row or becomes
    // unavailable (a media operation started).
    const auto more = std::find_if(_row.controls.begin(), _row.controls.end(),
                                   [](const DirectCallControl& c) { return c.kind == DirectCallControlKind::moreMenu; });
    if (more == _row.controls.end() || !more->enabled) _moreMenuOpen = false;
    _rows->list.setItems(_row.controls);
    _changes.publish();
}

// No call gives an empty string, so a reader cannot tell a missing id from an empty one.
QString DirectCallControlsModel::callId() const { return _inputs.callId.value_or(QString()); }

QString DirectCallControlsModel::moreMenuKey() const {
    for (const DirectCallControl& control : _row.controls)
        if (control.kind == DirectCallControlKind::moreMenu) return control.menuKey;
    return {};
}

QString DirectCallControlsModel::moreMenuEntryLabel() const { return ptEn("Mudar para voz", "Switch to voice"); }

bool DirectCallControlsModel::moreMenuEntryEnabled() const {
    // Read from the inputs at each call, not from the row, so triggerMenuEntry can check it again
    // at the moment of the press.
    return !(_inputs.busy || _inputs.mediaOperationRunning);
}

void DirectCallControlsModel::closeMoreMenu() {
    if (!_moreMenuOpen) return;
    _moreMenuOpen = false;
    _changes.publish();
}

// Starts an action and sends both kinds of failure, a throw before any future exists and a future
// that fails later, to the same handler. The future kept in _lastRun completes normally in either
// case, so waiting on it tells when the run is over but not whether it worked. A newer run
// replaces _lastRun without stopping the older one.
void DirectCallControlsModel::run(std::function<async::Future<void>()> action,
                                  std::function<void(std::exception_ptr)> onFailure) {
    async::Completer<void> done;
    // Set before the action starts, so code reached from inside the action already finds this
    // run's future.
    _lastRun = done.future();
    async::Future<void> running = async::Future<void>::ready();
    try {
        running = action();
    } catch (...) {
        // Turning the throw into a failed future keeps the handling in one place below.
        running = async::Future<void>::failed(std::current_exception());
    }
    QPointer<DirectCallControlsModel> self(this);
    running.then([done]() mutable { done.complete(); },
                 [self, done, onFailure = std::move(onFailure)](std::exception_ptr error) mutable {
                     // Nothing may escape a control: the handler shows what the user must see and
                     // logs the rest, and a failing handler is logged too.
                     try {
                         // The model may be destroyed while the operation runs. The handler is
                         // then skipped and the error only logged.
                         if (self && onFailure) {
                             onFailure(error);
                         } else {
                             qWarning() << "calls: a call control failed:" << describe(error);
                         }
                     } catch (...) {
                         qWarning() << "calls: a call control's failure could not be handled:"
                                    << describe(std::current_exception());
                     }
                     // Reached after a handled, a logged and a failed handling alike. Without it a
                     // waiter on _lastRun would hang after a failure.
                     done.complete();
                 });
}

// Keys are matched against the current row first, so a press that arrives after its control has
// left the row does nothing. A key that is in the row but has no branch below is ignored too.
void DirectCallControlsModel::trigger(const QString& key) {
    const auto found = std::find_if(_row.controls.begin(), _row.controls.end(),
                                    [&](const DirectCallControl& c) { return c.key == key; });
    if (found == _row.controls.end()) return;
    const DirectCallControl control = *found;
    if (control.kind == DirectCallControlKind::moreMenu) {
        if (!control.enabled && !_moreMenuOpen) return;
        // A closed menu opens only if the control is enabled; an open one closes whether it is
        // enabled or not. With open = false and enabled = true the result is true, and with open =
        // true it is false.
        _moreMenuOpen = !_moreMenuOpen && control.enabled;
        _changes.publish();
        return;
    }
    // Both tests are needed because a busy control stays enabled.
    if (control.busy || !control.enabled) return;

    // The controller's own refusals already show as the page's error line; anything else is only
    // worth a log line.
    auto logged = [](std::exception_ptr error) {
        qWarning() << "calls: a call control failed:" << describe(error);
    };
    auto orReady = [](const std::function<async::Future<void>()>& action) {
        // Copies the action into the new function, so replacing the actions during the run cannot
        // pull it away. An empty action counts as finished at once.
        return [action]() { return action ? action() : async::Future<void>::ready(); };
    };

    if (key == QLatin1String("cancel-call")) {
        run(orReady(_actions.cancel), logged);
    } else if (key == QLatin1String("decline-call")) {
        run(orReady(_actions.decline), logged);
    } else if (key == QLatin1String("accept-call")) {
        run(orReady(_actions.accept), logged);
    } else if (key == QLatin1String("end-call")) {
        // Ending never waits for the shared screen, and its failure never stops the end.
        if (_actions.stopScreenSharing) {
            // Runs before the end action and is caught separately: an exception leaving here would
            // skip the end and keep the call going.
            try {
                _actions.stopScreenSharing();
            } catch (...) {
                qWarning() << "calls: stopping the shared screen failed:" << describe(std::current_exception());
            }
        }
        run(orReady(_actions.end), logged);
    } else if (key == QLatin1String("retry-start-call")) {
        run(orReady(_actions.retryStartCall), logged);
    } else if (key == QLatin1String("abandon-start-call")) {
        const auto abandon = _actions.abandonStartCall;
        // abandon is a plain synchronous call. Wrapping it lets run catch its exceptions and
        // complete _lastRun as for the other controls.
        run(
            [abandon]() {
                if (abandon) abandon();
                return async::Future<void>::ready();
            },
            logged);
    } else if (key == QLatin1String("synchronize-call-media")) {
        run(orReady(_actions.synchronizeMedia), logged);
    } else if (key == QLatin1String("accept-media-transition")) {
        run(orReady(_actions.acceptMedia), logged);
    } else if (key == QLatin1String("decline-media-transition")) {
        run(orReady(_actions.declineMedia), logged);
    } else if (key == QLatin1String("request-call-video")) {
        const auto request = _actions.requestMedia;
        run([request]() { return request ? request(DirectCallMediaMode::video) : async::Future<void>::ready(); },
            logged);
    } else if (key == QLatin1String("toggle-local-microphone")) {
        const auto setMuted = _actions.setMicrophoneMuted;
        // Unlike the controls above, a missing action or call id returns without a run, so
        // _lastRun keeps its earlier future.
        if (!setMuted || !_inputs.callId) return;
        const QString callId = *_inputs.callId;
        // The target is fixed at the press: with microphoneMuted false the request is for true.
        // Inputs that change while the operation runs do not flip it.
        const bool muted = !_inputs.microphoneMuted;
        QPointer<navigation::Messenger> messenger = _messenger;
        run([setMuted, callId, muted]() { return setMuted(callId, muted); },
            [messenger, logged](std::exception_ptr error) {
                try {
                    std::rethrow_exception(error);
                } catch (const CallLocalAudioMuteFailure&) {
                    // A mute failure with no messenger left is dropped without a log line, while
                    // other exceptions are logged.
                    if (!messenger) return;
                    messenger->hideCurrent();
                    messenger->showSnackBar(
                        ptEn("Não foi possível alterar o microfone.", "Could not switch microphones."));
                } catch (...) {
                    logged(std::current_exception());
                }
            });
    } else if (key == QLatin1String("toggle-local-speakerphone")) {
        const auto setOn = _actions.setSpeakerphoneOn;
        if (!setOn || !_inputs.callId) return;
        const QString callId = *_inputs.callId;
        const bool on = !_inputs.speakerphoneOn;
        QPointer<navigation::Messenger> messenger = _messenger;
        run([setOn, callId, on]() { return setOn(callId, on); },
            [messenger, logged](std::exception_ptr error) {
                // Shared by the two failure types caught below, which have separate catch clauses
                // but lead to the same message.
                auto show = [&] {
                    if (!messenger) return;
                    messenger->hideCurrent();
                    messenger->showSnackBar(
                        ptEn("Não foi possível alterar o alto-falante.", "Could not change the speaker."));
                };
                try {
                    std::rethrow_exception(error);
                } catch (const CallLocalSpeakerphoneControlFailure&) {
                    show();
                } catch (const CallLocalSpeakerphoneFailure&) {
                    show();
                } catch (...) {
                    logged(std::current_exception());
                }
            });
    } else if (key == QLatin1String("switch-local-camera")) {
        const auto switchCamera = _actions.switchCamera;
        if (!switchCamera || !_inputs.callId) return;
        const QString callId = *_inputs.callId;
        QPointer<navigation::Messenger> messenger = _messenger;
        // Copied so that the failure handler can ask for the call as it is when the switch fails,
        // which may be long after the press.
        const auto currentCall = _actions.currentCall;
        run([switchCamera, callId]() { return switchCamera(callId); },
            [messenger, logged, currentCall, callId](std::exception_ptr error) {
                try {
                    std::rethrow_exception(error);
                } catch (const CallLocalVideoCameraControlFailure& failure) {
                    // Other kinds of camera control failure end silently here, with neither a
                    // message nor a log line.
                    if (failure.kind() != CallLocalVideoCameraControlFailureKind::operation || !messenger) return;
                    const auto current = currentCall ? currentCall() : std::nullopt;
                    // The message appears only while the same call is still current and accepted.
                    // If the switch was pressed in call A and fails when call B is current, the
                    // ids differ and nothing is shown.
                    if (!current || current->first != callId || !current->second) return;
                    messenger->hideCurrent();
                    messenger->showSnackBar(ptEn("Não foi possível trocar a câmera.", "Could not switch cameras."));
                } catch (...) {
                    logged(std::current_exception());
                }
            });
    }
}

void DirectCallControlsModel::triggerMenuEntry(const QString& key) {
    // Requiring an open menu also absorbs a double press: the first one closes the menu, so the
    // second stops here.
    if (key != requestCallAudioKey || !_moreMenuOpen) return;
    // Closing comes before the enabled check, so choosing the entry while it is disabled still
    // closes the menu but requests nothing.
    _moreMenuOpen = false;
    _changes.publish();
    if (!moreMenuEntryEnabled()) return;
    const auto request = _actions.requestMedia;
    run([request]() { return request ? request(DirectCallMediaMode::audio) : async::Future<void>::ready(); },
        [](std::exception_ptr error) { qWarning() << "calls: a call control failed:" << describe(error); });
}

DirectCallAvatarFallbackModel::DirectCallAvatarFallbackModel(QObject* parent) : QObject(parent) {
    // The accessible name depends on the language but is not stored, so publishing is enough to
    // have it read again.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            [this] { _changes.publish(); });
    _changes.start();
}

void DirectCallAvatarFallbackModel::setName(const QString& name) {
    if (name == _name) return;
    _name = name;
    _changes.publish();
}

// Computed from the stored name on each read, so setName has no cached initials to refresh.
QString DirectCallAvatarFallbackModel::initials() const { return directCallInitials(_name); }

bool DirectCallAvatarFallbackModel::showsPersonIcon() const { return directCallAvatarShowsPersonIcon(_name); }

QString DirectCallAvatarFallbackModel::accessibleName() const {
    return ptEn("Avatar padrão do contacto", "Default contact avatar");
}

}  // namespace trivalo::calls
