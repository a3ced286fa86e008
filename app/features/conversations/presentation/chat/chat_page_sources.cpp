/*
 * Connects one chat page to the running program: it fills the page model's table of callbacks with
 * lambdas over the process's and the open session's providers, then keeps the page in step with
 * them. Callbacks that need the session look it up when they are called, so a closed session shows
 * up as a null, an empty value or a refused task. makeChatPage builds the sources, then the model,
 * then a Following child that owns the subscriptions. Changes of sign-in, inputs, calls and
 * lifecycle arrive there and become calls on the page. Before a session closes, followSession
 * drops what the header holds from it.
 */
#include "features/conversations/presentation/chat/chat_page_sources.h"

#include "core/navigation/chat_on_route.h"
#include "core/config/app_environment_providers.h"
#include "core/navigation/navigator.h"
#include "core/platform/device_region_client.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "core/theme/chat_wallpaper.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/group_chat_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/local_outbox_providers.h"
#include "features/conversations/application/message_deletion_providers.h"
#include "features/conversations/application/group_chat_providers.h"
#include "features/conversations/application/group_members_controller.h"
#include "features/conversations/application/local_outbox_helpers.h"
#include "features/conversations/application/messages_providers.h"
#include "features/dictation/application/dictation_providers.h"
#include "features/conversations/presentation/chat/attachments/attachment_preview_page.h"
#include "features/conversations/presentation/chat/outbox/local_outbox_actions_sources.h"
#include "features/conversations/presentation/chat/scroll/chat_message_scroller_sources.h"
#include "features/conversations/presentation/chat/header/chat_header_rules.h"
#include "features/conversations/presentation/chat/header/chat_peer_presence.h"
// polls and structured messages
#include "core/async/async_errors.h"
#include "features/conversations/presentation/chat/structured/poll_editor_page.h"
#include "features/conversations/presentation/chat/header/chat_header_menu_sources.h"  // chat header menu
#include "features/calls/application/call_providers.h"
#include "features/contacts/data/contact_personal_details.h"
#include "features/profile/application/current_profile_controller.h"
// message actions
#include "features/conversations/application/preferred_reaction.h"
#include "features/conversations/presentation/chat/actions/default_reaction_picker_sources.h"
// contact cards
#include "features/conversations/presentation/chat/cards/chat_contact_card_pages.h"
#include "features/conversations/presentation/contact_share/chat_contact_share_pages.h"
// points and live shares
#include "features/conversations/presentation/location/editor/chat_location_editor_page.h"
// attachments
#include "core/localization/assistant_brand.h"
#include "core/localization/localization_providers.h"
#include "core/localization/ui_language.h"
#include "features/conversations/application/attachments/attachment_upload_manager_providers.h"
#include "features/conversations/presentation/chat/attachments/chat_attachment_texts.h"
// voice-note recording
#include "core/platform/voice_note_recorder.h"
#include "features/conversations/presentation/chat/voice/chat_voice_sources.h"
#include "features/conversations/presentation/chat/voice/chat_voice_upload_batch.h"
#include "features/conversations/application/sticker_favorites.h"
#include "features/conversations/presentation/camera/chat_camera_page.h"
#include "features/conversations/presentation/chat/tiles/chat_attachment_tile_sources.h"
// live locations
#include "features/conversations/presentation/location/live/chat_live_locations.h"

#include <QDebug>
// message selection and forwarding
#include <QClipboard>
#include <QGuiApplication>

#include <exception>

