/*
 * Turns the chosen layout, mode and platform brightness into the theme QML reads. The setters
 * store their input and call retarget(), which picks the light or dark theme and starts a timed
 * change; tick() then blends _from towards _target into _shown and announces each step. The theme
 * getters read _shown, so a screen sees part-way values during a change. One bridge, set through
 * setShared(), serves the QML engines.
 */
#include "core/theme/theme_bridge.h"

#include "core/theme/theme_fonts.h"

#include <QFont>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>

#include <chrono>

namespace trivalo::theme {

namespace {

// fromRgba keeps the alpha byte, which QColor's plain QRgb constructor drops.
QColor qc(QRgb argb) { return QColor::fromRgba(argb); }

// About one frame; the exact cadence does not matter because each step reads the clock.
constexpr std::chrono::milliseconds kFrame{16};

}  // namespace

bool showsDarkTheme(TrivaloUiLayout activeLayout, ThemeMode mode, bool platformDark) {
  // Tested before the mode, so neon with ThemeMode::light still gives true.
  if (activeLayout == TrivaloUiLayout::neon) return true;
  switch (mode) {
    case ThemeMode::light: return false;
    case ThemeMode::dark: return true;
    case ThemeMode::system: return platformDark;
  }
  // Reached only when mode holds none of the three named values.
  return platformDark;
}

ThemeBridge::ThemeBridge(async::Clock& clock, QObject* parent) : QObject(parent), _clock(clock) {
  // The getters have a usable theme before setThemes() is called: the light one of the default
  // layout.
  _light = TrivaloTheme::lightFor(_layout);
  _dark = TrivaloTheme::darkFor(_layout);
  _target = _shown = _from = _light;
  _changes.start();
}

ThemeBridge::~ThemeBridge() = default;

void ThemeBridge::setThemes(TrivaloUiLayout layout, const TrivaloThemeData& light, const TrivaloThemeData& dark) {
  _layout = layout;
  _light = light;
  _dark = dark;
  // The flag is read before it is set; otherwise the first call too would go through retarget()
  // and animate away from the constructor's theme.
  const bool first = !_hasThemes;
  _hasThemes = true;
  if (first) {
    snap();
    return;
  }
  retarget();
}

void ThemeBridge::setMode(ThemeMode mode) {
  if (_mode == mode) return;
  _mode = mode;
  // Under neon a new mode picks the same dark theme, so once themes are set retarget() finds
  // nothing to do.
  retarget();
}

void ThemeBridge::setPlatform(TargetPlatform platform) {
  if (_platform == platform) return;
  _platform = platform;
  emit platformChanged();
}

void ThemeBridge::setPlatformDark(bool platformDark) {
  if (_platformDark == platformDark) return;
  _platformDark = platformDark;
  retarget();
}

void ThemeBridge::setTextScale(double factor) {
  // Written as a negated test so that NaN is turned away together with zero and negative factors.
  if (!(factor > 0) || factor == _textScale) return;
  _textScale = factor;
  _changes.publish();
}

void ThemeBridge::snap() {
  _timer.reset();
  // All three become equal, so a later retarget() compares with, and starts from, what is shown
  // here.
  _target = _shown = _from = showsDarkTheme(_layout, _mode, _platformDark) ? _dark : _light;
  emit themeChanged();
  _changes.publish();
}

void ThemeBridge::retarget() {
  // Before the real themes arrive there is nothing on screen worth animating from.
  if (!_hasThemes) {
    snap();
    return;
  }
  const TrivaloThemeData& next = showsDarkTheme(_layout, _mode, _platformDark) ? _dark : _light;
  // An equal theme neither restarts a running change nor starts a new one.
  if (next == _target) return;
  // A change during a change starts from what is on screen, so nothing jumps.
  _from = _shown;
  _target = next;
  _startedAt = _clock.now();
  // A running timer is kept, and the new _startedAt alone restarts the progress. Turning back 100
  // ms into a change therefore takes a full 200 ms from the half-way colours.
  if (!_timer) _timer = _clock.createPeriodicTimer(kFrame, [this] { tick(); });
}

void ThemeBridge::tick() {
  const qint64 elapsed = _startedAt.msecsTo(_clock.now());
  // Progress is clamped to 0..1: 50 ms gives 0.25, 200 ms or more gives 1, and a clock that went
  // backwards gives 0. Late ticks skip ahead instead of lengthening the change.
  const double t = elapsed >= kAnimationMs ? 1.0 : (elapsed <= 0 ? 0.0 : double(elapsed) / kAnimationMs);
  if (t >= 1.0) {
    _shown = _target;
    // Dropped before the signal below, so listeners to the last step already see animating() as
    // false.
    _timer.reset();
  } else {
    _shown = lerpTheme(_from, _target, t);
  }
  emit themeChanged();
  _changes.publish();
}

ThemeColors ThemeBridge::colors() const { return ThemeColors::of(_shown); }

// The keys are the names QML looks up; a renamed one reads as undefined there.
QVariantMap ThemeBridge::chat() const {
  const TrivaloChatColors c = chatColorsOf(_shown);
  return {
      {"background", qc(c.background)}, {"surface", qc(c.surface)}, {"ownBubble", qc(c.ownBubble)},
      {"ownBorder", qc(c.ownBorder)}, {"incomingBubble", qc(c.incomingBubble)},
      {"incomingBorder", qc(c.incomingBorder)}, {"composerFill", qc(c.composerFill)},
      {"composerBorder", qc(c.composerBorder)}, {"accentContainer", qc(c.accentContainer)},
      {"accent", qc(c.accent)}, {"link", qc(c.link)}, {"ownText", qc(c.ownText)},
      {"ownMuted", qc(c.ownMuted)}, {"incomingText", qc(c.incomingText)}, {"mutedText", qc(c.mutedText)},
  };
}

QVariantMap ThemeBridge::components() const {
  const TrivaloThemeData& t = _shown;
  QVariantMap m{
      {"fabForeground", qc(t.floatingActionButton.foreground)},
      {"fabBackground", qc(t.floatingActionButton.background)},
      {"fabCircular", t.floatingActionButton.circular},
      {"navigationBarHeight", t.navigationBar.height},
      {"navigationBarBackground", qc(t.navigationBar.background)},
      {"navigationIndicator", qc(t.navigationBar.indicatorColor)},
      {"navigationLabelSize", t.navigationBar.labelSize},
      {"navigationSelectedLabel", qc(t.navigationBar.selectedLabelColor)},
      {"navigationLabel", qc(t.navigationBar.labelColor)},
      {"railBackground", qc(t.navigationRail.background)},
      {"railUnselectedIcon", qc(t.navigationRail.unselectedIconColor)},
      {"railSelectedIcon", qc(t.navigationRail.selectedIconColor)},
      {"appBarBackground", qc(t.appBar.background)},
      {"appBarTitle", qc(t.appBar.titleColor)},
      {"appBarTitleSize", t.appBar.titleSize},
      {"appBarTitleWeight", t.appBar.titleWeight},
      {"appBarTitleLetterSpacing", t.appBar.titleLetterSpacing},
      {"sheetBackground", qc(t.bottomSheet.background)},
      {"sheetTopRadius", t.bottomSheet.topRadius},
      {"popupColor", qc(t.popupMenu.color)},
      {"popupRadius", t.popupMenu.radius},
      {"cardColor", qc(t.card.color)},
      {"cardRadius", t.card.radius},
      {"cardBorder", qc(t.card.borderColor)},
      {"inputFill", qc(t.inputDecoration.fillColor)},
      {"inputRadius", t.inputDecoration.radius},
      {"chipRadius", t.chip.radius},
      {"iconButtonMinimumSize", t.iconButton.minimumSize},
      {"iconButtonRadius", t.iconButton.radius},
  };
  // These values are optional. An unset one leaves its key out, so QML reads undefined and not a
  // made-up colour or size.
  if (t.floatingActionButton.elevation) m.insert("fabElevation", *t.floatingActionButton.elevation);
  if (t.textButtonForeground) m.insert("textButtonForeground", qc(*t.textButtonForeground));
  if (t.outlinedButtonForeground) m.insert("outlinedButtonForeground", qc(*t.outlinedButtonForeground));
  return m;
}

QString ThemeBridge::fontFamily() const {
  // Empty when the theme names no family or the font database lacks it.
  if (const auto family = availableFamily(_shown.fontFamily)) return *family;
  return QGuiApplication::font().family();
}

namespace {

QPointer<ThemeBridge>& sharedBridge() {
  // QPointer clears itself when the bridge is destroyed, so shared() then returns null and not a
  // dangling pointer.
  static QPointer<ThemeBridge> bridge;
  return bridge;
}

}  // namespace

void ThemeBridge::setShared(ThemeBridge* bridge) { sharedBridge() = bridge; }

ThemeBridge* ThemeBridge::shared() { return sharedBridge().data(); }

ThemeBridge* ThemeBridge::create(QQmlEngine*, QJSEngine*) {
  ThemeBridge* bridge = sharedBridge().data();
  // An engine otherwise takes ownership of the object a singleton factory returns and would delete
  // the bridge with itself.
  if (bridge != nullptr) QQmlEngine::setObjectOwnership(bridge, QQmlEngine::CppOwnership);
  return bridge;
}

}  // namespace trivalo::theme
