#pragma once

#include "core/async/completer.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/state/subscription.h"
#include "core/theme/appearance_preferences.h"
#include "core/theme/trivalo_ui_layout.h"
#include "features/settings/presentation/chat_wallpaper_gallery_model.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::navigation {
class Messenger;
}
namespace trivalo::state {
class ProviderContainer;
}
namespace trivalo::theme {
class AppearanceController;
}

namespace trivalo::settings {

// One theme card: light, dark or system (the id is the preference's member name).
struct ThemeCardItem {
    QString id;
    QString label;
    QString accessibleName;
    bool selected = false;
    bool enabled = true;

    friend bool operator==(const ThemeCardItem&, const ThemeCardItem&) = default;
};

// One accent disc (the id is the accent's member name).
struct AccentChoiceItem {
    QString id;
    QString label;
    QColor color;
    // The check mark's colour on this disc: white on a colour estimated dark, black otherwise.
    QColor checkColor;
    bool selected = false;

    friend bool operator==(const AccentChoiceItem&, const AccentChoiceItem&) = default;
};

// One row of the size or the font sheet: the id is the size's member name or the font's id; the
// text is the size's label or the font's family.
struct SheetChoiceItem {
    QString id;
    QString text;
    bool selected = false;

    friend bool operator==(const SheetChoiceItem&, const SheetChoiceItem&) = default;
};

// The appearance page: theme, accent, wallpaper panel, text size and font. It keeps no choice of
// its own: every value is read from the process providers (theme preference, active layout,
// appearance preferences, local history owner) each time one of them changes, and every choice is
// written through their controllers. The container must outlive the model.
class AppearancePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings pages")
    Q_PROPERTY(QString layoutId READ layoutId NOTIFY layoutIdChanged)
    Q_PROPERTY(QString themePreference READ themePreference NOTIFY themePreferenceChanged)
    Q_PROPERTY(bool neonActive READ neonActive NOTIFY neonActiveChanged)
    Q_PROPERTY(QString themeNote READ themeNote NOTIFY themeNoteChanged)
    Q_PROPERTY(QString accent READ accent NOTIFY accentChanged)
    Q_PROPERTY(trivalo::models::IdListModel* themeCards READ themeCards CONSTANT)
    Q_PROPERTY(trivalo::models::IdListModel* accents READ accents CONSTANT)
    Q_PROPERTY(trivalo::models::IdListModel* sizes READ sizes CONSTANT)
    Q_PROPERTY(trivalo::models::IdListModel* fonts READ fonts CONSTANT)
    Q_PROPERTY(QString sizeLabel READ sizeLabel NOTIFY sizeLabelChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY fontFamilyChanged)
    Q_PROPERTY(bool showsWallpaper READ showsWallpaper NOTIFY showsWallpaperChanged)
    Q_PROPERTY(QString wallpaperUserId READ wallpaperUserId NOTIFY wallpaperUserIdChanged)
    Q_PROPERTY(trivalo::settings::ChatWallpaperGalleryModel* wallpaperGallery READ wallpaperGallery
                   NOTIFY wallpaperGalleryChanged)
    Q_PROPERTY(bool sizeSheetOpen READ sizeSheetOpen NOTIFY sizeSheetOpenChanged)
    Q_PROPERTY(bool fontSheetOpen READ fontSheetOpen NOTIFY fontSheetOpenChanged)

public:
    // The compact wallpaper gallery of an account.
    using WallpaperGalleryFactory = std::function<std::unique_ptr<ChatWallpaperGalleryModel>(const QString& userId)>;

    // `messenger` shows refused saves; `platformDark` is the platform's brightness, which the
    // system theme follows; `makeWallpaperGallery` (may be empty: no gallery) makes the wallpaper
    // panel's gallery for the history owner, afresh whenever the owner changes.
    AppearancePageModel(state::ProviderContainer& container, QPointer<navigation::Messenger> messenger,
                        bool platformDark, WallpaperGalleryFactory makeWallpaperGallery = {},
                        QObject* parent = nullptr);
    ~AppearancePageModel() override;

