/*
 * Lists the screens and windows that can be shared and turns a chosen one into a local video
 * track, from either the X11 session or a synthetic pair of sources. A capture request is checked,
 * matched to a frame grabber, and given a thread that grabs frames and delivers them to the
 * track's source. The media half then owns the track and holds the closure that stops that thread.
 * When a source disappears, the thread posts to the UI queue, and the app is told once under the
 * token it supplied. Captures are kept by track id until their track is stopped.
 */
#include "quorvel_engine/host_desktop_capture.h"

#include "quorvel_engine/host_event_stream.h"
#include "quorvel_engine/host_media.h"
#include "quorvel_engine/local_video_source.h"
#include "quorvel_engine/ui_queue.h"

#include "api/make_ref_counted.h"
#include "api/video/i420_buffer.h"
#include "libyuv/convert.h"
#include "libyuv/convert_from_argb.h"
#include "modules/desktop_capture/desktop_capture_options.h"
#include "modules/desktop_capture/desktop_capturer.h"
#include "modules/desktop_capture/desktop_frame.h"
#include "rtc_base/time_utils.h"

#include <QBuffer>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace trivalo::quorvel_engine {

using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;
using platform::MethodResult;

namespace {

// The one lifecycle version accepted from the app; it is sent back in the reply and in the end
// event.
constexpr int64_t kLifecycleVersion = 1;
constexpr double kDefaultFrameRate = 15.0;
constexpr double kMaxFrameRate = 30.0;
const QSize kDefaultThumbnail(320, 180);
const QSize kSyntheticScreenSize(1280, 720);
const QSize kSyntheticWindowSize(640, 480);
// These prefixes build the ids in engineSources() and are stripped again in grabberFor(), so both
// places must use the same ones.
const QString kScreenPrefix = QStringLiteral("screen:");
const QString kWindowPrefix = QStringLiteral("window:");

enum class Surface { screen, window };

struct SourceEntry {
    QString id;
    QString name;
    Surface surface;
    QImage picture;  // one frame of it, for the thumbnail; may be null
};

void refuse(MethodResult& result, const QString& method, const QString& message) {
    result.error(method + QStringLiteral("Failed"), message);
}

const EncodableMap* mapArgument(const EncodableMap& map, const char* key) {
    const EncodableValue* value = map.find(key);
    return value != nullptr ? value->getIf<EncodableMap>() : nullptr;
}

// Takes a number sent either as a floating-point value or as an integer, so 15 and 15.0 both give
// 15.0. A missing key or another type gives no value.
std::optional<double> numberArgument(const EncodableMap& map, const char* key) {
    const EncodableValue* value = map.find(key);
    if (value == nullptr) return std::nullopt;
    if (const double* number = value->getIf<double>()) return *number;
    if (const int64_t* integer = value->getIf<int64_t>()) return static_cast<double>(*integer);
    return std::nullopt;
}

// The picture is fitted inside the bound with its shape kept: 640x480 in a bound of 320x180
// becomes 240x180. A null picture gives empty bytes, which sourceMap() takes as having no
// thumbnail.
QByteArray png(const QImage& picture, QSize bound) {
    if (picture.isNull()) return {};
    const QImage small = picture.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    return bytes;
}

EncodableMap sourceMap(const SourceEntry& source, QSize thumbnailBound) {
    const QByteArray thumbnail = png(source.picture, thumbnailBound);
    // Applies the same fitting rule as png() to the original size, so the reported size matches
    // the encoded image without decoding it. Without a thumbnail the size is 0x0 and the
    // "thumbnail" key is left out.
    const QSize size = thumbnail.isEmpty()
                           ? QSize(0, 0)
                           : source.picture.size().scaled(thumbnailBound, Qt::KeepAspectRatio);
    EncodableMap map{{"id", source.id},
                     {"name", source.name},
                     {"type", source.surface == Surface::window ? "window" : "screen"},
                     {"thumbnailSize", EncodableMap{{"width", size.width()}, {"height", size.height()}}}};
    if (!thumbnail.isEmpty()) map.insert("thumbnail", thumbnail);
    return map;
}

// The pixels are converted into a new I420 buffer, so the caller may free or reuse its own memory
// as soon as this returns. The timestamp is the time of conversion.
webrtc::VideoFrame frameFromArgb(const uint8_t* data, int stride, int width, int height) {
    auto buffer = webrtc::I420Buffer::Create(width, height);
    libyuv::ARGBToI420(data, stride, buffer->MutableDataY(), buffer->StrideY(), buffer->MutableDataU(),
                       buffer->StrideU(), buffer->MutableDataV(), buffer->StrideV(), width, height);
    return webrtc::VideoFrame::Builder()
        .set_video_frame_buffer(buffer)
        .set_timestamp_us(rtc::TimeMicros())
        .set_rotation(webrtc::kVideoRotation_0)
        .build();
}

// Xlib's own handler ends the process on any error, and the engine's window list asks for
// properties under atoms a session without a window manager never made (BadAtom): a capture
// question must not take the program down. Errors inside the engine's own traps still reach them.
int ignoreXError(::Display*, XErrorEvent*) { return 0; }

void survivableXErrors() {
    // The X error handler is one setting for the whole process, and capture options are requested
    // from several threads, hence the single guarded installation.
    static std::once_flag installed;
    std::call_once(installed, [] { XSetErrorHandler(&ignoreXError); });
}

// Capturers here get their options from this function, so the error handler is in place before the
// X display is opened.
webrtc::DesktopCaptureOptions captureOptions() {
    survivableXErrors();
    return webrtc::DesktopCaptureOptions::CreateDefault();
}

// ---- what one capture reads its frames from

class FrameGrabber {
public:
    // "none" means no picture this time and the loop tries again at the next tick; "ended" means
    // the source is gone for good and the loop finishes.
    enum class Grab { frame, none, ended };
    virtual ~FrameGrabber() = default;
    // On the capture's thread, before the first grab; false ends the capture at once.
    virtual bool start() { return true; }
    // Fills the frame when it returns Grab::frame; the loop passes in an empty one each time.
    virtual Grab grab(std::optional<webrtc::VideoFrame>& frame) = 0;
};

// Moving bands and a square, different for the screen and the window, so a viewer can tell
// which one is shown and that frames keep coming.
QImage syntheticPicture(Surface surface, uint64_t frame) {
    const QSize size = surface == Surface::screen ? kSyntheticScreenSize : kSyntheticWindowSize;
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(surface == Surface::screen ? QColor(24, 64, 120) : QColor(120, 48, 24));
    QPainter painter(&picture);
    const int band = size.width() / 8;
    // Nine bands spaced an eighth of the width apart cover the width plus one hidden band on the
    // left, so they wrap without a visible jump. On the 1280 wide screen the spacing is 160 and
    // the cycle 1440: band 8 starts at x 1120, and by frame 40 it has moved 160 and re-enters at
    // -160.
    for (int i = 0; i < 9; ++i) {
        // The remainder is cast to int before the band is subtracted, because the result may be
        // negative.
        const int x = static_cast<int>((static_cast<uint64_t>(i * band) + frame * 4) % static_cast<uint64_t>(size.width() + band)) - band;
        painter.fillRect(x, 0, band / 2, size.height(), QColor(255, 255, 255, 40));
    }
    const int square = size.height() / 5;
    // The square jumps back to the left edge before it would leave the picture. On the screen its
    // side is 144, so x stays below 1136: frame 190 gives 1140, which wraps to 4.
    const int squareX = static_cast<int>(frame * 6 % static_cast<uint64_t>(size.width() - square));
    painter.fillRect(squareX, (size.height() - square) / 2, square, square, Qt::white);
    return picture;
}

// Draws its own frames until the shared flag is cleared. The flag is atomic because it is read on
// the capture's thread and cleared from another.
class SyntheticGrabber final : public FrameGrabber {
public:
    SyntheticGrabber(Surface surface, std::shared_ptr<std::atomic<bool>> open)
        : _surface(surface), _open(std::move(open)) {}