namespace trivalo::conversations {

namespace {

using state::ProviderContainer;

// Everything a change of which rebuilds the page. The history and the outbox are only looked at
// while the local history is in use, so the local mode makes neither.
struct ChatInputs {
    // While this is false, history and outbox keep their default values, so a reader must test it
    // before taking an empty history for a real one.
    bool enabled = false;
    auth::AuthState auth = auth::AuthState::initial();
    LocalHistoryViewState history;
    LocalOutboxView outbox;
    std::shared_ptr<ConversationDrafts> drafts;
    // The message list: the stores behind its marks and the account's wallpaper.
    std::shared_ptr<StarredMessages> starred;
    std::shared_ptr<PinnedMessages> pinned;
    // Empty while nobody is signed in, because the wallpaper is stored per user id.
    std::optional<theme::ChatWallpaper> wallpaper;
};

// Serves as one combined change signal: the listener in makeChatPage ignores the value and just
// rebuilds the page, which then reads what it needs through its own sources. A new source whose
// change must redraw the page has to be watched here or listened to in makeChatPage.
const state::Provider<ChatInputs> chatInputsProvider{
    [](state::Ref& ref) {
        ChatInputs inputs;
        inputs.enabled = ref.watch(auth::localHistoryEnabledProvider);
        inputs.auth = ref.watch(auth::sessionAuthStateProvider);
        // A watch both creates the provider and ties this one to its changes, so the two watches
        // stay inside the branch. When the switch turns on, the watch on it runs this function
        // again and the branch is taken then.
        if (inputs.enabled) {
            inputs.history = ref.watch(localHistoryControllerProvider);
            inputs.outbox = ref.watch(localOutboxProvider);
        }
        inputs.drafts = ref.watch(conversationDraftsProvider);
        inputs.starred = ref.watch(starredMessagesProvider);
        inputs.pinned = ref.watch(pinnedMessagesProvider);
        // The provider is keyed by user id. After a change of account this runs again, because the
        // auth state is watched above, and the wallpaper of the new user is followed instead.
        if (const std::optional<QString> userId = inputs.auth.userId()) {
            inputs.wallpaper = ref.watch(theme::chatWallpaperProvider(*userId));
        }
        return inputs;
    },
    {.name = QStringLiteral("chatPageInputs")}};

// The page model passes controllers around as plain QObject pointers. The cast gives null both for
// a null pointer and for an object of another class, so the callbacks below handle the two cases
// with one test.
MessagesController* controllerOf(QObject* object) { return qobject_cast<MessagesController*>(object); }

// A task that ends with false. Lambdas that return a task use it when they have no controller:
// both of their returns must have the same type, which an empty brace could not supply.
QCoro::Task<bool> refused() { co_return false; }

// in-chat search
QCoro::Task<InChatSearchPage> searchPageThrough(QPointer<MessagesController> controller, QString cursor,
                                                std::int64_t generation) {
    // The sending wrappers answer false when their controller is gone, but a search page has no
    // such value. An empty page would look like a search that found nothing, so the caller gets an
    // exception instead.
    if (!controller) throw LocalHistorySessionException(QStringLiteral("session_changed"));
    auto task = controller->readSearchPage(std::move(cursor), generation);
    LocalHistoryPage<ChatMessage> page = co_await task;
    InChatSearchPage read;
    // The page is a local of this coroutine, so its messages can be moved into the Qt list instead
    // of copied. The cast is there because reserve takes a signed size.
    read.messages.reserve(qsizetype(page.items.size()));
    for (ChatMessage& message : page.items) read.messages.append(std::move(message));
    read.next = std::move(page.nextPageToken);
    co_return read;
}

// Pattern of the wrappers in this block: the arguments are taken by value so that they live in the
// coroutine's frame, since a reference could dangle once the calling lambda has returned. The
// QPointer is tested once, before the controller is used; after the await only the result is
// touched, so the controller may be gone by then.
QCoro::Task<bool> sendThrough(QPointer<MessagesController> controller, QString clientId, QString text,
                              QString senderId) {
    if (!controller) co_return false;
    auto task = controller->send(std::move(clientId), std::move(text), std::move(senderId));
    const bool sent = co_await task;
    co_return sent;
}

// Only the new text is passed. Which message it belongs to is known to the controller, where
// startEdit put it and cancelEdit takes it away again.
QCoro::Task<bool> saveEditThrough(QPointer<MessagesController> controller, QString text) {
    if (!controller) co_return false;
    auto task = controller->savePendingEdit(std::move(text));
    const bool saved = co_await task;
    co_return saved;
}

// Sends a message again by its client id. A second retryThrough further down handles upload
// batches; the type of the first argument chooses between them.
QCoro::Task<bool> retryThrough(QPointer<MessagesController> controller, QString clientId) {
    if (!controller) co_return false;
    auto task = controller->retryMessage(std::move(clientId));
    const bool resent = co_await task;
    co_return resent;
}

// message deletion
QCoro::Task<bool> deleteThrough(QPointer<MessagesController> controller, MessageDeletionScope scope) {
    // Only the scope is passed along: the message is the one that startDelete handed to the
    // controller earlier, so that call has to come first.
    if (!controller) co_return false;
    auto task = controller->deletePendingMessage(scope);
    const bool deleted = co_await task;
    co_return deleted;
}

// message selection and forwarding
QCoro::Task<bool> forwardThrough(QPointer<MessagesController> controller, QStringList attachmentIds, QString clientId,
                                 QString text, MessageForwardReference forwardedFrom) {
    // The controller here need not be the one the page is bound to: a forward goes into another
    // conversation, whose controller comes from s.controllerFor.
    if (!controller) co_return false;
    auto task = controller->sendForwardedText(std::move(attachmentIds), std::move(clientId), std::move(text),
                                              std::move(forwardedFrom));
    const bool sent = co_await task;
    co_return sent;
}

// Unlike its neighbours this takes a plain pointer, to the outbox controller the caller has just
// read from the process container. The pointer is used only to start the queueing; after the await
// just the queued message is handled.
QCoro::Task<ChatMessage> enqueueThrough(LocalOutboxController* outbox, QString conversationId, QString text,
                                        std::optional<MessageReply> replyTo, std::optional<QString> sentDraft) {
    auto task = outbox->enqueue(std::move(conversationId), std::move(text), std::move(replyTo), std::move(sentDraft));
    ChatMessage queued = co_await task;
    co_return queued;
}

// polls and structured messages
QCoro::Task<void> createPollThrough(QPointer<MessagesController> controller, QString clientId, QStringList options,
                                    QString question) {
    // A task without a value cannot answer false, so a missing controller is reported as an
    // exception. s.createPoll passes a null controller on without testing it, and this is where
    // that case ends.
    if (!controller) throw async::StateError(messages_texts::inactiveConversation);
    auto task = controller->createPoll(std::move(clientId), std::move(options), std::move(question));
    co_await task;
}

QCoro::Task<void> votePollThrough(QPointer<MessagesController> controller, QString messageId, QString optionId) {
    // As with creating a poll, s.votePoll leaves the null test to this line, so the failure
    // reaches the caller through the task and not as a throw at the call itself.
    if (!controller) throw async::StateError(messages_texts::pollUnavailable);
    auto task = controller->votePoll(std::move(messageId), std::move(optionId));
    co_await task;
}

// The navigator may disappear between the wiring of the page and the use of the entry, hence the
// QPointer and the test at this point. Without it the task simply ends and submit is not called.
QCoro::Task<void> openPollEditorOn(QPointer<navigation::Navigator> navigator, PollEditorSubmit submit) {
    if (!navigator) co_return;
    co_await openPollEditorPage(*navigator, std::move(submit));
}

QCoro::Task<bool> openContactShareOn(ProviderContainer* process, QPointer<navigation::Navigator> navigator,
                                     ChatContactShareInput input) {
    // The false here means that no page was opened; the input is dropped.
    if (!navigator) co_return false;
    co_return co_await openChatContactSharePage(*process, *navigator, std::move(input.conversation),
                                                std::move(input.isCurrent));
}

QCoro::Task<void> openLocationEditorOn(ProviderContainer* process, QPointer<navigation::Navigator> navigator,
                                       ChatLocationEditorInput input) {
    if (!navigator) co_return;
    co_await openChatLocationEditorPage(*process, *navigator, std::move(input));
}

// Holds the page's subscriptions and the connection to the controller it reads; a child of the
// page, so everything ends with it.
class Following final : public QObject {
public:
    using QObject::QObject;
    std::vector<state::Subscription> subscriptions;
    // The controller the connections below belong to, compared with the page's bound one so that
    // repeated calls do not connect twice. Being a QPointer it turns null when the controller is
    // destroyed, so a new controller that happens to get the same address is still seen as a
    // change.
    QPointer<QObject> controller;
    // Kept so that exactly these connections can be cut when the page moves to another controller,
    // even if the former one is still alive.
    std::vector<QMetaObject::Connection> controllerConnections;
    // What the header follows in the open session; let go before that session closes.
    std::unique_ptr<QObject> session;
};

// ---- the header, the availability and the group loaders ----

// The saved name of the peer asked last: one read per peer and session, kept alive while asked.
struct SavedNameReads {
    // Together with peerId this is the key of the current read. The pointer is only compared, not
    // dereferenced, so it may outlast the session it names.
    ProviderContainer* session = nullptr;
    QString peerId;
    // Set once the read ended: the saved name, or none.
    std::optional<std::optional<QString>> name;
};

// A failure of load is not caught here. It leaves through the task and reaches the handler that
// s.loadGroupHeader attaches, which logs it; loadGroupMembersOf works the same way.
QCoro::Task<void> loadGroupHeaderOf(QPointer<GroupChatHeaderController> controller) {
    if (!controller) co_return;
    auto loading = controller->load();
    co_await loading;
}

QCoro::Task<void> loadGroupMembersOf(QPointer<GroupMembersController> controller) {
    if (!controller) co_return;
    auto loading = controller->load(false);
    co_await loading;
}

// The content of an exception_ptr can be reached only by throwing it again. A std::exception adds
// its text to the prefix, another type logs the prefix alone, and a null pointer throws nothing
// and so logs nothing.
void logFailure(const char* what, std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning() << what << e.what();
    } catch (...) {
        qWarning() << what;
    }
}

// What the page's header follows in one open session: the peer's presence (subscribed while the
// page still belongs to that session) and, for a group, its header and member states.
void followSession(ChatPageModel& page, Following& following, ProviderContainer* session, bool apiMode,
                   const std::optional<auth::AuthenticatedSessionIdentity>& live) {
    // Destroys the former holder and with it the presence object, the group subscriptions and the
    // upload connections. This comes before anything else so that nothing of the old session is
    // still followed when the new one is wired, or when the function returns early for a null
    // session.
    following.session.reset();
    page.header()->setPresenceSource({});
    // Called for a null session too, so that the availability also lets go of a session that is
    // closing.
    page.availability()->followSession(session);
    if (!session) return;
    // Owns everything created below and is handed to following only at the end. If a provider read
    // throws on the way, the pieces made so far go with it and following.session stays empty.
    auto holder = std::make_unique<QObject>();
    QPointer<ChatPageModel> self(&page);
    const Conversation& conversation = page.parameters().conversation;
    // The two kinds of conversation follow different things: a group its header and members, a
    // direct chat the presence of the one peer.
    if (conversation.isGroup()) {
        // Exists for its destruction: the holder deletes it as a child, and its destroyed signal
        // closes the two subscriptions.
        auto* subscriptions = new QObject(holder.get());
        // The listeners keep the two controllers alive while the page shows the group.
        auto header = std::make_shared<state::Subscription>(session->listen(
            groupChatHeaderControllerProvider(conversation),
            [self](const std::optional<GroupChatHeaderState>&, const GroupChatHeaderState&) {
                if (self) self->rebuild();
            }));
        auto members = std::make_shared<state::Subscription>(session->listen(
            groupMembersControllerProvider(conversation.id),
            [self](const std::optional<GroupMembersState>&, const GroupMembersState&) {
                if (self) self->rebuild();
            }));
        // This lambda is what keeps the two subscriptions alive, as it holds shared pointers to
        // them. They are closed when following.session is reset, which on the closing signal
        // happens while the session is being left and not at some later time.
        QObject::connect(subscriptions, &QObject::destroyed, [header, members] {
            header->close();
            members->close();
        });
    } else {
        // The own user id lets peerContact tell the user from the other member. It is empty when
        // nobody is signed in.
        const std::optional<QString> userId = live ? std::optional(live->userId) : std::nullopt;
        const std::optional<Contact> peer = chat_header::peerContact(conversation.members, userId);
        // Presence is observed only with the server's services in use, a signed-in identity, and a
        // page that belongs to that same identity. If the page was opened under identity A and B
        // is signed in now, the presence object is still made but told not to observe. Testing
        // live first also keeps two empty identities from counting as a match.
        const bool observePeer = apiMode && live && live == page.pageIdentity();
        auto* presence = new ChatPeerPresence(*session, peer, observePeer, holder.get());
        // The header keeps its presence source beyond the life of this object, which dies with the
        // holder. The weak pointer makes a late question answer with no presence instead of
        // reaching a deleted object.
        QPointer<ChatPeerPresence> weak(presence);
        page.header()->setPresenceSource([weak](const QString& id) -> std::optional<RemotePresence> {
            return weak ? weak->presenceOf(id) : std::nullopt;
        });
        QObject::connect(presence, &ChatPeerPresence::changed, holder.get(), [self] {
            if (self) self->header()->refreshPresence();
        });
    }
    // attachments
    if (apiMode && live) {
        // The manager belongs to the session and can outlive the page. With the holder as context
        // object, both connections are cut when the holder goes, so no explicit disconnect is
        // needed.
        if (const std::shared_ptr<AttachmentUploadManager> manager = session->read(attachmentUploadManagerProvider)) {
            QObject::connect(manager.get(), &AttachmentUploadManager::batchesChanged, holder.get(), [self] {
                if (self) self->rebuild();
            });
            QObject::connect(manager.get(), &AttachmentUploadManager::completedMessage, holder.get(),
                             [self](const ChatMessage& message) {
                                 if (self) self->uploadCompleted(message);
                             });
        }
    }
    following.session = std::move(holder);
}

// calls
std::optional<ChatCallState> chatCallStateOf(const std::optional<calls::DirectCallState>& state) {
    // No state and an idle state are different answers. A missing direct call state stays missing,
    // and a contact card then offers no voice call, while a present one is reduced to three flags:
    // a state with a call but no operation gives inCall true and operation false.
    if (!state) return std::nullopt;
    return ChatCallState{.restoring = state->restoring, .inCall = state->call.has_value(),
                         .operation = state->operation.has_value()};
}

// A refused start (another operation or start intention runs) is not in the controller's state:
// it is passed on, so that a contact card can say the call did not start. The header's click
// catches it where it starts the call.
QCoro::Task<void> startDirectCall(QPointer<calls::DirectCallController> controller, bool video, QString peerId) {
    // A controller can still exist as an object after it was disposed, so both are tested. In
    // either case the start ends quietly; only a start that was really attempted can fail through
    // the await.
    if (!controller || controller->isDisposed()) co_return;
    const async::Future<void> started = video ? controller->startVideoCall(peerId) : controller->startVoiceCall(peerId);
    co_await started;
}

// attachments
std::shared_ptr<AttachmentUploadManager> uploadManagerOf(ProviderContainer& process) {
    // Null comes back in local mode, without an open session, or when the session has no manager,
    // and callers must accept it. The result is looked up afresh each time, so code that holds on
    // to it keeps working with the manager of the session that was open at that moment.
    if (!process.read(config::useApiServicesProvider)) return nullptr;
    ProviderContainer* session = auth::openSessionContainer(process);
    return session ? session->read(attachmentUploadManagerProvider) : nullptr;
}

QCoro::Task<std::optional<ChatCameraPhoto>> cameraThrough(QPointer<navigation::Navigator> navigator, QString title) {
    if (!navigator) co_return std::nullopt;
    auto opened = openChatCameraPage(*navigator, ChatCameraPageOptions::forChat(std::move(title)));
    co_return co_await opened;
}

QCoro::Task<std::optional<QStringList>> pickThrough(std::shared_ptr<platform::FilePicker> picker, QStringList filters) {
    // Thrown instead of answering nullopt, so that a host without a file picker is not mistaken
    // for a pick that brought no files. The shared pointer in the coroutine's frame keeps the
    // picker alive while its dialog is open.
    if (!picker) throw platform::FilePickerUnavailable();
    auto picking = picker->pickFiles(platform::FilePickRequest{std::move(filters), true});
    co_return co_await picking;
}

// The shared pointer keeps the manager alive until the retry has ended, even if the session closes
// in between; the message wrappers above hold only QPointers. Without a manager there is no batch
// to retry and the answer is nullopt.
QCoro::Task<std::optional<ChatMessage>> retryThrough(std::shared_ptr<AttachmentUploadManager> manager, QString batchId) {
    if (!manager) co_return std::nullopt;
    auto retried = manager->retry(std::move(batchId));
    co_return co_await retried;
}

QCoro::Task<void> cancelThrough(std::shared_ptr<AttachmentUploadManager> manager, QString batchId) {
    // Without a manager there is no queue, so this counts as done and not as a failure.
    if (!manager) co_return;
    auto cancelled = manager->cancel(std::move(batchId));
    co_await cancelled;
}

// voice-note recording
QCoro::Task<void> stageVoiceNoteThrough(std::shared_ptr<AttachmentUploadManager> manager, QString conversationId,
                                        ChatRecordedVoiceNote note) {
    // Must be an exception: a quiet return would look to the recorder like a note that was staged.
    if (!manager) throw AttachmentUploadException(QStringLiteral("Nota de voz indisponível para envio."));
    PickedAttachmentFile file;
    file.path = std::move(note.path);
    file.name = std::move(note.fileName);
    file.mimeType = std::move(note.mimeType);
    file.kind = AttachmentKind::audio;
    file.size = note.size;
    // The kind alone says only that the file is audio. This flag marks it as a recording, so that
    // it is not handled like a sound file picked from disk.
    file.voiceNote = true;
    file.durationMs = note.durationMs;
    auto staging = manager->stageVoiceNote(std::move(conversationId), std::move(file));
    co_await staging;
}

// The recorder is the process's, the upload manager the signed-in session's: the chat offers recording
// only while both exist.
void wireVoiceRecording(ChatPageModel::Sources& s, ProviderContainer* p) {
    s.voiceRecorder = [p] { return p->read(platform::voiceNoteRecorderProvider); };
    // The result is an untyped address, good for comparing one queue with another and nothing
    // else. The shared pointer it is taken from ends with this statement, so the address does not
    // keep the manager alive.
    s.voiceUploadQueue = [p]() -> const void* { return uploadManagerOf(*p).get(); };
    s.hasVoiceRecorder = [p] { return p->read(platform::voiceNoteRecorderProvider) && uploadManagerOf(*p); };
    // The manager is looked up when the finished note is handed over, not when the recording
    // began. If the session ended in between, it is null and the task fails with the exception of
    // stageVoiceNoteThrough.
    s.stageVoiceNote = [p](QString conversationId, ChatRecordedVoiceNote note) {
        return stageVoiceNoteThrough(uploadManagerOf(*p), std::move(conversationId), std::move(note));
    };
}

void wireAttachments(ChatPageModel::Sources& s, ProviderContainer* p, QPointer<navigation::Navigator> navigator) {
    // Builds a fresh list on each call from the manager's present queue. Batches are not filtered
    // by conversation here; each carries its conversationId, by which the page can pick out its
    // own.
    s.uploads = [p] {
        std::vector<ChatUploadBatch> batches;
        const std::shared_ptr<AttachmentUploadManager> manager = uploadManagerOf(*p);
        if (!manager) return batches;
        for (const AttachmentUploadBatch& queued : manager->batches()) batches.push_back(chatUploadBatch(queued));
        return batches;
    };
    s.cancelUpload = [p](QString batchId) {
        // The callback returns nothing, so nobody awaits this task. Turning it into a future gives
        // a failure a place to go; without the second handler it would pass unseen.
        async::toFuture(cancelThrough(uploadManagerOf(*p), std::move(batchId))).then([] {}, [](std::exception_ptr error) {
            logFailure("chat: an upload was not cancelled:", error);
        });
    };
    s.retryUpload = [p](QString batchId) { return retryThrough(uploadManagerOf(*p), std::move(batchId)); };
    ChatAttachmentsModel::Sources& a = s.attachments;
    a.manager = [p] { return uploadManagerOf(*p); };
    // The attachment type is not used: the filters passed beside it already say which files may be
    // chosen.
    a.pickFiles = [p](LocalAttachmentType, QStringList filters) {
        return pickThrough(p->read(platform::filePickerProvider), std::move(filters));
    };
    a.takePhoto = [navigator](QString title) { return cameraThrough(navigator, std::move(title)); };
    a.stickerFavorites = [p]() -> std::shared_ptr<StickerFavorites> {
        ProviderContainer* session = auth::openSessionContainer(*p);
        return session ? session->read(stickerFavoritesProvider) : nullptr;
    };
    // The language is asked for on each call, so the assistant's name follows a switch of the
    // interface language without rebuilding the sources.
    a.assistantName = [p] {
        return p->read(localization::localizedAssistantBrandProvider(localization::UiLanguage::instance().english()))
            .assistantName;
    };
    a.addLocalSample = [p](const ChatMessage& message, const LocalAttachment& attachment) {
        // The store of local attachments belongs to the session. With none open the sample is
        // dropped without a notice.
        if (ProviderContainer* session = auth::openSessionContainer(*p)) {
            session->read(localMessageAttachmentsProvider)->addMessage(message, attachment);
        }
    };
}

}  // namespace

