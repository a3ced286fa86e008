#pragma once

#include "core/models/property_changes.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/remote_presence.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace trivalo::conversations {

// What the chat page has derived for its header in one build. The page decides masking, the
// personal title, the saved name and which actions it offers; the header only applies its own
// rules on top.
struct ChatHeaderInputs {
    enum class Mode { normal, selecting, searching };

    Mode mode = Mode::normal;
    bool group = false;
    // The page shows its placeholder instead of the conversation (another session took over).
    bool masked = false;
    // The conversation as the header shows it (title, avatar, member count, members).
    Conversation displayed;
    std::optional<QString> currentUserId;
    // Set only for the user's own notes conversation.
    std::optional<QString> personalTitle;
    // The name the user saved the peer under, when the page could read it.
    std::optional<QString> savedName;
    // The direct connection can exchange messages (always true for groups).
    bool available = true;
    bool hasBackAction = false;
    bool callButtonsOffered = false;
    bool callButtonsEnabled = false;
    // Selecting mode: the texts and whether the selection holds anything.
    QString selectionTitle;
    QString selectionCountText;
    bool selectionNonEmpty = false;
    // Searching mode: the query the field shows.
    QString searchQuery;

    friend bool operator==(const ChatHeaderInputs&, const ChatHeaderInputs&) = default;
};

