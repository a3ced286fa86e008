#include "features/settings/presentation/appearance_page_model.h"

#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/state/provider_container.h"
#include "core/theme/appearance_providers.h"
#include "core/theme/interface_catalog_providers.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/settings/presentation/appearance_texts.h"
#include "features/settings/presentation/chat_wallpaper_gallery_model.h"

#include <algorithm>
#include <cmath>

namespace trivalo::settings {
namespace {

using localization::translate;
using theme::AppearanceAccent;
using theme::AppearanceFont;
using theme::AppearanceSize;
using theme::TrivaloThemePreference;

constexpr TrivaloThemePreference cardOrder[] = {TrivaloThemePreference::light, TrivaloThemePreference::dark,
                                                TrivaloThemePreference::system};

QString cardLabel(TrivaloThemePreference preference) {
    switch (preference) {
    case TrivaloThemePreference::light: return appearance_texts::light;
    case TrivaloThemePreference::dark: return appearance_texts::dark;
    case TrivaloThemePreference::system: break;
    }
    return appearance_texts::automatic;
}

// "Tema Claro" in Portuguese, "Light theme" in English: the word order differs, so the name is
// put together per language rather than translated as one text.
QString cardAccessibleName(TrivaloThemePreference preference) {
    const QString label = translate(cardLabel(preference));
    if (localization::UiLanguage::instance().english()) return label + QStringLiteral(" theme");
    return translate(appearance_texts::themePanel) + u' ' + label;
}

theme::ThemeMode modeFor(TrivaloThemePreference preference) {
    switch (preference) {
    case TrivaloThemePreference::light: return theme::ThemeMode::light;
    case TrivaloThemePreference::dark: return theme::ThemeMode::dark;
    case TrivaloThemePreference::system: break;
    }
    return theme::ThemeMode::system;
}

// The toolkit's estimate: light when (L + 0.05)² exceeds 0.15.
bool estimatedDark(QRgb color) {
    const double luminance = theme::relativeLuminance(color);
    return (luminance + 0.05) * (luminance + 0.05) <= 0.15;
}

std::optional<TrivaloThemePreference> preferenceFromName(const QString& name) {
    for (const TrivaloThemePreference preference : cardOrder) {
        if (theme::themePreferenceName(preference) == name) return preference;
    }
    return std::nullopt;
}

}  // namespace

AppearancePageModel::AppearancePageModel(state::ProviderContainer& container, QPointer<navigation::Messenger> messenger,
                                         bool platformDark, WallpaperGalleryFactory makeWallpaperGallery,
                                         QObject* parent)
    : QObject(parent),
      _container(container),
      _messenger(std::move(messenger)),
      _platformDark(platformDark),
      _makeWallpaperGallery(std::move(makeWallpaperGallery)),
      _themeCards(std::make_unique<models::IdListModelOf<ThemeCardItem>>(
          [](const ThemeCardItem& item) { return item.id; },
          std::vector<models::IdListModelOf<ThemeCardItem>::Role>{
              {"preference", [](const ThemeCardItem& item) { return QVariant(item.id); }},
              {"label", [](const ThemeCardItem& item) { return QVariant(item.label); }},
              {"accessibleName", [](const ThemeCardItem& item) { return QVariant(item.accessibleName); }},
              {"selected", [](const ThemeCardItem& item) { return QVariant(item.selected); }},
              {"available", [](const ThemeCardItem& item) { return QVariant(item.enabled); }},
          })),
      _accents(std::make_unique<models::IdListModelOf<AccentChoiceItem>>(
          [](const AccentChoiceItem& item) { return item.id; },
          std::vector<models::IdListModelOf<AccentChoiceItem>::Role>{
              {"accent", [](const AccentChoiceItem& item) { return QVariant(item.id); }},
              {"label", [](const AccentChoiceItem& item) { return QVariant(item.label); }},
              {"color", [](const AccentChoiceItem& item) { return QVariant(item.color); }},
              {"checkColor", [](const AccentChoiceItem& item) { return QVariant(item.checkColor); }},
              {"selected", [](const AccentChoiceItem& item) { return QVariant(item.selected); }},
          })),
      _sizes(std::make_unique<models::IdListModelOf<SheetChoiceItem>>(
          [](const SheetChoiceItem& item) { return item.id; },
          std::vector<models::IdListModelOf<SheetChoiceItem>::Role>{
              {"choice", [](const SheetChoiceItem& item) { return QVariant(item.id); }},
              {"caption", [](const SheetChoiceItem& item) { return QVariant(item.text); }},
              {"selected", [](const SheetChoiceItem& item) { return QVariant(item.selected); }},
          })),
      _fonts(std::make_unique<models::IdListModelOf<SheetChoiceItem>>(
          [](const SheetChoiceItem& item) { return item.id; },
          std::vector<models::IdListModelOf<SheetChoiceItem>::Role>{
              {"choice", [](const SheetChoiceItem& item) { return QVariant(item.id); }},
              {"caption", [](const SheetChoiceItem& item) { return QVariant(item.text); }},
              {"selected", [](const SheetChoiceItem& item) { return QVariant(item.selected); }},
          })) {
    const auto changed = [this](const auto&, const auto&) { refresh(); };
    _subscriptions.push_back(_container.listen(theme::themeControllerProvider, changed));
    _subscriptions.push_back(_container.listen(theme::activeUiLayoutProvider, changed));
    _subscriptions.push_back(_container.listen(theme::effectiveAppearanceProvider, changed));
    _subscriptions.push_back(_container.listen(conversations::localHistoryOwnerProvider, changed));
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            &AppearancePageModel::refresh);
    refresh();
    _changes.start();
}

