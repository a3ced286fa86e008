#pragma once

#include "core/async/clock.h"
#include "features/conversations/domain/message_status_reply.h"
#include "features/conversations/presentation/chat/status_quote/chat_status_reply_source.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {

// The body of a message that answers a status story, as its bubble draws it: the header line, and
// the tile standing for the quoted story (its kind, age badge, centre content, background and
// whether a tap opens it). Texts are in the interface language of the build that made it.
class ChatStatusQuote {
    Q_GADGET
    QML_VALUE_TYPE(chatStatusQuote)
    Q_PROPERTY(bool present READ present)
    Q_PROPERTY(QString headerText READ headerText)
    // "text", "photo", "video" or "voice": the icon of the tile's top line and centre.
    Q_PROPERTY(QString kind READ kind)
    Q_PROPERTY(QString badge READ badge)
    Q_PROPERTY(QString badgeAccessibleName READ badgeAccessibleName)
    // "Indisponível", the story's text, a voice story's m:ss, or "" (then the kind icon when
    // there is no thumbnail, else nothing).
    Q_PROPERTY(QString centreText READ centreText)
    Q_PROPERTY(bool showsCentreIcon READ showsCentreIcon)
    Q_PROPERTY(bool unavailable READ unavailable)
    // The neutral background (the primary colour at 14 % over 0xFF202527), else the story's own
    // from `backgroundFrom` to `backgroundTo`.
    Q_PROPERTY(bool neutralBackground READ neutralBackground)
    Q_PROPERTY(QColor backgroundFrom READ backgroundFrom)
    Q_PROPERTY(QColor backgroundTo READ backgroundTo)
    // A data URL of the thumbnail's bytes, or "".
    Q_PROPERTY(QString thumbnailSource READ thumbnailSource)
    Q_PROPERTY(bool tappable READ tappable)

public:
    bool present() const { return _present; }
    QString headerText() const { return _headerText; }
    QString kind() const { return _kind; }
    QString badge() const { return _badge; }
    QString badgeAccessibleName() const { return _badgeAccessibleName; }
    QString centreText() const { return _centreText; }
    bool showsCentreIcon() const { return _showsCentreIcon; }
    bool unavailable() const { return _unavailable; }
    bool neutralBackground() const { return _neutralBackground; }
    QColor backgroundFrom() const { return _backgroundFrom; }
    QColor backgroundTo() const { return _backgroundTo; }
    QString thumbnailSource() const { return _thumbnailSource; }
    bool tappable() const { return _tappable; }
    // The spoken age ("publicado há 5 minutos"), "" without a cited story.
    QString spokenAge() const { return _spokenAge; }
    // The story a tap opens at (the reply's story id and kind).
    const std::optional<StatusCitedPost>& cited() const { return _cited; }
    const QString& authorId() const { return _authorId; }

    friend bool operator==(const ChatStatusQuote& a, const ChatStatusQuote& b) {
        return a._present == b._present && a._headerText == b._headerText && a._kind == b._kind &&
               a._badge == b._badge && a._badgeAccessibleName == b._badgeAccessibleName &&
               a._centreText == b._centreText && a._showsCentreIcon == b._showsCentreIcon &&
               a._unavailable == b._unavailable && a._neutralBackground == b._neutralBackground &&
               a._backgroundFrom == b._backgroundFrom && a._backgroundTo == b._backgroundTo &&
               a._thumbnailSource == b._thumbnailSource && a._tappable == b._tappable && a._spokenAge == b._spokenAge &&
               a._authorId == b._authorId;
    }

private:
    friend struct ChatStatusQuoteBuilder;
    bool _present = false;
    QString _headerText;
    QString _kind;
    QString _badge;
    QString _badgeAccessibleName;
    QString _centreText;
    bool _showsCentreIcon = false;
    bool _unavailable = false;
    bool _neutralBackground = true;
    QColor _backgroundFrom;
    QColor _backgroundTo;
    QString _thumbnailSource;
    bool _tappable = false;
    QString _spokenAge;
    QString _authorId;
    std::optional<StatusCitedPost> _cited;
};

struct ChatStatusQuoteInputs {
    MessageStatusReply reply;
    bool isOwn = false;
    // The other person, as the chat knows them (shown only on received replies).
    QString authorName;
    // The live story lookup may run (the chat's session is the signed-in one).
    bool previewEnabled = false;
    // The tile may be tapped (not while selecting).
    bool interactive = true;
};

// The quote for one message. `posts` and `thumbnail` are what the stories answer now; they are
// only asked while `previewEnabled`. `now` is the clock's time.
ChatStatusQuote buildChatStatusQuote(const ChatStatusQuoteInputs& inputs, const StatusAuthorPosts* posts,
                                     const std::optional<QByteArray>& thumbnail, const QDateTime& now);

// The header: "Você respondeu ao status" on own replies, else the author's name and
// " respondeu ao seu status" (" replied to your status").
QString statusQuoteHeader(bool isOwn, const QString& authorName);

// How the tile and the text share a bubble of `width` in a window of `windowWidth` at the user's
// text scale: stacked (compact) or side by side, and the tile's size.
class ChatStatusQuoteLayout {
    Q_GADGET
    QML_VALUE_TYPE(chatStatusQuoteLayout)
    Q_PROPERTY(bool compact MEMBER compact)
    Q_PROPERTY(bool wide MEMBER wide)
    Q_PROPERTY(double tileWidth MEMBER tileWidth)
    Q_PROPERTY(double tileHeight MEMBER tileHeight)
    // Between the tile and the text (below it when compact, beside it otherwise).
    Q_PROPERTY(double gap MEMBER gap)

public:
    bool compact = false;
    bool wide = false;
    double tileWidth = 0;
    double tileHeight = 0;
    double gap = 0;
    friend bool operator==(const ChatStatusQuoteLayout&, const ChatStatusQuoteLayout&) = default;
};
ChatStatusQuoteLayout statusQuoteLayout(double width, double windowWidth, double textScale);

// What the quote's view calls for its layout.
class ChatStatusQuoteRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE trivalo::conversations::ChatStatusQuoteLayout layout(double width, double windowWidth,
                                                                      double textScale) const {
        return statusQuoteLayout(width, windowWidth, textScale);
    }
};

// The chat's status quotes over one story source: builds a message's quote on the clock's time,
// and opens a tapped quote's story. The rows are drawn again on every `changed` of the source.
class ChatStatusQuotes : public QObject {
    Q_OBJECT

public:
    // None: UnavailableStatusReplySource.
    ChatStatusQuotes(std::shared_ptr<ChatStatusReplySource> source, const async::Clock* clock, QObject* parent = nullptr);

    ChatStatusQuote quoteFor(const ChatStatusQuoteInputs& inputs) const;
    // A tap on the tile: nothing unless the quote, built now, is tappable.
    void open(const ChatStatusQuoteInputs& inputs) const;
    ChatStatusReplySource* source() const { return _source.get(); }

signals:
    void changed();

private:
    std::shared_ptr<ChatStatusReplySource> _source;
    const async::Clock* _clock;
};

}  // namespace trivalo::conversations
