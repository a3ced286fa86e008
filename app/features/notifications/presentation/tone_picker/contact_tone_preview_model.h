#pragma once

#include "core/models/id_list_model.h"
#include "features/notifications/application/system_notice_controller.h"
#include "features/notifications/presentation/tone_picker/tone_preview_player.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::notifications {

struct CallToneRow {
    QString id;
    QString label;
    bool chosen = false;
    bool hasPreview = false;
    bool playing = false;
    QString previewTip;

    friend bool operator==(const CallToneRow&, const CallToneRow&) = default;
};

// The call tone picker: the nine tones with the chosen one marked, a preview of each of our own
// tones, and the choice handed to the notice controller. One player per open sheet, made at its
// first preview; one preview start or stop at a time. Closing releases the player, which ends
// any preview. Made open.
class ContactTonePreviewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the preferences page")
    // Roles: toneId, label, chosen, hasPreview, playing, previewTip.
    Q_PROPERTY(trivalo::models::IdListModel* tones READ tones CONSTANT)
    // Rows react only while the controller is ready and not busy.
    Q_PROPERTY(bool choosable READ choosable NOTIFY choosableChanged)
    Q_PROPERTY(bool previewBusy READ previewBusy NOTIFY previewBusyChanged)
    // The controller's error text in the active language, or "".
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    using ShowTransient = std::function<void(const QString& text)>;

    ContactTonePreviewModel(SystemNoticePreferences& preferences, TonePreviewPlayerFactory makePlayer,
                            ShowTransient showTransient, QObject* parent = nullptr);
    ~ContactTonePreviewModel() override;

    models::IdListModel* tones() const;
    bool choosable() const;
    bool previewBusy() const { return _previewBusy; }
    QString error() const { return _error; }
    // The tone whose preview plays.
    std::optional<CallTone> previewing() const { return _previewing; }

    Q_INVOKABLE void choose(const QString& toneId);
    Q_INVOKABLE void preview(const QString& toneId);
    // The sheet went away: nothing more is shown, the player is released.
    Q_INVOKABLE void close();
    // The sheet is shown again; its first preview makes a new player.
    void open();
    bool isOpen() const { return !_closed; }

signals:
    void choosableChanged();
    void previewBusyChanged();
    void errorChanged();

private:
    static QCoro::Task<void> runPreview(QPointer<ContactTonePreviewModel> self, CallTone tone);
    void publish();
    void setPreviewBusy(bool busy);
    void previewEnded();

    QPointer<SystemNoticePreferences> _preferences;
    TonePreviewPlayerFactory _makePlayer;
    ShowTransient _showTransient;
    std::unique_ptr<models::IdListModelOf<CallToneRow>> _tones;
    std::unique_ptr<TonePreviewPlayer> _player;
    std::optional<CallTone> _previewing;
    bool _previewBusy = false;
    bool _choosable = false;
    bool _closed = false;
    int _session = 0;
    QString _error;
};

}  // namespace trivalo::notifications
