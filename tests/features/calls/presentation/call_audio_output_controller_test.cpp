/*
 * Tests the Windows audio output binding and the controller built on it, from the raw engine reply
 * up to the variant map QML reads. The first tests script a fake engine and check what the binding
 * parses, sends or refuses; the next ones put a controller on that same binding; a later group
 * swaps the binding for operations answered by hand, so overlapping reads and disposal can be
 * stepped through. In the controller tests a call usually starts work at once, and the shared
 * clock must be pumped before its result can be checked. Replies therefore have to be scripted
 * before the call that uses them. Published states are recorded along the way, because several
 * rules concern intermediate states that the final one no longer shows.
 */
#include "features/calls/presentation/call_audio_output_controller.h"

#include "quorvel/quorvel_test_support.h"

#include "core/platform/channel_exceptions.h"
#include "quorvel/audio_output.h"
#include "quorvel/webrtc.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace trivalo::calls {
namespace {

using quorvel::EncodableList;
using quorvel::EncodableMap;
using quorvel::EncodableValue;
using quorvel::FakeQuorvelEngine;
using quorvel::MediaDeviceInfo;
using quorvel::WindowsAudioOutput;
using quorvel::WindowsAudioOutputState;
using Reply = FakeQuorvelEngine::Reply;

const QString kGetState = QStringLiteral("getWindowsAudioOutputState");
const QString kGetSources = QStringLiteral("getSources");
const QString kSelect = QStringLiteral("selectAudioOutput");
const QString kSelectRole = QStringLiteral("selectWindowsAudioOutputDefault");
const QString kGeneralEvents = QStringLiteral("Quorvel.Event");

// A failure as one text: the controller's and binding's own messages, a channel error's code and
// message, or "ok" / "pending".
QString textOf(std::exception_ptr error) {
    // A null pointer stands for success, so callers can pass the error of a settled call without
    // checking it first.
    if (!error) return QStringLiteral("ok");
    try {
        // Rethrowing is the way to get at the type inside an exception_ptr. The channel error is
        // tried before the general Exception so that its code stays in the text: code "busy" with
        // message "later" gives "busy: later".
        std::rethrow_exception(error);
    } catch (const platform::PlatformException& e) {
        return e.code() + QStringLiteral(": ") + e.message().value_or(QString());
    } catch (const Exception& e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("other");
    }
}

// Three outcomes come from two fields: not done reads as pending, done without an error as ok,
// done with an error as that error's text.
struct Settled {
    bool done = false;
    std::exception_ptr error;
    QString text() const { return done ? textOf(error) : QStringLiteral("pending"); }
};

// The result is shared because the callbacks can run long after this function has returned. Each
// callback holds its own reference, so a late completion still writes to live memory even if the
// test has dropped its copy.
std::shared_ptr<Settled> settle(async::Future<void> future) {
    auto settled = std::make_shared<Settled>();
    future.then([settled] { settled->done = true; },
                [settled](std::exception_ptr error) {
                    settled->done = true;
                    settled->error = error;
                });
    return settled;
}

// Having no confirmed output yet gets its own text, "none", which keeps it apart from the
// confirmed state that is itself called unknown.
QString confirmedText(const WindowsAudioOutputControllerState& state) {
    return state.authoritativeState ? state.authoritativeState->toString() : QStringLiteral("none");
}

// Keeps the order of the list, since the tests compare against exact sequences and not just the
// set of ids.
QStringList outputIds(const WindowsAudioOutputControllerState& state) {
    QStringList ids;
    for (const MediaDeviceInfo& output : state.enumeratedOutputs) ids << output.deviceId;
    return ids;
}

// Group and label are derived from the id, so "spk-1" becomes a device labelled "spk-1 label" and
// only id and kind have to be chosen per test.
EncodableMap device(const QString& id, const QString& kind) {
    return EncodableMap{{"deviceId", id}, {"groupId", id}, {"kind", kind}, {"label", id + QStringLiteral(" label")}};
}

// An empty argument still gives a map with an empty list under its key, which is a valid reply
// saying there are no devices, not a malformed one.
EncodableMap sources(std::initializer_list<EncodableMap> devices) {
    EncodableList list;
    for (const EncodableMap& entry : devices) list.push_back(entry);
    return EncodableMap{{"sources", list}};
}

// The id key is left out altogether when no id is given. Sending it with a null value would not be
// equivalent: the binding refuses a default status that carries a null id.
Reply stateReply(const QString& status, std::optional<QString> deviceId = std::nullopt) {
    EncodableMap map{{"status", status}};
    if (deviceId) map.insert("deviceId", *deviceId);
    return Reply::success(map);
}

class AudioOutputTest : public quorvel::QuorvelTest {
protected:
    AudioOutputTest() { quorvel::WebRTC::bindClock(&clock); }
    // The order matters: the controller goes first, the pump then runs whatever its end left
    // queued, and the clock is unbound last, while nothing still waits on it.
    ~AudioOutputTest() override {
        controller.reset();
        clock.pump();
        quorvel::WebRTC::bindClock(nullptr);
    }

