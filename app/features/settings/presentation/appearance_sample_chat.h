#pragma once

#include "core/theme/accent_choice.h"
#include "core/theme/appearance_preferences.h"
#include "core/theme/trivalo_ui_layout.h"

#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace trivalo::settings {

// What a theme card's miniature chat shows.
struct SampleChatLook {
    theme::TrivaloThemePreference preference = theme::TrivaloThemePreference::system;
    theme::TrivaloUiLayout layout = theme::TrivaloUiLayout::panoramaDark;
    theme::AppearanceAccent accent = theme::AppearanceAccent::automatic;
};

// Paints the miniature chat into `rect` with the layout's schemes (no accent, no font): the dark
// scheme for the dark card, the light one otherwise; the system card is split by a slanted edge
// from (0.66 w, 0) to (0.34 w, h), light on the left and dark on the right. The own message
// takes the accent's seed for the scheme's brightness, or the scheme's primary.
void paintSampleChat(QPainter& painter, const QRectF& rect, const SampleChatLook& look);

// The miniature of a theme card, with its corners rounded.
class AppearanceSampleChat : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The member names: "light", "dark", "system"; a layout wire id; an accent name.
    Q_PROPERTY(QString preference READ preference WRITE setPreference NOTIFY lookChanged)
    Q_PROPERTY(QString layoutId READ layoutId WRITE setLayoutId NOTIFY lookChanged)
    Q_PROPERTY(QString accent READ accent WRITE setAccent NOTIFY lookChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit AppearanceSampleChat(QQuickItem* parent = nullptr);

    QString preference() const;
    void setPreference(const QString& name);
    QString layoutId() const { return toWire(_look.layout); }
    void setLayoutId(const QString& id);
    QString accent() const { return theme::accentName(_look.accent); }
    void setAccent(const QString& name);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);

    const SampleChatLook& look() const { return _look; }

    void paint(QPainter* painter) override;

signals:
    void lookChanged();
    void radiusChanged();

private:
    void changeLook(const SampleChatLook& look);

    SampleChatLook _look;
    qreal _radius = 8;
};

}  // namespace trivalo::settings
