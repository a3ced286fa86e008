/*
 * Turns the signals of Qt position sources into operations that a caller polls: an operation asks
 * for one update, its handlers record a fix or an error code, and status and result read that
 * record. Access requests and position requests share the last fix, so one obtained while asking
 * for access can answer a later position request without a new update. The clock is held by
 * reference, so it must outlive the platform, its geolocators and their pending operations.
 */
#include "qt_location.h"

#include "desktop_entry.h"

#include <QQuickWindow>

#include <algorithm>
#include <limits>
#include <optional>

namespace trivalo::host {

using location::AccessStatus;
using location::GeolocationError;
using location::GeoPoint;
using location::OperationStatus;

// atMs means something only once point is set; both are written together by remember.
struct QtLocationPlatform::LastFix {
    std::optional<GeoPoint> point;
    int64_t atMs = 0;
};

namespace {

// Every error other than a refusal or a timeout, a closed source for instance, becomes the general
// failure code.
int32_t resultOf(QGeoPositionInfoSource::Error error) {
    switch (error) {
    case QGeoPositionInfoSource::AccessError: return location::kAccessDeniedResult;
    case QGeoPositionInfoSource::UpdateTimeoutError: return location::kTimeoutResult;
    default: return location::kFailedResult;
    }
}

std::optional<GeoPoint> pointOf(const QGeoPositionInfo& update) {
    const QGeoCoordinate coordinate = update.coordinate();
    // The point is all the app gets; a source that sends no time with it still located us.
    if (!coordinate.isValid()) return std::nullopt;
    return GeoPoint{coordinate.latitude(), coordinate.longitude()};
}

// One update of a source, read by polling. The source's signals only record what happened;
// connections end with the operation.
template <typename Result>
class QtOperation : public location::Operation<Result> {
public:
    OperationStatus status() override { return _status; }
    // Throws unless the operation completed. The recorded error code counts only in the Error
    // state, so a cancelled or still running operation throws the general failure.
    Result result() override {
        if (_status == OperationStatus::Completed && _result) return *_result;
        throw GeolocationError(_status == OperationStatus::Error ? _error : location::kFailedResult);
    }
    // The source is not told to stop; the handlers' check for Started drops whatever it sends
    // later. An operation that has already settled keeps its outcome.
    void cancel() override {
        if (_status == OperationStatus::Started) _status = OperationStatus::Canceled;
    }

protected:
    // An operation that owns its source: the connections go first, so nothing the source sends
    // while it is deleted reaches a half-destroyed operation.
    QtOperation() = default;
    explicit QtOperation(std::unique_ptr<QGeoPositionInfoSource> owned) : _owned(std::move(owned)) {}
    QGeoPositionInfoSource& ownedSource() { return *_owned; }