    // A controller over the binding and the fake engine; every published state is recorded.
    WindowsAudioOutputController& make(WindowsAudioOutputControllerOptions options = {}) {
        // A second call in the same test builds the new controller before the old one is
        // destroyed. References returned earlier dangle from then on, so a test must stop using
        // them.
        controller = std::make_unique<WindowsAudioOutputController>(std::move(options));
        // Connected after construction, so only later publications are recorded. The controller is
        // also the context object, which ends the connection together with it. Each entry is a
        // copy and keeps the values of its moment.
        QObject::connect(controller.get(), &state::ControllerBase::stateChanged, controller.get(),
                         [this] { published.push_back(controller->state()); });
        return *controller;
    }

    // Valid only after make has run; before that the pointer is null.
    const WindowsAudioOutputControllerState& state() const { return controller->state(); }

    std::unique_ptr<WindowsAudioOutputController> controller;
    std::vector<WindowsAudioOutputControllerState> published;
};

// ---- the binding

TEST_F(AudioOutputTest, TheConfirmedOutputIsReadOnlyFromAnExactReply) {
    // Every malformed reply must end in this one error, whatever is wrong with it, so callers
    // never have to tell parsing problems apart.
    const QString failed = QStringLiteral("AUDIO_OUTPUT_QUERY_FAILED: Unable to query the confirmed audio output.");
    struct Case {
        const char* name;
        EncodableValue reply;
        QString expected;
    };
    // The rows fix the accepted shape. An explicit status needs exactly one more key, a non-empty
    // text id; the other four statuses must stand alone. Unknown and failure are ordinary values
    // here, not errors. Statuses match by exact case, so "Default" is refused.
    const Case cases[] = {
        {"explicit", EncodableMap{{"status", "explicit"}, {"deviceId", "spk-2"}}, "WindowsAudioOutputState(explicit, spk-2)"},
        {"explicit without id", EncodableMap{{"status", "explicit"}}, failed},
        {"explicit with an empty id", EncodableMap{{"status", "explicit"}, {"deviceId", ""}}, failed},
        {"explicit with a number id", EncodableMap{{"status", "explicit"}, {"deviceId", 7}}, failed},
        {"default", EncodableMap{{"status", "default"}}, "WindowsAudioOutputState(default)"},
        {"default with a null id", EncodableMap{{"status", "default"}, {"deviceId", nullptr}}, failed},
        {"default with an id", EncodableMap{{"status", "default"}, {"deviceId", "spk-2"}}, failed},
        {"communications", EncodableMap{{"status", "communicationsDefault"}}, "WindowsAudioOutputState(communicationsDefault)"},
        {"unknown", EncodableMap{{"status", "unknown"}}, "WindowsAudioOutputState(unknown)"},
        {"failure is a state", EncodableMap{{"status", "failure"}}, "WindowsAudioOutputState(failure)"},
        {"failure with an id", EncodableMap{{"status", "failure"}, {"deviceId", "x"}}, failed},
        {"a third key", EncodableMap{{"status", "default"}, {"role", "default"}}, failed},
        {"a key that is no text", EncodableMap{{"status", "default"}, {1, "x"}}, failed},
        {"another status", EncodableMap{{"status", "Default"}}, failed},
        {"a status that is no text", EncodableMap{{"status", 1}}, failed},
        {"no status", EncodableMap{}, failed},
        {"no reply", EncodableValue(), failed},
        {"a list", EncodableList{EncodableValue("default")}, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine reports success for every row, so each expected failure arises in the
        // binding's own check of the content and not from a channel error.
        engine.script(kGetState, Reply::success(c.reply));
        auto outcome = run(WindowsAudioOutput::getState());
        ASSERT_TRUE(outcome->done);
        // Value and error are folded into one text, so a row that should fail but returns a value
        // shows that value in the mismatch.
        EXPECT_EQ(outcome->value ? outcome->value->toString() : textOf(outcome->error), c.expected);
    }
}

TEST_F(AudioOutputTest, SelectionsSendTheirArgumentsAndPassChannelErrorsThrough) {
    run(WindowsAudioOutput::selectExplicit(QStringLiteral("spk-2")));
    EXPECT_EQ(engine.lastArguments(kSelect), EncodableValue(EncodableMap{{"deviceId", "spk-2"}}));
    // Both role selections go through one engine method and differ only in the role argument,
    // hence the check of the arguments after each call.
    run(WindowsAudioOutput::selectDefault());
    EXPECT_EQ(engine.lastArguments(kSelectRole), EncodableValue(EncodableMap{{"role", "default"}}));
    run(WindowsAudioOutput::selectCommunicationsDefault());
    EXPECT_EQ(engine.lastArguments(kSelectRole), EncodableValue(EncodableMap{{"role", "communicationsDefault"}}));

    // An error from the channel keeps its own code and message. It is not turned into the query
    // failure used for malformed replies, which the getState case just below confirms for reads
    // too.
    engine.script(kSelect, Reply::error(QStringLiteral("selectAudioOutputFailed"), QStringLiteral("No audio output with that id")));
    EXPECT_EQ(textOf(run(WindowsAudioOutput::selectExplicit(QStringLiteral("gone")))->error),
              "selectAudioOutputFailed: No audio output with that id");
    engine.script(kGetState, Reply::error(QStringLiteral("busy"), QStringLiteral("later")));
    EXPECT_EQ(textOf(run(WindowsAudioOutput::getState())->error), "busy: later");

    // The count is taken before the empty id is tried, so an unchanged count proves the refusal
    // happened without a call to the engine.
    const std::size_t sent = engine.callCount(kSelect);
    EXPECT_EQ(textOf(run(WindowsAudioOutput::selectExplicit(QString()))->error), "deviceId must not be empty.");
    EXPECT_EQ(engine.callCount(kSelect), sent);
    // The state's factory throws directly, whereas the selection above delivers its refusal
    // through the awaited result.
    EXPECT_THROW(WindowsAudioOutputState::explicitDevice(QString()), quorvel::QuorvelArgumentError);
}

TEST_F(AudioOutputTest, StatesAreEqualByKindAndDeviceId) {
    const auto a = WindowsAudioOutputState::explicitDevice(QStringLiteral("a"));
    EXPECT_EQ(a, WindowsAudioOutputState::explicitDevice(QStringLiteral("a")));
    // Equal values must hash equally, or lookups in a hashed container would miss them.
    EXPECT_EQ(qHash(a), qHash(WindowsAudioOutputState::explicitDevice(QStringLiteral("a"))));
    EXPECT_NE(a, WindowsAudioOutputState::explicitDevice(QStringLiteral("b")));
    // Neither state has an id, so only the kind can tell them apart.
    EXPECT_NE(WindowsAudioOutputState::defaultDevice(), WindowsAudioOutputState::communicationsDefault());
    // Unequal values are allowed to collide in general; this checks that the kind takes part in
    // the hash for these two fixed values.
    EXPECT_NE(qHash(WindowsAudioOutputState::defaultDevice()), qHash(WindowsAudioOutputState::unknown()));
}

TEST_F(AudioOutputTest, OnlyTheStateChangedEventBecomesAnInvalidation) {
    int seen = 0;
    // Declared after the counter it refers to, so it is destroyed first and the callback's
    // reference does not outlive its target.
    async::ScopedSubscription subscription =
        WindowsAudioOutput::stateInvalidations().listen([&seen](const quorvel::WindowsAudioOutputInvalidation&) { ++seen; });
    // The engine must see a listener before events are emitted. Otherwise the count below would
    // say nothing about filtering.
    clock.pump();
    ASSERT_TRUE(engine.isListened(kGeneralEvents));
    engine.emitEvent(kGeneralEvents, EncodableMap{{"event", "onDeviceChange"}});
    // Extra fields in an event are ignored, unlike in a state reply, where one unexpected key
    // makes the whole reply invalid.
    engine.emitEvent(kGeneralEvents, EncodableMap{{"event", "onWindowsAudioOutputStateChanged"}, {"anything", 1}});
    engine.emitEvent(kGeneralEvents, EncodableMap{{"event", "onWindowsAudioOutputStateChanged"}});
    clock.pump();
    // Three events were emitted; the device change is dropped and the two state changes count,
    // with no merging at this level.
    EXPECT_EQ(seen, 2);
}

// ---- the controller over the binding

TEST_F(AudioOutputTest, InitializeReadsTheConfirmedOutputAndListsOnlyOutputs) {
    engine.script(kGetState, stateReply("explicit", QStringLiteral("spk-2")));
    engine.script(kGetSources, Reply::success(sources({device("mic-1", "audioinput"), device("spk-1", "audiooutput"),
                                                       device("cam-1", "videoinput"), device("spk-2", "audiooutput")})));
    auto& c = make();
    // A controller counts as loading from construction on, before initialize is called, so a view
    // has no moment in which an empty list looks final.
    EXPECT_TRUE(state().initialLoading);
    auto done = settle(c.initialize());
    // Checked before the pump: initialize raises the flag synchronously, in the call itself.
    EXPECT_TRUE(state().refreshInFlight);
    clock.pump();

    EXPECT_EQ(done->text(), "ok");
    EXPECT_EQ(confirmedText(state()), "WindowsAudioOutputState(explicit, spk-2)");
    // Four sources go in, and the microphone and camera are dropped while the two outputs keep the
    // engine's order.
    EXPECT_EQ(outputIds(state()), (QStringList{"spk-1", "spk-2"}));
    EXPECT_FALSE(state().initialLoading);
    EXPECT_FALSE(state().refreshInFlight);
    EXPECT_FALSE(state().queryFailure || state().enumerationFailure || state().mutationFailure);
    EXPECT_EQ(engine.callCount(kGetState), 1u);

    // Once initialized it answers at once and reads nothing again.
    auto again = settle(c.initialize());
    clock.pump();
    EXPECT_EQ(again->text(), "ok");
    EXPECT_EQ(engine.callCount(kGetState), 1u);
}

TEST_F(AudioOutputTest, FailedReadsAreRecordedAndNeverFailInitializeOrRefresh) {
    engine.script(kGetState, stateReply("default"));
    engine.script(kGetSources, Reply::success(sources({device("spk-1", "audiooutput")})));
    auto& c = make();
    c.initialize();
    clock.pump();

    // This reply succeeds on the channel but lacks the id, so it fails in the binding. The listing
    // fails on the channel instead, which shows that both kinds of failure are recorded, each in
    // its own field.
    engine.script(kGetState, Reply::success(EncodableMap{{"status", "explicit"}}));
    engine.script(kGetSources, Reply::error(QStringLiteral("x"), QStringLiteral("no server")));
    auto refreshed = settle(c.refresh());
    clock.pump();
    EXPECT_EQ(refreshed->text(), "ok");
    EXPECT_EQ(textOf(state().queryFailure), "AUDIO_OUTPUT_QUERY_FAILED: Unable to query the confirmed audio output.");
    // The listing error is reworded with the method's name and the engine's message; the code "x"
    // does not appear.
    EXPECT_EQ(textOf(state().enumerationFailure), "Unable to getSources: no server");
    // A failed read leaves the last good values in place, so the menu still shows the default
    // output and spk-1 next to the recorded failures.
    EXPECT_EQ(confirmedText(state()), "WindowsAudioOutputState(default)");
    EXPECT_EQ(outputIds(state()), QStringList{"spk-1"});

    // The engine's own "failure" is a confirmed state, and a good read clears both failures.
    engine.script(kGetState, stateReply("failure"));
    // A successful empty listing does replace the old one, in contrast to the failed listing
    // above, which kept spk-1.
    engine.script(kGetSources, Reply::success(sources({})));
    c.refresh();
    clock.pump();
    EXPECT_EQ(confirmedText(state()), "WindowsAudioOutputState(failure)");
    EXPECT_FALSE(state().queryFailure);
    EXPECT_FALSE(state().enumerationFailure);
    EXPECT_TRUE(state().enumeratedOutputs.empty());
}

TEST_F(AudioOutputTest, TheConfirmedOutputAfterASelectionIsTheEnginesAnswer) {
    engine.script(kGetState, stateReply("default"));
    engine.script(kGetSources, Reply::success(sources({device("spk-1", "audiooutput"), device("spk-2", "audiooutput")})));
    auto& c = make();
    c.initialize();
    clock.pump();

    // Holding the reply freezes the selection halfway, which makes the in-flight state observable.
    engine.script(kSelect, Reply::held());
    // The engine took the request but plays elsewhere: that is what the menu must show.
    engine.script(kGetState, stateReply("explicit", QStringLiteral("spk-1")));
    auto selected = settle(c.selectExplicit(QStringLiteral("spk-2")));
    clock.pump();
    EXPECT_TRUE(state().mutationInFlight);
    // The requested device is not shown in advance: until the engine has been asked again, the
    // earlier confirmed output stands.
    EXPECT_EQ(confirmedText(state()), "WindowsAudioOutputState(default)");
    // A second selection is refused at once rather than queued, and the engine's call count stays
    // at 1.
    auto second = settle(c.selectExplicit(QStringLiteral("spk-1")));
    clock.pump();
    EXPECT_EQ(second->text(), "Windows audio output mutation is already in progress.");
    EXPECT_EQ(engine.callCount(kSelect), 1u);

    engine.answerHeld(kSelect, Reply::success());
    clock.pump();
    EXPECT_EQ(selected->text(), "ok");
    EXPECT_EQ(engine.lastArguments(kSelect), EncodableValue(EncodableMap{{"deviceId", "spk-2"}}));
    // One read came from initialize and one followed the selection. The refused second selection
    // added none.
    EXPECT_EQ(engine.callCount(kGetState), 2u);
    EXPECT_EQ(confirmedText(state()), "WindowsAudioOutputState(explicit, spk-1)");
    EXPECT_FALSE(state().mutationInFlight);
    // The follow-up read ran while the selection was still in flight.
    bool readWhileInFlight = false;
    // The final state cannot prove the order, since the flag is already down by then. The recorded
    // states are searched for one that holds the new output with the flag still up.
    for (const auto& s : published)
        if (s.mutationInFlight && s.authoritativeState == WindowsAudioOutputState::explicitDevice(QStringLiteral("spk-1")))
            readWhileInFlight = true;
    EXPECT_TRUE(readWhileInFlight);
}

TEST_F(AudioOutputTest, AFailedSelectionIsRecordedRaisedAndChangesNothingConfirmed) {
    engine.script(kGetState, stateReply("explicit", QStringLiteral("spk-1")));
    auto& c = make();
    c.initialize();
    clock.pump();
    engine.script(kSelect, Reply::error(QStringLiteral("selectAudioOutputFailed"), QStringLiteral("No audio output with that id")));
    auto selected = settle(c.selectExplicit(QStringLiteral("gone")));
    clock.pump();
    EXPECT_EQ(selected->text(), "selectAudioOutputFailed: No audio output with that id");
    // The same error reaches two places: the caller's future, and the state, where a view can show
    // it.
    EXPECT_EQ(textOf(state().mutationFailure), "selectAudioOutputFailed: No audio output with that id");
    EXPECT_EQ(confirmedText(state()), "WindowsAudioOutputState(explicit, spk-1)");
    EXPECT_FALSE(state().mutationInFlight);
    // Only the read from initialize is counted, because a failed selection is not followed by a
    // new query.
    EXPECT_EQ(engine.callCount(kGetState), 1u);

    // The next selection starts clean.
    auto next = settle(c.selectDefault());
    // Checked before the pump, so the old failure has to be cleared when the selection starts and
    // not when it succeeds.
    EXPECT_FALSE(state().mutationFailure);
    clock.pump();
    EXPECT_EQ(next->text(), "ok");
    EXPECT_EQ(engine.lastArguments(kSelectRole), EncodableValue(EncodableMap{{"role", "default"}}));
}

TEST_F(AudioOutputTest, TheEnginesInvalidationRereadsTheConfirmedOutput) {
    engine.script(kGetState, stateReply("explicit", QStringLiteral("usb")));
    auto& c = make();
    c.initialize();
    clock.pump();
    // The new answer is scripted before the event, because the event itself starts the read. The
    // event carries no device, so the controller has to ask.
    engine.script(kGetState, stateReply("default"));
    engine.emitEvent(kGeneralEvents, EncodableMap{{"event", "onWindowsAudioOutputStateChanged"}});
    clock.pump();
    EXPECT_EQ(engine.callCount(kGetState), 2u);
    EXPECT_EQ(confirmedText(state()), "WindowsAudioOutputState(default)");

    // After dispose the engine's events are no longer followed.
    c.dispose();
    engine.emitEvent(kGeneralEvents, EncodableMap{{"event", "onWindowsAudioOutputStateChanged"}});
    clock.pump();
    // Still the two reads from before dispose: one by initialize, one by the first event.
    EXPECT_EQ(engine.callCount(kGetState), 2u);
}

// ---- the controller over stand-in operations

// Operations whose answers the test gives, one at a time, in order.
struct StandIns {
    // Each call appends one entry, so the size counts the calls and the index tells them apart:
    // entry 0 is the first read, entry 1 the next. The listings and selections work the same way.
    std::vector<async::Completer<WindowsAudioOutputState>> queries;
    std::vector<async::Completer<std::vector<MediaDeviceInfo>>> listings;
    std::vector<async::Completer<void>> selections;
    // Synchronous delivery lets an invalidation reach the controller inside add, so a test can
    // count queries right afterwards without pumping.
    async::StreamController<quorvel::WindowsAudioOutputInvalidation> invalidations{
        async::StreamController<quorvel::WindowsAudioOutputInvalidation>::Delivery::Synchronous};

    // Turns a future into the task type the options expect. The future is taken by value and lives
    // in the coroutine, so a later call may grow the vector of completers without disturbing a
    // read that is still waiting.
    static QCoro::Task<WindowsAudioOutputState> awaitState(async::Future<WindowsAudioOutputState> f) { co_return co_await f; }
    static QCoro::Task<std::vector<MediaDeviceInfo>> awaitList(async::Future<std::vector<MediaDeviceInfo>> f) {
        co_return co_await f;
    }
    static QCoro::Task<void> awaitVoid(async::Future<void> f) { co_await f; }

    // The lambdas keep a pointer to this object, so it must stay in place and be alive whenever
    // the controller calls one of them.
    WindowsAudioOutputControllerOptions options() {
        WindowsAudioOutputControllerOptions o;
        o.queryState = [this] {
            queries.emplace_back();
            return awaitState(queries.back().future());
        };
        o.enumerateOutputs = [this] {
            listings.emplace_back();
            return awaitList(listings.back().future());
        };
        o.stateInvalidations = invalidations.stream();
        // The requested id is dropped; tests with these operations identify a selection by its
        // position alone.
        o.selectExplicitOutput = [this](QString) {
            selections.emplace_back();
            return awaitVoid(selections.back().future());
        };
        // Both role selections share the list with the explicit ones, so positions count all
        // selections of a test in one sequence.
        o.selectDefaultOutput = o.selectCommunicationsDefaultOutput = [this] {
            selections.emplace_back();
            return awaitVoid(selections.back().future());
        };
        return o;
    }
};

class AudioOutputControllerTest : public AudioOutputTest {
protected:
    // Returns a controller whose first reads are done, with the default output confirmed and no
    // devices. Position 0 is thereby used up, so the first read a test causes is at position 1.
    WindowsAudioOutputController& initialized() {
        auto& c = make(ops.options());
        c.initialize();
        // Relies on initialize having started both reads before it returns, since there would be
        // no last entry otherwise. Taking the last one also makes a second call in the same test
        // answer the new controller's reads.
        ops.queries.back().complete(WindowsAudioOutputState::defaultDevice());
        ops.listings.back().complete({});
        clock.pump();
        // Drops the states recorded during start-up, so later checks see only what the test itself
        // caused.
        published.clear();
        return c;
    }

    // Runs before the base destructor, so the controller still exists and the clock is still bound
    // while the late answers are delivered.
    ~AudioOutputControllerTest() override {
        // Nothing stays suspended: every open answer is given.
        for (auto& q : ops.queries)
            if (!q.isCompleted()) q.complete(WindowsAudioOutputState::unknown());
        for (auto& l : ops.listings)
            if (!l.isCompleted()) l.complete({});
        for (auto& s : ops.selections)
            if (!s.isCompleted()) s.complete();
        clock.pump();
    }

    StandIns ops;
};

TEST_F(AudioOutputControllerTest, InvalidationsDuringAQueryRunExactlyOneMoreAndPublishOnlyItsResult) {
    auto& c = initialized();
    // With no query running, this invalidation starts one at once. The next three arrive while it
    // is open and merge into a single rerun: four invalidations give two queries, three in total
    // with the initial one.
    ops.invalidations.add({});
    ASSERT_EQ(ops.queries.size(), 2u);
    ops.invalidations.add({});
    ops.invalidations.add({});
    ops.invalidations.add({});
    ops.queries.at(1).complete(WindowsAudioOutputState::explicitDevice(QStringLiteral("stale")));
    clock.pump();
    ASSERT_EQ(ops.queries.size(), 3u);
    // The flag does not drop between the outdated query and its rerun, so a view sees one
    // continuous refresh.
    EXPECT_TRUE(c.state().refreshInFlight);
    ops.queries.at(2).complete(WindowsAudioOutputState::explicitDevice(QStringLiteral("fresh")));
    clock.pump();
    EXPECT_EQ(ops.queries.size(), 3u);
    // Looking only at the final state would miss an outdated value that was shown briefly and then
    // overwritten, so every recorded state is checked.
    for (const auto& s : published) EXPECT_NE(confirmedText(s), "WindowsAudioOutputState(explicit, stale)");
    EXPECT_EQ(confirmedText(c.state()), "WindowsAudioOutputState(explicit, fresh)");
    EXPECT_FALSE(c.state().refreshInFlight);
}

TEST_F(AudioOutputControllerTest, AListenerThatAsksAgainWhileTheStateIsPublishedJoinsTheRunningDrain) {
    auto& c = make(ops.options());
    bool asked = false;
    QObject::connect(&c, &state::ControllerBase::stateChanged, &c, [&] {
        // The guard limits the listener to one reaction. Without it, each state published in
        // answer to its own requests could call it again.
        if (asked || !c.state().refreshInFlight) return;
        asked = true;
        // Both calls happen inside the first initialize, while it is still publishing. They must
        // find that run already registered, or they would start a second one.
        c.refresh();
        c.initialize();
    });
    c.initialize();
    // Holds without a pump, as the state is published before initialize returns.
    ASSERT_TRUE(asked);
    EXPECT_EQ(ops.queries.size(), 1u);
    EXPECT_EQ(ops.listings.size(), 1u);
    // Still one drain: a later request joins it instead of reading a second time at once.
    ops.invalidations.add({});
    EXPECT_EQ(ops.queries.size(), 1u);
    // The listing had gone out when the listener asked, so it runs once more; the query runs once
    // more for the invalidation.
    ops.queries.at(0).complete(WindowsAudioOutputState::unknown());
    ops.listings.at(0).complete({});
    clock.pump();
    ASSERT_EQ(ops.queries.size(), 2u);
    ASSERT_EQ(ops.listings.size(), 2u);
    // The first answers have arrived, but loading goes on until the requested reruns have finished
    // as well.
    EXPECT_TRUE(c.state().initialLoading);
    ops.queries.at(1).complete(WindowsAudioOutputState::defaultDevice());
    ops.listings.at(1).complete({});
    clock.pump();
    EXPECT_EQ(ops.queries.size(), 2u);
    EXPECT_EQ(confirmedText(c.state()), "WindowsAudioOutputState(default)");
    EXPECT_FALSE(c.state().refreshInFlight);
    EXPECT_FALSE(c.state().initialLoading);
}

TEST_F(AudioOutputControllerTest, RefreshInFlightLastsUntilBothDrainsEnd) {
    auto& c = initialized();
    auto refreshed = settle(c.refresh());
    EXPECT_TRUE(c.state().refreshInFlight);
    // Only the query is answered here, which leaves the listing as the one thing keeping the
    // refresh open.
    ops.queries.at(1).complete(WindowsAudioOutputState::defaultDevice());
    clock.pump();
    EXPECT_TRUE(c.state().refreshInFlight) << "the listing still runs";
    EXPECT_EQ(refreshed->text(), "pending");
    // Only the entry marked as an audio output survives. A device without a kind is dropped like
    // the microphone, not assumed to be an output.
    ops.listings.at(1).complete({MediaDeviceInfo{QStringLiteral("a"), QStringLiteral("audiooutput"), QStringLiteral("A")},
                                 MediaDeviceInfo{QStringLiteral("m"), QStringLiteral("audioinput"), QStringLiteral("M")},
                                 MediaDeviceInfo{QStringLiteral("n"), std::nullopt, QStringLiteral("N")}});
    clock.pump();
    EXPECT_FALSE(c.state().refreshInFlight);
    EXPECT_EQ(refreshed->text(), "ok");
    EXPECT_EQ(outputIds(c.state()), QStringList{"a"});
}

TEST_F(AudioOutputControllerTest, InitialLoadingEndsOnlyWhenBothFirstReadsFinished) {
    auto& c = make(ops.options());
    auto first = settle(c.initialize());
    auto joined = settle(c.initialize());
    EXPECT_EQ(ops.queries.size(), 1u) << "a running initialization is shared";
    // A failed read counts as finished too. Otherwise one broken query would leave the view
    // loading for good.
    ops.queries.at(0).completeError(std::make_exception_ptr(Exception(QStringLiteral("query down"))));
    clock.pump();
    EXPECT_TRUE(c.state().initialLoading);
    ops.listings.at(0).complete({});
    clock.pump();
    EXPECT_FALSE(c.state().initialLoading);
    // The query error does not reach either caller; it is found only in the state.
    EXPECT_EQ(first->text(), "ok");
    EXPECT_EQ(joined->text(), "ok");
    EXPECT_EQ(textOf(c.state().queryFailure), "query down");
}

TEST_F(AudioOutputControllerTest, RefusalsCarryTheirTextsAndLeaveTheStateAlone) {
    auto& c = make(ops.options());
    struct Case {
        const char* name;
        std::function<async::Future<void>()> call;
        QString expected;
    };
    // The last row shows the order of checks: the controller is not initialized there either, yet
    // the empty id is what gets reported.
    const Case before[] = {
        {"refresh", [&c] { return c.refresh(); }, "Windows audio output controller is not initialized."},
        {"select", [&c] { return c.selectExplicit(QStringLiteral("a")); }, "Windows audio output controller is not initialized."},
        {"default", [&c] { return c.selectDefault(); }, "Windows audio output controller is not initialized."},
        {"empty id", [&c] { return c.selectExplicit(QString()); }, "Windows audio output device ID must not be empty."},
    };
    for (const Case& r : before) {
        SCOPED_TRACE(r.name);
        // The refusal comes through the returned future. An exception thrown by the call itself
        // would escape settle and end the test.
        auto outcome = settle(r.call());
        clock.pump();
        EXPECT_EQ(outcome->text(), r.expected);
    }
    // Refusals are not recorded as failures in the state either, so a view is not told about calls
    // that never began.
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(ops.selections.empty());

    c.dispose();
    // This controller was never initialized, so the texts also show that being disposed is checked
    // before being uninitialized.
    const Case after[] = {
        {"initialize", [&c] { return c.initialize(); }, "Windows audio output controller is disposed."},
        {"refresh", [&c] { return c.refresh(); }, "Windows audio output controller is disposed."},
        {"communications", [&c] { return c.selectCommunicationsDefault(); }, "Windows audio output controller is disposed."},
    };
    for (const Case& r : after) {
        SCOPED_TRACE(r.name);
        auto outcome = settle(r.call());
        clock.pump();
        EXPECT_EQ(outcome->text(), r.expected);
    }
    EXPECT_TRUE(published.empty());
}

TEST_F(AudioOutputControllerTest, DisposeDuringASelectionReturnsItsResultButPublishesNothing) {
    auto& c = initialized();
    auto succeeded = settle(c.selectExplicit(QStringLiteral("a")));
    // Taken after the selection has started, so the states it published on starting are included
    // and only later ones would change the count.
    const std::size_t before = published.size();
    c.dispose();
    ops.selections.at(0).complete();
    clock.pump();
    EXPECT_EQ(succeeded->text(), "ok");
    EXPECT_EQ(ops.queries.size(), 1u) << "no follow-up read after dispose";
    EXPECT_EQ(published.size(), before);

    // This replaces the first controller, so c must not be used below. The operations are shared
    // across both, which puts the next selection at position 1.
    auto& d = initialized();
    auto failed = settle(d.selectDefault());
    const std::size_t start = published.size();
    d.dispose();
    ops.selections.at(1).completeError(std::make_exception_ptr(Exception(QStringLiteral("gone"))));
    clock.pump();
    EXPECT_EQ(failed->text(), "gone");
    EXPECT_EQ(published.size(), start);
    // After dispose the error goes to the caller alone, and the state keeps no trace of it.
    EXPECT_FALSE(d.state().mutationFailure);
}

TEST_F(AudioOutputControllerTest, AReadStillRunningAtDisposePublishesNothing) {
    auto& c = initialized();
    c.refresh();
    const std::size_t before = published.size();
    c.dispose();
    // One read succeeds and the other fails, so both ways of finishing late are covered; neither
    // may alter the state left by start-up.
    ops.queries.at(1).complete(WindowsAudioOutputState::explicitDevice(QStringLiteral("late")));
    ops.listings.at(1).completeError(std::make_exception_ptr(Exception(QStringLiteral("late"))));
    clock.pump();
    EXPECT_EQ(published.size(), before);
    EXPECT_EQ(confirmedText(c.state()), "WindowsAudioOutputState(default)");
}

TEST(WindowsAudioOutputControllerPlatformTest, OnlyWindowsGetsAController) {
    for (const auto platform : {WindowsAudioOutputControllerPlatform::linux, WindowsAudioOutputControllerPlatform::macos,
                                WindowsAudioOutputControllerPlatform::android, WindowsAudioOutputControllerPlatform::ios}) {
        WindowsAudioOutputControllerOptions options;
        options.platform = platform;
        try {
            WindowsAudioOutputController controller(std::move(options));
            // Reached only if the constructor did not throw, and turns that into a test failure.
            ADD_FAILURE() << "constructed";
        } catch (const WindowsAudioOutputControllerFailure& failure) {
            EXPECT_EQ(failure.kind(), WindowsAudioOutputControllerFailureKind::unsupportedPlatform);
            EXPECT_EQ(failure.message(), "Windows audio output controller is only available on Windows.");
        }
    }
    // Default options must construct without an exception, and a new controller does not start out
    // disposed.
    WindowsAudioOutputController controller;
    EXPECT_FALSE(controller.isDisposed());
}

TEST(WindowsAudioOutputControllerStateTest, CopyWithKeepsWhatIsNotGivenAndClearWins) {
    // Exception pointers compare by the object they refer to, so three separate ones reveal a
    // failure that lands in the wrong field.
    const auto query = std::make_exception_ptr(Exception(QStringLiteral("q")));
    const auto listing = std::make_exception_ptr(Exception(QStringLiteral("l")));
    const auto mutation = std::make_exception_ptr(Exception(QStringLiteral("m")));
    WindowsAudioOutputControllerState start;
    const auto failed = start.copyWith({.queryFailure = query, .enumerationFailure = listing, .mutationFailure = mutation});
    EXPECT_EQ(failed.copyWith({.refreshInFlight = true}).queryFailure, query);
    // The loading flag was never given, so it still has the starting value of a fresh state, which
    // is true.
    EXPECT_TRUE(failed.copyWith({.refreshInFlight = true}).initialLoading);
    // A field left out means keep, so removing a failure needs its own flag. The query failure is
    // given both a new value and the flag, and ends up empty; the listing failure is not mentioned
    // and stays.
    const auto cleared = failed.copyWith({.queryFailure = listing, .clearQueryFailure = true, .clearMutationFailure = true});
    EXPECT_FALSE(cleared.queryFailure);
    EXPECT_EQ(cleared.enumerationFailure, listing);
    EXPECT_FALSE(cleared.mutationFailure);
    const auto confirmed = start.copyWith({.authoritativeState = WindowsAudioOutputState::unknown()});
    EXPECT_EQ(confirmedText(confirmed), "WindowsAudioOutputState(unknown)");
    EXPECT_EQ(confirmedText(confirmed.copyWith({.mutationInFlight = true})), "WindowsAudioOutputState(unknown)");
}

}  // namespace
}  // namespace trivalo::calls

