#pragma once

#include "core/async/clock.h"
#include "core/config/app_environment.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/navigation/chat_on_route.h"
#include "core/navigation/route.h"
#include "core/platform/app_lifecycle.h"
#include "core/session/auth_state.h"
#include "core/session/stored_authenticated_session.h"
#include "core/theme/chat_wallpaper.h"
#include "features/conversations/application/attachment_registries.h"
#include "features/conversations/application/chat_registries.h"
#include "features/conversations/application/local_history_view_state.h"
#include "features/conversations/application/local_outbox_view.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/group_conversation.h"
#include "features/conversations/presentation/chat/chat_page_parameters.h"
#include "features/conversations/presentation/chat/outbox/local_outbox_actions_model.h"
#include "features/conversations/presentation/chat/outbox/message_status_retries.h"
#include "features/conversations/presentation/chat/rows/chat_message_helpers.h"
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"
#include "features/conversations/presentation/chat/scroll/chat_message_scroller.h"
#include "features/conversations/presentation/chat/header/chat_header_model.h"
#include "features/conversations/presentation/chat/header/direct_connection_availability_model.h"
#include "features/conversations/presentation/chat/header/pinned_messages_bar_model.h"
#include "features/conversations/presentation/chat/composer/chat_composer_model.h"
// in-chat search
#include "features/conversations/presentation/chat/search/chat_search_model.h"
// message deletion
#include "features/conversations/presentation/chat/actions/message_deletion.h"
// message selection and forwarding
#include "features/conversations/presentation/chat/selection/message_selection_actions.h"
// message actions
#include "features/conversations/presentation/chat/actions/message_action_sheet_model.h"
// contact cards
#include "features/conversations/presentation/chat/cards/chat_contact_cards.h"
// polls and structured messages
#include "features/conversations/presentation/chat/structured/chat_poll_cards.h"
#include "features/conversations/presentation/chat/structured/chat_structured_messages.h"
// live locations
#include "features/conversations/presentation/location/live/live_location_environment.h"
#include "features/conversations/presentation/chat/tiles/remote_message_attachments.h"
// chat header menu
#include "features/conversations/presentation/chat/header/chat_header_menu_model.h"
// voice-note recording
#include "features/conversations/presentation/chat/voice/voice_note_composer.h"
// voice notes and status quotes
#include "features/conversations/presentation/chat/status_quote/chat_status_quote.h"
#include "features/conversations/presentation/chat/voice/chat_voice_playback.h"
// voice transcripts
#include "features/conversations/application/voice_transcripts.h"
#include "features/conversations/presentation/chat/transcripts/chat_voice_transcripts.h"
// microphone and dictation
#include "features/conversations/presentation/chat/voice_compose/chat_composer_voice_target.h"
#include "features/conversations/presentation/chat/voice_compose/voice_compose_action.h"
// attachments
#include "features/conversations/presentation/chat/attachments/chat_attachments_model.h"
#include "features/conversations/presentation/chat/attachments/panorama_attachment_button_model.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// The list's scrolling, built beside the page: until it is plugged in the list counts as always
// at its latest message and the steps do nothing.
struct ChatScrollSeam {
    std::function<bool()> isNearLatestMessage;
    std::function<void(bool animate)> scheduleScrollToLatest;
    std::function<void()> resetMessageScrollState;
    // Brings a message (by chat identity) into view, highlighted on request: reply quotes, the
    // pinned bar, the starred page.
    std::function<void(QString chatIdentity, bool highlight)> scrollToMessage;
};

// The open conversation's messages as the page reads them from its controller.
struct ChatMessagesSnapshot {
    enum class Kind { loading, data, error };
    Kind kind = Kind::loading;
    QList<ChatMessage> messages;  // oldest first
    QString errorText;
    bool loadingOlder = false;
    bool lastLoadFailed = false;
    std::optional<ChatMessage> replyTarget;
    std::optional<ChatMessage> editTarget;
    bool remoteTyping = false;
};

// The call controller's published state. A call is in progress when any of the three is set.
struct ChatCallState {
    bool restoring = false;
    bool inCall = false;
    bool operation = false;
    bool idle() const { return !restoring && !inCall && !operation; }
};

// The group header's state: the group's details once loaded, and whether the user left it.
struct ChatGroupHeaderState {
    std::optional<Conversation> conversation;
    bool loading = false;
    bool removed = false;
};

// One attachment upload batch of the upload manager.
struct ChatUploadBatch {
    enum class Status { uploading, failed, other };
    QString id;
    QString conversationId;
    Status status = Status::uploading;
    std::vector<double> itemProgress;  // 0 to 1 per item
    bool queuedVoiceNote = false;
    QString error;  // the user text of the failure that stopped it
};

// The signed-in profile as the personal conversation's title needs it.
struct ChatOwnProfile {
    QString userId;
    std::int64_t generation = 0;
    std::optional<QString> username;
    std::optional<QString> displayName;
};

// A recorded voice note handed to the upload manager.
struct ChatRecordedVoiceNote {
    QString path;
    QString fileName;
    QString mimeType;
    std::int64_t size = 0;
    std::int64_t durationMs = 0;
    friend bool operator==(const ChatRecordedVoiceNote&, const ChatRecordedVoiceNote&) = default;
};

// One tile of an upload batch.
struct ChatUploadTile {
    QString key;  // "attachment-upload-" + batch id
    QString batchId;
    double progress = 0;
    bool uploading = false;
    bool failed = false;
    QString title;
    QString error;  // a failed batch's reason, as the upload stored it
    friend bool operator==(const ChatUploadTile&, const ChatUploadTile&) = default;
};

