#pragma once

#include "core/async/completer.h"
#include "core/state/subscription.h"
#include "features/profile/data/profile.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace trivalo::profile {

// The page's questions to the person: the photo sheet, the photo removal and the sign-out
// confirmations. Each is a task that the page's popups answer; a new question of the same kind,
// or this object going away, answers the open one with nothing.
class ProfilePageDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile pages")
    Q_PROPERTY(bool photoSheetOpen READ photoSheetOpen NOTIFY photoSheetChanged)
    Q_PROPERTY(QString sheetAvatarUrl READ sheetAvatarUrl NOTIFY photoSheetChanged)
    Q_PROPERTY(int sheetRevision READ sheetRevision NOTIFY photoSheetChanged)
    Q_PROPERTY(bool sheetShowsGenerate READ sheetShowsGenerate NOTIFY photoSheetChanged)
    Q_PROPERTY(bool sheetShowsRemove READ sheetShowsRemove NOTIFY photoSheetChanged)
    Q_PROPERTY(bool removalOpen READ removalOpen NOTIFY removalOpenChanged)
    Q_PROPERTY(bool signOutOpen READ signOutOpen NOTIFY signOutOpenChanged)

public:
    struct SheetRequest {
        std::optional<QString> avatarUrl;
        int64_t revision = 0;
        QString userId;
    };

    explicit ProfilePageDialogs(QObject* parent = nullptr);
    ~ProfilePageDialogs() override;

    QCoro::Task<std::optional<ProfilePhotoAction>> choosePhotoAction(SheetRequest request);
    QCoro::Task<bool> confirmRemoval();
    QCoro::Task<bool> confirmSignOut();

    // Whether the server offers image generation to the sheet's user; the row appears while
    // the sheet is open. `watch` keeps whatever reports it alive until the sheet closes.
    void setGenerationAvailable(bool available);
    void watchGeneration(state::Subscription watch) { _generationWatch = std::move(watch); }

    bool photoSheetOpen() const { return _sheet.has_value(); }
    QString sheetAvatarUrl() const { return _request.avatarUrl.value_or(QString()); }
    int sheetRevision() const { return int(_request.revision); }
    bool sheetShowsGenerate() const { return _generationAvailable; }
    bool sheetShowsRemove() const { return _request.avatarUrl.has_value(); }
    bool removalOpen() const { return _removal.has_value(); }
    bool signOutOpen() const { return _signOut.has_value(); }

    // The popups' answers: the action's position in the sheet ("camera" 0 … "remove" 3), or a
    // dismissal. An answer without an open question does nothing.
    Q_INVOKABLE void choosePhotoAction(int action);
    Q_INVOKABLE void dismissPhotoSheet();
    Q_INVOKABLE void answerRemoval(bool confirmed);
    Q_INVOKABLE void answerSignOut(bool confirmed);

signals:
    void photoSheetChanged();
    void removalOpenChanged();
    void signOutOpenChanged();

private:
    void finishSheet(std::optional<ProfilePhotoAction> action);

    SheetRequest _request;
    bool _generationAvailable = false;
    state::Subscription _generationWatch;
    std::optional<async::Completer<std::optional<ProfilePhotoAction>>> _sheet;
    std::optional<async::Completer<bool>> _removal;
    std::optional<async::Completer<bool>> _signOut;
};

}  // namespace trivalo::profile
