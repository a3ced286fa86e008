#pragma once

#include "core/async/completer.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/conversations/application/sticker_favorites.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// One cell of the sticker grid.
struct ChatStickerCell {
    QString id;
    QUrl file;
    QString label;  // "Enviar figurinha " + n
    friend bool operator==(const ChatStickerCell&, const ChatStickerCell&) = default;
};

// The sheet in which the user picks one of the account's favourite stickers. It belongs to the
// store it was opened with: once the signed-in session gives another store, the sheet only says
// so and ignores every action, so a sticker of one account is never sent from another.
class ChatStickerPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the chat's sticker button")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(trivalo::models::IdListModel* stickers READ stickers CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString hintText READ hintText NOTIFY hintTextChanged)
    Q_PROPERTY(QString createText READ createText NOTIFY createTextChanged)

public:
    enum class Phase { AccountChanged, Loading, Failed, Empty, Ready };
    Q_ENUM(Phase)

    struct Sources {
        // The store the signed-in session gives now (none signed out).
        std::function<std::shared_ptr<StickerFavorites>()> currentStore;
        // Whether the sheet's route is the current one; none counts as current.
        std::function<bool()> routeIsCurrent;
        // The sticker maker, completing once it is closed; none: creating does nothing.
        std::function<QCoro::Task<void>()> openStickerMaker;
        // The assistant's name in the interface language.
        std::function<QString()> assistantName;
    };

    ChatStickerPickerModel(std::shared_ptr<StickerFavorites> store, QString conversationTitle, Sources sources,
                           QObject* parent = nullptr);
    ~ChatStickerPickerModel() override;

    // As high as 64 % of the screen, at most 360.
    static double sheetHeightFor(double screenHeight);
    Q_INVOKABLE double sheetHeight(double screenHeight) const { return sheetHeightFor(screenHeight); }

    Phase phase() const;
    models::IdListModel* stickers() const;
    const std::vector<ChatStickerCell>& cells() const;
    bool busy() const { return _busy; }
    QString errorText() const;
    QString hintText() const;
    QString createText() const;
    bool current() const;

    // Completes with the chosen sticker, or none once the sheet closed without one.
    async::Future<std::optional<PhotoSticker>> result() const { return _result.future(); }

    // Loads the list (the first showing) or loads it again.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void choose(const QString& id);
    Q_INVOKABLE void create();
    // The close button or a dismissed sheet: no sticker.
    Q_INVOKABLE void close();
    // The store, the session or the route may have changed.
    Q_INVOKABLE void refresh();

signals:
    void phaseChanged();
    void busyChanged();
    void errorTextChanged();
    void hintTextChanged();
    void createTextChanged();
    void closed();

private:
    using Self = QPointer<ChatStickerPickerModel>;
    void finish(std::optional<PhotoSticker> sticker);
    static QCoro::Task<void> load(Self self, std::uint64_t generation);
    static QCoro::Task<void> read(Self self, QString id);
    static QCoro::Task<void> runCreate(Self self);

    std::shared_ptr<StickerFavorites> _store;
    QString _title;
    Sources _src;
    bool _loading = false;
    bool _failed = false;
    bool _busy = false;
    bool _closed = false;
    std::optional<QString> _error;
    std::uint64_t _loadGeneration = 0;
    std::unique_ptr<models::IdListModelOf<ChatStickerCell>> _cells;
    async::Completer<std::optional<PhotoSticker>> _result;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