// The chat screen's state for one conversation: the session the page was opened for, the draft it
// writes, the binding to the conversation's messages controller (and whether that chat counts as
// active), the leaving rules on sign-out and group removal, the values every control is enabled
// by, and the counter of messages that arrived while the list was away from its end. Everything
// outside comes through `Sources`, so tests run it on FakeClock without a window; the host calls
// rebuild() whenever something the page reads has changed, authChanged() with every session state
// and lifecycleChanged() with every lifecycle change.
class StarredMessages;
class PinnedMessages;

class ChatPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the place that opens the chat")
    Q_PROPERTY(QString conversationId READ conversationId NOTIFY conversationIdChanged)
    Q_PROPERTY(bool selectionActionsEnabled READ selectionActionsEnabled NOTIFY selectionActionsEnabledChanged)
    Q_PROPERTY(bool masked READ masked NOTIFY maskedChanged)
    Q_PROPERTY(bool group READ group NOTIFY groupChanged)
    Q_PROPERTY(bool personal READ personal NOTIFY personalChanged)
    Q_PROPERTY(bool callButtonsEnabled READ callButtonsEnabled NOTIFY callButtonsEnabledChanged)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY loadingOlderChanged)
    Q_PROPERTY(trivalo::models::IdListModel* rows READ rows CONSTANT)
    Q_PROPERTY(int unseenCount READ unseenCount NOTIFY unseenCountChanged)
    Q_PROPERTY(QString newMessagesText READ newMessagesText NOTIFY newMessagesTextChanged)
    Q_PROPERTY(bool suggestionVisible READ suggestionVisible NOTIFY suggestionVisibleChanged)
    Q_PROPERTY(bool suggestionPhoto READ suggestionPhoto NOTIFY suggestionPhotoChanged)
    Q_PROPERTY(QString suggestionTitle READ suggestionTitle NOTIFY suggestionTitleChanged)
    Q_PROPERTY(QString suggestionSubtitle READ suggestionSubtitle NOTIFY suggestionSubtitleChanged)
    Q_PROPERTY(QString suggestionDismissText READ suggestionDismissText NOTIFY suggestionDismissTextChanged)
    Q_PROPERTY(bool suggestionEnabled READ suggestionEnabled NOTIFY suggestionEnabledChanged)
    Q_PROPERTY(trivalo::models::IdListModel* uploads READ uploads CONSTANT)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(bool replying READ replying NOTIFY replyingChanged)
    Q_PROPERTY(bool composerReady READ composerReady NOTIFY composerReadyChanged)
    Q_PROPERTY(bool composerEnabled READ composerEnabled NOTIFY composerEnabledChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool structuredAllowed READ structuredAllowed NOTIFY structuredAllowedChanged)
    Q_PROPERTY(bool mediaAllowed READ mediaAllowed NOTIFY mediaAllowedChanged)
    Q_PROPERTY(bool stickersAllowed READ stickersAllowed NOTIFY stickersAllowedChanged)
    Q_PROPERTY(bool stickerActionAvailable READ stickerActionAvailable NOTIFY stickerActionAvailableChanged)
    Q_PROPERTY(bool voiceEnabled READ voiceEnabled NOTIFY voiceEnabledChanged)
    // The message list: its scroller, its retries, the outbox sheet and the wallpaper under it.
    Q_PROPERTY(trivalo::conversations::ChatMessageScroller* scroller READ scroller CONSTANT)
    Q_PROPERTY(trivalo::conversations::MessageStatusRetries* retries READ retries CONSTANT)
    Q_PROPERTY(trivalo::conversations::LocalOutboxActionsModel* outboxActions READ outboxActions CONSTANT)
    Q_PROPERTY(QString wallpaperStyle READ wallpaperStyle NOTIFY wallpaperStyleChanged)
    Q_PROPERTY(QString wallpaperImageFile READ wallpaperImageFile NOTIFY wallpaperImageFileChanged)
    // The header, the availability notice and the pinned bar.
    Q_PROPERTY(trivalo::conversations::ChatHeaderModel* header READ header CONSTANT)
    Q_PROPERTY(trivalo::conversations::DirectConnectionAvailabilityModel* availability READ availability CONSTANT)
    Q_PROPERTY(trivalo::conversations::PinnedMessagesBarModel* pinnedBar READ pinnedBar CONSTANT)
    // composer and banners
    Q_PROPERTY(trivalo::conversations::ChatComposerModel* composer READ composer CONSTANT)
    // in-chat search
    Q_PROPERTY(trivalo::conversations::ChatSearchModel* search READ search CONSTANT)
    // message deletion
    Q_PROPERTY(trivalo::conversations::MessageDeletionDialogModel* deletionDialog READ deletionDialog CONSTANT)
    // message selection and forwarding
    Q_PROPERTY(trivalo::conversations::ForwardDestinationsModel* forwardDestinations READ forwardDestinations CONSTANT)
    // message actions
    Q_PROPERTY(trivalo::conversations::MessageActionSheetModel* messageActions READ messageActions CONSTANT)
    // contact cards
    Q_PROPERTY(trivalo::conversations::ChatContactCards* contactCards READ contactCards CONSTANT)
    // polls and structured messages
    Q_PROPERTY(trivalo::conversations::ChatPollCards* pollCards READ pollCards CONSTANT)
    // live locations: the chat's live cards and pages (none: live shares show the least form)
    Q_PROPERTY(trivalo::conversations::LiveLocationEnvironment* liveLocations READ liveLocations CONSTANT)
    // chat header menu
    Q_PROPERTY(trivalo::conversations::ChatHeaderMenuModel* headerMenu READ headerMenu CONSTANT)
    // microphone and dictation
    Q_PROPERTY(trivalo::conversations::VoiceComposeAction* voiceCompose READ voiceCompose CONSTANT)
    // voice-note recording: none without a recorder and an upload queue
    Q_PROPERTY(trivalo::conversations::VoiceNoteComposer* voiceComposer READ voiceComposer NOTIFY voiceComposerChanged)
    // voice notes and status quotes
    Q_PROPERTY(trivalo::conversations::ChatVoicePlayback* voice READ voice CONSTANT)
    // voice transcripts
    Q_PROPERTY(trivalo::conversations::ChatVoiceTranscripts* voiceTranscripts READ voiceTranscripts CONSTANT)
    // attachments
    Q_PROPERTY(trivalo::conversations::ChatAttachmentsModel* attachments READ attachments CONSTANT)
    // attachment tiles: the received files of the shown messages
    Q_PROPERTY(trivalo::conversations::ChatAttachmentTiles* attachmentTiles READ attachmentTiles CONSTANT)
    Q_PROPERTY(trivalo::conversations::PanoramaAttachmentButtonModel* panoramaAttachment READ panoramaAttachment CONSTANT)

