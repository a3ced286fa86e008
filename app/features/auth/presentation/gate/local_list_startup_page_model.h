#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/platform/app_lifecycle.h"
#include "features/auth/data/saved_list_preview.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace trivalo::auth {

class LocalListPreviewController;

namespace startup_texts {
inline const QString chats = QStringLiteral("Conversas");
inline const QString connecting = QStringLiteral("Conectando…");
inline const QString savedListConnecting = QStringLiteral("Lista salva · conectando…");
inline const QString listWhenConnected = QStringLiteral("A lista aparecerá quando a conexão estiver disponível.");
inline const QString sendAfterReconnect = QStringLiteral("Envios e chamadas ficam disponíveis após reconectar.");
inline const QString retry = QStringLiteral("Tentar novamente");
inline const QString searchSavedList = QStringLiteral("Buscar na lista salva");
inline const QString showingUpTo100 = QStringLiteral("Mostrando até 100 conversas salvas.");
inline const QString savedList = QStringLiteral("Lista salva");
}  // namespace startup_texts

// The start-up page shown while a session restores without the local history: the saved list
// (when allowed, in the foreground and shown by the controller) with a search, or the connecting
// state. The status texts are in the active language.
class LocalListStartupPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the authentication gate")
    Q_PROPERTY(bool hasList READ hasList NOTIFY hasListChanged)
    Q_PROPERTY(bool foreground READ foreground NOTIFY foregroundChanged)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY statusTitleChanged)
    Q_PROPERTY(QString statusSubtitle READ statusSubtitle NOTIFY statusSubtitleChanged)
    Q_PROPERTY(bool truncated READ truncated NOTIFY truncatedChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // Roles: conversationId, title, group; the saved rows the search keeps, in saved order.
    Q_PROPERTY(trivalo::models::IdListModel* rows READ rows CONSTANT)

public:
    // `controller` and `lifecycle` must outlive the page; `restore` asks the auth controller to
    // restore the session again.
    LocalListStartupPageModel(LocalListPreviewController& controller, bool allowed, platform::AppLifecycle& lifecycle,
                              std::function<void()> restore, QObject* parent = nullptr);

    bool hasList() const;
    bool foreground() const { return _foreground; }
    QString statusTitle() const;
    QString statusSubtitle() const;
    bool truncated() const;
    QString searchText() const { return _search; }
    void setSearchText(const QString& text);
    // The saved rows whose title contains the search text, ignoring case.
    models::IdListModel* rows() const { return _rows; }
    const std::vector<LocalListEntry>& shownRows() const { return _rows->items(); }

    Q_INVOKABLE void retry();

signals:
    void hasListChanged();
    void foregroundChanged();
    void statusTitleChanged();
    void statusSubtitleChanged();
    void truncatedChanged();
    void searchTextChanged();

private:
    void onLifecycle(platform::AppLifecycleState state);
    // Brings the rows in line with the snapshot and the search, then announces what changed.
    void changed();

    QPointer<LocalListPreviewController> _controller;
    bool _allowed;
    std::function<void()> _restore;
    QString _search;
    bool _foreground;
    models::IdListModelOf<LocalListEntry>* _rows = nullptr;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::auth
