/*
 * Lists the screens and windows that can be shared and turns a chosen one into a capture request.
 * sources() converts the engine's list and refuses it when its ids are ambiguous. prepare() ties a
 * choice to a request, whose capture() runs captureDesktop(): it lists the sources again, looks
 * for the same choice and then asks the engine for the stream. A request starts at most one
 * capture, and none once it is cancelled.
 */
#include "features/calls/data/call_screen_capture.h"

#include "core/async/scheduler.h"
#include "quorvel/media_devices.h"

#include <QSet>

#include <algorithm>

namespace trivalo::calls {

namespace {

[[noreturn]] void fail(const char* text) {
    throw CallScreenCaptureException(QString::fromUtf8(text));
}

// Keeps the engine's order. A null entry or an empty id refuses the list just as a repeated id
// does: ids 1, 2, 1 give no selections at all. Screens and windows share one set of seen ids, so
// they cannot share an id either.
std::vector<CallScreenCaptureSelection> selectionsOf(const std::vector<quorvel::DesktopSourcePtr>& listed) {
    std::vector<CallScreenCaptureSelection> selections;
    selections.reserve(listed.size());
    QSet<QString> seen;
    for (const auto& source : listed) {
        // A repeated id would let one choice capture another source, so the list is refused whole.
        if (!source || source->id().isEmpty() || seen.contains(source->id())) fail(callScreenAmbiguousSourceText);
        seen.insert(source->id());
        CallScreenCaptureSelection selection;
        selection.id = source->id();
        selection.label = source->name().isEmpty() ? QString::fromUtf8(callScreenUnnamedSourceLabel) : source->name();
        selection.kind =
            source->type() == quorvel::SourceType::Screen ? CallScreenSourceKind::display : CallScreenSourceKind::window;
        selections.push_back(std::move(selection));
    }
    return selections;
}

}  // namespace

CallScreenCaptureEngine CallScreenCaptureEngine::quorvel() {
    return {
        [](std::vector<quorvel::SourceType> types) {
            return quorvel::DesktopCapturerNative::instance().getSources(std::move(types));
        },
        [](quorvel::EncodableMap constraints) -> QCoro::Task<quorvel::MediaStreamPtr> {
            co_return co_await quorvel::NavigatorNative::instance().mediaDevices().getDisplayMedia(
                std::move(constraints));
        },
    };
}

quorvel::EncodableMap callScreenCaptureConstraints(const CallScreenCaptureSelection& selection) {
    // The audio flag comes straight from the selection; captureDesktop() does not compare it with
    // the new list, which says nothing about audio.
    return quorvel::EncodableMap{
        {"audio", selection.includeSystemAudio},
        {"video", quorvel::EncodableMap{
                      {"deviceId", quorvel::EncodableMap{{"exact", selection.id}}},
                      {"mandatory", quorvel::EncodableMap{{"frameRate", callScreenCaptureFrameRate}}},
                  }},
    };
}

std::shared_ptr<CallScreenCaptureCatalog> CallScreenCaptureCatalog::create(CallScreenCaptureEngine engine) {
    return std::shared_ptr<CallScreenCaptureCatalog>(new CallScreenCaptureCatalog(std::move(engine)));
}

QCoro::Task<std::vector<CallScreenCaptureSelection>> CallScreenCaptureCatalog::sources() {
    // Keeps the catalog and its engine alive until the listing ends.
    auto self = shared_from_this();
    std::vector<quorvel::SourceType> types(2);
    types[0] = quorvel::SourceType::Screen;
    types[1] = quorvel::SourceType::Window;
    const std::vector<quorvel::DesktopSourcePtr> listed = co_await self->_engine.listSources(std::move(types));
    co_return selectionsOf(listed);
}

void CallScreenCaptureCatalog::validateSelection(const CallScreenCaptureSelection& selection) const {
    // Selections made by sources() pass, as they have one of these two kinds; this stops a
    // selection built elsewhere with another kind.
    if (selection.kind != CallScreenSourceKind::display && selection.kind != CallScreenSourceKind::window) {
        fail(callScreenUnsupportedSelectionText);
    }
}

std::shared_ptr<CallScreenCaptureRequest> CallScreenCaptureCatalog::prepare(const CallScreenCaptureSelection& selection,
                                                                            const CallScreenState& state,
                                                                            CallScreenCaptureCurrentCheck isCurrent) {
    // An unsupported kind throws here, before a request exists.
    validateSelection(selection);
    auto request = std::make_shared<CallScreenCaptureRequest>(selection, state, std::move(isCurrent));
    // The request stores the function below, so a strong pointer to itself in it would form a
    // cycle and the request would not be freed. The catalog is held strongly, so a request can
    // outlive other owners of it.
    std::weak_ptr<CallScreenCaptureRequest> weak = request;
    request->_captureFunction = [self = shared_from_this(), weak, selection] {
        return captureDesktop(self, weak, selection);
    };
    // Nothing runs outside the program here: cancelling only lets the event loop turn once.
    request->_cancelFunction = [] {
        async::Completer<void> done;
        async::scheduleMicrotask([done]() mutable { done.complete(); });
        return done.future();
    };
    return request;
}

QCoro::Task<quorvel::MediaStreamPtr> CallScreenCaptureCatalog::captureDesktop(
    std::shared_ptr<CallScreenCaptureCatalog> self, std::weak_ptr<CallScreenCaptureRequest> request,
    CallScreenCaptureSelection selection) {
    // A request that has been freed counts as no longer current.
    const auto current = [&request] {
        auto held = request.lock();
        return held && held->isCurrent();
    };
    if (!current()) fail(callScreenCaptureUnavailableText);
    self->validateSelection(selection);
    // The user chose from a list that may be old: a window may have closed, or its id been reused.
    const std::vector<CallScreenCaptureSelection> listed = co_await self->sources();
    // All three must agree: if window 42 was chosen as "Notes" and is now called "Draft", it is
    // refused although its id is still listed.
    const bool stillListed = std::any_of(listed.begin(), listed.end(), [&selection](const auto& source) {
        return source.id == selection.id && source.kind == selection.kind && source.label == selection.label;
    });
    // Asked a second time because the request may have stopped being current during the listing.
    // Both cases fail with the same text.
    if (!current() || !stillListed) fail(callScreenSourceDisappearedText);
    co_return co_await self->_engine.getDisplayMedia(callScreenCaptureConstraints(selection));
}

CallScreenCaptureRequest::CallScreenCaptureRequest(CallScreenCaptureSelection selection, CallScreenState state,
                                                   CallScreenCaptureCurrentCheck isCurrent)
    : _selection(std::move(selection)), _state(std::move(state)), _isCurrent(std::move(isCurrent)) {}

QCoro::Task<quorvel::MediaStreamPtr> CallScreenCaptureRequest::capture() {
    if (_captured || _cancelled) fail(callScreenRequestRetiredText);
    // Set before the work starts and not reset, so a failed capture cannot be retried on this
    // request; another try needs a new one from prepare().
    _captured = true;
    // captureDesktop() holds the request weakly, so this pointer keeps it alive until the capture
    // ends.
    auto self = shared_from_this();
    co_return co_await self->_captureFunction();
}

async::Future<void> CallScreenCaptureRequest::cancel() {
    _cancelled = true;
    // The cancel function runs once, and repeated calls share its result. Without a function the
    // result is ready at once.
    if (!_cancelResult) {
        _cancelResult = _cancelFunction ? _cancelFunction() : async::Future<void>::ready();
    }
    return *_cancelResult;
}

}  // namespace trivalo::calls
