#pragma once

#include "core/async/clock.h"
#include "core/models/property_changes.h"
#include "core/theme/chat_palette_colors.h"
#include "core/theme/theme_colors.h"
#include "core/theme/trivalo_theme.h"
#include "core/theme/trivalo_ui_palette.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

namespace trivalo::theme {

// Which of the two built themes is shown.
enum class ThemeMode { system, light, dark };

// The dark theme whenever neon is active, whatever the mode; otherwise the mode decides,
// `system` following the platform.
bool showsDarkTheme(TrivaloUiLayout activeLayout, ThemeMode mode, bool platformDark);

// The theme as QML sees it: the singleton `Theme` of Trivalo.Core, whose properties screens
// bind to. It owns the app-level text scale and the 200 ms theme change: when the
// shown theme changes it moves from the old to the new values over that time, on the injected
// clock, so screens never animate colours themselves.
class ThemeBridge : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Theme)
  QML_SINGLETON
  Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
  Q_PROPERTY(QString layoutId READ layoutId NOTIFY layoutIdChanged)
  Q_PROPERTY(trivalo::theme::ThemeColors colors READ colors NOTIFY colorsChanged)
  Q_PROPERTY(QVariantMap chat READ chat NOTIFY chatChanged)
  // The same palette under the chat views' names, typed.
  Q_PROPERTY(trivalo::theme::ChatPaletteColors chatColors READ chatColors NOTIFY chatColorsChanged)
  Q_PROPERTY(QVariantMap components READ components NOTIFY componentsChanged)
  Q_PROPERTY(bool usesRoundedStyle READ usesRoundedStyle NOTIFY usesRoundedStyleChanged)
  Q_PROPERTY(bool usesPanoramaLayout READ usesPanoramaLayout NOTIFY usesPanoramaLayoutChanged)
  Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY cornerRadiusChanged)
  Q_PROPERTY(QColor outlineAccent READ outlineAccent NOTIFY outlineAccentChanged)
  Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY fieldFillChanged)
  Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY fontFamilyChanged)
  Q_PROPERTY(double textScale READ textScale NOTIFY textScaleChanged)
  Q_PROPERTY(int animationDuration READ animationDuration CONSTANT)
  // The platform the screens are drawn for. The desktop build draws as Windows (its toolbar, its
  // call pane, no phone docks); tests may draw another.
  Q_PROPERTY(bool windowsPlatform READ windowsPlatform NOTIFY platformChanged)
  Q_PROPERTY(bool mobilePlatform READ mobilePlatform NOTIFY platformChanged)

 public:
  static constexpr int kAnimationMs = 200;

  explicit ThemeBridge(async::Clock& clock, QObject* parent = nullptr);
  ~ThemeBridge() override;

  // The bridge every QML engine gets as `Theme`: the root's, set before any view loads. The
  // setter keeps ownership; an engine never deletes the bridge.
  static void setShared(ThemeBridge* bridge);
  static ThemeBridge* shared();
  static ThemeBridge* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  // Rebuilds both themes (layout, font or accent changed). The first call shows its theme at
  // once; later changes animate.
  void setThemes(TrivaloUiLayout layout, const TrivaloThemeData& light, const TrivaloThemeData& dark);
  void setMode(ThemeMode mode);
  void setPlatformDark(bool platformDark);
  // The size choice's factor; 1 keeps the platform's text size.
  void setTextScale(double factor);
  void setPlatform(TargetPlatform platform);

  // The theme on screen right now (part-way during a change) and the one being moved to.
  const TrivaloThemeData& shown() const { return _shown; }
  const TrivaloThemeData& target() const { return _target; }
  bool animating() const { return _timer != nullptr; }

  bool dark() const { return _shown.dark; }
  QString layoutId() const { return toWire(_layout); }
  ThemeColors colors() const;
  QVariantMap chat() const;
  ChatPaletteColors chatColors() const { return ChatPaletteColors::of(chatColorsOf(_shown)); }
  QVariantMap components() const;
  bool usesRoundedStyle() const { return paletteOf(_shown).usesRoundedStyle(); }
  bool usesPanoramaLayout() const { return paletteOf(_shown).usesPanoramaLayout(); }
  double cornerRadius() const { return paletteOf(_shown).cornerRadius; }
  QColor outlineAccent() const { return QColor::fromRgba(paletteOf(_shown).outlineAccent); }
  QColor fieldFill() const { return QColor::fromRgba(paletteOf(_shown).fieldFill); }
  // The family to draw with: the theme's when it is installed, else the default font's.
  QString fontFamily() const;
  double textScale() const { return _textScale; }
  int animationDuration() const { return kAnimationMs; }
  TargetPlatform platform() const { return _platform; }
  bool windowsPlatform() const { return _platform == TargetPlatform::windows; }
  bool mobilePlatform() const { return _platform == TargetPlatform::android || _platform == TargetPlatform::iOS; }

  // A font size after the app-level text scale. QML binds `size * Theme.textScale` instead:
  // a call would not re-evaluate when the scale changes.
  double scaled(double size) const { return size * _textScale; }

 signals:
  // The theme on screen moved (a new theme, or a step of the change to it).
  void themeChanged();
  void textScaleChanged();
  void darkChanged();
  void layoutIdChanged();
  void colorsChanged();
  void chatChanged();
  void chatColorsChanged();
  void componentsChanged();
  void usesRoundedStyleChanged();
  void usesPanoramaLayoutChanged();
  void cornerRadiusChanged();
  void outlineAccentChanged();
  void fieldFillChanged();
  void fontFamilyChanged();
  void platformChanged();

 private:
  void snap();
  void retarget();
  void tick();

  async::Clock& _clock;
  bool _hasThemes = false;
  TrivaloUiLayout _layout = TrivaloUiLayout::panoramaDark;
  TrivaloThemeData _light;
  TrivaloThemeData _dark;
  ThemeMode _mode = ThemeMode::system;
  bool _platformDark = false;
  double _textScale = 1.0;
  TargetPlatform _platform = TargetPlatform::windows;
  TrivaloThemeData _from;
  TrivaloThemeData _target;
  TrivaloThemeData _shown;
  QDateTime _startedAt;
  std::unique_ptr<async::Timer> _timer;
  models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::theme