    // Listens to `source` for one update and asks for it: `onFix` gives the result of a fix,
    // `onError` takes an error's result code and answers whether it settled the operation.
    void listen(QGeoPositionInfoSource& source, int64_t timeoutMs, std::function<Result(const GeoPoint&)> onFix,
                std::function<bool(int32_t)> onError) {
        // With _context as the receiver, Qt removes the connection when that member is destroyed,
        // so the captured this is not used after the operation has gone.
        QObject::connect(&source, &QGeoPositionInfoSource::positionUpdated, &_context,
                         [this, onFix](const QGeoPositionInfo& update) {
                             // The first outcome wins: a later update or error cannot replace a
                             // result, an error or a cancellation.
                             if (_status != OperationStatus::Started) return;
                             const std::optional<GeoPoint> point = pointOf(update);
                             if (point) {
                                 finish(onFix(*point));
                             } else {
                                 // An update without a valid coordinate settles the operation as
                                 // failed instead of waiting for a better one.
                                 fail(location::kFailedResult);
                             }
                         });
        QObject::connect(&source, &QGeoPositionInfoSource::errorOccurred, &_context,
                         [this, onError](QGeoPositionInfoSource::Error error) {
                             if (_status != OperationStatus::Started) return;
                             // A true answer means onError has already called finish, and failing
                             // here would overwrite that result.
                             if (!onError(resultOf(error))) fail(resultOf(error));
                         });
        // The connections above come first, so an outcome reported during this call is still
        // heard. Qt takes an int and reads 0 as the source's own default timeout, hence the lower
        // bound of 1: 0 becomes 1 ms, and 3,000,000,000 becomes 2,147,483,647.
        source.requestUpdate(static_cast<int>(std::clamp<int64_t>(timeoutMs, 1, std::numeric_limits<int>::max())));
    }
    void finish(Result result) {
        _result = std::move(result);
        _status = OperationStatus::Completed;
    }
    void fail(int32_t result) {
        _error = result;
        _status = OperationStatus::Error;
    }

private:
    std::unique_ptr<QGeoPositionInfoSource> _owned;
    OperationStatus _status = OperationStatus::Started;
    std::optional<Result> _result;
    int32_t _error = location::kFailedResult;
    // Must stay the last member. Members are destroyed in reverse order, so this one cuts the
    // connections before _owned deletes the source.
    QObject _context;
};

void remember(QtLocationPlatform::LastFix& last, const GeoPoint& point, const Clock& clock) {
    last.point = point;
    last.atMs = clock.steadyMs();
}

class QtAccessRequest final : public QtOperation<AccessStatus> {
public:
    QtAccessRequest(std::unique_ptr<QGeoPositionInfoSource> source, std::shared_ptr<QtLocationPlatform::LastFix> last,
                    const Clock& clock)
        : QtOperation(std::move(source)) {
        // A source with no method at all cannot ask the user anything: there is no location
        // service behind it.
        if (ownedSource().supportedPositioningMethods() == QGeoPositionInfoSource::NoPositioningMethods) {
            // Settled inside the constructor, so the first poll already sees Completed and no
            // update is requested.
            finish(AccessStatus::Unspecified);
            return;
        }
        listen(
            ownedSource(), QtLocationPlatform::kAccessUpdateTimeoutMs,
            [last, &clock](const GeoPoint& point) {
                // The lambda holds its own share of the record, so a fix can be stored even if the
                // platform has been destroyed meanwhile.
                remember(*last, point, clock);
                return AccessStatus::Allowed;
            },
            [this](int32_t result) {
                // A refusal is a valid answer to an access request, so it completes with Denied.
                // Other codes, such as a timeout, return false and make the operation fail with
                // that code.
                if (result != location::kAccessDeniedResult) return false;
                finish(AccessStatus::Denied);
                return true;
            });
    }
};

class QtPositionRequest final : public QtOperation<GeoPoint> {
public:
    // The source is borrowed from the geolocator, which must live until the request settles;
    // without it no signal would come and the status would stay Started.
    QtPositionRequest(QGeoPositionInfoSource& source, std::shared_ptr<QtLocationPlatform::LastFix> last,
                      const Clock& clock, int64_t maximumAgeMs, int64_t timeoutMs) {
        // With a maximum age of 60,000 and a fix stored at 5,000, a request at 65,000 reuses it,
        // while one at 65,001 asks the source again.
        if (last->point && clock.steadyMs() - last->atMs <= maximumAgeMs) {
            finish(*last->point);
            return;
        }
        listen(
            source, timeoutMs,
            [last, &clock](const GeoPoint& point) {
                remember(*last, point, clock);
                return point;
            },
            [](int32_t) { return false; });
    }
};

class QtGeolocator final : public location::Geolocator {
public:
    QtGeolocator(std::unique_ptr<QGeoPositionInfoSource> source, std::shared_ptr<QtLocationPlatform::LastFix> last,
                 const Clock& clock)
        : _source(std::move(source)), _last(std::move(last)), _clock(clock) {}

    // A source without any method left is one the user switched off.
    location::LocationStatus locationStatus() override {
        return _source->supportedPositioningMethods() == QGeoPositionInfoSource::NoPositioningMethods
                   ? location::LocationStatus::Disabled
                   : location::LocationStatus::Ready;
    }
    std::unique_ptr<location::PositionRequest> position(int64_t maximumAgeMs, int64_t timeoutMs) override {
        return std::make_unique<QtPositionRequest>(*_source, _last, _clock, maximumAgeMs, timeoutMs);
    }

private:
    std::unique_ptr<QGeoPositionInfoSource> _source;
    std::shared_ptr<QtLocationPlatform::LastFix> _last;
    const Clock& _clock;
};

}  // namespace

PositionSourceFactory systemPositionSources() {
    return [] {
        const QVariantMap parameters{{QStringLiteral("desktopId"), QString::fromLatin1(kDesktopEntryId)}};
        // The null parent leaves the unique_ptr as sole owner. Qt returns null when it finds no
        // source, which newSource turns into an exception.
        return std::unique_ptr<QGeoPositionInfoSource>(
            QGeoPositionInfoSource::createDefaultSource(parameters, nullptr));
    };
}

bool isInFront(const QQuickWindow* window) {
    // Window states are flags that can be combined, so the minimised bit is tested by itself.
    return window != nullptr && window->isVisible() && !(window->windowStates() & Qt::WindowMinimized);
}

QtLocationPlatform::QtLocationPlatform(std::function<bool()> inFront, PositionSourceFactory sources, const Clock& clock)
    : _inFront(std::move(inFront)),
      _sources(std::move(sources)),
      _clock(clock),
      _lastFix(std::make_shared<LastFix>()) {}

QtLocationPlatform::~QtLocationPlatform() = default;

// Without a function to ask, the answer is no.
bool QtLocationPlatform::isInFront() { return _inFront && _inFront(); }

std::unique_ptr<QGeoPositionInfoSource> QtLocationPlatform::newSource() {
    // An empty factory and one that returns null end the same way, so callers of newSource can
    // rely on a source.
    std::unique_ptr<QGeoPositionInfoSource> source = _sources ? _sources() : nullptr;
    if (!source) throw GeolocationError(location::kClassNotRegisteredResult);
    return source;
}

std::unique_ptr<location::AccessRequest> QtLocationPlatform::requestAccess() {
    return std::make_unique<QtAccessRequest>(newSource(), _lastFix, _clock);
}

std::unique_ptr<location::Geolocator> QtLocationPlatform::makeGeolocator() {
    return std::make_unique<QtGeolocator>(newSource(), _lastFix, _clock);
}

}  // namespace trivalo::host
