#pragma once

#include "core/async/completer.h"
#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "features/conversations/application/attachments/attachment_upload_manager.h"
#include "features/conversations/application/sticker_favorites.h"
#include "features/conversations/domain/camera_photo.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/picked_attachment_file.h"
#include "features/conversations/presentation/chat/attachments/chat_attachment_types.h"
#include "features/conversations/presentation/chat/attachments/chat_sticker_picker_model.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// The chat's one way to send files, camera photos and stickers. One such action runs at a time
// and never beside a text send (`uploading`); each captures the page's context when it starts
// and re-checks it after every wait, so what finishes after a session change, a conversation
// change or the page's end is dropped without a word. A caption taken from the composer clears
// the composer only when nothing was typed since.
class ChatAttachmentsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat page")
    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadingChanged)
    Q_PROPERTY(trivalo::conversations::ChatStickerPickerModel* stickerPicker READ stickerPicker NOTIFY stickerPickerChanged)
    Q_PROPERTY(bool samplesOpen READ samplesOpen NOTIFY samplesOpenChanged)
    Q_PROPERTY(QStringList sampleIds READ sampleIds NOTIFY sampleIdsChanged)

public:
    template <class F>
    using Fn = std::function<F>;

    // The page the actions belong to, read at every check.
    struct Page {
        Fn<bool()> disposed;
        Fn<QString()> conversationId;
        Fn<QString()> conversationTitle;
        Fn<bool()> isGroup;
        // The identity the page was opened for, and the auth state's identity now.
        Fn<std::optional<auth::AuthenticatedSessionIdentity>()> pageIdentity;
        Fn<std::optional<auth::AuthenticatedSessionIdentity>()> sessionIdentity;
        Fn<QString()> userId;
        Fn<bool()> sending;
        Fn<bool()> available;
        // The user left or was removed from the group (the header says so, or it was handled).
        Fn<bool()> removedFromGroup;
        Fn<bool()> editOrReplyChosen;
        Fn<bool()> callIdle;
        Fn<bool()> searching;
        Fn<bool()> draftScopeCurrent;
        Fn<bool()> routeIsCurrent;
        Fn<QString()> composerText;
        Fn<int()> composerRevision;
        // Empties the composer and its draft.
        Fn<void()> clearComposer;
        Fn<void()> releaseComposerFocus;
        Fn<void(bool uploading)> uploadingChanged;
        // The assistant's photo suggestion was sent.
        Fn<void()> suggestionDone;
        Fn<QString()> assistantLanguageCode;
    };

    struct Sources {
        Fn<bool()> apiMode;
        // The signed-in session's upload manager; none without one.
        Fn<std::shared_ptr<AttachmentUploadManager>()> manager;
        // The platform file picker (several files, the kind's filters): the chosen files' paths,
        // none when cancelled, or platform::FilePickerUnavailable. Empty: no picker (the same).
        Fn<QCoro::Task<std::optional<QStringList>>(LocalAttachmentType type, QStringList filters)> pickFiles;
        // The in-app camera page: the confirmed photo, none when left without one.
        Fn<QCoro::Task<std::optional<ChatCameraPhoto>>(QString conversationTitle)> takePhoto;
        Fn<QCoro::Task<void>()> interruptVoice;
        // The assistant's review of a suggested photo; empty: the user's own pick is the confirmation.
        Fn<QCoro::Task<bool>(QString path, QString conversationTitle)> reviewPhoto;
        Fn<std::shared_ptr<StickerFavorites>()> stickerFavorites;
        Fn<QCoro::Task<void>()> openStickerMaker;
        Fn<QString()> assistantName;
        // The local mode's sample message, shown in the list beside its sample.
        Fn<void(const ChatMessage& message, const LocalAttachment& sample)> addLocalSample;
        Fn<QDateTime()> now;
        Fn<QString()> newId;
        // One transient snack bar; the text is already in the interface language.
        Fn<void(const QString& text)> showNotice;
    };

    ChatAttachmentsModel(Page page, Sources sources, QObject* parent = nullptr);
    ~ChatAttachmentsModel() override;

    bool uploading() const { return _uploading; }
    ChatStickerPickerModel* stickerPicker() const { return _picker.data(); }
    bool samplesOpen() const { return _samplesOpen; }
    QStringList sampleIds() const;
    const QList<LocalAttachment>& samples() const { return _samples; }
    // A sample's title, size label and colour (transparent for documents), by id.
    Q_INVOKABLE QString sampleTitle(const QString& id) const;
    Q_INVOKABLE QString sampleSizeLabel(const QString& id) const;
    Q_INVOKABLE QColor sampleColor(const QString& id) const;

    // The picker's name filters for a kind: the files its type rules accept, and nothing else.
    static QStringList fileFilters(LocalAttachmentType type);

    // ---- the one entry of attachment choices ----
    void showAttachmentOptions(LocalAttachmentType type);
    Q_INVOKABLE void showAttachmentOptions(const QString& key);
    // Completion-returning forms, for the page and tests.
    QCoro::Task<void> pickAndUpload(LocalAttachmentType type, bool reviewPhoto = false);
    QCoro::Task<void> takeChatPhoto();
    QCoro::Task<void> chooseSticker();
    Q_INVOKABLE void requestSticker();
    // The suggestion tile of a page opened to review one photo.
    void reviewSuggestedPhoto();

    // ---- the view's answers ----
    Q_INVOKABLE void chooseSample(const QString& id);
    Q_INVOKABLE void dismissSamples();

    // The page went away: the busy flag is no longer reported and every open sheet closes.
    void dispose();

signals:
    void uploadingChanged();
    void stickerPickerChanged();
    void samplesOpenChanged();
    void sampleIdsChanged();

private:
    using Self = QPointer<ChatAttachmentsModel>;
    struct Context {
        std::optional<auth::AuthenticatedSessionIdentity> identity;
        QString conversationId;
        const AttachmentUploadManager* manager = nullptr;
        const StickerFavorites* favorites = nullptr;
    };

    bool mounted() const;
    bool signedIn() const;
    bool routeCurrent() const;
    Context capture() const;
    std::shared_ptr<AttachmentUploadManager> managerNow() const;
    bool pickCurrent(const Context& context) const;
    bool photoCurrent(const Context& context) const;
    bool stickerCurrent(const Context& context) const;
    void setUploading(bool uploading);
    void notice(const QString& portuguese);
    QCoro::Task<std::optional<QStringList>> pick(LocalAttachmentType type);

    Page _page;
    Sources _src;
    bool _uploading = false;
    bool _disposed = false;
    QPointer<ChatStickerPickerModel> _picker;
    bool _samplesOpen = false;
    QList<LocalAttachment> _samples;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
