#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/conversations/domain/remote_presence.h"
#include "features/conversations/presentation/direct_info/panorama/direct_info_panorama_inputs.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

class DirectInfoPanoramaServices;

// What a row of the more-options sheet leads to. Pin, archive and block carry the direction
// read when the sheet opened, so a change that arrives while it is open does not turn the
// user's "Fixar" into an unpin.
enum class DirectInfoMoreChoice { pin, unpin, archive, unarchive, clearHistory, remove, block, unblock, reloadBlock };

// One row of the more-options sheet.
struct DirectInfoMoreEntry {
    QString id;  // "pin", "archive", "clear", "remove", "block" or "reload-block"
    DirectInfoMoreChoice choice = DirectInfoMoreChoice::pin;
    const char* text = "";  // Portuguese; translated when the row is read
    bool enabled = false;
    int glyph = 0;  // InfoGlyph::Kind
    bool destructive = false;
};

// The panorama layout of the direct info page: everything the layout shows and enables, derived
// from the page's inputs and the call and presence services. The page owns the actions; the
// layout's buttons end here (calls) or in the layout's signals, which the page answers.
class DirectInfoPanoramaModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the direct info page")
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(bool blockedByMe READ blockedByMe NOTIFY blockedByMeChanged)
    Q_PROPERTY(QString statusUserId READ statusUserId NOTIFY statusUserIdChanged)
    Q_PROPERTY(QString aboutConversationId READ aboutConversationId NOTIFY aboutConversationIdChanged)
    Q_PROPERTY(QString conversationId READ conversationId NOTIFY conversationIdChanged)
    Q_PROPERTY(PresenceKind presenceKind READ presenceKind NOTIFY presenceKindChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QDateTime lastSeenAt READ lastSeenAt NOTIFY lastSeenAtChanged)
    Q_PROPERTY(QString phone READ phone NOTIFY phoneChanged)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(bool pausedByCurrentUser READ pausedByCurrentUser NOTIFY pausedByCurrentUserChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY canPopChanged)
    Q_PROPERTY(bool canCall READ canCall NOTIFY canCallChanged)
    Q_PROPERTY(bool editShown READ editShown NOTIFY editShownChanged)
    Q_PROPERTY(QString editText READ editText NOTIFY editTextChanged)
    Q_PROPERTY(bool sharedContentEnabled READ sharedContentEnabled NOTIFY sharedContentEnabledChanged)
    Q_PROPERTY(bool favoritesEnabled READ favoritesEnabled NOTIFY favoritesEnabledChanged)
    Q_PROPERTY(bool storageEnabled READ storageEnabled NOTIFY storageEnabledChanged)
    Q_PROPERTY(bool addToGroupEnabled READ addToGroupEnabled NOTIFY addToGroupEnabledChanged)
    Q_PROPERTY(bool wallpaperEnabled READ wallpaperEnabled NOTIFY wallpaperEnabledChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY mutedChanged)
    Q_PROPERTY(QString muteSubtitle READ muteSubtitle NOTIFY muteSubtitleChanged)
    Q_PROPERTY(bool muteSwitchEnabled READ muteSwitchEnabled NOTIFY muteSwitchEnabledChanged)
    Q_PROPERTY(bool canShare READ canShare NOTIFY canShareChanged)
    Q_PROPERTY(bool reportShown READ reportShown NOTIFY reportShownChanged)
    Q_PROPERTY(bool moreOpen READ moreOpen NOTIFY moreOpenChanged)
    Q_PROPERTY(trivalo::models::IdListModel* moreEntries READ moreEntries CONSTANT)

