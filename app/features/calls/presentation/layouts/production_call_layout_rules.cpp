/*
 * Decides how a call screen is arranged and measured from the platform, the size and what is on
 * show. The rules are plain functions of their arguments; the model keeps the inputs and works out
 * each derived value when it is read. The one piece of remembered state beyond the inputs is
 * whether the video chrome was left visible. Setters store a changed input and call changed(),
 * which settles that flag before publishing. The platform is read from the shared theme at
 * construction and then followed through its signal.
 */
#include "features/calls/presentation/layouts/production_call_layout_rules.h"

#include "core/theme/theme_bridge.h"

#include <algorithm>
#include <cmath>

namespace trivalo::calls {

using theme::TargetPlatform;

bool usesNativeMobileCallChrome(TargetPlatform platform) {
    return platform == TargetPlatform::android || platform == TargetPlatform::iOS;
}

bool usesFloatingCallChrome(TargetPlatform platform) {
    return usesNativeMobileCallChrome(platform) || platform == TargetPlatform::windows;
}

bool usesVideoFloatingChrome(TargetPlatform platform) {
    return usesFloatingCallChrome(platform) || usesNativeMobileCallChrome(platform);
}

TargetPlatform currentCallPlatform() {
    const auto* bridge = theme::ThemeBridge::shared();
    return bridge ? bridge->platform() : TargetPlatform::windows;
}

CallLayoutPlatform::CallLayoutPlatform(QObject* parent) : QObject(parent), _platform(currentCallPlatform()) {
    if (auto* bridge = theme::ThemeBridge::shared()) {
        connect(bridge, &theme::ThemeBridge::platformChanged, this, [this, bridge] {
            // Stored before publishing, because the three switches are computed from _platform
            // when read.
            _platform = bridge->platform();
            _changes.publish();
        });
    }
    _changes.start();
}

ProductionCallArrangement chooseProductionCallArrangement(bool showsVideo, bool mobilePlatform) {
    // Video wins over the platform: a phone showing video gets the video arrangement.
    if (showsVideo) return ProductionCallArrangement::video;
    return mobilePlatform ? ProductionCallArrangement::mobileVoice : ProductionCallArrangement::desktopVoice;
}

ProductionCallArrangement drawnProductionCallArrangement(ProductionCallArrangement chosen) {
    return chosen == ProductionCallArrangement::mobileVoice ? ProductionCallArrangement::desktopVoice : chosen;
}

AudioCallLayoutMetrics audioCallLayoutMetrics(double width, double height) {
    AudioCallLayoutMetrics m;
    // A width of exactly 520 is not compact.
    m.compact = width < 520;
    m.sideMargin = m.compact ? 20 : 32;
    m.topMargin = m.compact ? 20 : 36;
    m.bottomMargin = 24;
    // A height of 700 at full margins leaves 700 - 36 - 24 = 640. Heights too small for the
    // margins give 0, and so does an unbounded height, which would otherwise make the minimum
    // infinite.
    m.contentMinHeight = std::isfinite(height) ? std::max(0.0, height - m.topMargin - m.bottomMargin) : 0;
    m.haloGap = m.compact ? 20 : 28;
    m.controlsGap = m.compact ? 32 : 48;
    return m;
}

VideoCallLayoutMetrics videoCallLayoutMetrics(double width, double height, TargetPlatform platform) {
    VideoCallLayoutMetrics m;
    m.wide = width >= 900;
    m.outerMargin = m.wide ? 20 : 0;
    m.cornerRadius = m.wide ? 24 : 0;
    const bool phone = usesNativeMobileCallChrome(platform);
    // 4% of the height inside the margins, held to 24..32: on a phone with no outer margin, 700
    // gives 28, and 844 gives 33.76, cut to 32.
    m.bottomInset = phone ? std::clamp((height - 2 * m.outerMargin) * 0.04, 24.0, 32.0) : 0;
    // Leaves 24 beside the margins: width 390 gives 366, while 1000 gives 1000 - 40 - 24 = 936,
    // cut to 720. The lower bound keeps tiny widths from going negative.
    m.controlsWidth = std::clamp(width - 2 * m.outerMargin - 24, 0.0, 720.0);
    return m;
}

bool videoChromeMayHide(const VideoChromeInputs& in, TargetPlatform platform) {
    // The caller's mobilePlatform and the theme's platform must both say phone; either one alone
    // keeps the chrome in place.
    return in.mobilePlatform && !in.controlsRequired && usesNativeMobileCallChrome(platform) &&
           !in.accessibleNavigation && !in.hasMediaNotice && !in.hasNotice && !in.hasProgress;
}

ProductionCallLayoutModel::ProductionCallLayoutModel(QObject* parent)
    : QObject(parent), _platform(currentCallPlatform()) {
    if (auto* bridge = theme::ThemeBridge::shared()) {
        connect(bridge, &theme::ThemeBridge::platformChanged, this, [this, bridge] { setPlatform(bridge->platform()); });
    }
    _changes.start();
}

void ProductionCallLayoutModel::setPlatform(TargetPlatform platform) {
    if (_platform == platform) return;
    _platform = platform;
    changed();
}

void ProductionCallLayoutModel::changed() {
    // Whatever must stay in sight brings the chrome back, so a later notice never finds it hidden.
    if (_chrome.controlsRequired || _chrome.hasMediaNotice || _chrome.hasNotice || _chrome.hasProgress ||
        _chrome.accessibleNavigation) {
        // The flag stays set after the cause is gone: chrome hidden by a tap returns with a
        // notice, and remains after the notice clears until the next tap.
        _chromeVisible = true;
    }
    // Published after the flag is settled, so chromeShown is never read with the old visibility.
    _changes.publish();
}

// Setting an equal value does nothing, so a binding that writes the same value again neither
// publishes nor brings back hidden chrome. `field` may be a member of _chrome as well as of the
// model.
#define TRIVALO_LAYOUT_SETTER(Setter, field, Type)      \
    void ProductionCallLayoutModel::Setter(Type value) { \
        if (field == value) return;                      \
        field = value;                                   \
        changed();                                       \
    }

TRIVALO_LAYOUT_SETTER(setShowsVideo, _showsVideo, bool)
TRIVALO_LAYOUT_SETTER(setMobilePlatform, _chrome.mobilePlatform, bool)
TRIVALO_LAYOUT_SETTER(setLayoutWidth, _width, double)
TRIVALO_LAYOUT_SETTER(setLayoutHeight, _height, double)
TRIVALO_LAYOUT_SETTER(setControlsRequired, _chrome.controlsRequired, bool)
TRIVALO_LAYOUT_SETTER(setHasMediaNotice, _chrome.hasMediaNotice, bool)
TRIVALO_LAYOUT_SETTER(setHasNotice, _chrome.hasNotice, bool)
TRIVALO_LAYOUT_SETTER(setHasProgress, _chrome.hasProgress, bool)
TRIVALO_LAYOUT_SETTER(setAccessibleNavigation, _chrome.accessibleNavigation, bool)

#undef TRIVALO_LAYOUT_SETTER

namespace {

ProductionCallLayoutModel::Arrangement toModel(ProductionCallArrangement arrangement) {
    switch (arrangement) {
        case ProductionCallArrangement::video: return ProductionCallLayoutModel::Arrangement::Video;
        case ProductionCallArrangement::mobileVoice: return ProductionCallLayoutModel::Arrangement::MobileVoice;
        // Leaves the switch for the shared return below, which also covers a value outside the
        // enum.
        case ProductionCallArrangement::desktopVoice: break;
    }
    return ProductionCallLayoutModel::Arrangement::DesktopVoice;
}

}  // namespace

ProductionCallLayoutModel::Arrangement ProductionCallLayoutModel::arrangement() const {
    return toModel(chooseProductionCallArrangement(_showsVideo, _chrome.mobilePlatform));
}

// Differs from arrangement() for a phone voice call: that one reports MobileVoice, this one
// DesktopVoice.
ProductionCallLayoutModel::Arrangement ProductionCallLayoutModel::drawnArrangement() const {
    return toModel(drawnProductionCallArrangement(chooseProductionCallArrangement(_showsVideo, _chrome.mobilePlatform)));
}

void ProductionCallLayoutModel::toggleChrome() {
    // A refused tap leaves the flag alone, so it cannot hide the chrome later, once hiding is
    // allowed again.
    if (!chromeMayHide()) return;
    _chromeVisible = !_chromeVisible;
    // Publishes directly instead of through changed(): hiding is allowed only when none of the
    // conditions that force the chrome back hold.
    _changes.publish();
}

}  // namespace trivalo::calls
