#pragma once

#include "core/navigation/route.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <optional>
#include <vector>

namespace trivalo::navigation {

// The outcome of matching one location against the router's table.
struct RouteMatch {
    QString pattern;                   // the registered pattern that matched
    QMap<QString, QString> parameters; // named segments, percent-decoded
    QString path;                      // the location's path, as given (still encoded)
    QUrlQuery query;                   // never used for matching; kept for the screen
};

// Maps locations ("/groups/42?from=link") to routes through patterns of literal and named
// segments ("/", "/groups/new", "/groups/:conversationId").
//
// Rules, chosen so that a table reads top to bottom:
// - the first registered pattern that matches wins; register "/groups/new" before
//   "/groups/:conversationId" or "new" becomes a conversation id;
// - one trailing slash is ignored ("/groups/new/" is "/groups/new"); an empty location is "/";
// - segments are split before decoding, so "%2F" stays inside one parameter; literals are
//   compared after decoding; a parameter never matches an empty segment;
// - a malformed escape or escapes that are not UTF-8 make the location match nothing;
// - the query ("?...") and fragment ("#...") take no part in matching.
class Router {
public:
    using RouteBuilder = std::function<Route(const RouteMatch& match)>;

    // Returns false (and registers nothing) when the pattern is malformed: it must start with
    // "/", and every ":name" must be non-empty and unique within the pattern.
    bool add(const QString& pattern, RouteBuilder builder = {});

    std::optional<RouteMatch> match(const QString& location) const;

    // The route the matching pattern builds; nothing for unknown locations or patterns
    // registered without a builder.
    std::optional<Route> routeFor(const QString& location) const;

private:
    struct Segment {
        QString text;  // a literal, or the parameter's name
        bool isParameter = false;
    };
    struct Entry {
        QString pattern;
        std::vector<Segment> segments;
        RouteBuilder builder;
    };

    const Entry* find(const QString& location, RouteMatch& match) const;

    std::vector<Entry> _entries;
};

}  // namespace trivalo::navigation