public:
    enum class PresenceKind { None, Online, LastSeen };
    Q_ENUM(PresenceKind)

    // `services` may be null (no calls, no presence); when given it must outlive the model.
    explicit DirectInfoPanoramaModel(DirectInfoPanoramaServices* services, QObject* parent = nullptr);
    ~DirectInfoPanoramaModel() override;

    void setInputs(DirectInfoPanoramaInputs inputs);
    const DirectInfoPanoramaInputs& inputs() const { return _inputs; }

    QString displayName() const { return _inputs.displayName; }
    QString avatarUrl() const { return _inputs.avatarUrl; }
    // Marked only when known to be true.
    bool blockedByMe() const { return _inputs.blockedByMe.value_or(false); }
    QString statusUserId() const { return _inputs.statusUserId; }
    // Empty: no about note.
    QString aboutConversationId() const;
    QString conversationId() const { return _inputs.conversationId; }
    PresenceKind presenceKind() const;
    // "Online" while the peer is online, else empty (the last-seen line is a view of its own).
    QString statusText() const;
    // Valid only for PresenceKind::LastSeen.
    QDateTime lastSeenAt() const;
    QString phone() const { return _inputs.phone; }
    bool available() const { return _inputs.available; }
    bool pausedByCurrentUser() const { return _inputs.pausedByCurrentUser; }
    bool canPop() const { return _inputs.canPop; }
    bool canCall() const;
    bool editShown() const { return _inputs.apiMode && _inputs.available; }
    QString editText() const;
    bool sharedContentEnabled() const { return _inputs.apiMode; }
    bool favoritesEnabled() const { return _inputs.hasSummary; }
    bool storageEnabled() const { return _inputs.apiMode; }
    bool addToGroupEnabled() const { return _inputs.apiMode && _inputs.available; }
    bool wallpaperEnabled() const { return !_inputs.signedInUserId.isEmpty(); }
    bool muted() const { return _inputs.muted; }
    // The mute description while muted; empty otherwise.
    QString muteSubtitle() const { return _inputs.muted ? _inputs.muteDescription : QString(); }
    bool muteSwitchEnabled() const { return _inputs.apiMode && !busy(DirectConversationOperation::mute); }
    bool canShare() const { return _inputs.apiMode && _inputs.available && _inputs.blockedByMe != true; }
    bool reportShown() const;
    bool moreOpen() const { return _moreOpen; }
    models::IdListModel* moreEntries() const;
    const std::vector<DirectInfoMoreEntry>& moreEntryItems() const;

    // The sheet's rows for the current inputs.
    std::vector<DirectInfoMoreEntry> moreEntriesFor() const;

    // Each of the three quick actions side by side with 8-pixel gaps in `availableWidth`.
    Q_INVOKABLE static double quickActionWidth(double availableWidth);

    // Only while calling is possible; the page does not wait for the call to start.
    Q_INVOKABLE void startVoiceCall();
    Q_INVOKABLE void startVideoCall();

    // Opens the more-options sheet with the rows of this moment.
    Q_INVOKABLE void openMoreOptions();
    // A row of the open sheet: closes it and, when the row is enabled and the page is still in
    // the session it started in, announces the choice.
    Q_INVOKABLE void chooseMore(const QString& id);
    // The sheet closed without a choice.
    Q_INVOKABLE void dismissMore();

signals:
    void moreChosen(trivalo::conversations::DirectInfoMoreChoice choice);

    void displayNameChanged();
    void avatarUrlChanged();
    void blockedByMeChanged();
    void statusUserIdChanged();
    void aboutConversationIdChanged();
    void conversationIdChanged();
    void presenceKindChanged();
    void statusTextChanged();
    void lastSeenAtChanged();
    void phoneChanged();
    void availableChanged();
    void pausedByCurrentUserChanged();
    void canPopChanged();
    void canCallChanged();
    void editShownChanged();
    void editTextChanged();
    void sharedContentEnabledChanged();
    void favoritesEnabledChanged();
    void storageEnabledChanged();
    void addToGroupEnabledChanged();
    void wallpaperEnabledChanged();
    void mutedChanged();
    void muteSubtitleChanged();
    void muteSwitchEnabledChanged();
    void canShareChanged();
    void reportShownChanged();
    void moreOpenChanged();

private:
    bool busy(DirectConversationOperation operation) const { return _inputs.busy.contains(operation); }
    std::optional<RemotePresence> presence() const;
    void startCall(bool video);
    void closeMore();

    QPointer<DirectInfoPanoramaServices> _services;
    DirectInfoPanoramaInputs _inputs;
    bool _moreOpen = false;
    std::unique_ptr<models::IdListModelOf<DirectInfoMoreEntry>> _moreEntries;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
