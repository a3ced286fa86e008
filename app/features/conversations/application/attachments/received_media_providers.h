#pragma once

#include "core/async/completer.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "core/state/subscription.h"
#include "features/conversations/application/attachments/attachment_download_manager.h"
#include "features/conversations/application/attachments/received_media_handler.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// The session's download manager as the automatic saving sees it. A manager that went away (its
// session ended) starts nothing and holds no file.
class ManagerReceivedMediaDownloads final : public ReceivedMediaDownloads {
    Q_OBJECT

public:
    explicit ManagerReceivedMediaDownloads(AttachmentDownloadManager* manager);

    QCoro::Task<void> ensureAvailable(Attachment attachment) override;
    bool hasCachedFile(const QString& attachmentId) const override;

private:
    QPointer<AttachmentDownloadManager> _manager;
};

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The session's download manager behind that interface.
extern const state::Provider<std::shared_ptr<ReceivedMediaDownloads>> receivedMediaDownloadsProvider;

// The preferences key of the signed-in user's automatic saving in this environment, or none.
extern const state::Provider<std::optional<QString>> receivedMediaKeyProvider;

// When the user switched the automatic saving on (milliseconds since the epoch, UTC), or none
// while it is off. Read again when invalidated (the settings switch does so after each change).
extern const state::Provider<async::Future<std::optional<std::int64_t>>> mediaEnabledSinceProvider;

// The handler the home's live feed and the chat's bubbles hand received messages to. Released
// when neither holds it; a new session or key builds a new one (the old one stops saving).
extern const state::Provider<std::shared_ptr<ReceivedMediaHandler>> receivedMediaHandlerProvider;

// While someone listens to it, every message of the realtime stream goes to the handler.
extern const state::Provider<bool> liveReceivedMediaProvider;

// Keeps the live feed running in whichever session is open, for as long as it exists (the
// signed-in home holds one while it is shown).
class LiveReceivedMediaFeed final : public QObject {
    Q_OBJECT

public:
    explicit LiveReceivedMediaFeed(state::ProviderContainer& process, QObject* parent = nullptr);
    ~LiveReceivedMediaFeed() override;

    bool isFeeding() const { return _feed.isActive(); }

private:
    void follow(state::ProviderContainer* session);

    state::Subscription _feed;
};

// ---- process scope -------------------------------------------------------------------------

// The text of the last failed automatic save, per received-media key.
extern const state::ProviderFamily<std::shared_ptr<MediaGalleryIssue>, QString> mediaGalleryIssueProvider;

// Whether this desktop can keep photos and videos in a media gallery: the user's Pictures folder.
extern const state::Provider<bool> supportsMediaGalleryProvider;

}  // namespace trivalo::conversations
