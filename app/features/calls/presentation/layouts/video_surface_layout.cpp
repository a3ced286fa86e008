/*
 * Computes where the pieces of a video stage go, in one pass without stored state, and wraps that
 * in a delegate for QML. layoutVideoSurface() derives margins from the stage size, places the
 * header and footer, then the scrims that depend on them, and last the notice and tiles along the
 * right edge in the height left over. The delegate's setters change one value and call relayout(),
 * which recomputes the whole layout and publishes it.
 */
#include "features/calls/presentation/layouts/video_surface_layout.h"

#include <algorithm>

namespace trivalo::calls {

namespace {

double clampTo(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }

// A piece laid out loosely keeps its natural size up to the room it is given.
QSizeF within(const QSizeF& natural, double maxWidth, double maxHeight) {
    // Negative room counts as zero, so a stage narrower than its margins gives an empty piece.
    return {clampTo(natural.width(), 0, std::max(0.0, maxWidth)), clampTo(natural.height(), 0, std::max(0.0, maxHeight))};
}

}  // namespace

VideoSurfaceLayout layoutVideoSurface(const VideoSurfaceLayoutInput& input) {
    const double W = std::max(0.0, input.width);
    const double H = std::max(0.0, input.height);
    VideoSurfaceLayout out;
    out.remote = QRectF(0, 0, W, H);

    const double a = std::min(0.025 * H, 14.0);
    const double b = std::min(H, std::max(a, input.bottomInset));
    const double c = std::min(0.015 * H, 8.0);
    const double d = std::min(0.04 * W, 14.0);
    const double R = W - d;

    std::optional<QSizeF> notice;
    if (input.cameraNotice) notice = within(*input.cameraNotice, W - 2 * d, H - 2 * a);

    const bool tiles = input.local || input.screen || notice.has_value();

    double headerMaxWidth = 0;
    // The header may sit beside the notice only if at least 128 is left for it. With W = 400, H =
    // 800 and a notice 200 wide, a = 14, c = 8 and R = 386, so the header gets 164. A notice 240
    // wide would leave 124, so the limit becomes 0.61 * W = 244 instead.
    if (input.edgeAligned && notice && R - a - c - notice->width() >= 128) {
        headerMaxWidth = R - a - c - notice->width();
    } else {
        headerMaxWidth = (input.edgeAligned && tiles && W >= 280) ? 0.61 * W : W - 2 * a;
    }
    headerMaxWidth = clampTo(headerMaxWidth, 0, 560);
    // Neither limit depends on the header's or footer's own size, so reporting a size can't shift
    // the limit it was laid out in.
    out.headerLimit = QSizeF(headerMaxWidth, 0.28 * H);
    if (input.header) {
        const QSizeF size = within(*input.header, out.headerLimit.width(), out.headerLimit.height());
        const double x = input.edgeAligned ? a : (W - size.width()) / 2;
        out.header = QRectF(QPointF(x, a), size);
    }

    out.footerLimit = QSizeF(clampTo(W - 24, 0, 720), std::max(0.0, std::min(0.5 * H, H - b)));
    if (input.footer) {
        const QSizeF size = within(*input.footer, out.footerLimit.width(), out.footerLimit.height());
        out.footer = QRectF(QPointF((W - size.width()) / 2, H - b - size.height()), size);
    }

    // A scrim is solid over its first 62.5 %, so the solid part ends just where the chrome does.
    if (input.topScrim) {
        // On a stage tall enough, a header ending at 50 gives a scrim 80 high, solid for its first
        // 50. Without a header the height is 0.
        const double h = std::min(H, clampTo(out.header ? out.header->bottom() : 0, 0, H) / 0.625);
        out.topScrim = QRectF(0, 0, W, h);
    }
    if (input.bottomScrim) {
        const double h = std::min(H, clampTo(H - (out.footer ? out.footer->top() : H), 0, H) / 0.625);
        out.bottomScrim = QRectF(0, H - h, W, h);
    }

    if (!tiles) return out;

    const double t0 = std::min(clampTo(0.23 * W, 92, 176), clampTo(0.255 * H, 92, 176));
    // True when the column of the widest allowed tile comes closer to the rectangle horizontally
    // than the gap c.
    const auto overlapsTileColumn = [&](const QRectF& rect) { return R - t0 < rect.right() + c && R > rect.left() - c; };

    double top = a;
    if (out.header && overlapsTileColumn(*out.header)) top = out.header->bottom() + c;
    double bottom = H - a;
    // A notice can be wider than a tile, so with one present the footer bounds the space whether
    // or not it reaches the tile column.
    if (out.footer && (notice || overlapsTileColumn(*out.footer))) bottom = out.footer->top() - c;

    if (notice) {
        const double x = R - notice->width();
        if (out.header && out.header->right() > x) top = std::max(top, out.header->bottom() + c);
        out.cameraNotice = QRectF(QPointF(x, top), *notice);
        // The camera notice and the local preview never come together: without a screen
        // thumbnail below it there is nothing more to place.
        if (!input.screen) return out;
        top += notice->height() + c;
    }

    const int n = input.local && input.screen ? 2 : 1;
    const double gaps = (n - 1) * c;
    const double available = std::max(0.0, std::max(0.0, bottom - top) - gaps);
    // Tiles are 3:4 and the tightest limit wins. With 200 available for two tiles, the height
    // allows 0.75 * 200 / 2 = 75 of width, so each is at most 100 high and both fit.
    const double t = std::min({t0, std::max(0.0, W - 2 * d), 0.75 * available / n});
    const double th = t / 0.75;
    const double lowest = std::max(top, bottom - (n * th + gaps));
    const double preferred = input.edgeAligned ? a : 88;
    const double y = clampTo(preferred, top, lowest);

    if (input.screen) out.screen = QRectF(R - t, y, t, th);
    if (input.local) out.local = QRectF(R - t, input.screen ? y + th + c : y, t, th);
    return out;
}

VideoSurfaceLayoutDelegate::VideoSurfaceLayoutDelegate(QObject* parent) : QObject(parent) {
    _layout = layoutVideoSurface(_input);
    _changes.start();
}

void VideoSurfaceLayoutDelegate::relayout() {
    // Sizes are kept apart from their flags, so a size set while its piece is absent is used once
    // the flag turns on.
    _input.cameraNotice = _hasCameraNotice ? std::optional<QSizeF>(_cameraNoticeSize) : std::nullopt;
    _input.header = _hasHeader ? std::optional<QSizeF>(_headerSize) : std::nullopt;
    _input.footer = _hasFooter ? std::optional<QSizeF>(_footerSize) : std::nullopt;
    _layout = layoutVideoSurface(_input);
    _changes.publish();
}

// The double values compare exactly, but QSizeF's == is fuzzy, so a tiny change in a reported size
// triggers no relayout.
#define TRIVALO_SURFACE_SETTER(Setter, field, Type)  \
    void VideoSurfaceLayoutDelegate::Setter(Type value) { \
        if (field == value) return;                   \
        field = value;                                \
        relayout();                                   \
    }

TRIVALO_SURFACE_SETTER(setStageWidth, _input.width, double)
TRIVALO_SURFACE_SETTER(setStageHeight, _input.height, double)
TRIVALO_SURFACE_SETTER(setEdgeAligned, _input.edgeAligned, bool)
TRIVALO_SURFACE_SETTER(setBottomInset, _input.bottomInset, double)
TRIVALO_SURFACE_SETTER(setHasLocal, _input.local, bool)
TRIVALO_SURFACE_SETTER(setHasScreen, _input.screen, bool)
TRIVALO_SURFACE_SETTER(setHasCameraNotice, _hasCameraNotice, bool)
TRIVALO_SURFACE_SETTER(setCameraNoticeSize, _cameraNoticeSize, QSizeF)
TRIVALO_SURFACE_SETTER(setHasHeader, _hasHeader, bool)
TRIVALO_SURFACE_SETTER(setHeaderSize, _headerSize, QSizeF)
TRIVALO_SURFACE_SETTER(setHasFooter, _hasFooter, bool)
TRIVALO_SURFACE_SETTER(setFooterSize, _footerSize, QSizeF)
TRIVALO_SURFACE_SETTER(setHasTopScrim, _input.topScrim, bool)
TRIVALO_SURFACE_SETTER(setHasBottomScrim, _input.bottomScrim, bool)

#undef TRIVALO_SURFACE_SETTER

}  // namespace trivalo::calls
