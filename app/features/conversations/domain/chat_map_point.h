#pragma once

#include <QString>

#include <optional>

namespace trivalo::conversations {

// A shared place. A fixed location message carries it as its text in one canonical geo form, so a
// point is only ever built with valid coordinates.
class ChatMapPoint {
public:
    // None when a coordinate is missing, not finite, or outside ±90 / ±180.
    static std::optional<ChatMapPoint> fromCoordinates(std::optional<double> latitude,
                                                       std::optional<double> longitude);
    // The point a message text encodes, or none unless the text is exactly the canonical content of
    // some point.
    static std::optional<ChatMapPoint> fromMessage(const QString& text);

    // A point with a cleaned name (control and bidirectional formatting characters become spaces,
    // trimmed, cut to 100 code points), or this point when the name is none or cleans to nothing.
    ChatMapPoint withPlaceName(const std::optional<QString>& name) const;

    double latitude() const noexcept { return _latitude; }
    double longitude() const noexcept { return _longitude; }
    const std::optional<QString>& placeName() const noexcept { return _placeName; }

    // Coordinates with exactly six decimals; negative zero is written without its sign.
    QString lat() const;
    QString lon() const;
    QString label() const;    // "lat, lon"
    QString content() const;  // "geo:lat,lon" and ";label=" with the percent-encoded name when named

    // An https address of the point on a public web map: a map search when `searchForm` is set,
    // otherwise an open map centred on the point.
    QString mapUrl(bool searchForm) const;

    friend bool operator==(const ChatMapPoint&, const ChatMapPoint&) = default;

private:
    ChatMapPoint(double latitude, double longitude, std::optional<QString> placeName)
        : _latitude(latitude), _longitude(longitude), _placeName(std::move(placeName)) {}

    double _latitude;
    double _longitude;
    std::optional<QString> _placeName;
};

}  // namespace trivalo::conversations
