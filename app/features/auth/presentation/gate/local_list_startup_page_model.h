#pragma once

#include "core/platform/app_lifecycle.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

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
// state. Texts are the Portuguese keys; the view looks them up.
class LocalListStartupPageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasList READ hasList NOTIFY changed)
    Q_PROPERTY(bool foreground READ foreground NOTIFY changed)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString statusSubtitle READ statusSubtitle NOTIFY changed)
    Q_PROPERTY(bool truncated READ truncated NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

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
    // The saved rows whose title contains the search text, ignoring case: {id, title, group}.
    QVariantList rows() const;

    Q_INVOKABLE void retry();

signals:
    void changed();

private:
    void onLifecycle(platform::AppLifecycleState state);

    QPointer<LocalListPreviewController> _controller;
    bool _allowed;
    std::function<void()> _restore;
    QString _search;
    bool _foreground;
};

}  // namespace trivalo::auth
