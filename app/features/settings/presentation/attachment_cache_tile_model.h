#pragma once

#include "features/conversations/application/attachments/attachment_cache_management.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::settings {

// The storage row of the downloaded attachments: their size and count as last measured, a
// "Recalcular" after a failed measurement, and "Limpar cache de anexos" behind a confirmation,
// whose result is told as a short notice. The row follows the signed-in session's controller; a
// clear that ends after the row has moved to another session or none tells nothing.
class AttachmentCacheTileModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings pages")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString usage READ usage NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool clearing READ clearing NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    Q_PROPERTY(bool canClear READ canClear NOTIFY changed)
    Q_PROPERTY(bool confirming READ confirming NOTIFY changed)

public:
    // `notify` shows the result of a clear.
    explicit AttachmentCacheTileModel(std::function<void(const QString&)> notify, QObject* parent = nullptr);
    ~AttachmentCacheTileModel() override;

    // The open session's scope, or none (signed out).
    void setSession(state::ProviderContainer* session);
    // The controller the row draws, or none; it must outlive the row's use of it.
    void setController(conversations::AttachmentCacheManagementController* controller);

    bool shown() const { return _controller != nullptr; }
    QString title() const;
    // The size and file count, "A calcular…", or the measurement's failure.
    QString usage() const;
    // Files a clear could not remove, until the next measurement or clear.
    QString notice() const;
    bool busy() const;
    bool clearing() const;
    bool canRetry() const;
    // Nothing to clear, or a measurement or clear running: the button is off.
    bool canClear() const;
    bool confirming() const { return _confirming; }

    // Measures again (the page opening, "Recalcular").
    Q_INVOKABLE void refresh();
    // "Limpar cache de anexos": asks for confirmation first.
    Q_INVOKABLE void askToClear();
    Q_INVOKABLE void confirmClear();
    Q_INVOKABLE void dismissClear();

    static QString clearedNotice();
    static QString clearFailedNotice();

signals:
    void changed();

private:
    static QCoro::Task<void> runClear(QPointer<AttachmentCacheTileModel> self, std::uint64_t generation);

    std::function<void(const QString&)> _notify;
    QPointer<conversations::AttachmentCacheManagementController> _controller;
    QMetaObject::Connection _stateChanges;
    bool _confirming = false;
    // A new controller (another session) makes the answer of a running clear stale for the row.
    std::uint64_t _generation = 0;
};

}  // namespace trivalo::settings
