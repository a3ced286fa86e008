/*
 * Offers the foreground notices to the banner as one showing flag, and passes dismiss and open on
 * to them while they exist.
 */
#include "features/notifications/presentation/banner/notice_banner_model.h"

namespace trivalo::notifications {

NoticeBannerModel::NoticeBannerModel(WindowsForegroundNotices* notices, QObject* parent)
    : QObject(parent), _notices(notices) {
    if (!_notices) return;
    _showing = _notices->showing();
    connect(_notices, &WindowsForegroundNotices::changed, this, [this] {
        const bool showing = this->showing();
        // changed() also fires when one notice replaces another; the remembered value lets only a
        // real switch through.
        if (showing == _showing) return;
        _showing = showing;
        emit showingChanged();
    });
    connect(_notices, &QObject::destroyed, this, [this] {
        // Uses the remembered value, as the notices can no longer be asked while they are being
        // destroyed.
        if (!_showing) return;
        _showing = false;
        emit showingChanged();
    });
}

bool NoticeBannerModel::showing() const { return _notices && _notices->showing(); }

void NoticeBannerModel::dismiss() {
    if (_notices) _notices->dismiss();
}

void NoticeBannerModel::open() {
    if (_notices) _notices->open();
}

}  // namespace trivalo::notifications
