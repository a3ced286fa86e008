/*
 * Covers the three places where push registration lives: the server's device records, the local
 * preferences and the host's channel. NotificationDevices registers, finds and revokes a record
 * over HTTP, and accepts an answer only if it repeats what was asked for. LocalNoticePreferences
 * stores one small JSON text per key, and MobileNotificationChannel sends calls to the host and
 * sorts the ones it makes back. The classes do not call each other; a caller carries values
 * between them, such as the installation id from the channel to the server or the record id from a
 * registration to its revocation.
 */
#include "features/notifications/data/notification_devices.h"

#include "base/exception.h"
#include "base/json_reading.h"
#include "core/async/async_errors.h"
#include "core/network/api_exception.h"

#include <QRegularExpression>

namespace trivalo::notifications {
namespace {

using formatting::FormatException;
using Json = nlohmann::ordered_json;

// Two kinds of id follow this path: registration puts to the installation id, while revocation
// deletes by the server's record id.
const QString devicesPath = QStringLiteral("/api/v1/notification-devices");

namespace texts {
const QString unsupportedPlatform = QStringLiteral("Plataforma sem suporte a notificações.");
const QString sessionEnded = QStringLiteral("Sessão encerrada.");
const QString invalidRegistration = QStringLiteral("Registro de notificações inválido.");
const QString invalidList = QStringLiteral("Lista de dispositivos inválida.");
const QString invalidId = QStringLiteral("Identificador inválido.");
const QString incompleteList = QStringLiteral("Lista de dispositivos incompleta.");
const QString revocationNotConfirmed = QStringLiteral("Revogação não confirmada.");
}  // namespace texts

// The server's record ids; unlike notice ids they may come in upper case.
bool isDeviceRecordId(const QString& value) {
    // Compiled once, on first use. The same pattern judges ids the server returns and ids handed
    // to revoke(), so an id that registerDevice() or findActive() gives out is accepted there.
    static const QRegularExpression pattern(QStringLiteral("^[a-fA-F0-9]{24}$"));
    return pattern.match(value).hasMatch();
}

// A missing field, a value that is not text and a different text all give false, so one test
// covers every way an answer can fail. The comparison is case-sensitive: "Active" does not match
// "active".
bool textEquals(const Json& object, const char* key, const QString& expected) {
    const Json* field = formatting::findField(object, key);
    return field && field->is_string() && formatting::toQString(*field) == expected;
}

std::optional<QString> textOf(const Json& object, const char* key) {
    const Json* field = formatting::findField(object, key);
    if (!field || !field->is_string()) return std::nullopt;
    return formatting::toQString(*field);
}

// Both parts must match. A 404 with another code, for instance for an unknown route, is not
// mistaken for a device that is already gone.
bool isApiFailure(const network::ApiException& error, int status, const char* code) {
    return error.statusCode() == status && error.code() == QString::fromLatin1(code);
}

// Part of every stored key. Changing it would leave the saved preferences behind under their old
// names, and read() would then find none.
const QString preferencePrefix = QStringLiteral("trivalo.notificationDevices.v1.");

// One call on the channel; the call is named apart from its co_await, since g++ 12 destroys
// temporaries of a co_await expression twice.
QCoro::Task<platform::EncodableValue> call(const platform::MethodChannel& channel, QString method,
                                           platform::EncodableValue arguments) {
    // The method name and arguments are taken by value, so they live in this coroutine until the
    // host answers. The channel is only referenced and must outlive the call.
    auto pending = channel.invokeMethod(method, arguments);
    co_return co_await std::move(pending);
}

}  // namespace

NotificationDevices::NotificationDevices(std::shared_ptr<network::ApiClient> client, QString platform)
    : _client(std::move(client)), _platform(std::move(platform)) {}

// Also the gate for unsupported platforms: registerDevice() and findActive() call it before they
// send anything, so an unknown platform fails without a request.
QString NotificationDevices::channel() const {
    if (_platform == QStringLiteral("windows")) return QStringLiteral("wns");
    if (_platform == QStringLiteral("android")) return QStringLiteral("fcm");
    if (_platform == QStringLiteral("ios")) return QStringLiteral("apns");
    throw Exception(texts::unsupportedPlatform);
}

// "provisional" counts everywhere but on Windows. Any other answer is turned down, including the
// "unknown" that begin() gives when the host's reply is not text.
bool NotificationDevices::acceptsPermission(const QString& answer) const {
    if (answer == QStringLiteral("granted")) return true;
    return _platform != QStringLiteral("windows") && answer == QStringLiteral("provisional");
}

// Registers the installation and returns the server's record id. The body is built first, then the
// session is checked, and the answer is verified only after the request and whatever trails it
// have ended.
QCoro::Task<QString> NotificationDevices::registerDevice(QString installationId, QString token, QString permission,
                                                         std::optional<QString> apnsEnvironment,
                                                         std::function<bool()> isCurrent,
                                                         std::optional<QString> languageCode,
                                                         std::optional<nlohmann::ordered_json> options) {
    const bool ios = _platform == QStringLiteral("ios");
    const QString channelName = channel();
    Json body = Json::object();
    body["platform"] = formatting::toUtf8(_platform);
    body["channel"] = formatting::toUtf8(channelName);
    Json credential = Json::object();
    // Windows names its credential differently; the value comes from the same token argument on
    // each platform.
    credential[_platform == QStringLiteral("windows") ? "channelUri" : "token"] = formatting::toUtf8(token);
    body["credential"] = std::move(credential);
    body["notificationsPermission"] = formatting::toUtf8(permission);
    if (ios && apnsEnvironment) body["apnsEnvironment"] = formatting::toUtf8(*apnsEnvironment);
    if (options) body["preferences"] = *options;
    // Another language code leaves the metadata out instead of failing the registration. "pt" is
    // sent, while "pt-BR" is not, since the comparison is exact.
    if (ios && languageCode && (*languageCode == QStringLiteral("pt") || *languageCode == QStringLiteral("en"))) {
        body["metadata"] = Json{{"locale", formatting::toUtf8(*languageCode)}};
    }
    // The last check before anything leaves the device. An empty isCurrent means there is no
    // session to check against; the same function also goes along with the request.
    if (isCurrent && !isCurrent()) throw async::StateError(texts::sessionEnded);

    const QString path = devicesPath + QLatin1Char('/') + network::pathSegment(installationId);
    network::ApiSendOperation<Json> operation = _client->putWithDrain(path, isCurrent, std::move(body));
    // The answer is read only once the request has settled, so that a failed PUT never leaves a
    // retry behind it that could still register after the caller gave up.
    std::optional<network::ApiResponse<Json>> response;
    // C++ does not allow co_await inside a catch handler, so the failure is kept here, the drain
    // is awaited outside, and only then is it thrown again.
    std::exception_ptr failure;
    try {
        response = co_await operation.response;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await operation.drained;
    if (failure) std::rethrow_exception(failure);

    // The response is certain to hold a value here, because a failed request has already thrown
    // above.
    const Json& answer = response->data;
    // The answer must name this installation, platform and channel and be active. A successful
    // status with, say, "revoked" in it still counts as a failed registration.
    if (!answer.is_object() || !textEquals(answer, "installationId", installationId) ||
        !textEquals(answer, "platform", _platform) || !textEquals(answer, "channel", channelName) ||
        !textEquals(answer, "status", QStringLiteral("active"))) {
        throw FormatException(texts::invalidRegistration);
    }
    const std::optional<QString> id = textOf(answer, "id");
    if (!id || !isDeviceRecordId(*id)) throw FormatException(texts::invalidRegistration);
    co_return *id;
}

// Looks for this installation's active record. No value means the list was complete and had no
// match; a list that cannot be relied on throws instead, so the caller never confuses the two.
QCoro::Task<std::optional<QString>> NotificationDevices::findActive(QString installationId) {
    const QString channelName = channel();
    network::GetOptions filtered;
    filtered.queryParameters =
        network::QueryParameters{{QStringLiteral("limit"), QStringLiteral("100")},
                                 {QStringLiteral("installationId"), installationId}};
    Json answer;
    // Carries the refusal out of the catch handler, where the second request could not be awaited.
    bool refused = false;
    try {
        auto request = _client->get(devicesPath, filtered);
        network::ApiResponse<Json> response = co_await std::move(request);
        answer = std::move(response.data);
    } catch (const network::ApiException& error) {
        // A server that does not filter by installation refuses the parameter; the whole list is
        // then walked instead.
        if (!isApiFailure(error, 400, "VALIDATION_ERROR")) throw;
        refused = true;
    }
    if (refused) {
        network::GetOptions unfiltered;
        unfiltered.queryParameters = network::QueryParameters{{QStringLiteral("limit"), QStringLiteral("100")}};
        auto request = _client->get(devicesPath, unfiltered);
        network::ApiResponse<Json> response = co_await std::move(request);
        answer = std::move(response.data);
    }

    // An answer that is no object gives a null pointer here, so it fails in the same way as one
    // without a list.
    const Json* items = answer.is_object() ? formatting::findField(answer, "items") : nullptr;
    if (!items || !items->is_array()) throw FormatException(texts::invalidList);
    for (const Json& item : *items) {
        if (!item.is_object()) continue;
        // Every entry is checked even when the server was asked to filter, so the result does not
        // depend on the filter having worked. The first entry that matches wins.
        if (!textEquals(item, "installationId", installationId) || !textEquals(item, "channel", channelName) ||
            !textEquals(item, "platform", _platform) || !textEquals(item, "status", QStringLiteral("active"))) {
            continue;
        }
        const std::optional<QString> id = textOf(item, "id");
        // A matching record with an unusable id throws instead of being skipped, since skipping it
        // could report an existing registration as absent.
        if (!id || !isDeviceRecordId(*id)) throw FormatException(texts::invalidId);
        co_return *id;
    }
    // A full page may have cut off the record looked for.
    if (items->size() >= 100) throw FormatException(texts::incompleteList);
    co_return std::nullopt;
}

// Completes normally only when the server confirms the revocation or says that the record no
// longer exists, so repeating it for a record already gone is no error.
QCoro::Task<void> NotificationDevices::revoke(QString recordId) {
    // Checked before the path is built, so a malformed id never becomes a request.
    if (!isDeviceRecordId(recordId)) throw FormatException(texts::invalidId);
    const QString path = devicesPath + QLatin1Char('/') + network::pathSegment(recordId);
    Json answer;
    bool alreadyGone = false;
    try {
        auto request = _client->del(path);
        network::ApiResponse<Json> response = co_await std::move(request);
        answer = std::move(response.data);
    } catch (const network::ApiException& error) {
        if (!isApiFailure(error, 404, "NOTIFICATION_DEVICE_NOT_FOUND")) throw;
        alreadyGone = true;
    }
    // No answer was stored on this path, so the confirmation check below would reject it.
    if (alreadyGone) co_return;
    // The id must come back in the same letter case it was sent in, although both cases pass the
    // format check.
    if (!answer.is_object() || !textEquals(answer, "status", QStringLiteral("revoked")) ||
        !textEquals(answer, "id", recordId)) {
        throw FormatException(texts::revocationNotConfirmed);
    }
}

LocalNoticePreferences::LocalNoticePreferences(std::shared_ptr<platform::Preferences> preferences)
    : _preferences(std::move(preferences)) {}

// A missing entry gives a default preference, while a damaged one throws, so broken data is not
// taken for "never set".
NoticePreference LocalNoticePreferences::read(const QString& key) const {
    const std::optional<platform::PreferenceValue> stored = _preferences->value(preferencePrefix + key);
    if (!stored) return {};
    const QString* text = std::get_if<QString>(&*stored);
    // A stored value that is not text is treated like text that does not parse: both end in the
    // same exception.
    const std::optional<Json> value = text ? formatting::parseJson(text->toUtf8()) : std::nullopt;
    if (!value || !value->is_object()) throw FormatException(QStringLiteral("Invalid notification preference."));
    NoticePreference preference;
    preference.wanted = formatting::readTrueOnly(*value, "wanted");
    preference.pending = formatting::readTrueOnly(*value, "pending");
    const Json* id = formatting::findField(*value, "id");
    if (id && id->is_string()) {
        // An id that is absent or null leaves the field empty. Only a value of another type is an
        // error.
        preference.id = formatting::toQString(*id);
    } else if (id && !id->is_null()) {
        throw FormatException(QStringLiteral("Invalid notification preference."));
    }
    return preference;
}

void LocalNoticePreferences::save(const QString& key, const NoticePreference& preference) {
    const QString storedKey = preferencePrefix + key;
    // A preference with nothing to remember is removed instead of stored, and read() answers a
    // missing entry with a default one.
    if (!preference.wanted && !preference.pending && !preference.id) {
        // A refused removal throws, as a refused write does below, so the caller cannot go on as
        // if the change were stored.
        if (!_preferences->remove(storedKey)) throw Exception(QStringLiteral("The notification preference stays."));
        return;
    }
    Json value = Json::object();
    value["wanted"] = preference.wanted;
    value["pending"] = preference.pending;
    // Without an id the field is left out, which read() accepts just like a null.
    if (preference.id) value["id"] = formatting::toUtf8(*preference.id);
    if (!_preferences->setString(storedKey, QString::fromStdString(value.dump()))) {
        throw Exception(QStringLiteral("The notification preference was not saved."));
    }
}

MobileNotificationChannel::MobileNotificationChannel(platform::BinaryMessenger& host) : _channel(channelName, host) {}

QCoro::Task<bool> MobileNotificationChannel::configured() const {
    auto pending = call(_channel, QStringLiteral("configured"), {});
    const platform::EncodableValue answer = co_await std::move(pending);
    // Anything but a boolean true counts as not configured, including an empty answer.
    const bool* flag = answer.getIf<bool>();
    co_return flag && *flag;
}

QCoro::Task<QString> MobileNotificationChannel::installation() const {
    auto pending = call(_channel, QStringLiteral("installation"), {});
    const platform::EncodableValue answer = co_await std::move(pending);
    const QString* id = answer.getIf<QString>();
    // Unlike configured() and begin(), this has no fallback value: registerDevice() puts the id
    // into the request path, so a made-up one would name a wrong installation.
    if (!id) throw Exception(QStringLiteral("The host gave no installation id."));
    co_return *id;
}

QCoro::Task<QString> MobileNotificationChannel::begin(QString lease, QString accountId, bool ask) const {
    platform::EncodableValue arguments(platform::EncodableMap{{"lease", lease}, {"ask", ask}, {"accountId", accountId}});
    auto pending = call(_channel, QStringLiteral("begin"), std::move(arguments));
    const platform::EncodableValue answer = co_await std::move(pending);
    const QString* permission = answer.getIf<QString>();
    // An answer that is not text becomes "unknown", which acceptsPermission() does not accept.
    co_return permission ? *permission : QStringLiteral("unknown");
}

// The "lease" entry is always sent. Without a lease it holds an explicit null, so the host sees
// the same shape of arguments either way.
QCoro::Task<void> MobileNotificationChannel::stop(std::optional<QString> lease) const {
    platform::EncodableValue arguments(
        platform::EncodableMap{{"lease", lease ? platform::EncodableValue(*lease) : platform::EncodableValue()}});
    auto pending = call(_channel, QStringLiteral("stop"), std::move(arguments));
    co_await std::move(pending);
}

// Hands back the host's answer undecoded, so its shape is the caller's to check. The pending call
// refers to _channel, and this object must therefore stay alive until the task ends.
QCoro::Task<platform::EncodableValue> MobileNotificationChannel::takeForeground(QString lease) const {
    platform::EncodableValue arguments(platform::EncodableMap{{"lease", lease}});
    return call(_channel, QStringLiteral("takeForeground"), std::move(arguments));
}

QCoro::Task<platform::EncodableValue> MobileNotificationChannel::takePending(QString lease) const {
    platform::EncodableValue arguments(platform::EncodableMap{{"lease", lease}});
    return call(_channel, QStringLiteral("takePending"), std::move(arguments));
}

void MobileNotificationChannel::listen(std::function<void(NotificationTokenUpdate)> registration,
                                       std::function<void()> opened, std::function<void()> received) {
    // An empty registration callback means "stop listening". The other two callbacks are then
    // ignored, even if they were given.
    if (!registration) {
        _channel.setMethodCallHandler({});
        return;
    }
    // The handler takes ownership of the callbacks, so whatever they capture lives as long as the
    // handler is installed.
    _channel.setMethodCallHandler([registration = std::move(registration), opened = std::move(opened),
                                   received = std::move(received)](platform::MethodCall call,
                                                                   std::unique_ptr<platform::MethodResult> result) {
        if (call.method == QStringLiteral("opened")) {
            if (opened) opened();
        } else if (call.method == QStringLiteral("received")) {
            if (received) received();
        } else if (call.method == QStringLiteral("registration")) {
            const platform::EncodableMap* arguments = call.arguments.getIf<platform::EncodableMap>();
            const platform::EncodableValue* lease = arguments ? arguments->find("lease") : nullptr;
            // A registration without a text lease is not passed on, because the receiver could not
            // tell which lease it belongs to. The host still gets its ordinary reply.
            if (lease && lease->is<QString>()) {
                NotificationTokenUpdate update{lease->get<QString>(), std::nullopt, std::nullopt};
                // The value is kept in a local because getIf() returns a pointer into it; asking a
                // temporary would leave that pointer dangling. A token that is null or not text
                // leaves the update without one.
                const platform::EncodableValue token = arguments->value("token");
                if (const QString* text = token.getIf<QString>()) update.token = *text;
                const platform::EncodableValue environment = arguments->value("apnsEnvironment");
                if (const QString* text = environment.getIf<QString>()) {
                    update.apnsEnvironment = *text;
                } else if (!environment.isNull()) {
                    throw platform::PlatformException(QStringLiteral("invalid_arguments"),
                                                      QStringLiteral("Invalid APNs environment."));
                }
                registration(std::move(update));
            }
        }
        // Reached for unknown methods as well, which are acknowledged without any effect.
        result->success();
    });
}

}  // namespace trivalo::notifications
