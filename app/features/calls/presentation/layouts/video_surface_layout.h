#pragma once

#include "core/models/property_changes.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace trivalo::calls {

// The pieces a video stage places over its surface. They act only as identities.
enum class VideoSurfaceSlot { remote, local, screen, cameraNotice, header, footer, topScrim, bottomScrim };

// What the stage holds, with the natural size of each piece whose size is its own (the camera
// notice, the header, the footer): a piece is given at most the room the placement allows and
// keeps its natural size inside it.
struct VideoSurfaceLayoutInput {
    double width = 0;
    double height = 0;
    // Phones place the header at the start edge and the tiles beside it; elsewhere it is centred.
    bool edgeAligned = false;
    // The least distance of the footer from the bottom edge.
    double bottomInset = 0;
    bool local = false;
    bool screen = false;
    std::optional<QSizeF> cameraNotice;
    std::optional<QSizeF> header;
    std::optional<QSizeF> footer;
    bool topScrim = false;
    bool bottomScrim = false;
};

// Where each present piece goes; an absent piece has no rectangle. The remote surface always
// fills the stage.
struct VideoSurfaceLayout {
    QRectF remote;
    std::optional<QRectF> local;
    std::optional<QRectF> screen;
    std::optional<QRectF> cameraNotice;
    std::optional<QRectF> header;
    std::optional<QRectF> footer;
    std::optional<QRectF> topScrim;
    std::optional<QRectF> bottomScrim;

    // The largest room the header and the footer may take; the view lets them lay themselves
    // out within it (text wraps to it) before reporting their natural size.
    QSizeF headerLimit;
    QSizeF footerLimit;
};

VideoSurfaceLayout layoutVideoSurface(const VideoSurfaceLayoutInput& input);

// The placement as the stage view binds to it: the view reports the stage's size and the pieces
// it has, and places each piece at its rectangle. A rectangle of an absent piece is empty.
class VideoSurfaceLayoutDelegate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double stageWidth READ stageWidth WRITE setStageWidth NOTIFY stageWidthChanged)
    Q_PROPERTY(double stageHeight READ stageHeight WRITE setStageHeight NOTIFY stageHeightChanged)
    Q_PROPERTY(bool edgeAligned READ edgeAligned WRITE setEdgeAligned NOTIFY edgeAlignedChanged)
    Q_PROPERTY(double bottomInset READ bottomInset WRITE setBottomInset NOTIFY bottomInsetChanged)
    Q_PROPERTY(bool hasLocal READ hasLocal WRITE setHasLocal NOTIFY hasLocalChanged)
    Q_PROPERTY(bool hasScreen READ hasScreen WRITE setHasScreen NOTIFY hasScreenChanged)
    Q_PROPERTY(bool hasCameraNotice READ hasCameraNotice WRITE setHasCameraNotice NOTIFY hasCameraNoticeChanged)
    Q_PROPERTY(QSizeF cameraNoticeSize READ cameraNoticeSize WRITE setCameraNoticeSize NOTIFY cameraNoticeSizeChanged)
    Q_PROPERTY(bool hasHeader READ hasHeader WRITE setHasHeader NOTIFY hasHeaderChanged)
    Q_PROPERTY(QSizeF headerSize READ headerSize WRITE setHeaderSize NOTIFY headerSizeChanged)
    Q_PROPERTY(bool hasFooter READ hasFooter WRITE setHasFooter NOTIFY hasFooterChanged)
    Q_PROPERTY(QSizeF footerSize READ footerSize WRITE setFooterSize NOTIFY footerSizeChanged)
    Q_PROPERTY(bool hasTopScrim READ hasTopScrim WRITE setHasTopScrim NOTIFY hasTopScrimChanged)
    Q_PROPERTY(bool hasBottomScrim READ hasBottomScrim WRITE setHasBottomScrim NOTIFY hasBottomScrimChanged)

    Q_PROPERTY(QRectF localRect READ localRect NOTIFY localRectChanged)
    Q_PROPERTY(QRectF screenRect READ screenRect NOTIFY screenRectChanged)
    Q_PROPERTY(QRectF cameraNoticeRect READ cameraNoticeRect NOTIFY cameraNoticeRectChanged)
    Q_PROPERTY(QRectF headerRect READ headerRect NOTIFY headerRectChanged)
    Q_PROPERTY(QRectF footerRect READ footerRect NOTIFY footerRectChanged)
    Q_PROPERTY(QRectF topScrimRect READ topScrimRect NOTIFY topScrimRectChanged)
    Q_PROPERTY(QRectF bottomScrimRect READ bottomScrimRect NOTIFY bottomScrimRectChanged)
    Q_PROPERTY(QSizeF headerLimit READ headerLimit NOTIFY headerLimitChanged)
    Q_PROPERTY(QSizeF footerLimit READ footerLimit NOTIFY footerLimitChanged)