    Grab grab(std::optional<webrtc::VideoFrame>& frame) override {
        if (!_open->load()) return Grab::ended;
        const QImage picture = syntheticPicture(_surface, _frame++);
        frame = frameFromArgb(picture.constBits(), static_cast<int>(picture.bytesPerLine()), picture.width(),
                              picture.height());
        return Grab::frame;
    }

private:
    Surface _surface;
    std::shared_ptr<std::atomic<bool>> _open;
    uint64_t _frame = 0;
};

// The engine's own capturer of one X11 screen or window. It is made, used and destroyed on the
// capture's thread: the engine's capturers are not thread-safe.
class EngineGrabber final : public FrameGrabber, public webrtc::DesktopCapturer::Callback {
public:
    EngineGrabber(Surface surface, webrtc::DesktopCapturer::SourceId id) : _surface(surface), _id(id) {}

    // Returns false when there is no X display, no capturer, or the source cannot be selected; the
    // loop then treats the capture as ended without grabbing anything.
    bool start() override {
        const webrtc::DesktopCaptureOptions options = captureOptions();
        if (!options.x_display()) return false;
        _capturer = _surface == Surface::screen ? webrtc::DesktopCapturer::CreateScreenCapturer(options)
                                                : webrtc::DesktopCapturer::CreateWindowCapturer(options);
        if (!_capturer) return false;
        _capturer->Start(this);
        return _capturer->SelectSource(_id);
    }

