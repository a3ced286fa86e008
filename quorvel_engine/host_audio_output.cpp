/*
 * Answers the app's audio-output calls and follows changes in the list of outputs, all through one
 * selection interface that the engine's audio device may or may not offer. The constructor finds
 * that interface, subscribes to changes and registers the handlers; these read or switch the
 * device directly, so no copy of the current choice is kept here. A change of outputs goes the
 * other way: the device is switched first if needed, then the app gets two events and asks again.
 * The method table can outlive this object, so each handler checks a shared life flag before it
 * touches any state.
 */
#include "quorvel_engine/host_audio_output.h"

#include "quorvel_engine/host_event_stream.h"

#include <QMediaDevices>
#include <QObject>

#include <algorithm>

namespace trivalo::quorvel_engine {

using platform::EncodableMap;
using platform::EncodableValue;
using platform::MethodResult;

namespace {

// Null covers both a missing key and a value that is not text, so callers need one check. The
// pointer leads into the arguments and must not be kept beyond the call.
const QString* textArgument(const EncodableMap& arguments, const char* key) {
    const EncodableValue* value = arguments.find(key);
    return value != nullptr ? value->getIf<QString>() : nullptr;
}

void refuse(MethodResult& result, const QString& method, const QString& message) {
    result.error(method + QStringLiteral("Failed"), message);
}

}  // namespace

struct HostAudioOutput::Private {
    explicit Private(HostContext& context) : context(context) {}

    HostContext& context;
    // The table keeps the handlers after this half is gone; they then refuse.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Not owned: it points into the core's audio device, and stays null when that device cannot
    // choose an output.
    PlayoutOutputSelection* selection = nullptr;
    // Only while the engine plays through the system's outputs: the synthetic device has its own.
    std::unique_ptr<QMediaDevices> systemOutputs;

    void add(const char* name, void (Private::*handler)(const EncodableMap&, MethodResult&)) {
        const QString method = QString::fromLatin1(name);
        // The method name and the weak flag are copied into the lambda because they are read even
        // after this object is gone.
        context.methods.add(method, [this, method, handler, alive = std::weak_ptr<bool>(alive)](
                                        const EncodableMap& arguments, std::unique_ptr<MethodResult> result) {
            if (alive.expired()) return refuse(*result, method, QStringLiteral("The media engine has stopped"));
            (this->*handler)(arguments, *result);
        });
    }

    bool offers(const QString& id) const {
        const auto outputs = selection->playoutOutputs();
        return std::any_of(outputs.begin(), outputs.end(), [&id](const PlayoutOutput& output) { return output.id == id; });
    }

    void getWindowsAudioOutputState(const EncodableMap&, MethodResult& result) {
        if (selection == nullptr) return result.success(EncodableMap{{"status", "unknown"}});
        const QString chosen = selection->selectedPlayoutOutput();
        if (chosen.isEmpty()) return result.success(EncodableMap{{"status", "default"}});
        result.success(EncodableMap{{"status", "explicit"}, {"deviceId", chosen}});
    }

    void selectAudioOutput(const EncodableMap& arguments, MethodResult& result) {
        const QString method = QStringLiteral("selectAudioOutput");
        const QString* deviceId = textArgument(arguments, "deviceId");
        // An empty id is refused because the selection takes it to mean the default, which has its
        // own method.
        if (deviceId == nullptr || deviceId->isEmpty())
            return refuse(result, method, QStringLiteral("A non-empty text \"deviceId\" is required"));
        if (selection == nullptr) return refuse(result, method, QStringLiteral("The audio device cannot choose its output"));
        if (!selection->selectPlayoutOutput(*deviceId))
            return refuse(result, method, QStringLiteral("No audio output with that id"));
        result.success();
    }

    void selectWindowsAudioOutputDefault(const EncodableMap& arguments, MethodResult& result) {
        const QString method = QStringLiteral("selectWindowsAudioOutputDefault");
        const QString* role = textArgument(arguments, "role");
        if (role != nullptr && *role == QLatin1String("communicationsDefault"))
            return refuse(result, method, QStringLiteral("The desktop has no communications output"));
        if (role == nullptr || *role != QLatin1String("default"))
            return refuse(result, method, QStringLiteral("Unknown output role"));
        if (selection == nullptr) return refuse(result, method, QStringLiteral("The audio device cannot choose its output"));
        selection->selectPlayoutOutput(QString());
        result.success();
    }

    // Runs from the listeners the constructor installs, which are set up only once selection is
    // known, so it is not checked for null here.
    void outputsChanged() {
        // A choice that is gone must not leave the call silent: the device plays to the default
        // again, and the app reads that back. While it follows the default, it reopens on what
        // the default is now (a device opened on the old default would not move by itself).
        const QString chosen = selection->selectedPlayoutOutput();
        // With "a" chosen and only "b" listed, the choice is reset; with "b" chosen it is left
        // alone.
        if (chosen.isEmpty() || !offers(chosen)) selection->selectPlayoutOutput(QString());
        if (context.generalEvents == nullptr) return;
        context.generalEvents->send(EncodableMap{{"event", "onDeviceChange"}});
        context.generalEvents->send(EncodableMap{{"event", "onWindowsAudioOutputStateChanged"}});
    }
};

HostAudioOutput::HostAudioOutput(HostContext& context) : _d(std::make_unique<Private>(context)) {
    // The synthetic device wins when present. Otherwise a failed cast leaves selection null, and
    // the handlers below still answer, with "unknown" or a refusal.
    if (context.core.syntheticAudioDevice) {
        _d->selection = context.core.syntheticAudioDevice.get();
        context.core.syntheticAudioDevice->setPlayoutOutputsListener([d = _d.get()] { d->outputsChanged(); });
    } else if ((_d->selection = dynamic_cast<PlayoutOutputSelection*>(context.core.audioDevice.get()))) {
        _d->systemOutputs = std::make_unique<QMediaDevices>();
        QObject::connect(_d->systemOutputs.get(), &QMediaDevices::audioOutputsChanged, _d->systemOutputs.get(),
                         [d = _d.get()] { d->outputsChanged(); });
    }
    _d->add("getWindowsAudioOutputState", &Private::getWindowsAudioOutputState);
    _d->add("selectAudioOutput", &Private::selectAudioOutput);
    _d->add("selectWindowsAudioOutputDefault", &Private::selectWindowsAudioOutputDefault);
}

HostAudioOutput::~HostAudioOutput() {
    // The flag goes first so that late calls are refused; then both sources of changes are cut,
    // since their callbacks hold a raw pointer to this half.
    _d->alive.reset();
    if (_d->context.core.syntheticAudioDevice) _d->context.core.syntheticAudioDevice->setPlayoutOutputsListener({});
    _d->systemOutputs.reset();
}

}  // namespace trivalo::quorvel_engine