public:
    explicit VideoSurfaceLayoutDelegate(QObject* parent = nullptr);

    const VideoSurfaceLayoutInput& input() const { return _input; }
    const VideoSurfaceLayout& layout() const { return _layout; }

    double stageWidth() const { return _input.width; }
    void setStageWidth(double value);
    double stageHeight() const { return _input.height; }
    void setStageHeight(double value);
    bool edgeAligned() const { return _input.edgeAligned; }
    void setEdgeAligned(bool value);
    double bottomInset() const { return _input.bottomInset; }
    void setBottomInset(double value);
    bool hasLocal() const { return _input.local; }
    void setHasLocal(bool value);
    bool hasScreen() const { return _input.screen; }
    void setHasScreen(bool value);
    bool hasCameraNotice() const { return _hasCameraNotice; }
    void setHasCameraNotice(bool value);
    QSizeF cameraNoticeSize() const { return _cameraNoticeSize; }
    void setCameraNoticeSize(QSizeF value);
    bool hasHeader() const { return _hasHeader; }
    void setHasHeader(bool value);
    QSizeF headerSize() const { return _headerSize; }
    void setHeaderSize(QSizeF value);
    bool hasFooter() const { return _hasFooter; }
    void setHasFooter(bool value);
    QSizeF footerSize() const { return _footerSize; }
    void setFooterSize(QSizeF value);
    bool hasTopScrim() const { return _input.topScrim; }
    void setHasTopScrim(bool value);
    bool hasBottomScrim() const { return _input.bottomScrim; }
    void setHasBottomScrim(bool value);

    QRectF localRect() const { return _layout.local.value_or(QRectF()); }
    QRectF screenRect() const { return _layout.screen.value_or(QRectF()); }
    QRectF cameraNoticeRect() const { return _layout.cameraNotice.value_or(QRectF()); }
    QRectF headerRect() const { return _layout.header.value_or(QRectF()); }
    QRectF footerRect() const { return _layout.footer.value_or(QRectF()); }
    QRectF topScrimRect() const { return _layout.topScrim.value_or(QRectF()); }
    QRectF bottomScrimRect() const { return _layout.bottomScrim.value_or(QRectF()); }
    QSizeF headerLimit() const { return _layout.headerLimit; }
    QSizeF footerLimit() const { return _layout.footerLimit; }

signals:
    void stageWidthChanged();
    void stageHeightChanged();
    void edgeAlignedChanged();
    void bottomInsetChanged();
    void hasLocalChanged();
    void hasScreenChanged();
    void hasCameraNoticeChanged();
    void cameraNoticeSizeChanged();
    void hasHeaderChanged();
    void headerSizeChanged();
    void hasFooterChanged();
    void footerSizeChanged();
    void hasTopScrimChanged();
    void hasBottomScrimChanged();
    void localRectChanged();
    void screenRectChanged();
    void cameraNoticeRectChanged();
    void headerRectChanged();
    void footerRectChanged();
    void topScrimRectChanged();
    void bottomScrimRectChanged();
    void headerLimitChanged();
    void footerLimitChanged();

private:
    void relayout();

    VideoSurfaceLayoutInput _input;
    bool _hasCameraNotice = false;
    QSizeF _cameraNoticeSize;
    bool _hasHeader = false;
    QSizeF _headerSize;
    bool _hasFooter = false;
    QSizeF _footerSize;
    VideoSurfaceLayout _layout;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::calls