// The container is captured by address and has to outlive the returned sources. The conversation
// is copied into the callbacks that need it, so they stay tied to it whatever happens to the
// caller's object. Order matters in some places: later entries copy callbacks set earlier, and the
// host's notice function is moved out midway.
ChatPageModel::Sources makeChatPageSources(ProviderContainer& process, const Conversation& conversation,
                                           ChatPageHost host) {
    ProviderContainer* p = &process;
    const Conversation key = conversation;
    ChatPageModel::Sources s;
    s.apiMode = [p] { return p->read(config::useApiServicesProvider); };
    s.localHistoryEnabled = [p] { return p->read(auth::localHistoryEnabledProvider); };
    s.auth = [p] { return p->read(auth::sessionAuthStateProvider); };
    s.history = [p] {
        // Reading the controller would create it, so the switch is asked first and an empty view
        // state stands in while the local history is off.
        return p->read(auth::localHistoryEnabledProvider) ? p->read(localHistoryControllerProvider)
                                                           : LocalHistoryViewState{};
    };
    // Looks in one of two places: the local history's own provider when that is in use, otherwise
    // the session's conversation list, searched by id. A provider that throws is logged and
    // answered as having no copy, so the page can go on with the conversation it was opened with.
    s.localCopy = [p, key]() -> std::optional<Conversation> {
        try {
            if (p->read(auth::localHistoryEnabledProvider)) return p->read(currentLocalConversationProvider(key.id));
            ProviderContainer* session = auth::openSessionContainer(*p);
            if (!session) return std::nullopt;
            const ConversationsState state = session->read(conversationsProvider);
            for (const Conversation& listed : state.conversations) {
                if (listed.id == key.id) return listed;
            }
        } catch (const std::exception& e) {
            qWarning() << "chat: the conversation's local copy is out of reach:" << e.what();
        }
        return std::nullopt;
    };
    s.profile = [p]() -> std::optional<ChatOwnProfile> {
        const profile::CurrentProfileState state = p->read(profile::currentProfileControllerProvider);
        // Both parts are required, so a state that has a user id but no loaded profile yet gives
        // no profile at all and not a half-filled one.
        if (!state.userId || !state.profile) return std::nullopt;
        return ChatOwnProfile{*state.userId, state.generation, state.profile->username, state.profile->displayName};
    };
    s.profileAvatarRevision = [p] {
        return static_cast<int>(p->read(profile::currentProfileControllerProvider).avatarRevision);
    };
    s.controllerUserId = [](QObject* object) -> std::optional<QString> {
        const MessagesController* controller = controllerOf(object);
        return controller ? controller->currentUserId() : std::nullopt;
    };
    // Read once and shared by the callback and lifecycleNotices, since it comes from the process
    // container and does not change with the session. It can be null, which the callback reports
    // as an unknown state.
    std::shared_ptr<platform::AppLifecycle> lifecycle = p->read(platform::appLifecycleProvider);
    s.lifecycle = [lifecycle]() -> std::optional<platform::AppLifecycleState> {
        if (!lifecycle) return std::nullopt;
        return lifecycle->state();
    };
    // microphone and dictation
    s.lifecycleNotices = lifecycle;
    s.voiceDictation = [p] { return p->read(dictation::voiceDictationProvider); };
    s.hostChannels = p->read(platform::hostChannelsProvider);
    s.routeIsCurrent = host.routeIsCurrent;
    s.route = host.route;
    s.routeMarks = &navigation::chatOnRoute();

    // Returns the address of an object owned by the session, so it holds only as long as that
    // session stays open. The callbacks below take it back as their first argument, and
    // makeChatPage watches it through a QPointer. Null means no open session or a provider that
    // threw.
    s.controller = [p, key]() -> QObject* {
        ProviderContainer* session = auth::openSessionContainer(*p);
        if (!session) return nullptr;
        try {
            return &session->read(messagesProvider(key).controller);
        } catch (const std::exception& e) {
            qWarning() << "chat: the conversation's messages are out of reach:" << e.what();
            return nullptr;
        }
    };
    s.messages = chatMessagesSnapshot;
    // Like the other callbacks that take an object, this works on the controller it is given and
    // not on a captured one. Those without a controller do nothing or answer false.
    s.chatActive = [](QObject* object) {
        MessagesController* controller = controllerOf(object);
        return controller && controller->chatActive();
    };
    s.setChatActive = [](QObject* object, bool active) {
        if (MessagesController* controller = controllerOf(object)) controller->setChatActive(active);
    };
    s.composerChanged = [](QObject* object, QString text) {
        if (MessagesController* controller = controllerOf(object)) controller->onComposerChanged(text);
    };
    s.sendDirect = [](QObject* object, QString clientId, QString text, QString senderId) {
        MessagesController* controller = controllerOf(object);
        if (!controller) return refused();
        return sendThrough(QPointer(controller), std::move(clientId), std::move(text), std::move(senderId));
    };
    s.cancelReply = [](QObject* object) {
        if (MessagesController* controller = controllerOf(object)) controller->cancelReply();
    };
    s.cancelEdit = [](QObject* object) {
        if (MessagesController* controller = controllerOf(object)) controller->cancelEdit();
    };
    s.received = [](QObject* object, const ChatMessage& message) {
        if (MessagesController* controller = controllerOf(object)) controller->received(message);
    };

    s.drafts = [p] { return p->read(conversationDraftsProvider); };
    s.environment = [p] { return p->read(config::appEnvironmentProvider); };
    s.outbox = [p] { return p->read(localOutboxProvider); };
    // The outbox is read from the process container, so queueing needs neither a message
    // controller nor an open session, unlike s.sendDirect.
    s.enqueue = [p](QString conversationId, QString text, std::optional<MessageReply> replyTo,
                    std::optional<QString> sentDraft) {
        return enqueueThrough(&p->read(localOutboxProvider.controller), std::move(conversationId), std::move(text),
                              std::move(replyTo), std::move(sentDraft));
    };

    s.claimRemoval = [p](const QString& conversationId) {
        const std::shared_ptr<DeletedConversationUiCoordinator> coordinator =
            p->read(deletedConversationUiCoordinatorProvider);
        // A missing coordinator counts as a claim that was not obtained.
        return coordinator && coordinator->claim(conversationId);
    };
    QPointer<navigation::Navigator> navigator = host.navigator;
    // The predicate accepts no route, so no route on the way stops the popping. Both callbacks
    // below share this function, and both do nothing once the navigator is gone.
    const auto toFirstRoute = [navigator] {
        if (navigator) navigator->popUntil([](const navigation::Route&) { return false; });
    };
    s.navigateToConversationList = toFirstRoute;
    s.popToFirstRoute = toFirstRoute;

    // The signed-in identity's call. Without the server's services there are no calls: an idle
    // state, so the camera and voice notes are not held back by a call that cannot exist.
    s.callState = [p]() -> std::optional<ChatCallState> {
        if (!p->read(config::useApiServicesProvider)) return ChatCallState{};
        return chatCallStateOf(p->read(calls::currentDirectCallStateProvider));
    };
    // Tells whether a call could be started at all, which s.callState does not: in local mode that
    // one reports an idle state.
    s.hasCallController = [p] { return !p->read(calls::currentDirectCallControllerProvider).isNull(); };
    s.startCall = [p](bool video, QString peerId) {
        return startDirectCall(p->read(calls::currentDirectCallControllerProvider), video, std::move(peerId));
    };

    // ---- the message list ----
    s.starredMessages = [p] { return p->read(starredMessagesProvider); };
    s.localAttachments = [p]() -> std::shared_ptr<LocalMessageAttachments> {
        ProviderContainer* session = auth::openSessionContainer(*p);
        return session ? session->read(localMessageAttachmentsProvider) : nullptr;
    };
    // The scroller gets a function and not a pointer, so it finds the controller that is current
    // when older pages are needed, also after a change of session. The inner lambda only narrows
    // the type for the free function of the same name.
    s.bindOlderPages = [](ChatMessageScroller::Sources& scroller, std::function<QObject*()> controller) {
        bindOlderPages(scroller, [controller = std::move(controller)] { return controllerOf(controller()); });
    };
    s.addOrReplaceReaction = [](QObject* object, QString emoji, QString messageOrClientId) {
        MessagesController* controller = controllerOf(object);
        return controller && controller->addOrReplaceReaction(emoji, messageOrClientId);
    };
    s.removeCurrentUserReaction = [](QObject* object, QString messageOrClientId) {
        MessagesController* controller = controllerOf(object);
        return controller && controller->removeCurrentUserReaction(messageOrClientId);
    };
    // The controller's retry never sends anything again yet: offering it would tell the user a
    // message was resent when it was not.
    s.canRetry = [](const ChatMessage&) { return false; };
    s.retryMessage = [](QObject* object, QString clientId) {
        MessagesController* controller = controllerOf(object);
        if (!controller) return refused();
        return retryThrough(QPointer(controller), std::move(clientId));
    };
    // A copy taken before host.showNotice is moved away further down. The outbox actions made
    // later keep using this copy.
    std::function<void(const QString&)> notice = host.showNotice;
    s.makeOutboxActions = [p, notice](QObject* parent) { return makeLocalOutboxActions(*p, notice, parent); };
    s.referencesSnapshot = [](QObject* object) {
        ChatReferencesSnapshot seen;
        MessagesController* controller = controllerOf(object);
        if (!controller) return seen;
        seen.controller = controller;
        seen.conversationId = controller->conversation().id;
        seen.olderPagesRemain = controller->hasMore();
        // The issue object is reduced to whether there is one, which is all that the snapshot
        // carries.
        seen.lastLoadFailed = static_cast<bool>(controller->loadIssue());
        // Just the address of the current list is stored, so a snapshot costs no copy of the
        // messages; it does not keep the list alive either.
        seen.list = controller->state().messages.get();
        return seen;
    };
    s.removeMissingOverrides = [p, key] {
        ProviderContainer* session = auth::openSessionContainer(*p);
        if (!session) return;
        if (const std::shared_ptr<LocalMessageOverrides> overrides = session->read(localMessageOverridesProvider)) {
            overrides->removeMissing(key.id);
        }
    };
    // Two kinds of failure stay apart: a members state that holds an error gives a progress with
    // its last flag true, while a provider that throws, a direct chat or a missing session gives
    // no progress at all.
    s.groupMembersProgress = [p, key]() -> std::optional<GroupMembersProgress> {
        if (!key.isGroup()) return std::nullopt;
        ProviderContainer* session = auth::openSessionContainer(*p);
        if (!session) return std::nullopt;
        try {
            const GroupMembersState state = session->read(groupMembersControllerProvider(key.id));
            return GroupMembersProgress{state.hasMore, state.loading, state.loadingMore, state.error.has_value()};
        } catch (const std::exception& e) {
            qWarning() << "chat: the group's members are out of reach:" << e.what();
            return std::nullopt;
        }
    };
    // Reads the same provider with the same key as chatInputsProvider. A change therefore first
    // triggers the rebuild there and is then found here.
    s.wallpaper = [p]() -> std::optional<theme::ChatWallpaper> {
        const std::optional<QString> userId = p->read(auth::sessionAuthStateProvider).userId();
        if (!userId) return std::nullopt;
        try {
            return p->read(theme::chatWallpaperProvider(*userId));
        } catch (const std::exception& e) {
            qWarning() << "chat: the wallpaper is out of reach:" << e.what();
            return std::nullopt;
        }
    };

    // The function is moved, so host.showNotice must not be used below this line. The contact
    // cards and the header menu take s.showNotice for that reason.
    s.showNotice = std::move(host.showNotice);
    s.clock = p->read(platform::clockProvider);

    // ---- the header, the availability and the group loaders ----
    s.sessionGuard = [p] {
        ProviderContainer* session = auth::openSessionContainer(*p);
        return session ? session->read(auth::sessionGuardProvider) : auth::SessionGuard{};
    };
    // Shared between the callback, its copies and the read still under way, so that an answer
    // arriving late sees which peer is being asked for by then.
    auto names = std::make_shared<SavedNameReads>();
    s.savedName = [p, names](const QString& peerId, std::function<void()> loaded) -> std::optional<QString> {
        ProviderContainer* session = auth::openSessionContainer(*p);
        if (!session) return std::nullopt;
        // A read starts only when the session or the peer differs from the last one. The first
        // question for a peer starts it and usually gets none; once the name is in, loaded is
        // called and the next question returns it. The key is set before the read, so a failed
        // read is not repeated while the same peer is asked. Asking for another peer and then the
        // first again does read again.
        if (names->session != session || names->peerId != peerId) {
            names->session = session;
            names->peerId = peerId;
            names->name.reset();
            try {
                const async::Future<std::optional<contacts::ContactPersonalDetails>> reading =
                    session->read(contacts::contactPersonalDetailsProvider(peerId));
                reading.then(
                    [names, session, peerId, loaded](const std::optional<contacts::ContactPersonalDetails>& details) {
                        // Drops an answer whose peer or session is no longer the current one. If A
                        // was asked and then B, the late answer for A would otherwise be shown as
                        // the name of B.
                        if (names->session != session || names->peerId != peerId) return;
                        names->name = details ? details->displayName() : std::nullopt;
                        // The question that started the read has normally been answered with none
                        // already, so the caller has to be told to ask again.
                        if (loaded) loaded();
                    },
                    [](std::exception_ptr error) { logFailure("chat: the contact's saved name did not load:", error); });
            } catch (const std::exception& e) {
                qWarning() << "chat: the contact's saved name is out of reach:" << e.what();
            }
        }
        // The outer optional says whether the read has ended, the inner one whether a name is
        // saved. Here both gaps fold into the same answer, so the caller cannot tell a pending
        // read from a contact without a saved name.
        return names->name.value_or(std::nullopt);
    };
    s.pinnedMessages = [p] { return p->read(pinnedMessagesProvider); };
    // For a direct chat these callbacks stay as the Sources struct leaves them; they are assigned
    // for groups only.
    if (key.isGroup()) {
        s.groupHeader = [p, key]() -> std::optional<ChatGroupHeaderState> {
            ProviderContainer* session = auth::openSessionContainer(*p);
            if (!session) return std::nullopt;
            try {
                const GroupChatHeaderState state = session->read(groupChatHeaderControllerProvider(key));
                return ChatGroupHeaderState{state.conversation, state.loading, state.removed};
            } catch (const std::exception& e) {
                qWarning() << "chat: the group's header is out of reach:" << e.what();
                return std::nullopt;
            }
        };
        s.loadGroupHeader = [p, key] {
            ProviderContainer* session = auth::openSessionContainer(*p);
            if (!session) return;
            QPointer<GroupChatHeaderController> controller(&session->read(groupChatHeaderControllerProvider(key).controller));
            // Loading is started and not awaited: the callback returns at once, a failure is only
            // logged, and a change of the state reaches the page through the listener set in
            // followSession.
            async::toFuture(loadGroupHeaderOf(controller)).then([] {}, [](std::exception_ptr error) {
                logFailure("chat: the group's details did not load:", error);
            });
        };
        s.loadGroupMembers = [p, key] {
            ProviderContainer* session = auth::openSessionContainer(*p);
            if (!session) return;
            QPointer<GroupMembersController> controller(&session->read(groupMembersControllerProvider(key.id).controller));
            async::toFuture(loadGroupMembersOf(controller)).then([] {}, [](std::exception_ptr error) {
                logFailure("chat: the group's members did not load:", error);
            });
        };
        s.groupMembers = [p, key] {
            QHash<QString, GroupMember> members;
            ProviderContainer* session = auth::openSessionContainer(*p);
            if (!session) return members;
            try {
                const GroupMembersState& state = session->read(groupMembersControllerProvider(key.id));
                // Keyed by user id for lookups by sender. Should an id occur twice in the items,
                // insert replaces the earlier entry and the later one remains. The hash holds only
                // the members loaded so far.
                for (const GroupMember& member : state.items) members.insert(member.userId, member);
            } catch (const std::exception& e) {
                qWarning() << "chat: the group's members are out of reach:" << e.what();
            }
            return members;
        };
    }
    // composer and banners
    s.saveEdit = [](QObject* object, QString text) {
        MessagesController* controller = controllerOf(object);
        if (!controller) return refused();
        return saveEditThrough(QPointer(controller), std::move(text));
    };
    s.outboxController = [p]() -> const QObject* {
        // Asked before the provider is read, because the read would create the outbox controller
        // that a page without local history does without.
        if (!p->read(auth::localHistoryEnabledProvider)) return nullptr;
        return &p->read(localOutboxProvider.controller);
    };
    // in-chat search
    s.searchCursor = [](QObject* object) -> std::optional<InChatSearchCursor> {
        MessagesController* controller = controllerOf(object);
        if (!controller) return std::nullopt;
        InChatSearchCursor cursor;
        // Travels with the cursor and comes back through s.readSearchPage, which lets the
        // controller recognise a cursor taken from an earlier view of the messages.
        cursor.generation = controller->viewGeneration();
        // Left empty when no older page exists, so the search can stop at the messages already
        // loaded. A present cursor is the place where the unloaded history begins.
        if (controller->hasMore()) cursor.cursor = controller->nextPageToken();
        return cursor;
    };
    s.readSearchPage = [](QObject* object, QString cursor, std::int64_t generation) {
        // A null controller is not tested here. searchPageThrough throws for it inside the
        // coroutine, so the caller meets the failure on awaiting and handles it like that of a
        // failed read.
        return searchPageThrough(QPointer(controllerOf(object)), std::move(cursor), generation);
    };
    // message deletion
    s.deletionSupport = [p](QObject* object) {
        // Without a controller this is returned with its defaults. Otherwise the sign-in flag
        // comes from the auth state, but the user id and the two abilities come from the
        // controller that would carry out the deletion.
        MessageDeletionSupport support;
        MessagesController* controller = controllerOf(object);
        if (!controller) return support;
        support.authenticated = p->read(auth::sessionAuthStateProvider).isAuthenticated();
        support.userId = controller->currentUserId();
        support.forMe = controller->supportsDeleteForMe();
        support.forEveryone = controller->supportsDeleteForEveryone();
        return support;
    };
    s.startDelete = [](QObject* object, QString messageOrClientId) {
        if (MessagesController* controller = controllerOf(object)) controller->startDelete(messageOrClientId);
    };
    s.cancelDelete = [](QObject* object) {
        if (MessagesController* controller = controllerOf(object)) controller->cancelDelete();
    };
    s.deleteTarget = [](QObject* object) -> std::optional<ChatMessage> {
        MessagesController* controller = controllerOf(object);
        return controller ? controller->deleteTarget() : std::nullopt;
    };
    s.deletePendingMessage = [](QObject* object, MessageDeletionScope scope) {
        MessagesController* controller = controllerOf(object);
        if (!controller) return refused();
        return deleteThrough(QPointer(controller), scope);
    };
    // Returns the clean-up instead of doing it, so it can be taken while session, cache and
    // message are still at hand and run after the deletion. It may be an empty function, when
    // there is no session or cache or a read throws, so it has to be tested before it is called.
    s.captureDeletionCleanup = [p](const ChatMessage& message) -> std::function<void()> {
        ProviderContainer* session = auth::openSessionContainer(*p);
        if (!session) return {};
        try {
            const std::shared_ptr<MessageDeletionCache> cache = session->read(messageDeletionCacheProvider);
            return cache ? cache->captureMessage(message) : std::function<void()>{};
        } catch (const std::exception& e) {
            qWarning() << "chat: the deletion's clean-up is out of reach:" << e.what();
            return {};
        }
    };
    // message selection and forwarding
    s.setClipboardText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    };
    s.listedConversations = [p]() -> QList<Conversation> {
        ProviderContainer* session = auth::openSessionContainer(*p);
        if (!session) return {};
        try {
            const ConversationsState state = session->read(conversationsProvider);
            // A list that has not loaded yet is given as empty and not as whatever the state
            // happens to hold.
            return state.hasData() ? state.conversations : QList<Conversation>{};
        } catch (const std::exception& e) {
            qWarning() << "chat: the conversation list is out of reach:" << e.what();
            return {};
        }
    };
    // Like s.controller but for a conversation chosen at call time, such as the target of a
    // forward. The pointer is then handed back as the object argument of s.sendForwardedText, and
    // is good only while the session is open.
    s.controllerFor = [p](const Conversation& destination) -> QObject* {
        ProviderContainer* session = auth::openSessionContainer(*p);
        if (!session) return nullptr;
        try {
            return &session->read(messagesProvider(destination).controller);
        } catch (const std::exception& e) {
            qWarning() << "chat: the destination's messages are out of reach:" << e.what();
            return nullptr;
        }
    };
    s.sendForwardedText = [](QObject* object, QStringList attachmentIds, QString clientId, QString text,
                             MessageForwardReference forwardedFrom) {
        MessagesController* controller = controllerOf(object);
        if (!controller) return refused();
        return forwardThrough(QPointer(controller), std::move(attachmentIds), std::move(clientId), std::move(text),
                              std::move(forwardedFrom));
    };
    // message actions
    s.startReply = [](QObject* object, const ChatMessage& message) {
        if (MessagesController* controller = controllerOf(object)) controller->startReply(message);
    };
    s.startEdit = [](QObject* object, const ChatMessage& message, bool deleted) {
        if (MessagesController* controller = controllerOf(object)) controller->startEdit(message, deleted);
    };
    s.preferredReaction = [p] { return currentPreferredReaction(*p); };
    s.makeReactionPicker = [p](QObject* parent) { return makeDefaultReactionPicker(*p, parent); };
    // contact cards
    s.contactCards = makeChatContactCardSources(*p, host.navigator, s.showNotice);
    // The two callbacks are captured as copies, which requires them to be set before this line.
    // Capturing s by reference would not do, since s is returned by value. A start needs a
    // controller and a state that is both known and idle; the idle state of local mode alone is
    // not enough.
    s.contactCards.canStartVoiceCall = [hasController = s.hasCallController, state = s.callState] {
        const std::optional<ChatCallState> now = state ? state() : std::nullopt;
        return hasController && hasController() && now && now->idle();
    };
    // The false is the video argument of s.startCall, so startDirectCall takes the voice branch.
    s.contactCards.startVoiceCall = [start = s.startCall](QString userId) { return start(false, std::move(userId)); };
    // polls and structured messages
    if (navigator) {
        // These entries are set only when the host supplied a navigator, which lets the page see
        // that nothing can be opened. They test it again when used, because it may have gone by
        // then.
        s.openPollEditor = [navigator](PollEditorSubmit submit) { return openPollEditorOn(navigator, std::move(submit)); };
        s.openLocalAttachment = [navigator](const LocalAttachment& attachment) {
            if (navigator) openAttachmentPreviewPage(*navigator, attachment);
        };
        // The contact entry sends a card through the contact share page.
        s.openContactShare = [p, navigator](ChatContactShareInput input) {
            return openContactShareOn(p, navigator, std::move(input));
        };
        // The location entry: a point or a live share from the location editor.
        s.openLocationEditor = [p, navigator](ChatLocationEditorInput input) {
            return openLocationEditorOn(p, navigator, std::move(input));
        };
    }
    s.createPoll = [](QObject* object, QString clientId, QStringList options, QString question) {
        return createPollThrough(QPointer(controllerOf(object)), std::move(clientId), std::move(options),
                                 std::move(question));
    };
    // live locations
    s.liveLocations = [p, navigator, route = host.routeIsCurrent]() -> std::unique_ptr<LiveLocationEnvironment> {
        return std::make_unique<ChatLiveLocations>(*p, navigator, route);
    };
    s.votePoll = [](QObject* object, QString messageId, QString optionId) {
        return votePollThrough(QPointer(controllerOf(object)), std::move(messageId), std::move(optionId));
    };
    // chat header menu
    s.headerMenu = makeChatHeaderMenuSources(process, key, host.navigator, s.showNotice);
    // voice notes and status quotes: the player over the upload queue and the attachment cache;
    // the stories are not part of this build, so every quote shows its kind. The own profile
    // names the avatar beside the user's own notes.
    wireVoicePlayback(s, p);
    s.voiceSenderProfile = [p]() -> std::optional<ChatVoiceSenderProfile> {
        const profile::CurrentProfileState state = p->read(profile::currentProfileControllerProvider);
        if (!state.userId || !state.profile) return std::nullopt;
        return ChatVoiceSenderProfile{state.profile->id, state.profile->displayName, state.profile->avatarUrl,
                                      int(state.avatarRevision)};
    };
    // attachments
    wireAttachments(s, p, host.navigator);
    wireAttachmentTiles(s, p, host.navigator);
    // voice-note recording
    wireVoiceRecording(s, p);
    // voice transcripts
    s.voiceTranscriptAccount = [p]() -> std::unique_ptr<VoiceTranscriptAccount> {
        // Made anew for each caller, who owns it; the account object keeps a reference to the
        // process container, which must outlive it.
        return std::make_unique<SessionVoiceTranscriptAccount>(*p);
    };
    return s;
}