// The chat page's header bar: the title block (avatar, title, subtitle, typing line), the back
// button and the actions of the three modes. Presence and typing come through functions so the
// header follows them between the page's builds; the page calls refreshPresence() and
// refreshTyping() when they move.
class ChatHeaderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the chat page owns its header")
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(AvatarKind avatarKind READ avatarKind NOTIFY avatarKindChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(QString monogram READ monogram NOTIFY monogramChanged)
    Q_PROPERTY(SubtitleKind subtitleKind READ subtitleKind NOTIFY subtitleKindChanged)
    Q_PROPERTY(QString subtitleText READ subtitleText NOTIFY subtitleTextChanged)
    Q_PROPERTY(QDateTime lastSeenAt READ lastSeenAt NOTIFY lastSeenAtChanged)
    Q_PROPERTY(QString presenceKey READ presenceKey NOTIFY presenceKeyChanged)
    Q_PROPERTY(bool typing READ typing NOTIFY typingChanged)
    Q_PROPERTY(bool titleTappable READ titleTappable NOTIFY titleTappableChanged)
    Q_PROPERTY(QString titleKey READ titleKey NOTIFY titleKeyChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY compactChanged)
    Q_PROPERTY(double toolbarHeight READ toolbarHeight NOTIFY toolbarHeightChanged)
    Q_PROPERTY(bool backVisible READ backVisible NOTIFY backVisibleChanged)
    Q_PROPERTY(bool callButtonsVisible READ callButtonsVisible NOTIFY callButtonsVisibleChanged)
    Q_PROPERTY(bool callButtonsEnabled READ callButtonsEnabled NOTIFY callButtonsEnabledChanged)
    Q_PROPERTY(bool searchButtonVisible READ searchButtonVisible NOTIFY searchButtonVisibleChanged)
    Q_PROPERTY(QString selectionTitle READ selectionTitle NOTIFY selectionTitleChanged)
    Q_PROPERTY(QString selectionCountText READ selectionCountText NOTIFY selectionCountTextChanged)
    Q_PROPERTY(bool selectionActionsEnabled READ selectionActionsEnabled NOTIFY selectionActionsEnabledChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchQueryChanged)

public:
    enum class Mode { Normal, Selecting, Searching };
    Q_ENUM(Mode)
    // Group: the group's picture (or its letters). Bookmark: the personal conversation's mark.
    // Picture: the peer's picture. Monogram: the letters of the title.
    enum class AvatarKind { Group, Bookmark, Picture, Monogram };
    Q_ENUM(AvatarKind)
    // MemberCount and Online carry their text; LastSeen shows the last-seen line for lastSeenAt.
    enum class SubtitleKind { None, MemberCount, Online, LastSeen };
    Q_ENUM(SubtitleKind)

    // The peer's presence as last reported (none: unknown).
    using PresenceOf = std::function<std::optional<RemotePresence>(const QString& userId)>;
    // Whether the messages controller reports the peer typing now.
    using TypingNow = std::function<bool()>;

    explicit ChatHeaderModel(QObject* parent = nullptr);
    ~ChatHeaderModel() override;

    void setInputs(ChatHeaderInputs inputs);
    const ChatHeaderInputs& inputs() const { return _inputs; }
    void setPresenceSource(PresenceOf presenceOf);
    void setTypingSource(TypingNow typingNow);
    // The page's width and the app's text scale, as laid out.
    Q_INVOKABLE void setLayoutMetrics(double width, double textScale);

    void refreshPresence();
    void refreshTyping();

    Mode mode() const;
    QString title() const;
    AvatarKind avatarKind() const;
    QString avatarUrl() const;
    QString monogram() const;
    SubtitleKind subtitleKind() const;
    QString subtitleText() const;
    QDateTime lastSeenAt() const;
    QString presenceKey() const;
    bool typing() const;
    bool titleTappable() const;
    QString titleKey() const;
    bool compact() const;
    double toolbarHeight() const;
    bool backVisible() const { return _inputs.hasBackAction; }
    bool callButtonsVisible() const;
    bool callButtonsEnabled() const;
    bool searchButtonVisible() const;
    QString selectionTitle() const { return _inputs.selectionTitle; }
    QString selectionCountText() const { return _inputs.selectionCountText; }
    bool selectionActionsEnabled() const { return _inputs.selectionNonEmpty; }
    QString searchQuery() const { return _inputs.searchQuery; }

    // What the bar's controls ask for; the page decides what each does.
    Q_INVOKABLE void back() { emit backRequested(); }
    Q_INVOKABLE void tapTitle();
    Q_INVOKABLE void startVideoCall();
    Q_INVOKABLE void startVoiceCall();
    Q_INVOKABLE void openSearch() { emit searchRequested(); }
    Q_INVOKABLE void openMenu() { emit menuRequested(); }
    Q_INVOKABLE void forwardSelection();
    Q_INVOKABLE void copySelection();
    Q_INVOKABLE void cancelSelection() { emit cancelSelectionRequested(); }
    Q_INVOKABLE void editSearch(const QString& query) { emit searchEdited(query); }
    Q_INVOKABLE void submitSearch() { emit searchSubmitted(); }
    Q_INVOKABLE void closeSearch() { emit closeSearchRequested(); }

signals:
    void modeChanged();
    void titleChanged();
    void avatarKindChanged();
    void avatarUrlChanged();
    void monogramChanged();
    void subtitleKindChanged();
    void subtitleTextChanged();
    void lastSeenAtChanged();
    void presenceKeyChanged();
    void typingChanged();
    void titleTappableChanged();
    void titleKeyChanged();
    void compactChanged();
    void toolbarHeightChanged();
    void backVisibleChanged();
    void callButtonsVisibleChanged();
    void callButtonsEnabledChanged();
    void searchButtonVisibleChanged();
    void selectionTitleChanged();
    void selectionCountTextChanged();
    void selectionActionsEnabledChanged();
    void searchQueryChanged();

    void backRequested();
    // Carries the title block's key: "open-group-details" or "open-direct-conversation-info".
    void titleTapped(const QString& key);
    void videoCallRequested();
    void voiceCallRequested();
    void searchRequested();
    void menuRequested();
    void forwardSelectionRequested();
    void copySelectionRequested();
    void cancelSelectionRequested();
    void searchEdited(const QString& query);
    void searchSubmitted();
    void closeSearchRequested();

private:
    bool personal() const { return _inputs.personalTitle.has_value(); }
    std::optional<Contact> peer() const;
    // Presence and typing are shown only for a direct chat that is not masked and can exchange messages.
    bool showsPeerActivity() const;
    std::optional<RemotePresence> peerPresence() const;

    ChatHeaderInputs _inputs;
    PresenceOf _presenceOf;
    TypingNow _typingNow;
    double _width = 1024;
    double _textScale = 1.0;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