// The page's own release waits for the view to let go of it, and with it of its gallery.
AppearancePageModel::~AppearancePageModel() = default;

int AppearancePageModel::themeCardColumns(double width, double textScale) {
    const double cardWidth = 14 * textScale * 5.6 + 16;
    const int columns = int(std::floor((width + 8) / cardWidth));
    return std::clamp(columns, 1, 3);
}

QString AppearancePageModel::themeNote() const { return neonActive() ? translate(appearance_texts::neonNote) : QString(); }

QString AppearancePageModel::sizeLabel() const { return translate(theme::label(_appearance.size)); }

void AppearancePageModel::refresh() {
    _layout = _container.read(theme::activeUiLayoutProvider);
    _preference = _container.read(theme::themeControllerProvider);
    _appearance = _container.read(theme::effectiveAppearanceProvider);
    const std::optional<auth::StoredAuthenticatedSession>& owner = _container.read(conversations::localHistoryOwnerProvider);
    const QString ownerUserId = owner ? owner->userId : QString();
    if (ownerUserId != _ownerUserId || (!_wallpaperGallery && !ownerUserId.isEmpty())) {
        // A new owner gets a gallery of its own; the old one goes once the view has let go of it.
        if (_wallpaperGallery) _wallpaperGallery.release()->deleteLater();
        if (!ownerUserId.isEmpty() && _makeWallpaperGallery) _wallpaperGallery = _makeWallpaperGallery(ownerUserId);
    }
    _ownerUserId = ownerUserId;

    const bool neon = neonActive();
    std::vector<ThemeCardItem> cards;
    for (const TrivaloThemePreference preference : cardOrder) {
        // Neon always draws dark, so the dark card is the one in force whatever was chosen.
        const bool selected = neon ? preference == TrivaloThemePreference::dark : preference == _preference;
        cards.push_back({theme::themePreferenceName(preference), translate(cardLabel(preference)),
                         cardAccessibleName(preference), selected, !neon});
    }
    _themeCards->setItems(std::move(cards));

    const bool dark = theme::showsDarkTheme(_layout, modeFor(_preference), _platformDark);
    const QRgb automatic = (dark ? theme::TrivaloTheme::darkFor(_layout) : theme::TrivaloTheme::lightFor(_layout))
                               .colorScheme.primary;
    std::vector<AccentChoiceItem> accents;
    for (const AppearanceAccent accent : theme::allAppearanceAccents()) {
        const QRgb color = theme::accentSeed(accent, dark).value_or(automatic);
        const QString label = accent == AppearanceAccent::automatic ? appearance_texts::defaultThemeColor
                                                                    : theme::label(accent);
        accents.push_back({theme::accentName(accent), translate(label), QColor::fromRgba(color),
                           estimatedDark(color) ? QColor(Qt::white) : QColor(Qt::black),
                           accent == _appearance.accent});
    }
    _accents->setItems(std::move(accents));

    std::vector<SheetChoiceItem> sizes;
    for (const AppearanceSize size : theme::allAppearanceSizes()) {
        sizes.push_back({theme::sizeName(size), translate(theme::label(size)), size == _appearance.size});
    }
    _sizes->setItems(std::move(sizes));

    std::vector<SheetChoiceItem> fonts;
    for (const AppearanceFont font : theme::allAppearanceFonts()) {
        fonts.push_back({theme::fontId(font), theme::fontFamily(font), font == _appearance.font});
    }
    _fonts->setItems(std::move(fonts));
    _changes.publish();
}