// Reduces a batch of the upload manager to what the page shows. The result is a copy, so later
// progress appears only after s.uploads is called again, which the batchesChanged signal brings
// about through a rebuild.
ChatUploadBatch chatUploadBatch(const AttachmentUploadBatch& queued) {
    ChatUploadBatch batch;
    batch.id = queued.id;
    batch.conversationId = queued.conversationId;
    switch (queued.status) {
    case AttachmentBatchStatus::uploading: batch.status = ChatUploadBatch::Status::uploading; break;
    case AttachmentBatchStatus::failed: batch.status = ChatUploadBatch::Status::failed; break;
    // All statuses besides uploading and failed fall together here, and so would one added to the
    // enum later.
    default: batch.status = ChatUploadBatch::Status::other; break;
    }
    // One entry for each item, in the order of the items: a batch of three files whose first is
    // complete still has three values.
    for (const AttachmentUploadItem& item : queued.items) batch.itemProgress.push_back(item.progress);
    batch.queuedVoiceNote = isQueuedVoiceNote(chatVoiceUploadBatch(queued));
    // An error text is passed on only for a failed batch, so one left over from an earlier attempt
    // does not show while the batch uploads again. A failed batch without a text of its own gets
    // the general one.
    if (queued.status == AttachmentBatchStatus::failed) {
        batch.error = queued.error.value_or(attachment_texts::batchFailed);
    }
    return batch;
}