public:
    // Loading: a progress indicator. HistoryTimeline: the retained rendering of the conversation.
    enum class Body { Loading, HistoryTimeline, Error, Empty, List };
    Q_ENUM(Body)

    struct Sources {
        template <class F>
        using Fn = std::function<F>;
        Fn<bool()> apiMode;
        Fn<bool()> localHistoryEnabled;
        Fn<auth::AuthState()> auth;
        Fn<LocalHistoryViewState()> history;
        // Direct chats: the conversation's entry in the local history list (or, without it, in
        // the conversation list), none when it is not listed.
        Fn<std::optional<Conversation>()> localCopy;
        Fn<std::optional<ChatOwnProfile>()> profile;
        // None: not known yet, which counts as in the foreground.
        Fn<std::optional<platform::AppLifecycleState>()> lifecycle;
        // Whether the page's route is the current one; a page without a known route counts as current.
        Fn<bool()> routeIsCurrent;
        // The page's route once it is known, and the marks that tell which conversation a route's
        // chat shows (a notice for an open conversation must not open it twice).
        Fn<std::optional<navigation::Route>()> route;
        navigation::ChatOnRoute* routeMarks = nullptr;

        // The conversation's messages controller, as it stands now (none without a session).
        Fn<QObject*()> controller;
        Fn<ChatMessagesSnapshot(QObject* controller)> messages;
        Fn<bool(QObject* controller)> chatActive;
        Fn<void(QObject* controller, bool active)> setChatActive;
        Fn<void(QObject* controller, QString text)> composerChanged;
        Fn<QCoro::Task<bool>(QObject* controller, QString clientId, QString text, QString senderId)> sendDirect;
        Fn<void(QObject* controller)> cancelReply;
        Fn<void(QObject* controller)> cancelEdit;
        // A message that reached the chat some other way than its list (a finished upload).
        Fn<void(QObject* controller, const ChatMessage& message)> received;

        Fn<std::shared_ptr<ConversationDrafts>()> drafts;
        // The deployment the full draft keys are built for.
        Fn<config::AppEnvironment()> environment;
        Fn<LocalOutboxView()> outbox;
        Fn<QCoro::Task<ChatMessage>(QString conversationId, QString text, std::optional<MessageReply> replyTo,
                                    std::optional<QString> sentDraft)>
            enqueue;

        // Groups: the header's state for this group (none until one is known) and the loads.
        Fn<std::optional<ChatGroupHeaderState>()> groupHeader;
        Fn<void()> loadGroupHeader;
        Fn<void()> loadGroupMembers;
        // The group's members loaded so far, by user id (the author lines of the rows).
        Fn<QHash<QString, GroupMember>()> groupMembers;
        // The first claim of a removed conversation id in the app run wins.
        Fn<bool(const QString& conversationId)> claimRemoval;
        // Leaving without a close action: to the conversation list, and back to the first route.
        Fn<void()> navigateToConversationList;
        Fn<void()> popToFirstRoute;

        // Until the calls exist, an idle state: a missing state would keep camera and voice off.
        Fn<std::optional<ChatCallState>()> callState;
        Fn<bool()> hasCallController;
        Fn<QCoro::Task<void>(bool video, QString peerId)> startCall;
        // Stops the inline voice player (interrupt) before a call starts.
        Fn<QCoro::Task<void>()> interruptVoice;
        // The direct connection's availability, read when acting. None: the page's own
        // availability model answers, and its watched value is what the page draws.
        Fn<bool()> directConnectionAvailable;
        Fn<std::vector<ChatUploadBatch>()> uploads;
        Fn<void(QString batchId)> cancelUpload;
        // The message the retried batch created, none when it did not.
        Fn<QCoro::Task<std::optional<ChatMessage>>(QString batchId)> retryUpload;
        // microphone and dictation: the process's dictation service, the lifecycle the dictation
        // dialog follows and the host's channels (voice typing).
        Fn<std::shared_ptr<dictation::VoiceDictation>()> voiceDictation;
        std::shared_ptr<platform::AppLifecycle> lifecycleNotices;
        platform::BinaryMessenger* hostChannels = nullptr;
        // voice-note recording: the recorder and the upload queue the composer is built over (the
        // queue only by its identity); a change of either builds a new composer.
        Fn<std::shared_ptr<platform::VoiceNoteRecorder>()> voiceRecorder;
        Fn<const void*()> voiceUploadQueue;
        Fn<bool()> hasVoiceRecorder;
        Fn<QCoro::Task<void>(QString conversationId, ChatRecordedVoiceNote note)> stageVoiceNote;

        // ---- the message list ----
        // The stars the rows show (the pins are the pinned bar's store below); `changed`
        // rebuilds the rows.
        Fn<std::shared_ptr<StarredMessages>()> starredMessages;
        // The local mode's simulated attachments (read only outside API mode): their messages
        // join the list, and each one's attachment names it in its row, its copy and the search.
        Fn<std::shared_ptr<LocalMessageAttachments>()> localAttachments;
        // Shows one local attachment full size.
        Fn<void(const LocalAttachment& attachment)> openLocalAttachment;
        // The controller's own idea of the user, for reactions read while the session has none.
        Fn<std::optional<QString>(QObject* controller)> controllerUserId;
        Fn<int()> profileAvatarRevision;
        // The older pages of the scroller, from the controller bound at the time of asking.
        Fn<void(ChatMessageScroller::Sources& scroller, std::function<QObject*()> controller)> bindOlderPages;
        Fn<bool(QObject* controller, QString emoji, QString messageOrClientId)> addOrReplaceReaction;
        Fn<bool(QObject* controller, QString messageOrClientId)> removeCurrentUserReaction;
        // Whether the controller would really send a failed message again, and the resend.
        Fn<bool(const ChatMessage& message)> canRetry;
        Fn<QCoro::Task<bool>(QObject* controller, QString clientId)> retryMessage;
        // The sheet a long press opens on a message still in the outbox; none: no sheet.
        Fn<std::unique_ptr<LocalOutboxActionsModel>(QObject* parent)> makeOutboxActions;
        // What the reference cleanup compares before and after the frame, and the overrides it
        // may drop (the pins and stars are the stores' above).
        Fn<ChatReferencesSnapshot(QObject* controller)> referencesSnapshot;
        Fn<void()> removeMissingOverrides;
        // Groups: how far the members are read, so the rest is asked for (through
        // `loadGroupMembers`, the next page) until every author line has its member.
        Fn<std::optional<GroupMembersProgress>()> groupMembersProgress;
        // The signed-in account's chat wallpaper; none (nobody signed in): the theme style.
        Fn<std::optional<theme::ChatWallpaper>()> wallpaper;

        Fn<void(const QString& text)> showNotice;
        async::Clock* clock = nullptr;

        // ---- the header, the availability and the pinned bar ----
        // The session the page acts for now (a default guard without one).
        Fn<auth::SessionGuard()> sessionGuard;
        // The name the user saved the peer under (their private details), when it is known now;
        // `loaded` runs once if a read that was still under way ends.
        Fn<std::optional<QString>(const QString& peerId, std::function<void()> loaded)> savedName;
        // The pins store; its changes rebuild the page.
        Fn<std::shared_ptr<PinnedMessages>()> pinnedMessages;
        // composer and banners
        // Saves the controller's pending edit with the composer's text.
        Fn<QCoro::Task<bool>(QObject* controller, QString text)> saveEdit;
        // The outbox instance a send to it was started with (none without the local history).
        Fn<const QObject*()> outboxController;
        // in-chat search
        // Where the controller's paging stands, and one older page of its history for the search.
        Fn<std::optional<InChatSearchCursor>(QObject* controller)> searchCursor;
        Fn<QCoro::Task<InChatSearchPage>(QObject* controller, QString cursor, std::int64_t generation)> readSearchPage;
        // What the matching rule reads beside the message; none: the message's own text and files.
        Fn<std::optional<QString>(const ChatMessage& message)> searchOverrideText;
        Fn<std::optional<InChatSearchLocalFile>(const ChatMessage& message)> searchLocalFile;
        // message deletion
        Fn<MessageDeletionSupport(QObject* controller)> deletionSupport;
        Fn<void(QObject* controller, QString messageOrClientId)> startDelete;
        Fn<void(QObject* controller)> cancelDelete;
        Fn<std::optional<ChatMessage>(QObject* controller)> deleteTarget;
        Fn<QCoro::Task<bool>(QObject* controller, MessageDeletionScope scope)> deletePendingMessage;
        // Forgets the message's local decorations when called; taken before the deletion.
        Fn<std::function<void()>(const ChatMessage& message)> captureDeletionCleanup;
        // message selection and forwarding
        Fn<void(const QString& text)> setClipboardText;
        // The conversation list as it stands (empty while it loads) and a destination's controller.
        Fn<QList<Conversation>()> listedConversations;
        Fn<QObject*(const Conversation& destination)> controllerFor;
        Fn<QCoro::Task<bool>(QObject* controller, QStringList attachmentIds, QString clientId, QString text,
                             MessageForwardReference forwardedFrom)>
            sendForwardedText;
        // message actions
        Fn<void(QObject* controller, const ChatMessage& message)> startReply;
        Fn<void(QObject* controller, const ChatMessage& message, bool deleted)> startEdit;
        // The preferred reaction now: none while it loads or after a failed read.
        Fn<std::optional<QString>()> preferredReaction;
        // The default-reaction picker of the message sheet; none: the sheet opens no picker.
        Fn<std::unique_ptr<DefaultReactionPickerModel>(QObject* parent)> makeReactionPicker;
        // contact cards
        // The server, the call and the chat a card opens; the page fills in the session identity,
        // the messages, its route and its notices where these are left empty.
        ChatContactCardSources contactCards;
        // polls and structured messages
        // The composing pages over the chat, each completing once it has closed; a missing one
        // leaves its entry off: the poll editor, the contact share page (true: a card was shared)
        // and the location editor.
        Fn<QCoro::Task<void>(PollEditorSubmit submit)> openPollEditor;
        Fn<QCoro::Task<bool>(ChatContactShareInput input)> openContactShare;
        Fn<QCoro::Task<void>(ChatLocationEditorInput input)> openLocationEditor;
        // The controller's poll creation and vote (by the poll message's server id).
        Fn<QCoro::Task<void>(QObject* controller, QString clientId, QStringList options, QString question)> createPoll;
        Fn<QCoro::Task<void>(QObject* controller, QString messageId, QString optionId)> votePoll;
        // live locations: what the chat's live cards and their pages reach (none: no live cards).
        Fn<std::unique_ptr<LiveLocationEnvironment>()> liveLocations;
        // chat header menu: the pages and confirmations behind its entries and the title.
        ChatHeaderMenuSources headerMenu;
        // voice notes and status quotes
        // The inline player (none: one that plays nothing), the upload queue's batches, the
        // download states and cache of the attachments, and the status stories (read once).
        InlineVoiceNotePlayerFactory makeVoicePlayer;
        Fn<std::vector<ChatVoiceUploadBatch>()> voiceUploadBatches;
        Fn<bool(const Attachment&)> voiceDownloadAvailable;
        Fn<QCoro::Task<void>(Attachment)> restoreCachedVoice;
        // The complete cached copy of a note (never downloads), and its download into the cache.
        Fn<QCoro::Task<std::optional<CachedAttachment>>(Attachment)> cachedVoiceFile;
        Fn<QCoro::Task<bool>(Attachment)> downloadVoice;
        Fn<std::optional<QString>(const ChatVoiceUploadBatch&)> stagedVoiceFile;
        Fn<std::shared_ptr<ChatStatusReplySource>()> statusReplySource;
        Fn<std::optional<ChatVoiceSenderProfile>()> voiceSenderProfile;
        // attachment tiles: the session's download manager, the image preview page and the
        // received-media handler (none: new media is never saved by itself).
        Fn<AttachmentDownloadManager*()> attachmentDownloads;
        Fn<void(const Attachment& attachment, const QString& file)> openImagePreview;
        Fn<void(const ChatMessage& message)> receivedMedia;
        Fn<std::unique_ptr<MediaSaveButton>(const Attachment& attachment, QObject* parent)> videoSaveButton;
        // voice transcripts: the signed-in account the page's transcripts follow (none: the page
        // shows none).
        Fn<std::unique_ptr<VoiceTranscriptAccount>()> voiceTranscriptAccount;
        // attachments
        // Files, camera photos and stickers (the page adds its own state to what it is given).
        ChatAttachmentsModel::Sources attachments;
    };

    ChatPageModel(ChatPageParameters parameters, Sources sources, ChatScrollSeam scroll = {},
                  QObject* parent = nullptr);
    ~ChatPageModel() override;

    // ---- what the host calls ------------------------------------------------------------------
    // A build: reads every source, binds the controller, observes the messages and publishes.
    void rebuild();
    // The message controller published its list: a build in which, unless a source reports
    // otherwise, one message that came, changed or left is one row change.
    void messagesChanged();
    void authChanged(const auth::AuthState& next);
    void lifecycleChanged(platform::AppLifecycleState state);
    // The window or the composer area changed size.
    Q_INVOKABLE void metricsChanged();
    // The same page given parameters for another conversation id (the same id changes nothing).
    void setParameters(ChatPageParameters parameters);
    // Releases the controller binding (inactive) and drops every pending step; the destructor
    // runs it too.
    void dispose();
    void setScrollSeam(ChatScrollSeam scroll);

    // ---- state ----------------------------------------------------------------------------------
    const ChatPageParameters& parameters() const { return _params; }
    QString conversationId() const { return _params.conversation.id; }
    const std::optional<auth::AuthenticatedSessionIdentity>& pageIdentity() const { return _pageIdentity; }
    const std::optional<auth::AuthenticatedSessionIdentity>& liveIdentity() const { return _liveIdentity; }
    const std::optional<auth::StoredAuthenticatedSession>& draftOwner() const { return _draftOwner; }
    const QString& draftKey() const { return _draftKey; }
    QObject* boundController() const { return _boundController.data(); }
    bool draftScopeCurrent() const;
    const Conversation& displayedConversation() const { return _displayed; }
    // The messages the list draws, in order; the rows' model is made from them.
    const QList<ChatMessage>& presentedMessages() const { return _presented; }
    bool disposed() const { return _disposed; }

    bool selectionActionsEnabled() const { return !_selectedKeys.isEmpty(); }
    bool masked() const { return _masked; }
    bool group() const { return _params.conversation.isGroup(); }
    bool personal() const { return _personalTitle.has_value(); }
    // A direct chat that can exchange messages offers the call buttons for its peer.
    bool callButtonsOffered() const;
    bool callButtonsEnabled() const;
    Body body() const { return _body; }
    QString errorText() const { return _snapshot.kind == ChatMessagesSnapshot::Kind::error ? _snapshot.errorText : QString(); }
    bool loadingOlder() const { return _snapshot.loadingOlder; }
    models::IdListModel* rows() const;
    int unseenCount() const { return _unseenCount; }
    QString newMessagesText() const;
    bool suggestionVisible() const;
    bool suggestionPhoto() const { return _params.suggestPhotoReview; }
    QString suggestionTitle() const;
    QString suggestionSubtitle() const;
    QString suggestionDismissText() const;
    bool suggestionEnabled() const;
    models::IdListModel* uploads() const;
    const std::vector<ChatUploadTile>& uploadTiles() const;
    bool available() const { return _available; }
    bool searching() const { return _searching; }
    bool editing() const { return _snapshot.editTarget.has_value(); }
    bool replying() const { return _snapshot.replyTarget.has_value(); }
    bool composerReady() const { return _composerReady; }
    bool composerEnabled() const { return _available && _composerReady; }
    bool sending() const { return _composer->sending(); }
    // The composer's text, its banners and its send path; the page hands it its flags on every build.
    ChatComposerModel* composer() const { return _composer.get(); }
    // in-chat search
    ChatSearchModel* search() const { return _search.get(); }
    // contact cards
    ChatContactCards* contactCards() const { return _contactCards.get(); }
    // live locations
    LiveLocationEnvironment* liveLocations() const { return _liveLocations.get(); }
    bool structuredAllowed() const;
    bool mediaAllowed() const;
    bool stickersAllowed() const;
    bool stickerActionAvailable() const;
    bool voiceEnabled() const;
    bool callStarting() const { return _callStarting; }
    bool groupRemovedHandled() const { return _groupRemovedHandled; }

    // ---- the header, the availability and the pinned bar ----
    ChatHeaderModel* header() const { return _header.get(); }
    DirectConnectionAvailabilityModel* availability() const { return _availability.get(); }
    PinnedMessagesBarModel* pinnedBar() const { return _pinnedBar.get(); }
    // The group's members loaded so far, by user id.
    const QHash<QString, GroupMember>& groupMembers() const { return _groupMembers; }
    const QString& searchQuery() const { return _searchQuery; }

    // chat header menu
    ChatHeaderMenuModel* headerMenu() const { return _headerMenu.get(); }

    // Whether recording may start or a recorded note may be sent, checked at that moment.
    Q_INVOKABLE bool canRecord() const;

    // attachments
    ChatAttachmentsModel* attachments() const { return _attachments.get(); }
    PanoramaAttachmentButtonModel* panoramaAttachment() const { return _panoramaAttachment.get(); }

    // ---- actions ------------------------------------------------------------------------------
    Q_INVOKABLE void applySuggestion();
    Q_INVOKABLE void dismissSuggestion();
    // The list is back at its latest message.
    Q_INVOKABLE void clearUnseen();
    Q_INVOKABLE void scrollToLatest();
    Q_INVOKABLE void startVideoCall();
    Q_INVOKABLE void startVoiceCall();
    Q_INVOKABLE void close();
    Q_INVOKABLE void cancelUpload(const QString& batchId);
    Q_INVOKABLE void retryUpload(const QString& batchId);
    Q_INVOKABLE void cancelReply();
    Q_INVOKABLE void cancelEdit();
    // The search and selection modes as the header sees them; the search and the selection drive them.
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void closeSearch();
    void setSelection(bool selecting, QSet<QString> selectedKeys);

    // ---- the message list: what the rows report ----
    ChatMessageScroller* scroller() const { return _scroller.get(); }
    MessageStatusRetries* retries() const { return _retries; }
    LocalOutboxActionsModel* outboxActions() const { return _outboxActions.get(); }
    QString wallpaperStyle() const;
    QString wallpaperImageFile() const;
    const std::vector<ChatMessageRow>& messageRows() const;
    // A long press: the outbox sheet for a message still in the outbox, else the message actions.
    Q_INVOKABLE void requestMessageActions(const QString& identity);
    // A tap on a row while selecting: the row's copy joins or leaves the selection.
    Q_INVOKABLE void toggleSelection(const QString& searchIdentity);
    // A reply quote: the message it answers comes into view, highlighted.
    Q_INVOKABLE void activateReplyQuote(const QString& targetIdentity);
    Q_INVOKABLE void activateReaction(const QString& identity, const QString& emoji);
    Q_INVOKABLE void retryMessage(const QString& identity);

    // Hands a recorded note to the upload manager; fails with "Conversa indisponível." when
    // recording is no longer allowed, so the recorder discards it.
    QCoro::Task<void> sendRecordedNote(QString path, std::int64_t size, std::int64_t durationMs);
    // A message the upload manager reports sent: handed to the chat's controller while the page
    // still belongs to the session that opened it and shows that message's conversation.
    void uploadCompleted(const ChatMessage& message);

    // Runs `action` as the one call start of the page: a second request while one runs does
    // nothing; a failure of the action reaches the caller, after the page is free again.
    QCoro::Task<void> startCall(std::function<QCoro::Task<void>()> action);

    // message deletion
    MessageDeletionDialogModel* deletionDialog() const { return _deletion->dialog(); }
    MessageDeletion* messageDeletion() const { return _deletion.get(); }
    // A confirmation or deletion is under way: the action sheet does not open meanwhile.
    bool deleting() const { return _deletion->deleting(); }
    // Whether the rows and the action sheet offer "Apagar" for the message.
    bool canDeleteMessage(const ChatMessage& message) const { return _deletion->canDeleteMessage(message); }
    // The action sheet's "delete": the confirmation, then the deletion.
    QCoro::Task<void> confirmDeleteMessage(ChatMessage message);

    // message selection and forwarding
    ForwardDestinationsModel* forwardDestinations() const { return _selectionActions->destinations(); }
    bool selecting() const { return _selecting; }
    const QSet<QString>& selectedKeys() const { return _selectedKeys; }
    // Whether the action sheet offers "Encaminhar" for the message.
    bool forwardablePresentedMessage(const ChatMessage& message, bool deleted) const;
    // The action sheet's "forward": selection mode with only this message selected.
    void startMessageSelection(const ChatMessage& message, bool deleted);
    Q_INVOKABLE void cancelMessageSelection() { setSelection(false, {}); }
    // The selected messages as the list presents them, oldest first.
    QList<ChatMessage> selectedMessages() const;
    void copySelectedMessages();
    QCoro::Task<void> chooseForwardDestinations();
    // message actions
    // The sheet a long press opens on a message outside the outbox.
    MessageActionSheetModel* messageActions() const { return _messageActions.get(); }
    // polls and structured messages
    ChatPollCards* pollCards() const { return _pollCards.get(); }
    ChatAttachmentTiles* attachmentTiles() const { return _attachmentTiles.get(); }
    ChatStructuredMessages* structuredMessages() const { return _structured.get(); }
    // The attachment menus' entries: the poll editor, and any structured message by its
    // ChatAttachmentAction value.
    Q_INVOKABLE void openPollEditor();
    Q_INVOKABLE void createStructuredMessage(int action);
    // voice-note recording
    VoiceNoteComposer* voiceComposer() const { return _voiceComposer.get(); }
    // voice notes and status quotes
    ChatVoicePlayback* voice() const { return _voice.get(); }
    ChatStatusQuotes* statusQuotes() const { return _statusQuotes.get(); }
    // voice transcripts
    ChatVoiceTranscripts* voiceTranscripts() const { return _transcripts.get(); }
    // A tap on a status reply's tile (by chat identity): the quoted story opens when it may.
    Q_INVOKABLE void openStatusQuote(const QString& identity);
    // A tap on the tile of a message's local attachment (by chat identity): its preview opens.
    Q_INVOKABLE void openLocalAttachment(const QString& identity);
    // The voice composer's take started or ended.
    QCoro::Task<void> voiceTakeChanged(QString takeId, bool recording);
    // microphone and dictation
    VoiceComposeAction* voiceCompose() const { return _voiceCompose.get(); }
    ChatComposerVoiceTarget* voiceComposeTarget() const { return _voiceTarget.get(); }