theme::AppearanceController& AppearancePageModel::appearanceController() {
    return _container.read(theme::appearancePreferencesProvider.controller);
}

void AppearancePageModel::saveChoice(const async::Future<void>& save) {
    save.then([] {},
              [self = QPointer<AppearancePageModel>(this)](std::exception_ptr) {
                  if (self && self->_messenger) self->_messenger->showSnackBar(translate(appearance_texts::notSaved));
              });
}

void AppearancePageModel::chooseTheme(const QString& preference) {
    const std::optional<TrivaloThemePreference> chosen = preferenceFromName(preference);
    if (!chosen || neonActive()) return;
    // Never fails: a choice the store did not keep still holds for this run.
    (void)_container.read(theme::themeControllerProvider.controller).setPreference(*chosen);
}

void AppearancePageModel::chooseAccent(const QString& accent) {
    const std::optional<AppearanceAccent> chosen = theme::appearanceAccentFromName(accent);
    if (!chosen) return;
    saveChoice(appearanceController().selectAccent(*chosen));
}

void AppearancePageModel::openSizeSheet() {
    _fontSheetOpen = false;
    _sizeSheetOpen = true;
    _changes.publish();
}

void AppearancePageModel::chooseSize(const QString& size) {
    if (!_sizeSheetOpen) return;
    _sizeSheetOpen = false;
    _changes.publish();
    const std::optional<AppearanceSize> chosen = theme::appearanceSizeFromName(size);
    if (chosen) saveChoice(appearanceController().selectSize(*chosen));
}

void AppearancePageModel::openFontSheet() {
    _fontSheetController = &appearanceController();
    _sizeSheetOpen = false;
    _fontSheetOpen = true;
    _changes.publish();
}

void AppearancePageModel::chooseFont(const QString& fontId) {
    if (!_fontSheetOpen) return;
    // Taken before the sheet closes: closing it reports a dismissal, which forgets the opener.
    const QPointer<theme::AppearanceController> opener = std::exchange(_fontSheetController, nullptr);
    _fontSheetOpen = false;
    _changes.publish();
    std::optional<AppearanceFont> chosen;
    for (const AppearanceFont font : theme::allAppearanceFonts()) {
        if (theme::fontId(font) == fontId) chosen = font;
    }
    // A new account brings a new controller (the old one is gone): the choice belonged to the
    // account the sheet was opened for.
    if (!chosen || !opener || opener.data() != &appearanceController()) return;
    saveChoice(opener->selectFont(*chosen));
}

void AppearancePageModel::dismissSizeSheet() {
    _sizeSheetOpen = false;
    _changes.publish();
}

void AppearancePageModel::dismissFontSheet() {
    _fontSheetOpen = false;
    _fontSheetController = nullptr;
    _changes.publish();
}

}  // namespace trivalo::settings