// Copies what the page draws out of the controller in one go. Without a controller the snapshot
// keeps its defaults, which the page has to accept between two sessions.
ChatMessagesSnapshot chatMessagesSnapshot(QObject* object) {
    ChatMessagesSnapshot snapshot;
    MessagesController* controller = controllerOf(object);
    if (!controller) return snapshot;
    const MessagesState& state = controller->state();
    // There is no default branch, so a kind added later would leave the snapshot's initial kind in
    // place until it gets a case here.
    switch (state.kind) {
    case MessagesState::Kind::loading: snapshot.kind = ChatMessagesSnapshot::Kind::loading; break;
    case MessagesState::Kind::error:
        snapshot.kind = ChatMessagesSnapshot::Kind::error;
        snapshot.errorText = exceptionText(state.error);
        break;
    case MessagesState::Kind::data:
        snapshot.kind = ChatMessagesSnapshot::Kind::data;
        // The list is held through a pointer that can be null even in the data kind; the
        // snapshot's list then stays empty.
        if (state.messages) snapshot.messages = *state.messages;
        break;
    }
    // Filled for each of the three kinds. The last load's failure is independent of the error
    // kind: messages can be on screen as data while the newest load has failed.
    snapshot.loadingOlder = controller->isLoadingOlder();
    snapshot.lastLoadFailed = static_cast<bool>(controller->loadIssue());
    snapshot.replyTarget = controller->replyTarget();
    snapshot.editTarget = controller->editTarget();
    snapshot.remoteTyping = controller->remoteTyping();
    return snapshot;
}

