/*
 * Pins down three parts of push registration: which payloads parse into a notice, which addresses
 * count as endpoints, and how ChannelRegistration moves between requesting, holding and releasing
 * a channel. The first two are tables of inputs with their expected results. The third drives a
 * registration by hand through begin, complete, tick and stop, passing the time in, so no clock or
 * service is needed. Recorder writes its outgoing calls into one log, and the tests compare that
 * log in order, because the sequence of reports, releases and requests is part of the contract.
 */
#include "push/channel_registration.h"
#include "push/notice_parser.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::host::push {
namespace {

const std::string kAccount = "0123456789abcdef01234567";
const std::string kOther = "fedcba9876543210fedcba98";
const std::string kConversation = "aaaaaaaaaaaaaaaaaaaaaaaa";
const std::string kMessage = "bbbbbbbbbbbbbbbbbbbbbbbb";
const std::string kCall = "cccccccccccccccccccccccc";

// The extra text goes between the last member and the closing brace, so it must bring its own
// leading comma.
std::string chat(const std::string& extra = {}) {
    return R"({"type":"chat.message","recipientId":")" + kAccount + R"(","conversationId":")" + kConversation +
           R"(","messageId":")" + kMessage + "\"" + extra + "}";
}
std::string invite(const std::string& expiresAt) {
    return R"({"type":"call.invite","recipientId":")" + kAccount + R"(","callId":")" + kCall +
           R"(","expiresAt":")" + expiresAt + "\"}";
}

// The parser accepts exactly the members that belong to a type, in strict form. An expiry stays
// the text that was sent, so 0017 keeps its zeros, yet it must be a positive number that fits in
// an int64.
TEST(PushNoticeParserTest, OnlyTheExactMembersOfOneTypeMakeANotice) {
    WnsNotice chatNotice{kAccount, kConversation, kMessage, "", "", false};
    WnsNotice inviteNotice{kAccount, "", "", kCall, "0017", false};
    WnsNotice endNotice{kAccount, "", "", kCall, "", true};
    const std::string end = R"({"type":"call.end","recipientId":")" + kAccount + R"(","callId":")" + kCall + "\"}";
    std::string padded = chat();
    // Spaces before the closing brace fill the payload to exactly 1024 bytes while it stays valid
    // JSON. One more space, in the 1025-byte case, then shows that size alone refuses it.
    padded.insert(padded.size() - 1, std::string(1024 - padded.size(), ' '));

    const struct Case {
        const char* what;
        std::string payload;
        std::optional<WnsNotice> notice;
    } cases[] = {
        {"a chat message", chat(), chatNotice},
        {"white space around every token", " \t{ \"type\" :\r\n\"chat.message\" , " + chat().substr(23) + " \n", chatNotice},
        {"1024 bytes", padded, chatNotice},
        {"1025 bytes", padded + " ", std::nullopt},
        {"a fifth member", chat(R"(,"callId":")" + kCall + "\""), std::nullopt},
        {"an upper-case digit in an id",
         R"({"type":"chat.message","recipientId":"0123456789ABCDEF01234567","conversationId":")" + kConversation +
             R"(","messageId":")" + kMessage + "\"}",
         std::nullopt},
        {"a repeated key", R"({"type":"chat.message","type":"chat.message","recipientId":")" + kAccount + "\"}",
         std::nullopt},
        {"an unknown key", R"({"type":"call.end","recipientId":")" + kAccount + R"(","callid":")" + kCall + "\"}",
         std::nullopt},
        {"a number value", R"({"type":"call.end","recipientId":")" + kAccount + R"(","callId":5})", std::nullopt},
        {"a nested object", R"({"type":{"a":"b"},"recipientId":")" + kAccount + "\"}", std::nullopt},
        {"text after the object", chat() + "x", std::nullopt},
        {"two objects", chat() + chat(), std::nullopt},
        {"a trailing comma", chat().substr(0, chat().size() - 1) + ",}", std::nullopt},
        {"no recipient", R"({"type":"call.end","callId":")" + kCall + "\"}", std::nullopt},
        {"an unknown type", R"({"type":"chat.edit","recipientId":")" + kAccount + R"(","callId":")" + kCall + "\"}",
         std::nullopt},
        {"an invitation", invite("0017"), inviteNotice},
        {"an invitation expiring at 0", invite("0"), std::nullopt},
        {"a negative expiry", invite("-5"), std::nullopt},
        {"digits and a letter", invite("17a"), std::nullopt},
        {"a plus sign", invite("+17"), std::nullopt},
        {"20 digits", invite("92233720368547758070"), std::nullopt},
        {"the largest int64", invite("9223372036854775807"),
         WnsNotice{kAccount, "", "", kCall, "9223372036854775807", false}},
        {"an invitation without expiry",
         R"({"type":"call.invite","recipientId":")" + kAccount + R"(","callId":")" + kCall + "\"}", std::nullopt},
        {"a call end", end, endNotice},
        {"a call end of four members", end.substr(0, end.size() - 1) + R"(,"expiresAt":"5"})", std::nullopt},
        {"an escaped letter counts as one character",
         R"({"type":"call.end","recipientId":")" + kAccount + R"(","callId":"\u0063ccccccccccccccccccccccc"})",
         endNotice},
        {"escape digits in upper case", R"({"type":"call.e\u006Ed","recipientId":")" + kAccount + R"(","callId":")" +
                                            kCall + "\"}",
         endNotice},
        {"escape digits in lower case", R"({"type":"call.e\u006ed","recipientId":")" + kAccount + R"(","callId":")" +
                                            kCall + "\"}",
         endNotice},
        {"an escaped quote", R"({"type":"call.end","recipientId":")" + kAccount + R"(","callId":"\"cc"})",
         std::nullopt},
        {"an escape above 0x7f", R"({"type":"call.end","recipientId":")" + kAccount + R"(","callId":"\u0080"})",
         std::nullopt},
        {"a 25-character string", R"({"type":"call.end","recipientId":")" + kAccount + "0\",\"callId\":\"" + kCall +
                                      "\"}",
         std::nullopt},
        {"an unterminated string", R"({"type":"call.end)", std::nullopt},
        {"a control byte in a string", "{\"type\":\"call\tend\"}", std::nullopt},
        {"an empty object", "{}", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseNotice(c.payload), c.notice) << c.what;
}

