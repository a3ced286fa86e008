#pragma once

#include "core/async/completer.h"
#include "core/models/property_changes.h"
#include "features/conversations/presentation/chat/cards/chat_contact_card_sources.h"
#include "features/conversations/presentation/chat/cards/shared_contact_sheet_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// The card of one message and one person: the preview read once for both.
struct SharedContactKey {
    QString messageId;
    QString userId;
    friend bool operator==(const SharedContactKey&, const SharedContactKey&) = default;
    friend bool operator<(const SharedContactKey& a, const SharedContactKey& b) {
        return a.messageId != b.messageId ? a.messageId < b.messageId : a.userId < b.userId;
    }
};

// A card's server read: under way, read, or failed (with the answer's status when it had one).
struct SharedContactPreview {
    enum class Kind { loading, value, failed };
    Kind kind = Kind::loading;
    std::optional<contacts::SharedContactCard> card;
    std::optional<int> status;
    // 403, 404 and 410 say the person behind the card can no longer be reached through it.
    bool unavailable() const { return kind == Kind::failed && status && (*status == 403 || *status == 404 || *status == 410); }
};

// What the contact cards of one chat share: the sources, the previews of the cards on screen
// (each read while at least one card shows it, dropped with the last, read again when a card
// invalidates it), the call question and the shared contact sheet. The page owns one and calls
// refresh() on every build; the cards (ChatContactCardModel, made by the rows) follow `changed`.
class ChatContactCards : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the chat page owns its contact cards")
    Q_PROPERTY(trivalo::conversations::SharedContactSheetModel* sheet READ sheet NOTIFY sheetChanged)
    Q_PROPERTY(bool callQuestionOpen READ callQuestionOpen NOTIFY callQuestionOpenChanged)
    Q_PROPERTY(QString callQuestion READ callQuestion NOTIFY callQuestionChanged)
    Q_PROPERTY(QString callText READ callText NOTIFY callTextChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY cancelTextChanged)

public:
    explicit ChatContactCards(ChatContactCardSources sources, QObject* parent = nullptr);
    ~ChatContactCards() override;

    const ChatContactCardSources& sources() const { return _src; }
    // Something the cards read changed (a build of the page, the session): they look again, and
    // a sheet of another session goes.
    void refresh();

    // ---- previews ----
    void acquirePreview(const SharedContactKey& key);
    void releasePreview(const SharedContactKey& key);
    void invalidatePreview(const SharedContactKey& key);
    // The preview of a card someone holds, else none.
    std::optional<SharedContactPreview> preview(const SharedContactKey& key) const;

    // ---- the call question ----
    // "Ligar para <name>?" with "Cancelar" and "Ligar"; completes true only for "Ligar". A
    // question still open answers no first.
    QCoro::Task<bool> askCall(QString name);
    Q_INVOKABLE void answerCall(bool call);
    bool callQuestionOpen() const { return _callAnswer.has_value(); }
    QString callQuestion() const { return _callQuestion; }
    QString callText() const;
    QString cancelText() const;

    // ---- the sheet ----
    // Shows the shared contact sheet of `message` for `identity`; completes when it closes. A
    // sheet still open is closed first.
    QCoro::Task<void> openSheet(ChatMessage message, auth::AuthenticatedSessionIdentity identity);
    SharedContactSheetModel* sheet() const { return _sheet.get(); }

signals:
    void changed();
    void sheetChanged();
    void callQuestionOpenChanged();
    void callQuestionChanged();
    void callTextChanged();
    void cancelTextChanged();

private:
    struct Entry {
        int holders = 0;
        std::uint64_t generation = 0;
        std::optional<auth::AuthenticatedSessionIdentity> identity;
        SharedContactPreview preview;
    };

    void startRead(const SharedContactKey& key, Entry& entry);
    static QCoro::Task<void> read(QPointer<ChatContactCards> self, SharedContactKey key, std::uint64_t generation);
    void closeSheet();

    ChatContactCardSources _src;
    std::map<SharedContactKey, Entry> _previews;
    std::uint64_t _nextGeneration = 0;
    std::optional<async::Completer<bool>> _callAnswer;
    QString _callQuestion;
    std::unique_ptr<SharedContactSheetModel> _sheet;
    std::optional<async::Completer<void>> _sheetClosed;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