std::unique_ptr<ChatPageModel> makeChatPage(ProviderContainer& process, ChatPageParameters parameters,
                                            ChatPageHost host, QObject* parent) {
    ProviderContainer* p = &process;
    // Has to run before the next statement, which moves the parameters into the model; afterwards
    // their conversation could no longer be relied on.
    ChatPageModel::Sources sources = makeChatPageSources(process, parameters.conversation, std::move(host));
    auto page = std::make_unique<ChatPageModel>(std::move(parameters), std::move(sources), ChatScrollSeam{}, parent);
    // Owned by the page and destroyed with it, so the lambdas below may keep the plain pointer as
    // long as they test self first.
    auto* following = new Following(page.get());
    QPointer<ChatPageModel> self(page.get());

    // The controller the page reads changes with the session: follow whichever it is now.
    const auto followController = [self, following] {
        if (!self) return;
        QObject* now = self->boundController();
        // Called after each change that might have moved the page to another controller, this
        // usually ends here. Without the test the signals would be connected a second time and
        // each change would be handled twice.
        if (now == following->controller.data()) return;
        for (const QMetaObject::Connection& connection : following->controllerConnections) {
            QObject::disconnect(connection);
        }
        following->controllerConnections.clear();
        // Stored even when it is null. Then nothing is connected, and the next controller the page
        // binds is recognised as new.
        following->controller = now;
        if (auto* controller = qobject_cast<MessagesController*>(now)) {
            following->controllerConnections.push_back(QObject::connect(
                controller, &MessagesController::stateChanged, following, [self] { if (self) self->messagesChanged(); }));
            // Changes besides the message state ask for a full rebuild, while stateChanged goes
            // through messagesChanged. The context object of both is following, so they end with
            // the page at the latest.
            following->controllerConnections.push_back(QObject::connect(
                controller, &MessagesController::detailsChanged, following, [self] { if (self) self->rebuild(); }));
        }
    };
    following->subscriptions.push_back(process.listen(
        auth::sessionAuthStateProvider,
        [self, followController](const std::optional<auth::AuthState>&, const auth::AuthState& next) {
            if (!self) return;
            // The page takes in the new sign-in first, since that can change which controller it
            // is bound to; only then is the binding compared.
            self->authChanged(next);
            followController();
        }));
    following->subscriptions.push_back(
        process.listen(chatInputsProvider, [self, followController](const std::optional<ChatInputs>&, const ChatInputs&) {
            if (!self) return;
            // The auth state is part of these inputs too, so one sign-in can arrive through both
            // listeners. The second followController then finds the same controller and returns at
            // once.
            self->rebuild();
            followController();
        }));
    const bool apiMode = p->read(config::useApiServicesProvider);
    const auto followHeader = [self, following, p, apiMode] {
        if (!self) return;
        // Session and identity are read when this runs and not captured, so the same function
        // serves the first call and each later opening.
        followSession(*self, *following, auth::openSessionContainer(*p), apiMode, p->read(auth::sessionAuthStateProvider).sessionIdentity());
    };
    if (const std::shared_ptr<auth::SessionScope> scope = p->read(auth::sessionScopeProvider)) {
        QObject::connect(scope.get(), &auth::SessionScope::opened, following, [self, followController, followHeader] {
            if (!self) return;
            // The header gets its new sources before the rebuild, so the rebuild already sees the
            // new session. followController comes last because the rebuild may bind the page to
            // the new session's controller.
            followHeader();
            self->rebuild();
            followController();
        });
        QObject::connect(scope.get(), &auth::SessionScope::closing, following, [self, following] {
            if (!self) return;
            // Passes a null session outright instead of asking for the open one, which could still
            // be the one now closing. With null, followSession releases everything and sets up
            // nothing.
            followSession(*self, *following, nullptr, false, std::nullopt);
        });
    }
    // Handles the session that is already open when the page is made; the opened signal tells only
    // of later ones.
    followHeader();
    // The call buttons follow the current call (busy while one runs, back when it ends).
    following->subscriptions.push_back(process.listen(
        calls::currentDirectCallStateProvider,
        [self](const std::optional<std::optional<calls::DirectCallState>>&, const std::optional<calls::DirectCallState>&) {
            if (self) self->rebuild();
        }));
    // The lifecycle service can be missing, in which case the page gets no lifecycle changes and
    // s.lifecycle answers none.
    if (const std::shared_ptr<platform::AppLifecycle> lifecycle = p->read(platform::appLifecycleProvider)) {
        QObject::connect(lifecycle.get(), &platform::AppLifecycle::stateChanged, following,
                         [self](platform::AppLifecycleState state) {
                             if (self) self->lifecycleChanged(state);
                         });
    }
    // Makes the first connection to the controller the new page is bound to. Without it, incoming
    // messages would not reach the page until a sign-in, an input or a session changed.
    followController();
    return page;
}

}  // namespace trivalo::conversations
