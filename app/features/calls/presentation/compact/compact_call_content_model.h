#pragma once

#include "core/models/property_changes.h"

#include <QColor>
#include <QObject>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::calls {

// The compact tile's button size and the height of its bottom bar, for a tile of at most
// `width` × `height`: three buttons fit across and two stack in the height, never above 48.
struct CompactCallMetrics {
    double buttonSize = 0;
    double barHeight = 0;
    friend bool operator==(const CompactCallMetrics&, const CompactCallMetrics&) = default;
};
CompactCallMetrics compactCallMetrics(double width, double height);

// The glyph inside a compact round button of `size`: about half of it, at most 20.
double compactCallActionGlyphSize(double size);

// What the compact call tile shows besides the pieces the call page hands it: its sizes, whether
// the name label is drawn, and its texts in the interface language.
class CompactCallContentModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString peerName READ peerName WRITE setPeerName NOTIFY peerNameChanged)
    Q_PROPERTY(bool microphoneMuted READ microphoneMuted WRITE setMicrophoneMuted NOTIFY microphoneMutedChanged)
    Q_PROPERTY(bool hasVideo READ hasVideo WRITE setHasVideo NOTIFY hasVideoChanged)
    Q_PROPERTY(bool hasNotice READ hasNotice WRITE setHasNotice NOTIFY hasNoticeChanged)
    Q_PROPERTY(bool hasCameraButton READ hasCameraButton WRITE setHasCameraButton NOTIFY hasCameraButtonChanged)
    Q_PROPERTY(double tileWidth READ tileWidth WRITE setTileWidth NOTIFY tileWidthChanged)
    Q_PROPERTY(double tileHeight READ tileHeight WRITE setTileHeight NOTIFY tileHeightChanged)

    Q_PROPERTY(double buttonSize READ buttonSize NOTIFY buttonSizeChanged)
    Q_PROPERTY(double barHeight READ barHeight NOTIFY barHeightChanged)
    Q_PROPERTY(double glyphSize READ glyphSize NOTIFY glyphSizeChanged)
    // The picture covers everything above the bar; the avatar sits in it with 4 px above and below.
    Q_PROPERTY(double pictureHeight READ pictureHeight NOTIFY pictureHeightChanged)
    Q_PROPERTY(double avatarSide READ avatarSide NOTIFY avatarSideChanged)
    // The same space before, between and after the bar's buttons.
    Q_PROPERTY(double barSpacing READ barSpacing NOTIFY barSpacingChanged)
    // The name label gives way to the video and to a notice, which need the space.
    Q_PROPERTY(bool showsNameLabel READ showsNameLabel NOTIFY showsNameLabelChanged)
    Q_PROPERTY(QString restoreTooltip READ restoreTooltip NOTIFY restoreTooltipChanged)
    Q_PROPERTY(QString videoLabel READ videoLabel NOTIFY videoLabelChanged)
    Q_PROPERTY(QString microphoneTooltip READ microphoneTooltip NOTIFY microphoneTooltipChanged)
    Q_PROPERTY(QString endTooltip READ endTooltip NOTIFY endTooltipChanged)

public:
    explicit CompactCallContentModel(QObject* parent = nullptr);

    QString peerName() const { return _peerName; }
    bool microphoneMuted() const { return _microphoneMuted; }
    bool hasVideo() const { return _hasVideo; }
    bool hasNotice() const { return _hasNotice; }
    bool hasCameraButton() const { return _hasCameraButton; }
    double tileWidth() const { return _tileWidth; }
    double tileHeight() const { return _tileHeight; }
    void setPeerName(const QString& name);
    void setMicrophoneMuted(bool muted);
    void setHasVideo(bool hasVideo);
    void setHasNotice(bool hasNotice);
    void setHasCameraButton(bool hasCameraButton);
    void setTileWidth(double width);
    void setTileHeight(double height);

    double buttonSize() const { return metrics().buttonSize; }
    double barHeight() const { return metrics().barHeight; }
    double glyphSize() const { return compactCallActionGlyphSize(buttonSize()); }
    double pictureHeight() const;
    double avatarSide() const;
    double barSpacing() const;
    bool showsNameLabel() const { return !_hasVideo && !_hasNotice; }
    QString restoreTooltip() const;
    QString videoLabel() const;
    QString microphoneTooltip() const;
    QString endTooltip() const;

signals:
    void peerNameChanged();
    void microphoneMutedChanged();
    void hasVideoChanged();
    void hasNoticeChanged();
    void hasCameraButtonChanged();
    void tileWidthChanged();
    void tileHeightChanged();
    void buttonSizeChanged();
    void barHeightChanged();
    void glyphSizeChanged();
    void pictureHeightChanged();
    void avatarSideChanged();
    void barSpacingChanged();
    void showsNameLabelChanged();
    void restoreTooltipChanged();
    void videoLabelChanged();
    void microphoneTooltipChanged();
    void endTooltipChanged();

private:
    CompactCallMetrics metrics() const { return compactCallMetrics(_tileWidth, _tileHeight); }

    QString _peerName;
    bool _microphoneMuted = false;
    bool _hasVideo = false;
    bool _hasNotice = false;
    bool _hasCameraButton = false;
    double _tileWidth = 0;
    double _tileHeight = 0;
    models::PropertyChanges _changes{*this};
};

// The compact tile's picture when there is no video: a soft glow of the theme's primary colour in
// the middle of a near-black field, behind the avatar.
class CompactCallBackdrop : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor primary READ primary WRITE setPrimary NOTIFY primaryChanged)
    Q_PROPERTY(QColor base READ base WRITE setBase NOTIFY baseChanged)
    // Rounds the top corners, so the picture follows the rounded card it sits in.
    Q_PROPERTY(double topRadius READ topRadius WRITE setTopRadius NOTIFY topRadiusChanged)

public:
    explicit CompactCallBackdrop(QQuickItem* parent = nullptr);

    QColor primary() const { return _primary; }
    QColor base() const { return _base; }
    double topRadius() const { return _topRadius; }
    void setPrimary(const QColor& color);
    void setBase(const QColor& color);
    void setTopRadius(double radius);

    // The glow's centre: the primary colour at 30 % over the base.
    static QColor glowCentre(const QColor& primary, const QColor& base);

    void paint(QPainter* painter) override;

signals:
    void primaryChanged();
    void baseChanged();
    void topRadiusChanged();

private:
    QColor _primary{Qt::black};
    QColor _base{Qt::black};
    double _topRadius = 0;
};

}  // namespace trivalo::calls
