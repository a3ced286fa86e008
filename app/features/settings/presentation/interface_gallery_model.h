#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/state/subscription.h"
#include "core/theme/appearance_preferences.h"
#include "core/theme/theme_colors.h"
#include "core/theme/trivalo_theme.h"
#include "core/theme/trivalo_ui_layout.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::settings {

// The brightness previews are drawn in: the theme preference's, the platform's for system.
bool previewsDark(theme::TrivaloThemePreference preference, bool platformDark);
// A layout's preview theme, without accent or font: neon is always dark.
theme::TrivaloThemeData previewTheme(theme::TrivaloUiLayout layout, bool dark);

// Where the neon preview's picture is bundled; empty when the build has none, so the preview
// keeps its plain background instead of failing to load it.
QUrl neonPicture();

// One row of the interface gallery: a layout with the swatch of its preview theme.
struct InterfaceRowItem {
    QString id;  // the wire id
    QString label;
    QString subtitle;
    bool active = false;
    QColor background;
    QColor outline;
    QColor incomingBubble;
    QColor incomingBorder;
    QColor ownBubble;
    QColor ownBorder;

    friend bool operator==(const InterfaceRowItem&, const InterfaceRowItem&) = default;
};

// The six layouts, the active one and the app default marked, each swatch in its preview theme.
// The container must outlive the model.
class InterfaceGalleryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings pages")
    Q_PROPERTY(trivalo::models::IdListModel* layouts READ layouts CONSTANT)

public:
    // `openPreview` pushes the preview page of a layout.
    InterfaceGalleryModel(state::ProviderContainer& container, bool platformDark,
                          std::function<void(theme::TrivaloUiLayout)> openPreview, QObject* parent = nullptr);
    ~InterfaceGalleryModel() override;

    models::IdListModel* layouts() const { return _layouts.get(); }
    const std::vector<InterfaceRowItem>& rows() const { return _layouts->items(); }

    Q_INVOKABLE void openPreview(const QString& layoutId);

private:
    void refresh();

    state::ProviderContainer& _container;
    bool _platformDark = false;
    std::function<void(theme::TrivaloUiLayout)> _openPreview;
    std::unique_ptr<models::IdListModelOf<InterfaceRowItem>> _layouts;
    std::vector<state::Subscription> _subscriptions;
};

// The preview of one layout in its own theme, with the button that applies it or goes back to the
// app default. The button acts only for the account the page was built for.
class InterfacePreviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings pages")
    Q_PROPERTY(QString layoutId READ layoutId CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(trivalo::theme::ThemeColors colors READ colors NOTIFY colorsChanged)
    Q_PROPERTY(QColor chatBackground READ chatBackground NOTIFY chatBackgroundChanged)
    Q_PROPERTY(QColor ownBubble READ ownBubble NOTIFY ownBubbleChanged)
    Q_PROPERTY(QColor ownBorder READ ownBorder NOTIFY ownBorderChanged)
    Q_PROPERTY(QColor ownText READ ownText NOTIFY ownTextChanged)
    Q_PROPERTY(QColor incomingBubble READ incomingBubble NOTIFY incomingBubbleChanged)
    Q_PROPERTY(QColor incomingBorder READ incomingBorder NOTIFY incomingBorderChanged)
    Q_PROPERTY(QColor incomingText READ incomingText NOTIFY incomingTextChanged)
    Q_PROPERTY(QUrl picture READ picture CONSTANT)
    // "none", "apply" or "restore".
    Q_PROPERTY(QString button READ button NOTIFY buttonChanged)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY buttonTextChanged)

public:
    enum class Button { none, apply, restore };

    // `close` takes the preview page off the navigator.
    InterfacePreviewModel(state::ProviderContainer& container, theme::TrivaloUiLayout layout, bool platformDark,
                          std::function<void()> close, QObject* parent = nullptr);
    ~InterfacePreviewModel() override;

    QString layoutId() const { return toWire(_layout); }
    QString title() const;
    bool dark() const { return _theme.dark; }
    theme::ThemeColors colors() const { return theme::ThemeColors::of(_theme); }
    QColor chatBackground() const { return QColor::fromRgba(chat().background); }
    QColor ownBubble() const { return QColor::fromRgba(chat().ownBubble); }
    QColor ownBorder() const { return QColor::fromRgba(chat().ownBorder); }
    QColor ownText() const { return QColor::fromRgba(chat().ownText); }
    QColor incomingBubble() const { return QColor::fromRgba(chat().incomingBubble); }
    QColor incomingBorder() const { return QColor::fromRgba(chat().incomingBorder); }
    QColor incomingText() const { return QColor::fromRgba(chat().incomingText); }
    QUrl picture() const { return _layout == theme::TrivaloUiLayout::neon ? neonPicture() : QUrl(); }
    Button buttonKind() const { return _button; }
    QString button() const;
    QString buttonText() const;

    // Selects the button's value and closes the page, unless the account changed since the page
    // was built: then nothing happens.
    Q_INVOKABLE void press();

signals:
    void titleChanged();
    void darkChanged();
    void colorsChanged();
    void chatBackgroundChanged();
    void ownBubbleChanged();
    void ownBorderChanged();
    void ownTextChanged();
    void incomingBubbleChanged();
    void incomingBorderChanged();
    void incomingTextChanged();
    void buttonChanged();
    void buttonTextChanged();

private:
    void refresh();
    theme::TrivaloChatColors chat() const { return theme::chatColorsOf(_theme); }

    state::ProviderContainer& _container;
    theme::TrivaloUiLayout _layout;
    bool _platformDark = false;
    std::function<void()> _close;
    std::optional<QString> _accountKey;
    theme::TrivaloThemeData _theme;
    Button _button = Button::none;
    std::vector<state::Subscription> _subscriptions;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::settings
