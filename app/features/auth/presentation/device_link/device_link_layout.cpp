#include "features/auth/presentation/device_link/device_link_layout.h"

#include <algorithm>
#include <cmath>

namespace trivalo::auth {

namespace {

qreal channel(qreal value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

qreal luminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

}  // namespace

WindowsLinkPanelLayout windowsLinkPanelLayout(qreal width, qreal textScale) {
    const qreal scale = textScale > 0 ? textScale : 1;
    WindowsLinkPanelLayout layout;
    layout.wide = width >= 900 && width / scale >= 780;
    if (layout.wide) {
        layout.padding = 32;
        layout.maxContentWidth = 1370;
        layout.gap = width >= 1200 ? 54 : 26;
    } else {
        layout.padding = width >= 550 ? 24 : 12;
        layout.maxContentWidth = 810;
        layout.gap = 16;
    }
    return layout;
}

PairingCardLayout pairingCardLayout(qreal cardWidth, qreal textScale) {
    const qreal scale = textScale > 0 ? textScale : 1;
    PairingCardLayout layout;
    layout.sidePadding = cardWidth >= 620 ? 28 : (cardWidth >= 400 ? 20 : 12);
    const qreal inner = std::max<qreal>(0, cardWidth - 2 * layout.sidePadding - 2 * pairingCardBorder);
    layout.innerWidth = inner;
    layout.smallHeading = cardWidth < 440;
    layout.showPhonePath = inner / scale >= 430;
    layout.sideBySide = inner >= 475 && inner / scale >= 430;
    layout.gap = inner >= 660 ? 30 : 18;
    layout.inset = inner >= 660 ? 27 : 16;
    layout.codeSide = std::min<qreal>(310, layout.sideBySide ? inner * 0.44 : inner);
    layout.qrSide = std::max<qreal>(1, layout.codeSide - 18);
    return layout;
}

qreal contrastRatio(const QColor& a, const QColor& b) {
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableAccent(const QColor& primary, const QColor& onPrimaryContainer, const QColor& onPrimary,
                      const QColor& background) {
    if (contrastRatio(primary, background) >= 4.5) {
        return primary;
    }
    return onPrimaryContainer.isValid() ? onPrimaryContainer : onPrimary;
}

WindowsLinkPanelLayout DeviceLinkLayout::panel(qreal width, qreal textScale) const {
    return windowsLinkPanelLayout(width, textScale);
}

PairingCardLayout DeviceLinkLayout::card(qreal cardWidth, qreal textScale) const {
    return pairingCardLayout(cardWidth, textScale);
}

QColor DeviceLinkLayout::readableAccent(const QColor& primary, const QColor& onPrimaryContainer,
                                        const QColor& onPrimary, const QColor& background) const {
    return auth::readableAccent(primary, onPrimaryContainer, onPrimary, background);
}

QColor DeviceLinkLayout::blend(const QColor& base, qreal opacity, const QColor& background) const {
    const QColor a = base.toRgb();
    const QColor b = background.toRgb();
    return QColor::fromRgbF(float(a.redF() * opacity + b.redF() * (1 - opacity)),
                            float(a.greenF() * opacity + b.greenF() * (1 - opacity)),
                            float(a.blueF() * opacity + b.blueF() * (1 - opacity)));
}

}  // namespace trivalo::auth
