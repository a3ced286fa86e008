/*
 * Turns the inputs a page sets (phases, renderers, status text and chrome flags) into the answers
 * a video stage binds to. Setters store a changed value and call _changes.publish(), while the
 * answers are computed from the stored fields on each read, so there is no derived copy to keep in
 * step. The platform arrives separately, from the theme bridge, and matters only to the scrims.
 */
#include "features/calls/presentation/layouts/production_video_stage_model.h"

#include "core/localization/ui_language.h"
#include "core/theme/theme_bridge.h"
#include "features/calls/presentation/layouts/production_call_layout_rules.h"

namespace trivalo::calls {

using localization::ptEn;

ProductionVideoStageModel::ProductionVideoStageModel(QObject* parent)
    : QObject(parent), _platform(currentCallPlatform()) {
    // Without a shared bridge the model keeps the platform that currentCallPlatform() gave it
    // until setPlatform() is called. Passing this as the context drops the connection when the
    // model is destroyed.
    if (auto* bridge = theme::ThemeBridge::shared()) {
        connect(bridge, &theme::ThemeBridge::platformChanged, this, [this, bridge] { setPlatform(bridge->platform()); });
    }
    _changes.start();
}

void ProductionVideoStageModel::setPlatform(theme::TargetPlatform platform) {
    if (_platform == platform) return;
    _platform = platform;
    _changes.publish();
}

// The equality test stops a repeated write from publishing, so a binding that writes back the same
// value can't loop.
#define TRIVALO_STAGE_SETTER(Setter, field, Type)        \
    void ProductionVideoStageModel::Setter(Type value) { \
        if (field == value) return;                      \
        field = value;                                   \
        _changes.publish();                              \
    }

TRIVALO_STAGE_SETTER(setRemotePhase, _remotePhase, const QString&)
TRIVALO_STAGE_SETTER(setRemoteRenderer, _remoteRenderer, quorvel::RTCVideoRenderer*)
TRIVALO_STAGE_SETTER(setRemoteStatus, _remoteStatus, const QString&)
TRIVALO_STAGE_SETTER(setLocalPhase, _localPhase, const QString&)
TRIVALO_STAGE_SETTER(setLocalRenderer, _localRenderer, quorvel::RTCVideoRenderer*)
TRIVALO_STAGE_SETTER(setHasScreenView, _hasScreenView, bool)
TRIVALO_STAGE_SETTER(setHasHeader, _hasHeader, bool)
TRIVALO_STAGE_SETTER(setHasFooter, _hasFooter, bool)

#undef TRIVALO_STAGE_SETTER

bool ProductionVideoStageModel::showsRemoteVideo() const {
    // The phase alone is not enough: _remoteRenderer is a QPointer and turns null when the
    // renderer is destroyed.
    return _remotePhase == QLatin1String("attached") && _remoteRenderer;
}

bool ProductionVideoStageModel::remoteFailed() const { return _remotePhase == QLatin1String("failed"); }

QString ProductionVideoStageModel::placeholderText() const {
    // A failed picture says so whatever the page's waiting text claims.
    if (remoteFailed()) return localization::translate(QStringLiteral("Vídeo indisponível"));
    if (!_remoteStatus.isEmpty()) return _remoteStatus;
    return ptEn(QStringLiteral("A ligar o vídeo…"), QStringLiteral("Connecting video…"));
}

// A shared screen wins even while remote video is drawn, and the page's status is used only when
// neither is there.
QString ProductionVideoStageModel::accessibleLabel() const {
    if (_hasScreenView) return localization::translate(QStringLiteral("Tela compartilhada"));
    if (showsRemoteVideo()) return localization::translate(QStringLiteral("Vídeo remoto"));
    if (!_remoteStatus.isEmpty()) return _remoteStatus;
    return ptEn(QStringLiteral("A aguardar vídeo remoto"), QStringLiteral("Waiting for the other person's video"));
}

bool ProductionVideoStageModel::showsLocalPreview() const {
    return _localPhase == QLatin1String("attached") && _localRenderer;
}

// Tests the same field as showsLocalPreview() for a different phase, so the two can't both be
// true; layoutVideoSurface() counts on that.
bool ProductionVideoStageModel::showsCameraNotice() const { return _localPhase == QLatin1String("cameraUnavailable"); }

bool ProductionVideoStageModel::showsTopScrim() const { return _hasHeader && usesVideoFloatingChrome(_platform); }

bool ProductionVideoStageModel::showsBottomScrim() const { return _hasFooter && usesVideoFloatingChrome(_platform); }

}  // namespace trivalo::calls