signals:
    void voiceComposerChanged();
    void conversationIdChanged();
    void selectionActionsEnabledChanged();
    void maskedChanged();
    void groupChanged();
    void personalChanged();
    void callButtonsEnabledChanged();
    void bodyChanged();
    void errorTextChanged();
    void loadingOlderChanged();
    void unseenCountChanged();
    void newMessagesTextChanged();
    void suggestionVisibleChanged();
    void suggestionPhotoChanged();
    void suggestionTitleChanged();
    void suggestionSubtitleChanged();
    void suggestionDismissTextChanged();
    void suggestionEnabledChanged();
    void availableChanged();
    void searchingChanged();
    void editingChanged();
    void replyingChanged();
    void composerReadyChanged();
    void composerEnabledChanged();
    void sendingChanged();
    void structuredAllowedChanged();
    void mediaAllowedChanged();
    void stickersAllowedChanged();
    void stickerActionAvailableChanged();
    void voiceEnabledChanged();
    // The presented list changed (a build that drew other messages).
    void presentedMessagesChanged();
    // The message list.
    void wallpaperStyleChanged();
    void wallpaperImageFileChanged();
    // A long press on a message outside the outbox: its action sheet (by chat identity).
    void messageActionsRequested(const QString& identity);

    // ---- header requests whose pages come later: nothing handles them yet ----
    // The title block was tapped ("open-group-details" or "open-direct-conversation-info").
    void titleTapped(const QString& key);
    void menuRequested();
    void forwardSelectionRequested();
    void copySelectionRequested();
    void searchSubmitted();

