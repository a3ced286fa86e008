#include "features/settings/data/device_model_name.h"

#include "core/config/app_environment_providers.h"
#include "core/network/api_client.h"
#include "core/session/session_providers.h"

#include <QFile>
#include <QSet>

#include <memory>

#ifdef Q_OS_WIN
#include <QLibrary>
#include <windows.h>
#endif

namespace trivalo::settings {

namespace {

constexpr qsizetype rawLimit = 160;
constexpr qsizetype nameLimit = 80;

bool hasForbiddenCharacter(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t codePoint = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(unit, text.at(i + 1));
            ++i;
        } else if (unit.isSurrogate()) {
            return true;  // a lone surrogate
        }
        switch (QChar::category(codePoint)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            break;
        }
    }
    return false;
}

// The Unicode White_Space property (QChar::isSpace also counts some that are not).
bool isWhiteSpace(QChar unit) {
    switch (unit.unicode()) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0020: case 0x0085:
    case 0x00A0: case 0x1680: case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004:
    case 0x2005: case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A: case 0x2028:
    case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return false;
    }
}

QString trimWhiteSpace(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhiteSpace(text.at(start))) {
        ++start;
    }
    while (end > start && isWhiteSpace(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

QString collapseSpaces(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar unit : text) {
        if (unit == u' ' && result.endsWith(u' ')) {
            continue;
        }
        result.append(unit);
    }
    return result;
}

const QSet<QString>& placeholders() {
    static const QSet<QString> values{
        QStringLiteral("unknown"),        QStringLiteral("none"),
        QStringLiteral("null"),           QStringLiteral("n/a"),
        QStringLiteral("default string"), QStringLiteral("system product name"),
        QStringLiteral("system family"),  QStringLiteral("to be filled by o.e.m."),
        QStringLiteral("to be filled by oem"), QStringLiteral("not applicable"),
        QStringLiteral("not available"),  QStringLiteral("not specified"),
        QStringLiteral("o.e.m."),         QStringLiteral("standard pc"),
        QStringLiteral("all series"),
    };
    return values;
}

#ifdef Q_OS_WIN
using RegGetValueWFunction = LONG(WINAPI*)(HKEY, LPCWSTR, LPCWSTR, DWORD, LPDWORD, PVOID, LPDWORD);

std::optional<QString> readRegistryValue(RegGetValueWFunction regGetValue, const QString& name) {
    constexpr DWORD bufferBytes = 512;
    wchar_t buffer[bufferBytes / sizeof(wchar_t)] = {};
    DWORD size = bufferBytes;
    const std::wstring subKey = L"HARDWARE\\DESCRIPTION\\System\\BIOS";
    const std::wstring valueName = name.toStdWString();
    const LONG status = regGetValue(HKEY_LOCAL_MACHINE, subKey.c_str(), valueName.c_str(), RRF_RT_REG_SZ,
                                    nullptr, buffer, &size);
    if (status != 0 || size < 4 || size > bufferBytes || size % 2 != 0) {
        return std::nullopt;
    }
    return QString::fromWCharArray(buffer, static_cast<qsizetype>(size / 2 - 1));
}
#else
// The DMI files the kernel publishes for the firmware's system description.
std::optional<QString> readDmiValue(const QString& name) {
    const QString file = name == QLatin1String("SystemProductName") ? QStringLiteral("product_name")
                                                                     : QStringLiteral("product_family");
    QFile source(QStringLiteral("/sys/class/dmi/id/") + file);
    if (!source.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // The same bound as the registry buffer: a longer value is not a model name.
    const QByteArray bytes = source.read(513);
    if (bytes.size() > 512) {
        return std::nullopt;
    }
    QString text = QString::fromUtf8(bytes);
    if (text.endsWith(u'\n')) {
        text.chop(1);  // the kernel's line end, like the registry's terminating NUL
    }
    return text;
}
#endif

}  // namespace

std::optional<QString> cleanDeviceModel(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const QString raw = value.toString();
    if (raw.size() > rawLimit || hasForbiddenCharacter(raw)) {
        return std::nullopt;
    }
    const QString cleaned = collapseSpaces(trimWhiteSpace(raw));
    if (cleaned.isEmpty() || cleaned.size() > nameLimit) {
        return std::nullopt;
    }
    if (placeholders().contains(cleaned.toLower())) {
        return std::nullopt;
    }
    return cleaned;
}

std::optional<QString> readDeviceModelFrom(
    const std::function<std::optional<QString>(const QString&)>& readValue) {
    for (const QString& name : deviceModelValueNames) {
        const auto raw = readValue(name);
        if (!raw) {
            continue;
        }
        if (auto cleaned = cleanDeviceModel(QVariant(*raw))) {
            return cleaned;
        }
    }
    return std::nullopt;
}

std::optional<QString> readNativeDeviceModel() {
#ifdef Q_OS_WIN
    QLibrary advapi(QStringLiteral("advapi32"));
    const auto regGetValue = reinterpret_cast<RegGetValueWFunction>(advapi.resolve("RegGetValueW"));
    if (regGetValue == nullptr) {
        return std::nullopt;
    }
    return readDeviceModelFrom([regGetValue](const QString& name) { return readRegistryValue(regGetValue, name); });
#else
    return readDeviceModelFrom(readDmiValue);
#endif
}

const state::Provider<std::optional<QString>> currentDeviceModelProvider{
    [](state::Ref&) { return readNativeDeviceModel(); }, {.name = QStringLiteral("currentDeviceModel")}};

namespace {

// One run of the registration: current while its session is and until its provider instance is
// released (a re-run replaces it).
struct RegistrationRun {
    auth::SessionGuard guard;
    std::shared_ptr<const bool> active;

    bool current() const { return *active && guard.isCurrent(); }
};

QCoro::Task<bool> sendDeviceModel(RegistrationRun run, std::shared_ptr<network::ApiClient> client,
                                  std::optional<QString> model) {
    const auto name = model ? cleanDeviceModel(QVariant(*model)) : std::nullopt;
    if (!name || !run.current()) {
        co_return true;
    }
    network::Json body = network::Json::object();
    body["deviceModel"] = name->toStdString();
    network::IsCurrent isCurrent = [run] { return run.current(); };
    auto operation = client->putWithDrain(deviceModelPath, std::move(isCurrent), std::move(body));
    bool registered = false;
    try {
        auto response = co_await operation.response;
        registered = response.statusCode == 204;
    } catch (...) {
        registered = false;
    }
    // A repeat after a token refresh may still be on its way; the run ends only when it is not.
    try {
        co_await operation.drained;
    } catch (...) {
    }
    co_return registered;
}

QCoro::Task<void> completeWith(async::Completer<bool> completer, QCoro::Task<bool> task) {
    try {
        const bool value = co_await task;
        completer.complete(value);
    } catch (...) {
        completer.complete(false);
    }
}

}  // namespace

const state::Provider<async::Future<bool>> registerDeviceModelProvider{
    [](state::Ref& ref) -> async::Future<bool> {
        async::Completer<bool> completer;
        if (!ref.watch(config::useApiServicesProvider)) {
            completer.complete(true);
            return completer.future();
        }
        std::shared_ptr<network::ApiClient> client = ref.watch(auth::authApiClientProvider);
        auto active = std::make_shared<bool>(true);
        ref.onDispose([active] { *active = false; });
        RegistrationRun run{ref.watch(auth::sessionGuardProvider), active};
        std::optional<QString> model;
        try {
            model = ref.read(currentDeviceModelProvider);
        } catch (...) {
            completer.complete(false);
            return completer.future();
        }
        completeWith(completer, sendDeviceModel(std::move(run), std::move(client), std::move(model)));
        return completer.future();
    },
    {.name = QStringLiteral("registerDeviceModel"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::settings