    // Relies on CaptureFrame() calling OnCaptureResult() before it returns: the callback writes
    // through _frame into the caller's variable. The pointer is cleared afterwards so that it
    // never outlives that variable.
    Grab grab(std::optional<webrtc::VideoFrame>& frame) override {
        _frame = &frame;
        _ended = false;
        _capturer->CaptureFrame();
        _frame = nullptr;
        if (_ended) return Grab::ended;
        return frame ? Grab::frame : Grab::none;
    }

    void OnCaptureResult(webrtc::DesktopCapturer::Result result, std::unique_ptr<webrtc::DesktopFrame> captured) override {
        if (result == webrtc::DesktopCapturer::Result::ERROR_PERMANENT) {
            _ended = true;
            return;
        }
        // A temporary error leaves the frame empty, so grab() answers "none" and the capture goes
        // on; only the permanent error above ends it.
        if (result != webrtc::DesktopCapturer::Result::SUCCESS || !captured || _frame == nullptr) return;
        const int width = captured->size().width();
        const int height = captured->size().height();
        // A picture less than 2 pixels wide or high is skipped, which also counts as "none".
        if (width < 2 || height < 2) return;
        *_frame = frameFromArgb(captured->data(), captured->stride(), width, height);
    }

private:
    Surface _surface;
    webrtc::DesktopCapturer::SourceId _id;
    std::unique_ptr<webrtc::DesktopCapturer> _capturer;
    std::optional<webrtc::VideoFrame>* _frame = nullptr;
    bool _ended = false;
};

// One capture's thread: grabs at a fixed cadence and hands the frames to the track's source until
// stopped, or once, when the source is gone, tells `onEnded` (from this thread) and stops grabbing.
class CaptureLoop {
public:
    CaptureLoop(std::unique_ptr<FrameGrabber> grabber, rtc::scoped_refptr<LocalVideoSource> source, double frameRate,
                std::function<void()> onEnded)
        : _grabber(std::move(grabber)), _source(std::move(source)),
          _interval(std::chrono::microseconds(static_cast<int64_t>(1'000'000 / frameRate))),
          _onEnded(std::move(onEnded)) {
        // Started in the body rather than the initializer list, because run() uses the other
        // members at once and they must all be ready.
        _thread = std::thread([this] { run(); });
    }
    ~CaptureLoop() { stop(); }

