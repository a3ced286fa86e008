/*
 * Tests how a call notice learns who is calling. Showing a call makes the engine send
 * "callerRequested" with a fresh notice key, and the app's answer must echo that key, the call and
 * the recipient through updateCaller before a name or picture reaches the toast or popup. Tests of
 * the toast create the rig with toasts and read the log, while the others do without them and read
 * the popup updates recorded by the fake shell. The request has to be captured before the answer
 * can be built, which is the work of ringWithCaller.
 */
#include "notice_fakes.h"
#include "qt_png_probe.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace trivalo::host::notices {
namespace {

using fakes::hexId;
using fakes::kAccount;
using fakes::NoticeRig;
using fakes::text;

// Fills the image with one colour, so even the larger sizes compress to few bytes. The format can
// be changed to make a valid picture of a kind that must be refused.
std::vector<std::uint8_t> encoded(int width, int height, const char* format = "png") {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(20, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

// Works in both directions: a larger size appends zeros, a smaller one cuts the data short. The
// size limits below are met exactly in this way, without needing a picture of that length.
std::vector<std::uint8_t> paddedTo(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size, 0);
    return bytes;
}

// The caller exchange a call notice opens: the request the app received and the reply it sends.
struct CallerExchange {
    NoticeTextMap request;
    NoticeArguments reply;
};

// Shows a call and prepares a valid answer to the request it causes. Tests then spoil one field of
// the reply or send it as it is.
CallerExchange ringWithCaller(NoticeRig& rig, unsigned call) {
    rig.engine->show(rig.call(call));
    CallerExchange exchange;
    // Only the latest app call is looked at. An empty request tells the test that this call did
    // not ask for its caller.
    if (rig.appCalls.empty() || rig.appCalls.back().first != "callerRequested") return exchange;
    exchange.request = *rig.appCalls.back().second;
    for (const auto& [key, value] : exchange.request) {
        // Echoes recipientId, callId and noticeKey, the entries that identify the request. The
        // type and expiry are not part of an answer.
        if (key != "type" && key != "expiresAt") exchange.reply[key] = text(value);
    }
    exchange.reply["name"] = text("Ana Souza");
    exchange.reply["callKind"] = text("video");
    return exchange;
}

// The popup appears at once, but the toast is held back until the answer arrives, so it shows a
// single time and already carries the name.
TEST(NoticeCallerTest, ACallerToastWaitsForTheAppsAnswerAndShowsItOnce) {
    NoticeRig rig(true, probePngWithQt);
    rig.configure();
    rig.engine->show(rig.call(1, 45000));
    ASSERT_EQ(rig.appCallsOf("callerRequested"), 1u);
    const NoticeTextMap& request = *rig.appCalls.back().second;
    ASSERT_EQ(request.size(), 5u);
    EXPECT_EQ(request[0], (std::pair<std::string, std::string>{"type", "call.invite"}));
    EXPECT_EQ(request[1], (std::pair<std::string, std::string>{"recipientId", kAccount}));
    EXPECT_EQ(request[2], (std::pair<std::string, std::string>{"callId", hexId(1)}));
    EXPECT_EQ(request[3], (std::pair<std::string, std::string>{"expiresAt", std::to_string(rig.now() + 45000)}));
    EXPECT_EQ(request[4].first, "noticeKey");
    // The key is 32 hexadecimal digits and four hyphens, 36 characters in the form of a UUID. Its
    // letters are lower case, which matters because the answer is compared exactly.
    EXPECT_EQ(request[4].second.size(), 36u);
    EXPECT_EQ(request[4].second.find_first_not_of("0123456789abcdef-"), std::string::npos) << request[4].second;
    EXPECT_EQ(rig.takeLog(), (fakes::Log{"popup 1"})) << "the toast waits for the caller";

    rig.engine->handleCall("updateCaller", {{"recipientId", text(kAccount)}, {"callId", text(hexId(1))},
                                            {"noticeKey", text(request[4].second)}, {"name", text("Ana Souza")},
                                            {"callKind", text("voice")}, {"thumbnail", NoticeValue::of(encoded(48, 48))}});
    EXPECT_EQ(rig.takeLog(), (fakes::Log{"toast Ana Souza | Voice call with picture", "popup updated 1"}));
    ASSERT_EQ(rig.shell->popupUpdates.size(), 1u);
    EXPECT_EQ(rig.shell->popupUpdates[0].name, u"Ana Souza");
    EXPECT_EQ(rig.shell->popupUpdates[0].kindText, u"Voice call");

    // Fires the timer of the wait after the answer has already shown the toast. Nothing may be
    // left for it to show.
    rig.engine->handleWindowMessage(HostMessage::timer(kDeferredToastTimerId));
    EXPECT_EQ(rig.takeLog(), fakes::Log{}) << "the wait's end shows nothing again";
}

TEST(NoticeCallerTest, WithoutAnAnswerTheCallToastShowsAtTheWaitsEnd) {
    NoticeRig rig(true);
    rig.configure();
    rig.engine->show(rig.call(1));
    // The wait is 700 ms. The timer is asked for by its id, so a missing timer fails the test here
    // as well.
    EXPECT_EQ(rig.window.timers.at(kDeferredToastTimerId), 700);
    rig.takeLog();
    EXPECT_TRUE(rig.engine->handleWindowMessage(HostMessage::timer(kDeferredToastTimerId)));
    EXPECT_EQ(rig.takeLog(), (fakes::Log{"toast Incoming call | Open the app to view the call."}));
}

TEST(NoticeCallerTest, OnlyTheExactAnswerToTheLiveRequestCounts) {
    const struct Case {
        const char* what;
        // Receives a valid reply and spoils one field of it. Each row therefore shows that this
        // field alone is enough to have the answer refused.
        std::function<void(NoticeArguments&)> change;
    } cases[] = {
        {"another recipient", [](NoticeArguments& a) { a["recipientId"] = text(hexId(0xbad)); }},
        {"no recipient", [](NoticeArguments& a) { a.erase("recipientId"); }},
        {"another call", [](NoticeArguments& a) { a["callId"] = text(hexId(2)); }},
        {"another key", [](NoticeArguments& a) { a["noticeKey"] = text("00000000-0000-4000-8000-000000000000"); }},
        {"the key in capitals", [](NoticeArguments& a) {
             // Changes only the case of the letters, so the row fails if the key is ever compared
             // without regard to case.
             std::string key = a["noticeKey"].text;
             std::transform(key.begin(), key.end(), key.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
             a["noticeKey"] = text(key);
         }},
        {"the key as bytes", [](NoticeArguments& a) { a["noticeKey"] = NoticeValue::of(std::vector<std::uint8_t>{1, 2}); }},
    };
    for (const Case& c : cases) {
        NoticeRig rig(false, probePngWithQt);
        rig.configure();
        CallerExchange exchange = ringWithCaller(rig, 1);
        // Without this check the test could pass for the wrong reason, since a reply built from no
        // request would be refused too.
        ASSERT_FALSE(exchange.request.empty());
        c.change(exchange.reply);
        rig.engine->updateCaller(exchange.reply);
        EXPECT_TRUE(rig.shell->popupUpdates.empty()) << c.what;
    }
}

// The same call rings twice under two different keys. An answer that was on its way when the first
// notice was withdrawn must not fill in the second.
TEST(NoticeCallerTest, AnAnswerToAnEarlierNoticeOfTheCallIsStale) {
    NoticeRig rig(false, probePngWithQt);
    rig.configure();
    const CallerExchange first = ringWithCaller(rig, 1);
    // The content lock going on and off withdraws the notice and forgets its key.
    rig.configure({{"lockContent", NoticeValue::of(true)}});
    rig.configure();
    const CallerExchange second = ringWithCaller(rig, 1);
    ASSERT_NE(first.request.back().second, second.request.back().second);
    rig.engine->updateCaller(first.reply);
    EXPECT_TRUE(rig.shell->popupUpdates.empty());
    rig.engine->updateCaller(second.reply);
    EXPECT_EQ(rig.shell->popupUpdates.size(), 1u);
}

TEST(NoticeCallerTest, WithoutPreviewNoCallerIsAskedAndNoneTaken) {
    NoticeRig rig(true, probePngWithQt);
    rig.configure({{"preview", NoticeValue::of(false)}});
    rig.engine->show(rig.call(1));
    EXPECT_EQ(rig.appCallsOf("callerRequested"), 0u);
    EXPECT_EQ(rig.takeLog(), (fakes::Log{"toast Incoming call | Open the app to view the call.", "popup 1"}))
        << "shown at once";
    // No request went out, so there is no key the app could echo. An answer nobody asked for must
    // leave the toast and popup unchanged.
    rig.engine->updateCaller({{"recipientId", text(kAccount)}, {"callId", text(hexId(1))}, {"noticeKey", text("")},
                              {"name", text("Ana")}});
    EXPECT_EQ(rig.takeLog(), fakes::Log{});
}

// The name and picture are judged separately. A refused picture still leaves the name, but without
// a usable name the picture is dropped as well. The kind of call is shown in every case.
TEST(NoticeCallerTest, TheNameAndPictureAreCheckedBeforeTheyShow) {
    // At four bytes a pixel this is 9,216 bytes even before compression, so padding it to 65,536
    // only adds zeros behind a complete picture.
    const std::vector<std::uint8_t> small = encoded(48, 48);
    // The rows sit on both sides of each limit: 96 and 97 pixels for either side, 65,536 and
    // 65,537 bytes for the data. The row with only a signature shows that the first eight bytes
    // are not enough, and the JPEG that a decodable picture in another format is refused.
    const struct Case {
        const char* what;
        NoticeValue name;
        NoticeValue thumbnail;
        std::u16string shownName;
        bool picture;
    } cases[] = {
        {"96 × 96", text("Ana"), NoticeValue::of(encoded(96, 96)), u"Ana", true},
        {"1 × 1", text("Ana"), NoticeValue::of(encoded(1, 1)), u"Ana", true},
        {"97 pixels wide keeps the name", text("Ana"), NoticeValue::of(encoded(97, 1)), u"Ana", false},
        {"97 pixels high", text("Ana"), NoticeValue::of(encoded(1, 97)), u"Ana", false},
        {"a JPEG", text("Ana"), NoticeValue::of(encoded(48, 48, "jpg")), u"Ana", false},
        {"65,536 bytes", text("Ana"), NoticeValue::of(paddedTo(small, 65536)), u"Ana", true},
        {"65,537 bytes", text("Ana"), NoticeValue::of(paddedTo(small, 65537)), u"Ana", false},
        {"32 bytes", text("Ana"), NoticeValue::of(paddedTo(small, 32)), u"Ana", false},
        {"a PNG signature on nothing", text("Ana"), NoticeValue::of(paddedTo({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, 64)), u"Ana", false},
        {"a picture as text", text("Ana"), text(std::string(small.begin(), small.end())), u"Ana", false},
        {"a blank name ignores the picture", text("  \t "), NoticeValue::of(small), u"", false},
        {"no name ignores the picture", NoticeValue::other(), NoticeValue::of(small), u"", false},
    };
    for (const Case& c : cases) {
        NoticeRig rig(false, probePngWithQt);
        rig.configure();
        CallerExchange exchange = ringWithCaller(rig, 1);
        exchange.reply["name"] = c.name;
        exchange.reply["thumbnail"] = c.thumbnail;
        rig.engine->updateCaller(exchange.reply);
        // The update must arrive even when everything in it was refused, because the kind of call
        // is still news for the popup.
        ASSERT_EQ(rig.shell->popupUpdates.size(), 1u) << c.what;
        const CallerInfo& info = rig.shell->popupUpdates[0];
        EXPECT_EQ(info.name, c.shownName) << c.what;
        EXPECT_EQ(!info.avatarPng.empty(), c.picture) << c.what;
        EXPECT_EQ(info.kindText, u"Video call") << c.what;
    }
}

// Two notices of one call can be live together. The search stops at the first one that has not
// expired, even if the key in the answer belongs to the other.
TEST(NoticeCallerTest, OnlyTheFirstValidNoticeOfTheCallIsLookedAt) {
    NoticeRig rig(false, probePngWithQt);
    rig.configure();
    rig.engine->show(rig.call(1, 30000));
    const NoticeTextMap firstRequest = *rig.appCalls.back().second;
    // 128 newer keys let the same call show a second notice while the first is still live.
    for (unsigned message = 1001; message <= 1128; ++message) {
        rig.engine->show(NoticeRig::chat(message));
        // Withdraws each chat again, so that only its remembered key remains and the two calls are
        // the only live notices at the end.
        rig.engine->closeNotice(rig.idOf(message), false);
    }
    const CallerExchange second = ringWithCaller(rig, 1);
    ASSERT_EQ(rig.engine->liveNotices().size(), 2u);
    ASSERT_NE(firstRequest.back().second, second.request.back().second);

    rig.engine->updateCaller(second.reply);
    EXPECT_TRUE(rig.shell->popupUpdates.empty()) << "the older notice answers for the call";

    rig.advance(30000);  // the older one expires; no tick has withdrawn it yet
    // The same answer that was ignored above is now accepted. The expired notice is passed over
    // although it is still in the list, and the second one, rung with the default lifetime, is
    // still valid.
    rig.engine->updateCaller(second.reply);
    ASSERT_EQ(rig.shell->popupUpdates.size(), 1u);
    // Live notices are ordered by id and later notices get higher ids, so the last entry is the
    // second notice.
    EXPECT_EQ(rig.log.back(), "popup updated " + std::to_string(rig.engine->liveNotices().rbegin()->first));

    rig.shell->popupAllowed = false;
    rig.engine->updateCaller(second.reply);
    EXPECT_EQ(rig.shell->popupUpdates.size(), 1u) << "the popup may not show now";
}

}  // namespace
}  // namespace trivalo::host::notices
