#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace trivalo::auth {

// How the full-window device-link screen lays itself out for the available width and the text
// scale (the factor by which the user's text setting enlarges 16-pixel text).
struct WindowsLinkPanelLayout {
    Q_GADGET
    QML_VALUE_TYPE(windowsLinkPanelLayout)
    Q_PROPERTY(bool wide MEMBER wide)
    Q_PROPERTY(qreal padding MEMBER padding)
    Q_PROPERTY(qreal maxContentWidth MEMBER maxContentWidth)
    Q_PROPERTY(qreal gap MEMBER gap)

public:
    bool wide = false;
    qreal padding = 12;
    qreal maxContentWidth = 810;
    qreal gap = 16;
};
WindowsLinkPanelLayout windowsLinkPanelLayout(qreal width, qreal textScale);

// The pairing card's inner layout for its outer width.
struct PairingCardLayout {
    Q_GADGET
    QML_VALUE_TYPE(pairingCardLayout)
    Q_PROPERTY(qreal sidePadding MEMBER sidePadding)
    Q_PROPERTY(qreal innerWidth MEMBER innerWidth)
    Q_PROPERTY(bool smallHeading MEMBER smallHeading)
    Q_PROPERTY(bool showPhonePath MEMBER showPhonePath)
    Q_PROPERTY(bool sideBySide MEMBER sideBySide)
    Q_PROPERTY(qreal gap MEMBER gap)
    Q_PROPERTY(qreal inset MEMBER inset)
    Q_PROPERTY(qreal codeSide MEMBER codeSide)
    Q_PROPERTY(qreal qrSide MEMBER qrSide)

public:
    qreal sidePadding = 12;
    qreal innerWidth = 0;
    bool smallHeading = false;
    bool showPhonePath = false;
    bool sideBySide = false;
    qreal gap = 18;
    qreal inset = 16;
    qreal codeSide = 0;
    qreal qrSide = 1;  // the code itself, inside the scan corners
};
inline constexpr qreal pairingCardBorder = 1;
PairingCardLayout pairingCardLayout(qreal cardWidth, qreal textScale);

// (lighter relative luminance + 0.05) / (darker + 0.05).
qreal contrastRatio(const QColor& a, const QColor& b);
// The primary colour when it reads well (contrast at least 4.5) on `background`, else the
// on-primary-container colour, or the on-primary colour when the scheme has none.
QColor readableAccent(const QColor& primary, const QColor& onPrimaryContainer, const QColor& onPrimary,
                      const QColor& background);

// The rules above for QML.
class DeviceLinkLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE trivalo::auth::WindowsLinkPanelLayout panel(qreal width, qreal textScale) const;
    Q_INVOKABLE trivalo::auth::PairingCardLayout card(qreal cardWidth, qreal textScale) const;
    Q_INVOKABLE QColor readableAccent(const QColor& primary, const QColor& onPrimaryContainer,
                                      const QColor& onPrimary, const QColor& background) const;
    // `base` at `opacity` painted over `background`.
    Q_INVOKABLE QColor blend(const QColor& base, qreal opacity, const QColor& background) const;
};

}  // namespace trivalo::auth