namespace trivalo::calls {
namespace {

TEST(WindowsAudioOutputControllerStateTest, QmlReadsTheConfirmedOutputTheListAndTheFailureTexts) {
    WindowsAudioOutputControllerState state;
    // Copying leaves the original untouched, which the last check uses to look at a state with
    // nothing confirmed.
    const auto shown = toVariant(state.copyWith({
                                     .authoritativeState = WindowsAudioOutputState::explicitDevice(QStringLiteral("usb")),
                                     .enumeratedOutputs = std::vector<MediaDeviceInfo>{{QStringLiteral("usb"),
                                                                                        QStringLiteral("audiooutput"),
                                                                                        QStringLiteral("USB headset")}},
                                     .mutationFailure = std::make_exception_ptr(Exception(QStringLiteral("busy"))),
                                 }))
                           .toMap();
    EXPECT_EQ(shown.value("confirmedStatus").toString(), "explicit");
    EXPECT_EQ(shown.value("confirmedDeviceId").toString(), "usb");
    // Each output becomes a map of its own, from which QML can take the label to display.
    const QVariantList outputs = shown.value("outputs").toList();
    ASSERT_EQ(outputs.size(), 1);
    EXPECT_EQ(outputs[0].toMap().value("label").toString(), "USB headset");
    EXPECT_TRUE(shown.value("initialLoading").toBool());
    // QML gets the plain message of the exception, since it cannot use an exception pointer.
    EXPECT_EQ(shown.value("mutationFailure").toString(), "busy");
    EXPECT_EQ(shown.value("queryFailure").toString(), "");
    EXPECT_EQ(toVariant(state).toMap().value("confirmedStatus").toString(), "");
}

}  // namespace
}  // namespace trivalo::calls
