/*
 * Supplies the interface gallery's rows and the state of a single layout's preview page. Both
 * models read the theme providers through the container, subscribe to them, and recompute
 * everything in their own refresh whenever one changes. They share previewsDark and previewTheme,
 * so a row's swatch and the page it opens agree on colours. Pressing the preview's button writes
 * the stored interface preference and then closes the page.
 */
#include "features/settings/presentation/interface_gallery_model.h"

#include "core/localization/ui_language.h"
#include "core/state/provider_container.h"
#include "core/theme/appearance_providers.h"
#include "core/theme/interface_catalog_providers.h"
#include "features/settings/presentation/appearance_texts.h"

#include <QFile>

namespace trivalo::settings {
namespace {

using localization::translate;
using theme::TrivaloUiLayout;

// fromRgba keeps the alpha channel, which QColor's plain QRgb constructor would drop.
QColor color(QRgb rgba) { return QColor::fromRgba(rgba); }

}  // namespace

// Only the system preference consults platformDark; an explicit dark or light wins over it. Both
// models keep the platformDark they were constructed with.
bool previewsDark(theme::TrivaloThemePreference preference, bool platformDark) {
    switch (preference) {
    case theme::TrivaloThemePreference::dark: return true;
    case theme::TrivaloThemePreference::light: return false;
    case theme::TrivaloThemePreference::system: break;
    }
    return platformDark;
}

theme::TrivaloThemeData previewTheme(TrivaloUiLayout layout, bool dark) {
    // The condition groups as (neon or dark), so neon with dark = false still takes darkFor.
    return layout == TrivaloUiLayout::neon || dark ? theme::TrivaloTheme::darkFor(layout)
                                                    : theme::TrivaloTheme::lightFor(layout);
}

QUrl neonPicture() {
    // Looked up once, on the first call, and reused for the rest of the run. QFile needs the ":/"
    // form of a resource path while QUrl needs "qrc:/"; both name the same file, so they must
    // change together.
    static const bool bundled = QFile::exists(QStringLiteral(":/assets/wallpapers/neon.webp"));
    return bundled ? QUrl(QStringLiteral("qrc:/assets/wallpapers/neon.webp")) : QUrl();
}

InterfaceGalleryModel::InterfaceGalleryModel(state::ProviderContainer& container, bool platformDark,
                                             std::function<void(TrivaloUiLayout)> openPreview, QObject* parent)
    : QObject(parent),
      _container(container),
      _platformDark(platformDark),
      _openPreview(std::move(openPreview)),
      _layouts(std::make_unique<models::IdListModelOf<InterfaceRowItem>>(
          [](const InterfaceRowItem& item) { return item.id; },
          std::vector<models::IdListModelOf<InterfaceRowItem>::Role>{
              {"layoutId", [](const InterfaceRowItem& item) { return QVariant(item.id); }},
              {"label", [](const InterfaceRowItem& item) { return QVariant(item.label); }},
              {"subtitle", [](const InterfaceRowItem& item) { return QVariant(item.subtitle); }},
              {"active", [](const InterfaceRowItem& item) { return QVariant(item.active); }},
              {"swatchBackground", [](const InterfaceRowItem& item) { return QVariant(item.background); }},
              {"swatchOutline", [](const InterfaceRowItem& item) { return QVariant(item.outline); }},
              {"incomingBubble", [](const InterfaceRowItem& item) { return QVariant(item.incomingBubble); }},
              {"incomingBorder", [](const InterfaceRowItem& item) { return QVariant(item.incomingBorder); }},
              {"ownBubble", [](const InterfaceRowItem& item) { return QVariant(item.ownBubble); }},
              {"ownBorder", [](const InterfaceRowItem& item) { return QVariant(item.ownBorder); }},
          })) {
    // The delivered values are ignored because refresh reads all its inputs again, which lets one
    // callback serve every subscription.
    const auto changed = [this](const auto&, const auto&) { refresh(); };
    _subscriptions.push_back(_container.listen(theme::activeUiLayoutProvider, changed));
    _subscriptions.push_back(_container.listen(theme::defaultUiLayoutProvider, changed));
    _subscriptions.push_back(_container.listen(theme::themeControllerProvider, changed));
    // Rows store text that is already translated, so a language change has to rebuild them.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            &InterfaceGalleryModel::refresh);
    refresh();
}

InterfaceGalleryModel::~InterfaceGalleryModel() = default;

void InterfaceGalleryModel::refresh() {
    const TrivaloUiLayout active = _container.read(theme::activeUiLayoutProvider);
    const TrivaloUiLayout appDefault = _container.read(theme::defaultUiLayoutProvider);
    const bool dark = previewsDark(_container.read(theme::themeControllerProvider), _platformDark);
    std::vector<InterfaceRowItem> rows;
    for (const TrivaloUiLayout layout : theme::allUiLayouts()) {
        const theme::TrivaloThemeData preview = previewTheme(layout, dark);
        const theme::TrivaloChatColors chat = theme::chatColorsOf(preview);
        QString subtitle;
        // Being active is tested first: when the active layout is also the app default, its row
        // reads as the current interface and no row is marked as default. Layouts that are neither
        // keep an empty subtitle.
        if (layout == active) {
            subtitle = translate(appearance_texts::currentInterface);
        } else if (layout == appDefault) {
            subtitle = translate(appearance_texts::appDefault);
        }
        // Filled by position, so the order must match InterfaceRowItem's fields. The last six are
        // all colours, and swapping two would still compile. The id is the wire form that
        // openPreview parses back.
        rows.push_back({toWire(layout), translate(theme::label(layout)), subtitle, layout == active,
                        color(chat.background), color(preview.colorScheme.outline), color(chat.incomingBubble),
                        color(chat.incomingBorder), color(chat.ownBubble), color(chat.ownBorder)});
    }
    _layouts->setItems(std::move(rows));
}

// An id that matches no layout is ignored, as is any call when no callback was given.
void InterfaceGalleryModel::openPreview(const QString& layoutId) {
    const std::optional<TrivaloUiLayout> layout = theme::uiLayoutFromWire(layoutId);
    if (layout && _openPreview) _openPreview(*layout);
}

// The account key is read once here and not updated by refresh; press compares it with the key
// current at that moment.
InterfacePreviewModel::InterfacePreviewModel(state::ProviderContainer& container, TrivaloUiLayout layout,
                                             bool platformDark, std::function<void()> close, QObject* parent)
    : QObject(parent),
      _container(container),
      _layout(layout),
      _platformDark(platformDark),
      _close(std::move(close)),
      _accountKey(container.read(theme::demoInterfaceAccountKeyProvider)) {
    const auto changed = [this](const auto&, const auto&) { refresh(); };
    _subscriptions.push_back(_container.listen(theme::demoInterfacePreferenceProvider, changed));
    _subscriptions.push_back(_container.listen(theme::defaultUiLayoutProvider, changed));
    _subscriptions.push_back(_container.listen(theme::themeControllerProvider, changed));
    refresh();
    // Comes after the first refresh, so the theme and button are already computed when change
    // tracking starts.
    _changes.start();
}

InterfacePreviewModel::~InterfacePreviewModel() = default;

void InterfacePreviewModel::refresh() {
    _theme = previewTheme(_layout, previewsDark(_container.read(theme::themeControllerProvider), _platformDark));
    const std::optional<QString>& stored = _container.read(theme::demoInterfacePreferenceProvider);
    // A stored id that no longer parses counts as no choice at all.
    const std::optional<TrivaloUiLayout> choice = stored ? theme::uiLayoutFromWire(*stored) : std::nullopt;
    const bool isDefault = _layout == _container.read(theme::defaultUiLayoutProvider);
    // Restore is offered on the chosen layout's page and, while any choice is stored, on the
    // default's page. With default A and stored B, the pages of A and B show restore and C shows
    // apply. With nothing stored, A shows none while B and C show apply.
    const bool restoreMode = choice && (*choice == _layout || isDefault);
    if (!_accountKey) {
        _button = Button::none;
    } else if (restoreMode) {
        _button = Button::restore;
    } else {
        // Reaching this on the default layout means no valid choice is stored, so applying it
        // would change nothing.
        _button = isDefault ? Button::none : Button::apply;
    }
    _changes.publish();
}

QString InterfacePreviewModel::title() const { return translate(theme::label(_layout)); }

QString InterfacePreviewModel::button() const {
    switch (_button) {
    case Button::apply: return QStringLiteral("apply");
    case Button::restore: return QStringLiteral("restore");
    case Button::none: break;
    }
    return QStringLiteral("none");
}

QString InterfacePreviewModel::buttonText() const {
    switch (_button) {
    case Button::restore: return translate(appearance_texts::restoreDefault);
    case Button::apply:
        // The layout's name goes through the text table on its own; the verb is this screen's pair.
        return localization::UiLanguage::instance().english() ? QStringLiteral("Apply ") + title()
                                                              : QStringLiteral("Aplicar ") + theme::label(_layout);
    case Button::none: break;
    }
    return QString();
}

void InterfacePreviewModel::press() {
    if (_button == Button::none) return;
    // If another account, or none, is current by now, the choice is dropped and the page stays
    // open. Two absent keys cannot meet here, since without a key the button is none.
    if (_container.read(theme::demoInterfaceAccountKeyProvider) != _accountKey) return;
    // Restore selects an empty value instead of the default's id, so the account holds no choice
    // of its own; apply selects this layout's wire id.
    const std::optional<QString> value =
        _button == Button::restore ? std::nullopt : std::optional<QString>(toWire(_layout));
    // Never fails: a choice the store did not keep still holds for this run.
    (void)_container.read(theme::demoInterfacePreferenceProvider.controller).select(value);
    // Kept last because closing takes away the page this model serves; no member is touched
    // afterwards.
    if (_close) _close();
}

}  // namespace trivalo::settings
