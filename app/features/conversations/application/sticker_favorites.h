#pragma once

#include "base/exception.h"
#include "core/state/provider.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace trivalo::conversations {

// A finished sticker: its PNG bytes (512 × 512) and their lower-case hex SHA-256.
struct PhotoSticker {
    QByteArray png;
    QString id;
};

// One favourite sticker saved on this computer: its digest and its file.
struct SavedSticker {
    QString id;
    QString file;
    friend bool operator==(const SavedSticker&, const SavedSticker&) = default;
};

// A favourite that is missing or fails the store's checks.
class StickerFormatException : public Exception {
public:
    using Exception::Exception;
};

// The favourite stickers of one account on this computer. A QObject so that the places holding
// one can tell when it is gone; a sign-in as someone else gives another store.
class StickerFavorites : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Newest first; failures are raised.
    virtual QCoro::Task<QList<SavedSticker>> list() = 0;
    // Raises StickerFormatException when the file is missing or fails the checks.
    virtual QCoro::Task<PhotoSticker> read(QString id) = 0;
};

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The signed-in account's favourites. The app has no sticker store yet: none, which keeps the
// composer's sticker path closed until one is provided.
extern const state::Provider<std::shared_ptr<StickerFavorites>> stickerFavoritesProvider;

}  // namespace trivalo::conversations
