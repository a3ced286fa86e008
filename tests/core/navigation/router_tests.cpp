/*
 * Checks how a Router turns a location into a match: which pattern wins, what the captured
 * parameters hold, which locations and patterns are refused, and when a route is built. Patterns
 * are tried in the order they were added, so registration order is part of each setup. A table of
 * locations covers decoding and edge cases, and the smaller tests then take order, query,
 * malformed patterns and builders one by one.
 */
#include "core/navigation/router.h"

#include <gtest/gtest.h>

namespace trivalo::navigation {
namespace {

using Parameters = QMap<QString, QString>;

// /groups/new has to be added before /groups/:conversationId; the other way round, "new" would be
// captured as an id and the literal pattern could never match.
Router appRouter() {
    Router router;
    EXPECT_TRUE(router.add(QStringLiteral("/")));
    EXPECT_TRUE(router.add(QStringLiteral("/groups/new")));
    EXPECT_TRUE(router.add(QStringLiteral("/groups/:conversationId")));
    EXPECT_TRUE(router.add(QStringLiteral("/groups/:conversationId/members/:memberId")));
    return router;
}

TEST(RouterTest, MatchesLocationsToTheFirstRegisteredPattern) {
    struct Case {
        const char* location;
        const char* pattern;  // nullptr: no match
        // Decoded values, keyed by the parameter name without its colon.
        Parameters parameters;
    };
    // The path is split before its segments are decoded, so a%2Fb stays one segment and gives the
    // id a/b. Literals are compared after decoding and by case: %6Eew is "new", while New falls
    // through to the id pattern. A plus sign stays a plus sign, one trailing slash is ignored, and
    // an empty location counts as the root.
    const Case cases[] = {
        {"/", "/", {}},
        {"", "/", {}},
        {"/groups/new", "/groups/new", {}},
        {"/groups/new/", "/groups/new", {}},
        {"/groups/42", "/groups/:conversationId", {{"conversationId", "42"}}},
        {"/groups/42/", "/groups/:conversationId", {{"conversationId", "42"}}},
        {"/groups/%6Eew", "/groups/new", {}},
        {"/groups/New", "/groups/:conversationId", {{"conversationId", "New"}}},
        {"/groups/a%20b", "/groups/:conversationId", {{"conversationId", "a b"}}},
        {"/groups/a%2Fb", "/groups/:conversationId", {{"conversationId", "a/b"}}},
        {"/groups/caf%C3%A9", "/groups/:conversationId", {{"conversationId", QString::fromUtf8("café")}}},
        {"/groups/a+b", "/groups/:conversationId", {{"conversationId", "a+b"}}},
        {"/groups/7/members/9", "/groups/:conversationId/members/:memberId", {{"conversationId", "7"}, {"memberId", "9"}}},
        {"/groups/42?from=link#top", "/groups/:conversationId", {{"conversationId", "42"}}},
        {"/?tab=calls", "/", {}},
        {"/groups", nullptr, {}},
        {"/groups/", nullptr, {}},
        {"/groups//", nullptr, {}},
        {"/groups/42/extra", nullptr, {}},
        {"/settings", nullptr, {}},
        {"groups/42", nullptr, {}},
        {"/groups/%zz", nullptr, {}},
        {"/groups/50%", nullptr, {}},
        {"/groups/%C3", nullptr, {}},
    };
    const Router router = appRouter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const auto match = router.match(QString::fromUtf8(c.location));
        // The rows without a match have an empty, missing or extra segment, no leading slash, an
        // unregistered path or an escape that cannot be decoded: %zz is not hexadecimal, 50% ends
        // too early, and %C3 begins a two-byte UTF-8 character that never ends.
        if (c.pattern == nullptr) {
            EXPECT_FALSE(match.has_value());
            continue;
        }
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->pattern, QString::fromUtf8(c.pattern));
        EXPECT_EQ(match->parameters, c.parameters);
    }
}

TEST(RouterTest, FirstRegisteredWinsEvenOverALiteral) {
    Router router;
    // The reverse of the order in appRouter: the parameter pattern comes first and takes "new" as
    // an id, since a literal gets no preference.
    router.add(QStringLiteral("/groups/:conversationId"));
    router.add(QStringLiteral("/groups/new"));
    const auto match = router.match(QStringLiteral("/groups/new"));
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->pattern, QStringLiteral("/groups/:conversationId"));
    EXPECT_EQ(match->parameters.value(QStringLiteral("conversationId")), QStringLiteral("new"));
}

TEST(RouterTest, KeepsTheQueryForTheScreen) {
    const auto match = appRouter().match(QStringLiteral("/groups/42?from=deep%20link&x=1"));
    ASSERT_TRUE(match.has_value());
    // The path leaves the query out, and the query is handed over apart from the parameters, so
    // its items do not mix with the captured ones.
    EXPECT_EQ(match->path, QStringLiteral("/groups/42"));
    EXPECT_EQ(match->query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded), QStringLiteral("deep link"));
    EXPECT_EQ(match->query.queryItemValue(QStringLiteral("x")), QStringLiteral("1"));
}

TEST(RouterTest, RefusesMalformedPatterns) {
    Router router;
    // In turn: no leading slash, a parameter without a name, the same name twice, which could not
    // hold two values in one map, and an empty segment.
    for (const char* pattern : {"groups", "/groups/:", "/a/:id/:id", "/a//b"}) {
        SCOPED_TRACE(pattern);
        EXPECT_FALSE(router.add(QString::fromUtf8(pattern)));
    }
    // /a/b/c would fit the shape of /a/:id/:id, so finding no match shows that a refused pattern
    // leaves nothing behind in the router.
    EXPECT_FALSE(router.match(QStringLiteral("/a/b/c")).has_value());
}

TEST(RouterTest, BuildsTheRouteOfTheMatchingPattern) {
    Router router;
    const QUrl chat(QStringLiteral("qrc:/Chat.qml"));
    router.add(QStringLiteral("/groups/new"));  // no builder: matches, builds nothing
    // The URL is captured by value because the router keeps the builder for later calls. The
    // builder sees parameters that are already decoded, so g%201 arrives as "g 1".
    router.add(QStringLiteral("/groups/:conversationId"), [chat](const RouteMatch& match) {
        return Route(QStringLiteral("chat"), chat,
                     {{QStringLiteral("conversationId"), match.parameters.value(QStringLiteral("conversationId"))}});
    });

    const auto route = router.routeFor(QStringLiteral("/groups/g%201"));
    ASSERT_TRUE(route.has_value());
    EXPECT_EQ(route->name(), QStringLiteral("chat"));
    EXPECT_EQ(route->component(), chat);
    EXPECT_EQ(route->arguments().value(QStringLiteral("conversationId")), QStringLiteral("g 1"));
    // The first match decides even when it has no builder: the search does not go on to the id
    // pattern, which would have built a chat for "new". Callers get the same empty result as for a
    // location that matches nothing.
    EXPECT_FALSE(router.routeFor(QStringLiteral("/groups/new")).has_value());
    EXPECT_FALSE(router.routeFor(QStringLiteral("/nowhere")).has_value());
}

}  // namespace
}  // namespace trivalo::navigation
