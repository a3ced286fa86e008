/*
 * Declares a QML type with writable inputs and read-only results, where the results are worked out
 * from the inputs on each read. QML writes through the setters, and the notify signals tell
 * bindings when to read a result again. One input can move several results: remotePhase feeds the
 * remote video flag, the failure flag, the placeholder text and the accessible label. The platform
 * is an input too, but it is set from C++ and is no QML property.
 */
#pragma once

#include "core/models/property_changes.h"
#include "core/theme/trivalo_ui_palette.h"
#include "quorvel/video_renderer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::calls {

// What the video stage shows for the pictures it is given: whether the remote picture is drawn or
// its placeholder (with which text and glyph), whether the local preview or the camera notice is
// there, the scrims behind the chrome, and the stage's accessible label. Phases are the
// presentation states' names ("waiting", "attached", "unavailable", "failed", and for the local
// camera also "cameraUnavailable").
class ProductionVideoStageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString remotePhase READ remotePhase WRITE setRemotePhase NOTIFY remotePhaseChanged)
    Q_PROPERTY(trivalo::quorvel::RTCVideoRenderer* remoteRenderer READ remoteRenderer WRITE setRemoteRenderer NOTIFY
                   remoteRendererChanged)
    // The page's waiting text; empty for none.
    Q_PROPERTY(QString remoteStatus READ remoteStatus WRITE setRemoteStatus NOTIFY remoteStatusChanged)
    Q_PROPERTY(QString localPhase READ localPhase WRITE setLocalPhase NOTIFY localPhaseChanged)
    Q_PROPERTY(trivalo::quorvel::RTCVideoRenderer* localRenderer READ localRenderer WRITE setLocalRenderer NOTIFY
                   localRendererChanged)
    Q_PROPERTY(bool hasScreenView READ hasScreenView WRITE setHasScreenView NOTIFY hasScreenViewChanged)
    Q_PROPERTY(bool hasHeader READ hasHeader WRITE setHasHeader NOTIFY hasHeaderChanged)
    Q_PROPERTY(bool hasFooter READ hasFooter WRITE setHasFooter NOTIFY hasFooterChanged)

    Q_PROPERTY(bool showsRemoteVideo READ showsRemoteVideo NOTIFY showsRemoteVideoChanged)
    Q_PROPERTY(bool remoteFailed READ remoteFailed NOTIFY remoteFailedChanged)
    Q_PROPERTY(QString placeholderText READ placeholderText NOTIFY placeholderTextChanged)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY accessibleLabelChanged)
    Q_PROPERTY(bool showsLocalPreview READ showsLocalPreview NOTIFY showsLocalPreviewChanged)
    Q_PROPERTY(bool showsCameraNotice READ showsCameraNotice NOTIFY showsCameraNoticeChanged)
    Q_PROPERTY(bool showsTopScrim READ showsTopScrim NOTIFY showsTopScrimChanged)
    Q_PROPERTY(bool showsBottomScrim READ showsBottomScrim NOTIFY showsBottomScrimChanged)

public:
    explicit ProductionVideoStageModel(QObject* parent = nullptr);

    // Affects showsTopScrim() and showsBottomScrim(). The constructor ties it to the theme
    // bridge's platform changes when there is a bridge.
    void setPlatform(theme::TargetPlatform platform);

    QString remotePhase() const { return _remotePhase; }
    void setRemotePhase(const QString& value);
    // Null when none was set or when the renderer has been destroyed since; the model doesn't own
    // it.
    quorvel::RTCVideoRenderer* remoteRenderer() const { return _remoteRenderer; }
    void setRemoteRenderer(quorvel::RTCVideoRenderer* value);
    QString remoteStatus() const { return _remoteStatus; }
    void setRemoteStatus(const QString& value);
    QString localPhase() const { return _localPhase; }
    void setLocalPhase(const QString& value);
    quorvel::RTCVideoRenderer* localRenderer() const { return _localRenderer; }
    void setLocalRenderer(quorvel::RTCVideoRenderer* value);
    bool hasScreenView() const { return _hasScreenView; }
    void setHasScreenView(bool value);
    bool hasHeader() const { return _hasHeader; }
    void setHasHeader(bool value);
    bool hasFooter() const { return _hasFooter; }
    void setHasFooter(bool value);

    // Needs both the phase "attached" and a live renderer, so "attached" with a null renderer
    // still gives false.
    bool showsRemoteVideo() const;
    bool remoteFailed() const;
    // Failure text comes first, then remoteStatus, then a connecting text; the result doesn't
    // depend on whether the remote video is drawn.
    QString placeholderText() const;
    QString accessibleLabel() const;
    bool showsLocalPreview() const;
    bool showsCameraNotice() const;
    // Needs both a header and a platform for which usesVideoFloatingChrome() holds. The bottom
    // scrim follows the same rule with the footer.
    bool showsTopScrim() const;
    bool showsBottomScrim() const;

signals:
    void remotePhaseChanged();
    void remoteRendererChanged();
    void remoteStatusChanged();
    void localPhaseChanged();
    void localRendererChanged();
    void hasScreenViewChanged();
    void hasHeaderChanged();
    void hasFooterChanged();
    // The signals from here on belong to computed results. The setters emit none of them directly
    // and leave notification to _changes.publish().
    void showsRemoteVideoChanged();
    void remoteFailedChanged();
    void placeholderTextChanged();
    void accessibleLabelChanged();
    void showsLocalPreviewChanged();
    void showsCameraNoticeChanged();
    void showsTopScrimChanged();
    void showsBottomScrimChanged();

private:
    // Has no default here, so the constructor's initialiser list must set it.
    theme::TargetPlatform _platform;
    // The starting phase matches neither "attached" nor "failed", so a new model reports no remote
    // video and no failure, and placeholderText() gives the connecting text.
    QString _remotePhase = QStringLiteral("unavailable");
    QPointer<quorvel::RTCVideoRenderer> _remoteRenderer;
    QString _remoteStatus;
    QString _localPhase = QStringLiteral("unavailable");
    QPointer<quorvel::RTCVideoRenderer> _localRenderer;
    bool _hasScreenView = false;
    bool _hasHeader = false;
    bool _hasFooter = false;
    // Declared last, so it is built after the fields above and destroyed before them.
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::calls