private:
    using Self = QPointer<ChatPageModel>;

    // One pass of a build; rebuild() repeats it while sources change under it.
    void buildOnce();
    void followRoute();

    bool attached() const { return !_disposed; }
    bool isNearLatest() const;
    void scheduleScrollToLatest(bool animate);
    void bindMessageController(QObject* controller, std::optional<auth::AuthenticatedSessionIdentity> identity);
    void syncChatVisibility();
    void setControllerActive(QObject* controller, bool active);
    void observeMessages(const QList<ChatMessage>& messages, const std::optional<QString>& userId);
    void attachDrafts();
    void onDraftsChanged();
    // composer and banners
    ChatComposerModel::Sources composerSources();
    ChatComposerFlags composerFlags() const;
    void syncComposer();
    ChatMessagesSnapshot currentSnapshot() const;
    std::optional<auth::StoredAuthenticatedSession> shownHistoryIdentity() const;
    config::AppEnvironment environment() const;
    void handleGroupRemoval();
    void leaveChat();
    bool callIdle() const;
    bool groupRemoved() const;
    std::optional<QString> userId() const;
    std::optional<QString> peerId() const;
    bool readAvailable() const;
    void publish();

    // The message list.
    void makeScroller();
    void attachStores();
    // Takes the session's local attachments in local mode (none in API mode) and follows them.
    void followLocalAttachments();
    std::optional<LocalAttachment> localAttachmentOf(const ChatMessage& message) const;
    // Every row again, unless `listOnly`: the build follows the controller's new list alone.
    void rebuildRows(bool listOnly = false);
    void cleanReferences(QObject* controller);
    const ChatMessage* presentedMessage(const QString& chatIdentity) const;
    std::optional<history::OutboxRecord> outboxRecordOf(const ChatMessage& message) const;
    static QCoro::Task<void> runRetry(Self self, QString clientId);
    static QCoro::Task<void> runOutboxActions(Self self, ChatMessage message, auth::StoredAuthenticatedSession owner);
    // ---- the header, the availability and the pinned bar ----
    void connectHeader();
    void attachPins();
    ChatHeaderInputs headerInputs() const;
    std::optional<QString> readSavedName();
    QString selectionTitle() const;
    QString selectionCountText() const;
    // message actions
    MessageActionSheetModel::Sources messageActionSources();
    static QCoro::Task<void> runMessageActions(Self self, ChatMessage message);

    static QCoro::Task<void> runCall(Self self, bool video, QString peer);
    // message deletion
    void makeMessageDeletion();
    // message selection and forwarding
    void makeSelectionActions();
    void removeInvalidSelectedMessages();
    // contact cards
    std::unique_ptr<ChatContactCards> makeContactCards();

    // polls and structured messages
    ChatStructuredMessages::Host structuredHost();
    bool structuredContextCurrent(const ChatStructuredContext& context) const;
    void syncPollCards(const std::vector<ChatMessageRow>& rows);
    static QCoro::Task<void> runPollVote(Self self, QString messageId, QString optionId);

    ChatPageParameters _params;
    Sources _src;
    ChatScrollSeam _scroll;

    std::optional<auth::StoredAuthenticatedSession> _draftOwner;
    QString _draftKey;
    std::optional<auth::AuthenticatedSessionIdentity> _pageIdentity;
    std::optional<auth::AuthenticatedSessionIdentity> _liveIdentity;
    std::optional<auth::AuthState> _lastAuth;
    // The session whose upload manager the page listens to (API mode only).
    std::optional<auth::AuthenticatedSessionIdentity> _uploadIdentity;
    QPointer<QObject> _boundController;
    std::optional<auth::AuthenticatedSessionIdentity> _boundIdentity;
    std::shared_ptr<ConversationDrafts> _drafts;
    QMetaObject::Connection _draftsConnection;

    bool _searching = false;
    std::int64_t _searchGeneration = 0;
    bool _selecting = false;
    QSet<QString> _selectedKeys;
    std::int64_t _infoGeneration = 0;
    bool _uploading = false;
    bool _openingInfo = false;
    bool _callStarting = false;
    bool _suggestionDone = false;
    bool _groupRemovedHandled = false;
    bool _localConversationSeen = false;
    bool _observedOnce = false;
    QSet<QString> _observedKeys;
    std::optional<QString> _observedLastKey;
    int _unseenCount = 0;
    bool _disposed = false;

    // What the last build derived.
    ChatMessagesSnapshot _snapshot;
    std::optional<ChatGroupHeaderState> _groupHeader;
    std::optional<ChatCallState> _callState;
    Conversation _displayed;
    std::optional<QString> _userId;  // the signed-in user as of the last build
    std::optional<QString> _personalTitle;
    bool _masked = false;
    bool _available = true;
    bool _composerReady = false;
    bool _outboxReloading = false;
    bool _apiMode = false;
    bool _hasCallController = false;
    bool _hasRecorder = false;
    Body _body = Body::Loading;
    QList<ChatMessage> _presented;

    // The message list.
    std::unique_ptr<ChatMessageRows> _rows;
    std::unique_ptr<ChatMessageRowsFeed> _feed;
    // What the rows read besides their input's values, as their last build saw it.
    struct RowsBasis {
        QDate today;
        bool english = false;
        bool historyInUse = false;
        bool outboxMatches = false;
        LocalOutboxView outbox;
        const void* starred = nullptr;
        const void* pins = nullptr;
        const QObject* controller = nullptr;
        friend bool operator==(const RowsBasis&, const RowsBasis&) = default;
    };
    std::optional<ChatRowsInput> _rowsInput;
    RowsBasis _rowsBasis;
    // This build follows the controller's new list alone.
    bool _listOnly = false;
    std::unique_ptr<ChatMessageScroller> _scroller;
    MessageStatusRetries* _retries = nullptr;
    std::unique_ptr<LocalOutboxActionsModel> _outboxActions;
    std::shared_ptr<StarredMessages> _starred;
    QMetaObject::Connection _starredConnection;
    std::shared_ptr<LocalMessageAttachments> _localAttachments;
    QMetaObject::Connection _localAttachmentsConnection;
    LocalOutboxView _outboxView;
    bool _historyInUse = false;
    auth::AuthState _auth = auth::AuthState::initial();
    std::optional<theme::ChatWallpaper> _wallpaper;
    std::unique_ptr<models::IdListModelOf<ChatUploadTile>> _uploads;

    // ---- the header, the availability and the pinned bar ----
    std::unique_ptr<ChatHeaderModel> _header;
    std::unique_ptr<DirectConnectionAvailabilityModel> _availability;
    std::unique_ptr<PinnedMessagesBarModel> _pinnedBar;
    std::shared_ptr<PinnedMessages> _pins;
    QMetaObject::Connection _pinsConnection;
    QHash<QString, GroupMember> _groupMembers;
    std::optional<QString> _savedName;
    QString _searchQuery;
    bool _building = false;
    bool _rebuildAgain = false;
    std::optional<navigation::Route> _route;

    // composer and banners
    std::unique_ptr<ChatComposerModel> _composer;
    // microphone and dictation (they act on the composer, so they go before it)
    void makeVoiceCompose();
    std::unique_ptr<ChatComposerVoiceTarget> _voiceTarget;
    std::unique_ptr<VoiceComposeAction> _voiceCompose;
    // in-chat search
    void makeSearch();
    std::unique_ptr<ChatSearchModel> _search;
    // message deletion
    std::unique_ptr<MessageDeletion> _deletion;
    // message selection and forwarding
    std::unique_ptr<MessageSelectionActions> _selectionActions;
    // message actions
    std::unique_ptr<MessageActionSheetModel> _messageActions;
    // contact cards
    std::unique_ptr<ChatContactCards> _contactCards;
    // live locations
    std::unique_ptr<LiveLocationEnvironment> _liveLocations;
    // polls and structured messages
    std::unique_ptr<ChatPollCards> _pollCards;
    std::unique_ptr<ChatAttachmentTiles> _attachmentTiles;
    std::unique_ptr<ChatStructuredMessages> _structured;
    // chat header menu
    std::unique_ptr<ChatHeaderMenuModel> _headerMenu;
    void makeHeaderMenu();
    // voice notes and status quotes
    void makeVoice();
    static QCoro::Task<void> stopVoice(QPointer<ChatVoicePlayback> voice);
    std::unique_ptr<ChatVoicePlayback> _voice;
    std::unique_ptr<ChatStatusQuotes> _statusQuotes;
    // voice transcripts: the account outlives the bodies that read it.
    std::unique_ptr<VoiceTranscriptAccount> _transcriptAccount;
    std::unique_ptr<ChatVoiceTranscripts> _transcripts;
    // voice-note recording
    struct VoiceComposerKey {
        std::optional<auth::AuthenticatedSessionIdentity> identity;
        const void* recorder = nullptr;
        const void* uploadQueue = nullptr;
        friend bool operator==(const VoiceComposerKey&, const VoiceComposerKey&) = default;
    };
    void syncVoiceComposer();
    static QCoro::Task<void> sendVoiceNote(QPointer<ChatPageModel> self, platform::RecordedVoiceNote note);
    static QCoro::Task<void> tellVoiceTake(QPointer<ChatPageModel> self, QString takeId, bool recording);
    VoiceComposerKey _voiceComposerKey;
    std::unique_ptr<VoiceNoteComposer> _voiceComposer;
    // attachments
    void makeAttachments();
    void syncAttachments();
    std::unique_ptr<ChatAttachmentsModel> _attachments;
    std::unique_ptr<PanoramaAttachmentButtonModel> _panoramaAttachment;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