    // How many theme cards share a row at `width`: as many as fit at 5.6 times the scaled 14-px
    // text plus 16, with 8 between them, from 1 to 3.
    static int themeCardColumns(double width, double textScale);
    Q_INVOKABLE int cardColumns(qreal width, qreal textScale) const { return themeCardColumns(width, textScale); }

    QString layoutId() const { return toWire(_layout); }
    QString themePreference() const { return theme::themePreferenceName(_preference); }
    bool neonActive() const { return _layout == theme::TrivaloUiLayout::neon; }
    QString themeNote() const;
    QString accent() const { return theme::accentName(_appearance.accent); }
    models::IdListModel* themeCards() const { return _themeCards.get(); }
    models::IdListModel* accents() const { return _accents.get(); }
    models::IdListModel* sizes() const { return _sizes.get(); }
    models::IdListModel* fonts() const { return _fonts.get(); }
    QString sizeLabel() const;
    QString fontFamily() const { return theme::fontFamily(_appearance.font); }
    bool showsWallpaper() const { return !_ownerUserId.isEmpty(); }
    QString wallpaperUserId() const { return _ownerUserId; }
    ChatWallpaperGalleryModel* wallpaperGallery() const { return _wallpaperGallery.get(); }
    bool sizeSheetOpen() const { return _sizeSheetOpen; }
    bool fontSheetOpen() const { return _fontSheetOpen; }

    // Taps. A tap on a disabled card, or with an unknown name, does nothing.
    Q_INVOKABLE void chooseTheme(const QString& preference);
    Q_INVOKABLE void chooseAccent(const QString& accent);
    Q_INVOKABLE void openSizeSheet();
    Q_INVOKABLE void chooseSize(const QString& size);
    // Takes the account's controller as it is now: a font chosen after the account changed is
    // dropped, so it never lands in the next account's preferences.
    Q_INVOKABLE void openFontSheet();
    Q_INVOKABLE void chooseFont(const QString& fontId);
    // Close a sheet without a choice. Each acts on its own sheet only: a sheet's close may be
    // reported after the other sheet has opened.
    Q_INVOKABLE void dismissSizeSheet();
    Q_INVOKABLE void dismissFontSheet();

signals:
    void layoutIdChanged();
    void themePreferenceChanged();
    void neonActiveChanged();
    void themeNoteChanged();
    void accentChanged();
    void sizeLabelChanged();
    void fontFamilyChanged();
    void showsWallpaperChanged();
    void wallpaperUserIdChanged();
    void wallpaperGalleryChanged();
    void sizeSheetOpenChanged();
    void fontSheetOpenChanged();

private:
    void refresh();
    theme::AppearanceController& appearanceController();
    // Runs a save; a refusal shows the page's message while the page lives. Never fails.
    void saveChoice(const async::Future<void>& save);

    state::ProviderContainer& _container;
    QPointer<navigation::Messenger> _messenger;
    bool _platformDark = false;
    theme::TrivaloUiLayout _layout = theme::TrivaloUiLayout::panoramaDark;
    theme::TrivaloThemePreference _preference = theme::TrivaloThemePreference::system;
    theme::AppearancePreferences _appearance;
    QString _ownerUserId;
    WallpaperGalleryFactory _makeWallpaperGallery;
    std::unique_ptr<ChatWallpaperGalleryModel> _wallpaperGallery;
    bool _sizeSheetOpen = false;
    bool _fontSheetOpen = false;
    QPointer<theme::AppearanceController> _fontSheetController;
    std::unique_ptr<models::IdListModelOf<ThemeCardItem>> _themeCards;
    std::unique_ptr<models::IdListModelOf<AccentChoiceItem>> _accents;
    std::unique_ptr<models::IdListModelOf<SheetChoiceItem>> _sizes;
    std::unique_ptr<models::IdListModelOf<SheetChoiceItem>> _fonts;
    std::vector<state::Subscription> _subscriptions;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::settings