    // Joins the thread: no frame is delivered and nothing is told once it returns.
    void stop() {
        {
            // The flag is set under the mutex so that the loop cannot check it, miss the wake-up
            // and then sleep through a whole interval.
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        // A second call finds nothing to join. This happens in normal use: the track's stop
        // closure calls stop(), and the destructor calls it again.
        if (_thread.joinable()) _thread.join();
    }

private:
    // Holds the mutex while it checks the flag or waits, but not while it grabs or delivers, so
    // stop() can leave its request during a slow grab. The join then waits for that grab to
    // finish.
    void run() {
        const bool started = _grabber->start();
        auto next = std::chrono::steady_clock::now();
        std::unique_lock lock(_mutex);
        bool ended = !started;
        while (!_stopping && !ended) {
            lock.unlock();
            std::optional<webrtc::VideoFrame> frame;
            const FrameGrabber::Grab grab = _grabber->grab(frame);
            if (grab == FrameGrabber::Grab::frame && frame) _source->deliver(*frame);
            ended = grab == FrameGrabber::Grab::ended;
            lock.lock();
            if (ended) break;
            // The next time is counted from the previous due time, not from the end of the grab,
            // so grabbing does not slow the cadence. With an interval of about 67 ms, a grab of 20
            // ms leaves a wait of about 47 ms.
            next += _interval;
            const auto now = std::chrono::steady_clock::now();
            // After a grab longer than the interval the schedule restarts from now, so the missed
            // ticks are dropped instead of being made up in a burst.
            if (next < now) next = now;
            _wake.wait_until(lock, next, [this] { return _stopping; });
        }
        // Decided while the mutex is still held: if stop() has already been asked for, the end is
        // not reported.
        const bool tell = ended && !_stopping;
        lock.unlock();
        // The grabber is destroyed here, on the thread that used it, and before anyone hears of
        // the end.
        _grabber.reset();
        // Called without the mutex, but still on this thread, so the callback must not call
        // stop(), which would make the thread join itself.
        if (tell) _onEnded();
    }

    std::unique_ptr<FrameGrabber> _grabber;
    rtc::scoped_refptr<LocalVideoSource> _source;
    std::chrono::microseconds _interval;
    std::function<void()> _onEnded;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    std::thread _thread;
};

// A source of display capture: a screen of its own kind, not a camera.
class DisplayVideoSource : public LocalVideoSource {
public:
    // Tells WebRTC that the frames are screen content, which it encodes differently from camera
    // video.
    bool is_screencast() const override { return true; }
};

QImage pictureOf(const webrtc::DesktopFrame& frame) {
    QImage view(frame.data(), frame.size().width(), frame.size().height(), frame.stride(), QImage::Format_RGB32);
    // The view only borrows the frame's memory, which is freed when the capture callback returns,
    // so a deep copy is handed out.
    return view.copy();
}

// The X11 session's screens or windows, each with one frame for its thumbnail.
std::vector<SourceEntry> engineSources(Surface surface, bool withPictures) {
    std::vector<SourceEntry> entries;
    const webrtc::DesktopCaptureOptions options = captureOptions();
    if (!options.x_display()) return entries;
    std::unique_ptr<webrtc::DesktopCapturer> capturer = surface == Surface::screen
                                                            ? webrtc::DesktopCapturer::CreateScreenCapturer(options)
                                                            : webrtc::DesktopCapturer::CreateWindowCapturer(options);
    if (!capturer) return entries;
    // Keeps the latest successful picture; the loop below picks it up right after each
    // CaptureFrame().
    struct Collect final : webrtc::DesktopCapturer::Callback {
        QImage picture;
        void OnCaptureResult(webrtc::DesktopCapturer::Result result, std::unique_ptr<webrtc::DesktopFrame> frame) override {
            if (result == webrtc::DesktopCapturer::Result::SUCCESS && frame) picture = pictureOf(*frame);
        }
    } collect;
    capturer->Start(&collect);
    webrtc::DesktopCapturer::SourceList list;
    if (!capturer->GetSourceList(&list)) return entries;
    int index = 0;
    for (const webrtc::DesktopCapturer::Source& source : list) {
        ++index;
        SourceEntry entry;
        entry.surface = surface;
        entry.id = (surface == Surface::screen ? kScreenPrefix : kWindowPrefix) + QString::number(source.id);
        entry.name = QString::fromStdString(source.title);
        // Untitled sources still need a name to show: a screen gets its position in the list,
        // counted from 1, and a window gets its id, such as "window:42".
        if (entry.name.isEmpty()) entry.name = surface == Surface::screen ? QStringLiteral("Tela %1").arg(index) : entry.id;
        if (withPictures && capturer->SelectSource(source.id)) {
            // Cleared before each grab, so a source whose capture fails gets no thumbnail rather
            // than the picture of the one before it.
            collect.picture = QImage();
            capturer->CaptureFrame();
            entry.picture = collect.picture;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

struct HostDesktopCapture::Private {
    struct Capture {
        QString token;  // the app's lifecycle token: told back only in this capture's end
        QString sourceId;
        // Shared with the stop closure held by the media half, so the loop can still be stopped
        // after this object is gone.
        std::shared_ptr<CaptureLoop> loop;
    };

    Private(HostContext& context, HostMedia& media, DesktopChoice choice)
        : context(context), media(media), choice(choice), ui(&receiver) {}
    ~Private() { ui.shut(); }

    HostContext& context;
    HostMedia& media;
    DesktopChoice choice;
    QObject receiver;
    // Declared after receiver because it is built from its address, and members are set up in
    // order of declaration.
    UiQueue ui;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Shared with the window's grabbers, which may still be running on their threads when this
    // object is destroyed.
    std::shared_ptr<std::atomic<bool>> syntheticWindowOpen = std::make_shared<std::atomic<bool>>(true);
    // Capture threads do not touch this map; they post to the UI queue, and captureEnded() looks
    // the track up there.
    std::map<QString, Capture> captures;  // by track id

    void addMethod(const char* name, void (Private::*handler)(const EncodableMap&, MethodResult&)) {
        const QString method = QString::fromLatin1(name);
        context.methods.add(method, [this, method, handler, alive = std::weak_ptr<bool>(alive)](
                                        const EncodableMap& arguments, std::unique_ptr<MethodResult> result) {
            // Checked before anything reaches through "this", since the table may call the handler
            // after the destructor has run.
            if (alive.expired()) return refuse(*result, method, QStringLiteral("The media engine has stopped"));
            (this->*handler)(arguments, *result);
        });
    }

    void sendGeneral(EncodableMap event) {
        if (context.generalEvents != nullptr) context.generalEvents->send(std::move(event));
    }

    // Screens come before windows in the answer. The synthetic window is left out once it has been
    // closed, just as a closed real window would no longer be listed.
    std::vector<SourceEntry> sources(bool screens, bool windows, bool withPictures) {
        std::vector<SourceEntry> entries;
        if (choice == DesktopChoice::synthetic) {
            if (screens)
                entries.push_back({syntheticScreenId, QStringLiteral("Synthetic screen"), Surface::screen,
                                   withPictures ? syntheticPicture(Surface::screen, 0) : QImage()});
            if (windows && syntheticWindowOpen->load())
                entries.push_back({syntheticWindowId, QStringLiteral("Synthetic window"), Surface::window,
                                   withPictures ? syntheticPicture(Surface::window, 0) : QImage()});
            return entries;
        }
        if (screens) entries = engineSources(Surface::screen, withPictures);
        if (windows) {
            std::vector<SourceEntry> found = engineSources(Surface::window, withPictures);
            std::move(found.begin(), found.end(), std::back_inserter(entries));
        }
        return entries;
    }

    void getDesktopSources(const EncodableMap& arguments, MethodResult& result) {
        const QString method = QStringLiteral("getDesktopSources");
        const EncodableValue* typesValue = arguments.find("types");
        const EncodableList* types = typesValue != nullptr ? typesValue->getIf<EncodableList>() : nullptr;
        if (types == nullptr) return refuse(result, method, QStringLiteral("TypeError: types must be a list"));
        bool screens = false;
        bool windows = false;
        for (const EncodableValue& type : *types) {
            const QString* text = type.getIf<QString>();
            if (text == nullptr) return refuse(result, method, QStringLiteral("TypeError: types must be texts"));
            // Other texts are ignored, so a list that names neither kind succeeds with no sources.
            screens = screens || *text == QLatin1String("screen");
            windows = windows || *text == QLatin1String("window");
        }
        QSize bound = kDefaultThumbnail;
        if (const EncodableMap* size = mapArgument(arguments, "thumbnailSize")) {
            const auto width = numberArgument(*size, "width");
            const auto height = numberArgument(*size, "height");
            // The asked size counts only as a whole: 5000x100 falls back to 320x180 instead of
            // being clamped. The range is checked before the cast to int, so the cast cannot
            // overflow.
            if (width && height && *width >= 1 && *height >= 1 && *width <= 4096 && *height <= 4096)
                bound = QSize(static_cast<int>(*width), static_cast<int>(*height));
        }
        EncodableList list;
        for (const SourceEntry& source : sources(screens, windows, true)) list.push_back(sourceMap(source, bound));
        result.success(EncodableMap{{"sources", std::move(list)}});
    }

    // The grabber of a listed source, or none when nothing by that id can be captured.
    std::unique_ptr<FrameGrabber> grabberFor(const QString& sourceId, Surface& surface, QString& label) {
        if (choice == DesktopChoice::synthetic) {
            if (sourceId == syntheticScreenId) {
                surface = Surface::screen;
                label = QStringLiteral("Synthetic screen");
                // The screen gets a flag of its own that nobody clears, so its capture runs until
                // it is stopped.
                return std::make_unique<SyntheticGrabber>(surface, std::make_shared<std::atomic<bool>>(true));
            }
            if (sourceId == syntheticWindowId && syntheticWindowOpen->load()) {
                surface = Surface::window;
                label = QStringLiteral("Synthetic window");
                // Uses the common flag, so closing the window ends this capture at its next grab.
                return std::make_unique<SyntheticGrabber>(surface, syntheticWindowOpen);
            }
            return nullptr;
        }
        const bool screen = sourceId.startsWith(kScreenPrefix);
        if (!screen && !sourceId.startsWith(kWindowPrefix)) return nullptr;
        bool numeric = false;
        const auto id = sourceId.mid(screen ? kScreenPrefix.size() : kWindowPrefix.size()).toLongLong(&numeric);
        // "window:42" gives 42, while "window:abc" is turned down here.
        if (!numeric) return nullptr;
        surface = screen ? Surface::screen : Surface::window;
        // Only what the session lists now: an id of a window already closed is not captured.
        for (const SourceEntry& entry : sources(screen, !screen, false)) {
            // The whole text is compared, not the number: "window:042" also reads as 42 but does
            // not match the listed "window:42".
            if (entry.id == sourceId) {
                label = entry.name;
                return std::make_unique<EngineGrabber>(surface, static_cast<webrtc::DesktopCapturer::SourceId>(id));
            }
        }
        return nullptr;
    }

    // Checks all arguments and finds the grabber before it creates anything, so a refused request
    // leaves no track or thread behind. After that the order is track and stream, loop, entry in
    // captures, hand-over to the media half, reply.
    void getDisplayMedia(const EncodableMap& arguments, MethodResult& result) {
        const QString method = QStringLiteral("getDisplayMedia");
        const EncodableMap* constraints = mapArgument(arguments, "constraints");
        if (constraints == nullptr) return refuse(result, method, QStringLiteral("TypeError: constraints must be a map"));
        const EncodableMap* lifecycle = mapArgument(*constraints, "displayCaptureLifecycle");
        const EncodableValue* versionValue = lifecycle != nullptr ? lifecycle->find("version") : nullptr;
        const EncodableValue* tokenValue = lifecycle != nullptr ? lifecycle->find("token") : nullptr;
        const int64_t* version = versionValue != nullptr ? versionValue->getIf<int64_t>() : nullptr;
        const QString* token = tokenValue != nullptr ? tokenValue->getIf<QString>() : nullptr;
        if (version == nullptr || *version != kLifecycleVersion || token == nullptr || token->isEmpty())
            return refuse(result, method, QStringLiteral("TypeError: displayCaptureLifecycle must be {version: 1, token}"));
        // Sound is not captured: audio may be absent or false, and any other value is refused.
        if (const EncodableValue* audio = constraints->find("audio"); audio != nullptr && *audio != EncodableValue(false))
            return refuse(result, method, QStringLiteral("NotSupportedError"));
        const EncodableMap* video = mapArgument(*constraints, "video");
        if (video == nullptr) return refuse(result, method, QStringLiteral("TypeError: video must be a map"));
        QString sourceId;
        // The id may come as {"exact": id} or as plain text. When neither is given it stays empty,
        // and for the X11 session this ends in NotFoundError because no prefix matches.
        if (const EncodableMap* deviceId = mapArgument(*video, "deviceId")) {
            const EncodableValue* exact = deviceId->find("exact");
            if (const QString* text = exact != nullptr ? exact->getIf<QString>() : nullptr) sourceId = *text;
        } else if (const EncodableValue* plain = video->find("deviceId")) {
            if (const QString* text = plain->getIf<QString>()) sourceId = *text;
        }
        double frameRate = kDefaultFrameRate;
        if (const EncodableMap* mandatory = mapArgument(*video, "mandatory")) {
            // 60 is lowered to 30 and 12.5 is kept; a missing value or one below 1, such as 0.5,
            // leaves the default of 15.
            if (const auto asked = numberArgument(*mandatory, "frameRate"); asked && *asked >= 1)
                frameRate = std::min(*asked, kMaxFrameRate);
        }

        Surface surface = Surface::screen;
        QString label;
        std::unique_ptr<FrameGrabber> grabber = grabberFor(sourceId, surface, label);
        if (!grabber) return refuse(result, method, QStringLiteral("NotFoundError"));

        const QString trackId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString streamId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto source = rtc::make_ref_counted<DisplayVideoSource>();
        auto track = context.core.factory->CreateVideoTrack(trackId.toStdString(), source.get());
        auto stream = context.core.factory->CreateLocalMediaStream(streamId.toStdString());
        if (!track || !stream) return refuse(result, method, QStringLiteral("NotReadableError"));
        stream->AddTrack(track);

        const std::weak_ptr<bool> weakAlive = alive;
        // The closure gets its own copy of the queue, so the capture's thread does not have to
        // reach through "this" to post.
        const UiQueue queue = ui;
        // The life flag is tested inside the posted call, on the UI side, because this object may
        // go away between the post and its turn. The closure does not hold the loop itself, which
        // would keep the loop alive forever.
        auto loop = std::make_shared<CaptureLoop>(std::move(grabber), source, frameRate, [this, queue, weakAlive, trackId] {
            queue.post([this, weakAlive, trackId] {
                if (!weakAlive.expired()) captureEnded(trackId);
            });
        });
        captures.insert_or_assign(trackId, Capture{*token, sourceId, loop});
        // The size is known in advance for synthetic sources only. For the others the default
        // QSize is invalid, and the width and height are left out of the settings.
        const QSize size = surface == Surface::screen && choice == DesktopChoice::synthetic ? kSyntheticScreenSize
                           : choice == DesktopChoice::synthetic                           ? kSyntheticWindowSize
                                                                                          : QSize();
        EncodableMap settings{{"deviceId", sourceId},
                              {"frameRate", frameRate},
                              {"displaySurface", surface == Surface::window ? "window" : "monitor"}};
        if (size.isValid()) {
            settings.insert("width", size.width());
            settings.insert("height", size.height());
        }
        media.adoptLocalVideo(streamId, stream, trackId, track, label, settings,
                              [this, weakAlive, trackId, loop] {
                                  // The loop is reached through the closure's own pointer and
                                  // stopped first, so no more frames arrive. The map entry is
                                  // erased only if this object still exists.
                                  loop->stop();
                                  if (!weakAlive.expired()) captures.erase(trackId);
                              });
        // Built after adoptLocalVideo(), because the track's map is read back from the media half.
        result.success(EncodableMap{{"streamId", streamId},
                                    {"audioTracks", EncodableList{}},
                                    {"videoTracks", EncodableList{media.localTrackMap(trackId)}},
                                    {"displayCaptureLifecycle",
                                     EncodableMap{{"version", kLifecycleVersion}, {"token", *token}}}});
    }

    // The source went away: the app hears of it once, under the capture's own token. The track
    // stays until the app stops it.
    void captureEnded(const QString& trackId) {
        const auto found = captures.find(trackId);
        // Silent when the track was stopped before the posted call ran, or when the end has
        // already been told.
        if (found == captures.end() || found->second.token.isEmpty()) return;
        // Emptying the stored token marks the end as told; the entry itself stays until the track
        // is stopped.
        const QString token = std::exchange(found->second.token, QString());
        sendGeneral(EncodableMap{{"event", "onDisplayCaptureEnded"}, {"version", kLifecycleVersion}, {"token", token}});
    }
};

HostDesktopCapture::HostDesktopCapture(HostContext& context, HostMedia& media, DesktopChoice choice)
    : _d(std::make_unique<Private>(context, media, choice)) {
    _d->addMethod("getDesktopSources", &Private::getDesktopSources);
    _d->addMethod("getDisplayMedia", &Private::getDisplayMedia);
}

HostDesktopCapture::~HostDesktopCapture() {
    // Cleared first, so that table calls and posted ends which still arrive find the flag expired
    // and leave this object alone.
    _d->alive.reset();
    // The media half stops the tracks (and with them their loops) when it goes; from here on a
    // loop that ends tells nobody.
    _d->ui.shut();
}

void HostDesktopCapture::closeSyntheticWindow() {
    // exchange() returns the earlier value, so only the first close sends the event. Running
    // captures of the window see the cleared flag and end by themselves.
    if (_d->choice != DesktopChoice::synthetic || !_d->syntheticWindowOpen->exchange(false)) return;
    _d->sendGeneral(EncodableMap{{"event", "desktopSourceRemoved"}, {"id", syntheticWindowId}});
}

// Also counts captures whose source has ended but whose track the app has not yet stopped.
std::size_t HostDesktopCapture::activeCaptureCount() const { return _d->captures.size(); }

}  // namespace trivalo::quorvel_engine
