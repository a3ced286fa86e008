/*
 * Turns a reply to a status story into the values its bubble draws, and works out the size of the
 * tile. quoteFor reads the clock and the story source and passes the results to the builder, which
 * asks neither of them itself. A photo reply may be built twice, first to learn whether its story
 * is still live and then with the thumbnail. A tap builds the quote afresh, so it is judged on the
 * stories and time of the tap and not on what was last drawn. The source's change signal is passed
 * on for the rows to be redrawn.
 */
#include "features/conversations/presentation/chat/status_quote/chat_status_quote.h"

#include "core/localization/ui_language.h"

#include <QDebug>

#include <algorithm>
#include <exception>

namespace trivalo::conversations {

using localization::translate;

namespace {

// Read on each call and not cached, so the next quote built after a language change uses the new
// language.
bool english() { return localization::UiLanguage::instance().english(); }

// One reply kind in the forms the builder needs: the story kind a post must have, the icon name,
// and a label that is translated only when the quote is built.
struct KindFacts {
    StatusKind status;
    const char* icon;
    QString label;  // untranslated
};

// An audio reply answers a voice story, so the two enums differ in name here and cannot be cast
// into each other.
KindFacts kindFacts(StatusReplyKind kind) {
    switch (kind) {
    case StatusReplyKind::text: return {StatusKind::text, "text", QStringLiteral(QT_TR_NOOP("Texto"))};
    case StatusReplyKind::photo: return {StatusKind::photo, "photo", QStringLiteral(QT_TR_NOOP("Foto"))};
    case StatusReplyKind::video: return {StatusKind::video, "video", QStringLiteral(QT_TR_NOOP("Vídeo"))};
    case StatusReplyKind::audio: return {StatusKind::voice, "voice", QStringLiteral(QT_TR_NOOP("Voz"))};
    }
    // Reached only by a value outside the enumerators, which is shown as text.
    return {StatusKind::text, "text", QStringLiteral(QT_TR_NOOP("Texto"))};
}

struct Age {
    QString badge;
    QString spoken;
};

// Whole minutes since the story was posted, truncated; a story stamped in the future is "now".
Age ageOf(std::int64_t minutes) {
    const bool en = english();
    if (minutes <= 0) return {translate(QStringLiteral("Agora")), translate(QStringLiteral("publicado agora"))};
    if (minutes == 1) return {translate(QStringLiteral("1 min")), translate(QStringLiteral("publicado há 1 minuto"))};
    // Plurals are joined by hand around the number, while the fixed phrases above go through
    // translate.
    if (minutes < 60) {
        const QString n = QString::number(minutes);
        return {n + QStringLiteral(" min"),
                en ? QStringLiteral("posted ") + n + QStringLiteral(" minutes ago")
                   : QStringLiteral("publicado há ") + n + QStringLiteral(" minutos")};
    }
    // Hours are truncated and never turn into days: 119 minutes give 1 h, 120 give 2 h and 1500
    // give 25 h.
    const std::int64_t hours = minutes / 60;
    if (hours == 1) return {translate(QStringLiteral("1 h")), translate(QStringLiteral("publicado há 1 hora"))};
    const QString n = QString::number(hours);
    return {n + (en ? QStringLiteral(" hr") : QStringLiteral(" h")),
            en ? QStringLiteral("posted ") + n + QStringLiteral(" hours ago")
               : QStringLiteral("publicado há ") + n + QStringLiteral(" horas")};
}

// m:ss, the seconds always two digits.
QString durationText(std::int64_t ms) {
    // Minutes do not wrap into hours: 65000 ms gives 1:05 and 3725000 ms gives 62:05.
    const std::int64_t minutes = ms / 60'000;
    const std::int64_t seconds = (ms / 1000) % 60;
    return QString::number(minutes) + QLatin1Char(':') + QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
}

}  // namespace

// The quote has only getters, so its fields are filled here, through the friendship it grants to
// this struct.
struct ChatStatusQuoteBuilder {
    static ChatStatusQuote build(const ChatStatusQuoteInputs& in, const StatusAuthorPosts* posts,
                                 const std::optional<QByteArray>& thumbnail, const QDateTime& now) {
        ChatStatusQuote q;
        q._present = true;
        q._authorId = in.reply.authorId;
        q._headerText = statusQuoteHeader(in.isOwn, in.authorName);
        const KindFacts facts = kindFacts(in.reply.kind);
        q._kind = QString::fromLatin1(facts.icon);
        const QString label = translate(facts.label);

        // Only a list that was read can prove a story gone. A null, loading or failed list leaves
        // this false, and the tile then shows its kind instead of being unavailable.
        const bool loaded = in.previewEnabled && posts && posts->state == StatusAuthorPosts::State::data;
        const std::int64_t nowMs = now.toMSecsSinceEpoch();
        std::optional<StatusPost> cited;
        if (loaded) {
            for (const StatusPost& post : posts->posts) {
                // The list may have been read a while ago, so expiry is tested again. A story that
                // expires exactly now no longer counts.
                if (post.id == in.reply.statusId && post.authorId == in.reply.authorId && post.kind == facts.status &&
                    post.expiresAt.millisecondsSinceEpoch() > nowMs) {
                    cited = post;
                    break;
                }
            }
        }
        // An empty byte array counts as no thumbnail, so the centre icon is kept.
        const bool photoThumbnail = cited && cited->kind == StatusKind::photo && thumbnail && !thumbnail->isEmpty();
        q._unavailable = loaded && !cited;

        if (!cited) {
            q._badge = label;
        } else {
            // An elapsed 59999 ms gives 0 minutes, shown as now, and 150000 ms gives 2 minutes.
            const std::int64_t elapsedMs = nowMs - cited->createdAt.millisecondsSinceEpoch();
            // Truncated towards zero, as whole minutes are counted.
            const Age age = ageOf(elapsedMs / 60'000);
            q._badge = age.badge;
            q._spokenAge = age.spoken;
        }
        // For a photo story five minutes old this reads "Status de foto, publicado há 5 minutos"
        // in Portuguese; without a cited story the age is left out.
        q._badgeAccessibleName = english() ? label.toLower() + QStringLiteral("’s status")
                                           : QStringLiteral("Status de ") + label.toLower();
        if (!q._spokenAge.isEmpty()) q._badgeAccessibleName += QStringLiteral(", ") + q._spokenAge;

        // The order matters: unavailable comes before any content. A voice story without a
        // duration ends in the last branch with photos, videos and stories not yet read, where the
        // icon shows unless a thumbnail takes its place.
        if (q._unavailable) {
            q._centreText = translate(QStringLiteral("Indisponível"));
        } else if (cited && cited->kind == StatusKind::text) {
            q._centreText = cited->text;
        } else if (cited && cited->kind == StatusKind::voice && cited->durationMs) {
            q._centreText = durationText(*cited->durationMs);
        } else {
            q._showsCentreIcon = !photoThumbnail;
        }

        // Only text and voice stories carry a background of their own. For the others both colours
        // stay invalid and the view must go by neutralBackground.
        const bool decorated = cited && (cited->kind == StatusKind::text || cited->kind == StatusKind::voice);
        q._neutralBackground = !decorated;
        if (decorated) {
            const StatusBackground background = statusBackgroundDecoration(cited->background);
            q._backgroundFrom = background.from;
            q._backgroundTo = background.to;
        }
        if (photoThumbnail) {
            q._thumbnailSource = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(thumbnail->toBase64());
        }
        // A list still loading or failed does not block the tap; only a story known to be gone
        // does.
        q._tappable = in.previewEnabled && in.interactive && !q._unavailable;
        // Taken from the reply and not from the post found, so a tap has a target even before the
        // list is read.
        q._cited = StatusCitedPost{in.reply.statusId, facts.status};
        return q;
    }
};

ChatStatusQuote buildChatStatusQuote(const ChatStatusQuoteInputs& inputs, const StatusAuthorPosts* posts,
                                     const std::optional<QByteArray>& thumbnail, const QDateTime& now) {
    return ChatStatusQuoteBuilder::build(inputs, posts, thumbnail, now);
}

QString statusQuoteHeader(bool isOwn, const QString& authorName) {
    if (isOwn) return translate(QStringLiteral("Você respondeu ao status"));
    return authorName + (english() ? QStringLiteral(" replied to your status") : QStringLiteral(" respondeu ao seu status"));
}

// At width 300, window 800 and scale 1 the tile is 90 wide and about 66 high; at width 320 it is
// wide, 116 by about 68. A text scale above about 1.43 makes even a wide bubble compact, and
// compact then decides the limit, ratio and gap.
ChatStatusQuoteLayout statusQuoteLayout(double width, double windowWidth, double textScale) {
    ChatStatusQuoteLayout layout;
    layout.compact = width < 218 || 14 * textScale > 20;
    layout.wide = width >= 320 && windowWidth >= 600;
    const double limit = layout.compact ? 112 : layout.wide ? 116 : 90;
    // A bubble narrower than the limit shrinks the tile to its own width, and a negative width
    // gives an empty tile.
    layout.tileWidth = std::max(0.0, std::min(width, limit));
    const double ratio = layout.wide && !layout.compact ? 1.7 : 1.36;
    layout.tileHeight = layout.tileWidth / ratio;
    layout.gap = layout.compact ? 8 : 10;
    return layout;
}

ChatStatusQuotes::ChatStatusQuotes(std::shared_ptr<ChatStatusReplySource> source, const async::Clock* clock,
                                   QObject* parent)
    : QObject(parent), _source(std::move(source)), _clock(clock) {
    // From here on the source is never null, so the other methods use it without a test.
    if (!_source) _source = std::make_shared<UnavailableStatusReplySource>();
    connect(_source.get(), &ChatStatusReplySource::changed, this, &ChatStatusQuotes::changed);
}

ChatStatusQuote ChatStatusQuotes::quoteFor(const ChatStatusQuoteInputs& inputs) const {
    // Without a clock no age can be told: the tile stands for its kind only, as when the lookup
    // may not run.
    if (!inputs.previewEnabled || !_clock) {
        ChatStatusQuoteInputs bare = inputs;
        bare.previewEnabled = false;
        return buildChatStatusQuote(bare, nullptr, std::nullopt, QDateTime());
    }
    // One reading of the time serves both builds, so the story cannot expire between them.
    const QDateTime now = _clock->now();
    const StatusAuthorPosts posts = _source->posts(inputs.reply.authorId);
    std::optional<QByteArray> thumbnail;
    if (inputs.reply.kind == StatusReplyKind::photo && posts.state == StatusAuthorPosts::State::data) {
        // Only a cited photo story has a thumbnail worth reading.
        const ChatStatusQuote bare = buildChatStatusQuote(inputs, &posts, std::nullopt, now);
        // The list has been read at this point, so a quote that is not unavailable has found its
        // story.
        if (!bare.unavailable()) thumbnail = _source->thumbnail(inputs.reply.statusId);
    }
    return buildChatStatusQuote(inputs, &posts, thumbnail, now);
}

void ChatStatusQuotes::open(const ChatStatusQuoteInputs& inputs) const {
    const ChatStatusQuote quote = quoteFor(inputs);
    if (!quote.tappable() || !quote.cited()) return;
    // A tap comes from QML: nothing the stories throw may leave here.
    try {
        _source->openAuthor(inputs.reply.authorId, *quote.cited());
    } catch (const std::exception& e) {
        qWarning() << "chat: the quoted status did not open:" << e.what();
    }
}

}  // namespace trivalo::conversations