// The host must be the service domain or a name below it, compared without regard to case, and a
// port may be given if it is 443. A lone slash is not enough of a path, while a slash with a query
// is.
TEST(PushEndpointTest, OnlyHttpsAddressesOnTheServiceDomainWithAPathAreUsable) {
    // 63 characters is the longest label DNS allows, so this one passes and the same label with
    // one more letter fails.
    const std::string label63(63, 'a');
    const struct Case {
        std::string uri;
        bool valid;
    } cases[] = {
        {"https://notify.windows.com/?token=AwYAAAB", true},
        {"https://db5.notify.windows.com/?token=1", true},
        {"https://DB5.Notify.Windows.COM/x", true},
        {"https://notify.windows.com:443/x", true},
        {"https://db5.notify.windows.com:443/x", true},
        {"https://notify.windows.com:8443/x", false},
        {"https://notify.windows.com:444/x", false},
        {"http://notify.windows.com/x", false},
        {"https://notify.windows.com/", false},
        {"https://notify.windows.com", false},
        {"https://db5..notify.windows.com/x", false},
        {"https://.notify.windows.com/x", false},
        {"https://" + label63 + ".notify.windows.com/x", true},
        {"https://" + label63 + "a.notify.windows.com/x", false},
        {"https://-db5.notify.windows.com/x", false},
        {"https://db5-.notify.windows.com/x", false},
        {"https://db_5.notify.windows.com/x", false},
        {"https://evilnotify.windows.com/x", false},
        {"https://notify.windows.com.evil.test/x", false},
        {"https://notify.windows.com/a#b", false},
        {"https://notify.windows.com/a\\b", false},
        {"https://notify.windows.com/a b", false},
        {"https://notify.windows.com/a\x7f", false},
        {"https://notify.windows.com/" + std::string(4096 - 27, 'a'), true},
        {"https://notify.windows.com/" + std::string(4097 - 27, 'a'), false},
    };
    // The expiry of 1 and the empty release show that the address alone is judged here; expiry is
    // checked when a request completes. Long addresses are cut to keep failure messages readable.
    // The prefix up to the slash has 27 characters, so 4096 - 27 letters make an address of
    // exactly 4096.
    for (const Case& c : cases) EXPECT_EQ(isValidEndpoint({c.uri, 1, {}}), c.valid) << c.uri.substr(0, 80);
}

// A registration whose requests, reports and releases are written down in order.
struct Recorder {
    std::vector<std::string> log;
    std::map<std::string, bool> releaseAnswers;  // uri → what its release answers; true otherwise

