/*
 * Derives the Windows call layout's measures from its size and decides when hidden footer controls
 * come back. A setter that changes its value runs reconsider(), which may reveal the controls and
 * then publishes; toggleControls() is the one place that can hide them.
 */
#include "features/calls/presentation/layouts/windows_active_call_layout_model.h"

#include "core/localization/ui_language.h"

#include <algorithm>

namespace trivalo::calls {

WindowsActiveCallMetrics windowsActiveCallMetrics(double width, double height, bool video) {
    WindowsActiveCallMetrics m;
    m.narrow = width < 470;
    m.shortHeight = height < 480;
    // Either tight dimension shrinks the identity, while the side margin below looks at width
    // alone: 800 by 400 gives a 92 avatar but a margin of 16.
    const bool compactIdentity = m.narrow || m.shortHeight;
    m.avatarDiameter = compactIdentity ? 92 : 128;
    m.identityGap = compactIdentity ? 8 : 14;
    // A short layout gives the footer a larger share: 400 high allows 200, while 600 high allows
    // 282.
    m.footerMaxHeight = std::max(0.0, height * (m.shortHeight ? 0.5 : 0.47));
    m.footerSideMargin = m.narrow ? 8 : 16;
    m.footerVerticalMargin = video ? 3 : 6;
    return m;
}

WindowsActiveCallLayoutModel::WindowsActiveCallLayoutModel(QObject* parent) : QObject(parent) { _changes.start(); }

void WindowsActiveCallLayoutModel::reconsider() {
    // Hidden controls survive a resize, for example, but a new key differs from _previousKey and
    // reveals them. The key must be remembered after this test, or a new call would go unnoticed.
    if (!(_showsVideo && _layoutKey == _previousKey && !required())) _controlsVisible = true;
    _previousKey = _layoutKey;
    _changes.publish();
}

#define TRIVALO_WINDOWS_SETTER(Setter, field, Type)         \
    void WindowsActiveCallLayoutModel::Setter(Type value) { \
        if (field == value) return;                         \
        field = value;                                      \
        reconsider();                                       \
    }

TRIVALO_WINDOWS_SETTER(setShowsVideo, _showsVideo, bool)
TRIVALO_WINDOWS_SETTER(setLayoutKey, _layoutKey, const QString&)
TRIVALO_WINDOWS_SETTER(setControlsRequired, _controlsRequired, bool)
TRIVALO_WINDOWS_SETTER(setHasMediaNotice, _hasMediaNotice, bool)
TRIVALO_WINDOWS_SETTER(setHasNotice, _hasNotice, bool)
TRIVALO_WINDOWS_SETTER(setHasProgress, _hasProgress, bool)
TRIVALO_WINDOWS_SETTER(setLayoutWidth, _width, double)
TRIVALO_WINDOWS_SETTER(setLayoutHeight, _height, double)

#undef TRIVALO_WINDOWS_SETTER

QString WindowsActiveCallLayoutModel::stageToggleLabel() const {
    if (required()) return {};
    const bool english = localization::UiLanguage::instance().english();
    if (controlsShown()) return english ? QStringLiteral("Hide controls") : QStringLiteral("Ocultar controles");
    return english ? QStringLiteral("Show controls") : QStringLiteral("Mostrar controles");
}

void WindowsActiveCallLayoutModel::toggleControls() {
    // Only the video stage offers the toggle: nothing flipped in voice may hide the controls of a
    // later switch to video.
    if (required() || !_showsVideo) return;
    _controlsVisible = !_controlsVisible;
    _changes.publish();
}

}  // namespace trivalo::calls
