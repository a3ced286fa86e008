/*
 * Checks how a reply's kind, the cited story and the clock become the texts and flags of the quote
 * tile in a chat. Most tests share one fixture: they put stories in a fake source, ask for a quote
 * that cites a fixed author and story id, and compare the result with Portuguese text, or English
 * while a language object is in scope. Stories are stamped from the same fake clock the quotes
 * read, so ages come out exact. A few tests need no fixture and exercise the quotes without a
 * source, the layout rules and the decoding of thumbnails.
 */
#include "features/conversations/presentation/chat/status_quote/chat_status_quote.h"

#include "features/conversations/presentation/chat/status_quote/chat_status_tile_surface.h"
#include "status_quote_test_support.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>

namespace trivalo::conversations::testing {
namespace {

using namespace std::chrono_literals;
const QString& author = storyAuthor;

class ChatStatusQuoteTest : public ::testing::Test {
public:
    async::FakeClock clock;
    std::shared_ptr<FakeStories> stories = std::make_shared<FakeStories>();
    // Declared after the source and the clock because members are built in declaration order and
    // destroyed in reverse: the quotes get a ready source and never outlast the clock they point
    // to.
    ChatStatusQuotes quotes{stories, &clock};

    // The fixed `false` marks the reply as someone else's, so the name Ana goes into the header. A
    // quote is a result of its moment: tests that move the clock or change the stories ask for a
    // new one instead of reading an old one again.
    ChatStatusQuote quote(StatusReplyKind kind, bool previewEnabled = true, bool interactive = true) {
        return quotes.quoteFor({replyTo(kind), false, QStringLiteral("Ana"), previewEnabled, interactive});
    }
};

// The badge and the spoken age move with the clock over one story.
TEST_F(ChatStatusQuoteTest, TheAgeFollowsWholeMinutesOnTheClock) {
    stories->loaded({story(StatusKind::text, 0, clock.now())});
    // Ages are cut down to whole units, not rounded: 119 s is still 1 minute, and 119 min 59 s is
    // still 1 hour. Each change of unit is tested on both sides, at 59 s and 60 s and again at 59
    // min 59 s and 60 min.
    const struct {
        std::chrono::milliseconds after;
        const char* badge;
        const char* spoken;
    } cases[] = {
        {0ms, "Agora", "publicado agora"},
        {59s, "Agora", "publicado agora"},
        {60s, "1 min", "publicado há 1 minuto"},
        {119s, "1 min", "publicado há 1 minuto"},
        {2min, "2 min", "publicado há 2 minutos"},
        {59min + 59s, "59 min", "publicado há 59 minutos"},
        {60min, "1 h", "publicado há 1 hora"},
        {119min + 59s, "1 h", "publicado há 1 hora"},
        {120min, "2 h", "publicado há 2 horas"},
        {23h, "23 h", "publicado há 23 horas"},
    };
    std::chrono::milliseconds at = 0ms;
    for (const auto& c : cases) {
        // The cases hold offsets from the story's posting, while the clock moves by steps, so only
        // the difference is added: from the 60 s case to the 119 s case it advances 59 s. The
        // cases must therefore stay in ascending order.
        clock.advance(c.after - at);
        at = c.after;
        const ChatStatusQuote q = quote(StatusReplyKind::text);
        EXPECT_EQ(q.badge(), QString::fromUtf8(c.badge)) << c.after.count();
        EXPECT_EQ(q.spokenAge(), QString::fromUtf8(c.spoken)) << c.after.count();
    }
}

TEST_F(ChatStatusQuoteTest, AStoryStampedAheadOfTheClockIsNew) {
    // Minus five minutes ago puts the posting 300 s after the clock's time. The negative age must
    // read as new, not as a negative count of minutes.
    StatusPost ahead = story(StatusKind::text, -5, clock.now());
    stories->loaded({ahead});
    EXPECT_EQ(quote(StatusReplyKind::text).badge(), "Agora");
}

TEST_F(ChatStatusQuoteTest, EnglishAgesAndTheBadgesLabel) {
    ::trivalo::testing::InterfaceLanguage english(true);
    const struct {
        int minutes;
        const char* badge;
        const char* spoken;
    } cases[] = {
        {0, "Now", "posted just now"},
        {59, "59 min", "posted 59 minutes ago"},
        {60, "1 hr", "posted 1 hour ago"},
        {180, "3 hr", "posted 3 hours ago"},
    };
    for (const auto& c : cases) {
        // Here the clock stands still and the story is stamped further back instead. 180 minutes
        // give 180 / 60 = 3 hours, and the abbreviation stays the same for one hour and for
        // several.
        stories->loaded({story(StatusKind::photo, c.minutes, clock.now())});
        const ChatStatusQuote q = quote(StatusReplyKind::photo);
        EXPECT_EQ(q.badge(), QString::fromUtf8(c.badge)) << c.minutes;
        EXPECT_EQ(q.spokenAge(), QString::fromUtf8(c.spoken)) << c.minutes;
    }
    stories->loaded({story(StatusKind::photo, 5, clock.now())});
    EXPECT_EQ(quote(StatusReplyKind::photo).badgeAccessibleName(), "photo’s status, posted 5 minutes ago");
    EXPECT_EQ(quotes.quoteFor({replyTo(StatusReplyKind::text), false, "Ana", true, true}).headerText(),
              "Ana replied to your status");
}

TEST_F(ChatStatusQuoteTest, TheBadgeIsAnnouncedWithTheKindAndTheAge) {
    stories->loaded({story(StatusKind::video, 5, clock.now())});
    EXPECT_EQ(quote(StatusReplyKind::video).badgeAccessibleName(), "Status de vídeo, publicado há 5 minutos");
    // Without a cited story there is no age to tell.
    EXPECT_EQ(quote(StatusReplyKind::audio, false).badgeAccessibleName(), "Status de voz");
    // With the preview off the loaded stories play no part, so the badge holds the kind's word in
    // place of an age. With it on, the loaded video would not match an audio reply and the quote
    // would be unavailable.
    EXPECT_EQ(quote(StatusReplyKind::audio, false).badge(), "Voz");
}

TEST_F(ChatStatusQuoteTest, TheCentreShowsTheStorysContentOrItsKind) {
    // Lengths are in milliseconds, and no value stands for a voice story whose length is unknown.
    const auto voice = [this](std::optional<std::int64_t> ms) {
        StatusPost post = story(StatusKind::voice, 1, clock.now());
        post.durationMs = ms;
        return post;
    };
    // A voice length drops its fraction of a second and pads the seconds to two digits: 65'400 ms
    // is 65 whole seconds, shown as 1:05. The icon stands in only when a story that exists has
    // neither text, length nor thumbnail to show; a story that is gone gets a word instead.
    const struct {
        const char* name;
        StatusReplyKind reply;
        std::optional<StatusPost> post;
        std::optional<QByteArray> thumbnail;
        const char* centre;
        bool icon;
    } cases[] = {
        {"a text story", StatusReplyKind::text, story(StatusKind::text, 1, clock.now()), std::nullopt, "Bom dia!", false},
        {"a voice story of 65.4 s", StatusReplyKind::audio, voice(65'400), std::nullopt, "1:05", false},
        {"a voice story of 5 s", StatusReplyKind::audio, voice(5'000), std::nullopt, "0:05", false},
        {"a voice story of 10 min", StatusReplyKind::audio, voice(600'000), std::nullopt, "10:00", false},
        {"a voice story without a length", StatusReplyKind::audio, voice(std::nullopt), std::nullopt, "", true},
        {"a photo with its thumbnail", StatusReplyKind::photo, story(StatusKind::photo, 1, clock.now()),
         QByteArray("\xFF\xD8\xFF", 3), "", false},
        {"a photo without a thumbnail", StatusReplyKind::photo, story(StatusKind::photo, 1, clock.now()), std::nullopt,
         "", true},
        {"a video", StatusReplyKind::video, story(StatusKind::video, 1, clock.now()), std::nullopt, "", true},
        {"the story is gone", StatusReplyKind::text, std::nullopt, std::nullopt, "Indisponível", false},
    };
    for (const auto& c : cases) {
        // Replaced in every case, also with no value, so the photo's thumbnail does not carry over
        // to the cases after it.
        stories->picture = c.thumbnail;
        // An empty list that has been read means the story is gone, which is not the same as a
        // list still loading.
        stories->loaded(c.post ? QList<StatusPost>{*c.post} : QList<StatusPost>{});
        const ChatStatusQuote q = quote(c.reply);
        EXPECT_EQ(q.centreText(), QString::fromUtf8(c.centre)) << c.name;
        EXPECT_EQ(q.showsCentreIcon(), c.icon) << c.name;
        // The quote has a thumbnail source exactly when the fake hands over bytes. Whether they
        // decode to a picture is not settled here but in the surface that draws them.
        EXPECT_EQ(q.thumbnailSource().isEmpty(), !c.thumbnail.has_value()) << c.name;
    }
}

// Which story the tile cites, whether it says "Indisponível" and whether a tap opens it.
TEST_F(ChatStatusQuoteTest, TheCitedStoryDecidesBetweenLiveUnavailableAndUnknown) {
    const QDateTime now = clock.now();
    // Starts from a story that matches the reply in full and changes one property, so each case
    // built with it can fail the match for a single reason.
    const auto with = [&](auto change) {
        StatusPost post = story(StatusKind::text, 3, now);
        change(post);
        return post;
    };
    using State = StatusAuthorPosts::State;
    // Only a list that was read can prove a story gone: empty under `data` is unavailable, while
    // empty under `loading` or `error` leaves the tile tappable with its kind as badge. The expiry
    // is exclusive, so a story whose expiry equals the clock's time is already gone. Selecting
    // messages takes away the tap but not the age.
    const struct {
        const char* name;
        State state;
        QList<StatusPost> posts;
        bool previewEnabled;
        bool interactive;
        bool unavailable;
        bool tappable;
        const char* badge;
    } cases[] = {
        {"live", State::data, {story(StatusKind::text, 3, now)}, true, true, false, true, "3 min"},
        {"live, while selecting", State::data, {story(StatusKind::text, 3, now)}, true, false, false, false, "3 min"},
        {"the list is not read yet", State::loading, {}, true, true, false, true, "Texto"},
        {"the list cannot be read", State::error, {}, true, true, false, true, "Texto"},
        {"removed", State::data, {}, true, true, true, false, "Texto"},
        {"expired right now", State::data, {with([&](StatusPost& p) { p.expiresAt = formatting::Instant::fromDateTime(now); })},
         true, true, true, false, "Texto"},
        {"of another kind", State::data, {with([](StatusPost& p) { p.kind = StatusKind::photo; })}, true, true, true, false,
         "Texto"},
        {"of another author", State::data, {with([](StatusPost& p) { p.authorId = "65f0a1b2c3d4e5f607182931"; })}, true,
         true, true, false, "Texto"},
        {"another story of the author", State::data, {with([](StatusPost& p) { p.id = "other"; })}, true, true, true, false,
         "Texto"},
        {"the retained chat: no lookup", State::data, {}, false, true, false, false, "Texto"},
    };
    for (const auto& c : cases) {
        // Set directly because `loaded` would force the state to `data`, and the loading and error
        // cases need their own.
        stories->answer = StatusAuthorPosts{c.state, c.posts};
        const ChatStatusQuote q = quote(StatusReplyKind::text, c.previewEnabled, c.interactive);
        EXPECT_EQ(q.unavailable(), c.unavailable) << c.name;
        EXPECT_EQ(q.tappable(), c.tappable) << c.name;
        EXPECT_EQ(q.badge(), QString::fromUtf8(c.badge)) << c.name;
    }
}

TEST_F(ChatStatusQuoteTest, TheBackgroundIsTheStorysOwnOnlyForTextAndVoice) {
    // The photo and video stories carry "purple" too, which shows that the kind, not a missing
    // name, makes them neutral. `from` is left as an empty colour in the neutral cases because the
    // loop does not compare it there.
    const struct {
        const char* name;
        StatusReplyKind reply;
        std::optional<StatusKind> story;
        const char* background;
        bool neutral;
        QColor from;
    } cases[] = {
        {"a text story", StatusReplyKind::text, StatusKind::text, "purple", false, statusBackgroundDecoration("purple").from},
        {"a voice story", StatusReplyKind::audio, StatusKind::voice, "coral", false, statusBackgroundDecoration("coral").from},
        {"an unknown name is teal", StatusReplyKind::text, StatusKind::text, "sunset", false,
         statusBackgroundDecoration("teal").from},
        {"a photo", StatusReplyKind::photo, StatusKind::photo, "purple", true, QColor()},
        {"a video", StatusReplyKind::video, StatusKind::video, "purple", true, QColor()},
        {"no cited story", StatusReplyKind::text, std::nullopt, "purple", true, QColor()},
    };
    for (const auto& c : cases) {
        // Stays empty in the case without a story, so the list counts as read and the cited story
        // as absent.
        QList<StatusPost> posts;
        if (c.story) {
            StatusPost post = story(*c.story, 1, clock.now());
            post.background = QString::fromLatin1(c.background);
            posts.append(post);
        }
        stories->loaded(posts);
        const ChatStatusQuote q = quote(c.reply);
        EXPECT_EQ(q.neutralBackground(), c.neutral) << c.name;
        if (!c.neutral) EXPECT_EQ(q.backgroundFrom(), c.from) << c.name;
    }
    EXPECT_EQ(statusBackgroundDecoration("slate").from, statusBackgroundDecoration("slate").to) << "a solid fill";
}

TEST_F(ChatStatusQuoteTest, AnOwnReplyReadsTheSameWhateverTheAuthorsName) {
    // The name is ignored when the reply is the user's own, so an empty one leaves no gap in the
    // header.
    for (const char* name : {"Ana", "", "Bruno Reis"}) {
        EXPECT_EQ(statusQuoteHeader(true, QString::fromUtf8(name)), "Você respondeu ao status") << name;
    }
    EXPECT_EQ(statusQuoteHeader(false, QStringLiteral("Ana")), "Ana respondeu ao seu status");
}

TEST_F(ChatStatusQuoteTest, OnlyACitedPhotoAsksForItsThumbnail) {
    stories->loaded({story(StatusKind::text, 1, clock.now())});
    quote(StatusReplyKind::text);
    quote(StatusReplyKind::photo);  // the list holds no photo story: unavailable
    // The fake records each request, so an empty record proves that neither a text story nor an
    // unavailable photo caused one.
    EXPECT_TRUE(stories->thumbnailsAsked.empty());
    stories->loaded({story(StatusKind::photo, 1, clock.now())});
    quote(StatusReplyKind::photo);
    EXPECT_EQ(stories->thumbnailsAsked, std::vector<QString>{storyId});
    quote(StatusReplyKind::photo, false);
    // The record is never cleared, so a size still at 1 means that the last quote added no request
    // to the one before it.
    EXPECT_EQ(stories->thumbnailsAsked.size(), 1u) << "no lookup runs in the retained chat";
}

TEST_F(ChatStatusQuoteTest, ATapOpensTheAuthorsStoriesOnlyWhereTheTileIsTappable) {
    stories->loaded({});
    // The refused taps come first because the fake collects what it opens: the final comparison
    // with a single pair then also shows that none of them got through. They cover, in turn, a
    // story that is gone, a tile that is not interactive and a preview that is off.
    quotes.open({replyTo(StatusReplyKind::text), false, "Ana", true, true});
    EXPECT_TRUE(stories->opened.empty()) << "an unavailable story opens nothing";
    stories->loaded({story(StatusKind::text, 1, clock.now())});
    quotes.open({replyTo(StatusReplyKind::text), false, "Ana", true, false});
    quotes.open({replyTo(StatusReplyKind::text), false, "Ana", false, true});
    EXPECT_TRUE(stories->opened.empty());
    quotes.open({replyTo(StatusReplyKind::text), false, "Ana", true, true});
    EXPECT_EQ(stories->opened, (std::vector<std::pair<QString, QString>>{{author, storyId}}));
}

TEST(ChatStatusQuoteDefault, WithoutTheStoriesEveryTileShowsItsKindAndOpensNothing) {
    async::FakeClock clock;
    ChatStatusQuotes quotes(nullptr, &clock);
    // The preview is on, yet with no source to ask the story counts as unknown and not as gone, so
    // the tile keeps its kind and icon instead of the unavailable text.
    const ChatStatusQuote q = quotes.quoteFor({replyTo(StatusReplyKind::photo), true, "", true, true});
    EXPECT_EQ(q.badge(), "Foto");
    EXPECT_FALSE(q.unavailable());
    EXPECT_TRUE(q.showsCentreIcon());
    EXPECT_TRUE(q.neutralBackground());
    EXPECT_EQ(q.headerText(), "Você respondeu ao status");
}

TEST(ChatStatusQuoteLayoutRules, TheWidthTheWindowAndTheTextScaleDecideTheArrangement) {
    // Widths below 218 are compact, and so is a text scale of 1.5 at any width, while 1.4 is not.
    // Wide needs both a width of 320 and a window of 600. The two can hold together, as in the
    // case of 400 at scale 1.5, and then the compact sizes win. A compact tile is 112 wide but
    // never wider than its room, hence 100 for a width of 100.
    const struct {
        double width, window, scale;
        bool compact, wide;
        double tileWidth, ratio, gap;
    } cases[] = {
        {217, 800, 1, true, false, 112, 1.36, 8},
        {100, 800, 1, true, false, 100, 1.36, 8},
        {218, 800, 1, false, false, 90, 1.36, 10},
        {319, 800, 1, false, false, 90, 1.36, 10},
        {320, 600, 1, false, true, 116, 1.7, 10},
        {320, 599, 1, false, false, 90, 1.36, 10},
        {400, 800, 1.4, false, true, 116, 1.7, 10},
        {400, 800, 1.5, true, true, 112, 1.36, 8},
        {200, 500, 2, true, false, 112, 1.36, 8},
    };
    for (const auto& c : cases) {
        const ChatStatusQuoteLayout layout = statusQuoteLayout(c.width, c.window, c.scale);
        const std::string at = std::to_string(c.width) + " in " + std::to_string(c.window) + " at " + std::to_string(c.scale);
        EXPECT_EQ(layout.compact, c.compact) << at;
        EXPECT_EQ(layout.wide, c.wide) << at;
        EXPECT_DOUBLE_EQ(layout.tileWidth, c.tileWidth) << at;
        // The cases give width over height, so the height follows from them: a wide tile of 116 at
        // 1.7 is about 68.2 high.
        EXPECT_DOUBLE_EQ(layout.tileWidth / layout.tileHeight, c.ratio) << at;
        EXPECT_DOUBLE_EQ(layout.gap, c.gap) << at;
    }
}

TEST(ChatStatusTileSurface, AThumbnailThatDoesNotDecodeIsReported) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Encodes a real picture in memory, which needs Qt's JPEG support at run time; the bytes land
    // in `jpeg` through the buffer.
    picture.save(&buffer, "JPEG");
    const QString good = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
    // The prefix and the base64 are well formed and only the bytes inside are no picture, so the
    // failure comes from decoding the image and not from reading the address.
    const QString broken = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(QByteArray("not a jpeg").toBase64());

    ChatStatusTileSurface surface;
    surface.setThumbnailSource(good);
    EXPECT_TRUE(surface.thumbnailShown());
    EXPECT_FALSE(surface.thumbnailFailed());
    EXPECT_EQ(ChatStatusTileSurface::decodeThumbnail(good).width(), ChatStatusTileSurface::thumbnailDecodeWidth);
    // The same surface is used throughout, to show that each new source replaces the outcome of
    // the last one: the good picture must not stay up behind a broken one.
    surface.setThumbnailSource(broken);
    EXPECT_FALSE(surface.thumbnailShown());
    EXPECT_TRUE(surface.thumbnailFailed());
    // No source at all is not a failure, and setting it also clears the failure before it.
    surface.setThumbnailSource(QString());
    EXPECT_FALSE(surface.thumbnailFailed());
    // A file address gives a null image; the pictures in this test come in as data addresses.
    EXPECT_TRUE(ChatStatusTileSurface::decodeThumbnail(QStringLiteral("file:///etc/passwd")).isNull());
}

}  // namespace
}  // namespace trivalo::conversations::testing