    // The callbacks capture this Recorder, so it must stay in place and outlive the registration;
    // the tests declare it first for that reason.
    ChannelRegistration make() {
        return ChannelRegistration(
            [this](std::uint64_t number) { log.push_back("request " + std::to_string(number)); },
            [this](const std::string& lease, const std::optional<std::string>& token) {
                log.push_back("report " + lease + " " + token.value_or("none"));
            });
    }
    // The release looks up its answer when it is called, not when the endpoint is made, so a test
    // can refuse the first attempts and allow a later one. The default expiry lies far more than a
    // day after kNow, so no renewal is due by accident.
    WnsEndpoint endpoint(const std::string& name, std::int64_t expiresAt = 1'000'000) {
        const std::string uri = "https://notify.windows.com/" + name;
        return {uri, expiresAt, [this, uri, name] {
                    log.push_back("release " + name);
                    const auto answer = releaseAnswers.find(uri);
                    return answer == releaseAnswers.end() || answer->second;
                }};
    }
    // Empties the log as it returns it, so each expectation covers just the steps since the
    // previous take().
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;
// Seconds, like the expiry times: the renewal limit of one day is written as 86400 below.
constexpr std::int64_t kNow = 1000;

// Follows one registration through its life. Request numbers tie an answer to its request: an
// answer that no longer matches is given back without a report, since each answer may hold a live
// channel.
TEST(ChannelRegistrationTest, OnlyTheRequestInFlightCountsAndWhatIsNotKeptIsGivenBack) {
    Recorder r;
    ChannelRegistration registration = r.make();
    registration.begin("not-an-account", "L");
    registration.begin(kAccount, "");
    EXPECT_EQ(r.take(), Log{}) << "neither an invalid account nor an empty lease starts anything";

    registration.begin(kAccount, "L");
    // Same account and same lease, so the second call adds nothing to the request in flight.
    registration.begin(kAccount, "L");
    EXPECT_EQ(r.take(), Log{"request 1"}) << "one request in flight";

    registration.begin(kOther, "L");
    EXPECT_EQ(r.take(), Log{}) << "the newer request waits for the one in flight";
    // Request 1 was made for the earlier account. Its answer still has to arrive before request 2
    // may go out, and its channel is released first.
    registration.complete(1, r.endpoint("a"), kNow);
    EXPECT_EQ(r.take(), (Log{"release a", "request 2"})) << "the superseded answer is given back, unreported";

    registration.complete(2, r.endpoint("b"), kNow);
    EXPECT_EQ(r.take(), Log{"report L https://notify.windows.com/b"});
    EXPECT_EQ(registration.current()->uri, "https://notify.windows.com/b");

    // An answer nobody waits for (a provider that answers twice) holds a live channel as well.
    registration.complete(2, r.endpoint("late"), kNow);
    EXPECT_EQ(r.take(), Log{"release late"});
    EXPECT_EQ(registration.current()->uri, "https://notify.windows.com/b") << "the current endpoint stays";

    // A new lease alone keeps the endpoint; the same address again replaces it without a release.
    registration.begin(kOther, "M");
    EXPECT_EQ(r.take(), Log{"request 3"});
    registration.complete(3, r.endpoint("b"), kNow);
    EXPECT_EQ(r.take(), Log{"report M https://notify.windows.com/b"});

    // A renewal asks under the same number; another address replaces the old one, which goes back.
    registration.tick(1'000'000 - 86400);
    // With exactly 86400 seconds left the tick asked again, which makes number 3 valid once more
    // although it was answered before. The new address is reported before the old one is released,
    // so the lease is not left without a token in between.
    registration.complete(3, r.endpoint("c"), kNow);
    EXPECT_EQ(r.take(), (Log{"request 3", "report M https://notify.windows.com/c", "release b"}));

    EXPECT_FALSE(registration.stop(std::string("L"))) << "another lease changes nothing";
    EXPECT_EQ(registration.lease(), "M");
    // Without a lease to match, stop() ends whatever is current and gives its channel back.
    EXPECT_TRUE(registration.stop(std::nullopt));
    EXPECT_EQ(r.take(), Log{"release c"});
    EXPECT_FALSE(registration.current());
    registration.tick(kNow);
    EXPECT_EQ(r.take(), Log{}) << "idle: nothing is asked for";
}

// An endpoint that cannot be used still ends the request: the lease hears that there is no token,
// and the channel goes back. An expiry equal to the current time already counts as expired.
TEST(ChannelRegistrationTest, UnusableEndpointsAreReportedWithoutATokenAndGivenBack) {
    const struct Case {
        const char* what;
        WnsEndpoint endpoint;
        Log expected;
    } cases[] = {
        {"another domain", {"https://example.test/x", 1'000'000, {}}, {"report L none"}},
        {"already expired", {"https://notify.windows.com/x", kNow, {}}, {"report L none"}},
    };
    for (const Case& c : cases) {
        Recorder r;
        ChannelRegistration registration = r.make();
        registration.begin(kAccount, "L");
        // The table entry is copied because its release has to write into the Recorder of this
        // round, which does not exist when the table is built.
        WnsEndpoint endpoint = c.endpoint;
        endpoint.release = [&r] {
            r.log.push_back("release");
            return true;
        };
        registration.complete(1, endpoint, kNow);
        EXPECT_EQ(r.take(), (Log{"request 1", "report L none", "release"})) << c.what;
        EXPECT_FALSE(registration.current()) << c.what;
    }
    Recorder r;
    ChannelRegistration registration = r.make();
    registration.begin(kAccount, "L");
    // A request that failed outright has nothing to release, so just the report follows.
    registration.complete(1, std::nullopt, kNow);
    EXPECT_EQ(r.take(), (Log{"request 1", "report L none"})) << "no endpoint at all";
}

// A channel that could not be given back blocks new requests. Each tick tries the release again,
// and the request for the new account waits until it succeeds.
TEST(ChannelRegistrationTest, ARefusedReleaseHoldsBackRequestsUntilItSucceeds) {
    Recorder r;
    ChannelRegistration registration = r.make();
    r.releaseAnswers["https://notify.windows.com/a"] = false;
    registration.begin(kAccount, "L");
    registration.complete(1, r.endpoint("a"), kNow);
    // The change of account releases the old channel at once. The refusal shows in the log as a
    // report without a token where request 2 would otherwise stand.
    registration.begin(kOther, "L");
    EXPECT_EQ(r.take(), (Log{"request 1", "report L https://notify.windows.com/a", "release a", "report L none"}));

    registration.tick(kNow);
    EXPECT_EQ(r.take(), (Log{"release a", "report L none"})) << "every failed attempt reports the lease";

    // Once the channel is back, the waiting request for the new account goes out.
    r.releaseAnswers["https://notify.windows.com/a"] = true;
    registration.tick(kNow);
    EXPECT_EQ(registration.pendingReleases(), 0u);
    EXPECT_EQ(r.take(), (Log{"release a", "request 2"}));
}

// The queue of pending releases is keyed by address, so a second endpoint with the same address
// does not add a second entry.
TEST(ChannelRegistrationTest, ReleasesAreKeptOncePerAddress) {
    Recorder r;
    ChannelRegistration registration = r.make();
    r.releaseAnswers["https://notify.windows.com/a"] = false;
    registration.begin(kAccount, "L");
    registration.complete(1, r.endpoint("a"), kNow);
    registration.stop(std::nullopt);  // "a" is refused and stays queued
    registration.begin(kAccount, "M");
    // The refused release holds request 2 back, so this answer matches nothing in flight and has
    // to be released, but its address is already queued. The count stays at 1 and not 2.
    registration.complete(2, r.endpoint("a"), kNow);  // never sent: a stale answer for the same address
    EXPECT_EQ(registration.pendingReleases(), 1u);
}

// The limit is inclusive: 86401 seconds left is too early, 86400 renews. An endpoint that expired
// 5 seconds ago is renewed too.
TEST(ChannelRegistrationTest, ARenewalIsAskedForOnceADayOrLessIsLeft) {
    const struct Case {
        std::int64_t secondsLeft;
        bool renews;
    } cases[] = {{90000, false}, {86401, false}, {86400, true}, {10, true}, {-5, true}};
    for (const Case& c : cases) {
        Recorder r;
        ChannelRegistration registration = r.make();
        registration.begin(kAccount, "L");
        registration.complete(1, r.endpoint("a", kNow + 100'000), kNow);
        // Drops the first request and its report; the renewal repeats number 1 and could not be
        // told apart from them.
        r.take();
        // The endpoint expires at 101000, so a row with 86400 seconds left ticks at 14600.
        registration.tick(kNow + 100'000 - c.secondsLeft);
        EXPECT_EQ(r.take(), c.renews ? Log{"request 1"} : Log{}) << c.secondsLeft << " seconds left";
    }
}

}  // namespace
}  // namespace trivalo::host::push
