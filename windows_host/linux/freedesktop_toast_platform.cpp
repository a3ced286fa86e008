#include "freedesktop_toast_platform.h"

#include "desktop_entry.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include <algorithm>
#include <climits>

namespace trivalo::host {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The program's registration installs this entry; servers take the application's name and icon from it.
const QString kDesktopEntry = QString::fromLatin1(kDesktopEntryId);
// The action a server invokes for a click on the notification itself.
const QString kDefaultAction = QStringLiteral("default");
constexpr uchar kCriticalUrgency = 2;

QString fromUtf16(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// Servers that take markup in the body would otherwise read a caller's "<b>" as markup, or drop
// text after a lone "&".
QString escapeMarkup(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&') escaped += QStringLiteral("&amp;");
        else if (c == u'<') escaped += QStringLiteral("&lt;");
        else if (c == u'>') escaped += QStringLiteral("&gt;");
        else escaped += c;
    }
    return escaped;
}

}  // namespace

FreedesktopToastPlatform::FreedesktopToastPlatform(QDBusConnection bus, QString identity, const Clock& clock,
                                                   QString runtimeDir)
    : _bus(std::move(bus)), _identity(std::move(identity)), _clock(clock), _runtimeDir(std::move(runtimeDir)) {
    if (!_bus.isConnected()) return;
    _watcher = new QDBusServiceWatcher(kService, _bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty()) serviceVanished();
                else serviceAppeared(newOwner);
            });
    // The owner's unique name, not only whether there is one: signals are taken from it alone.
    QDBusMessage askOwner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    askOwner << kService;
    auto* call = new QDBusPendingCallWatcher(_bus.asyncCall(askOwner), this);
    const int generation = _generation;
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        if (generation != _generation) return;  // the watcher has spoken since
        const QDBusPendingReply<QString> reply = *answered;
        if (!reply.isError() && !reply.value().isEmpty()) serviceAppeared(reply.value());
        else _hasOwner = false;
    });
}

FreedesktopToastPlatform::~FreedesktopToastPlatform() = default;

void FreedesktopToastPlatform::serviceAppeared(const QString& owner) {
    ++_generation;
    // A new server knows nothing of the old one's ids.
    _entries.clear();
    _tagsById.clear();
    _hasOwner = true;
    _owner = owner;
    _capabilities.reset();
    askCapabilities();
}

void FreedesktopToastPlatform::serviceVanished() {
    ++_generation;
    _entries.clear();
    _tagsById.clear();
    _hasOwner = false;
    _owner.clear();
    _capabilities.reset();
}

void FreedesktopToastPlatform::askCapabilities() {
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* call = new QDBusPendingCallWatcher(_bus.asyncCall(ask), this);
    const int generation = _generation;
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        if (generation != _generation) return;
        const QDBusPendingReply<QStringList> reply = *answered;
        _capabilities = reply.isError() ? QStringList() : reply.value();
    });
}

bool FreedesktopToastPlatform::start(const std::u16string& appName, notices::ToastActivationSink sink) {
    if (!_bus.isConnected()) return false;
    _appName = fromUtf16(appName);
    _sink = std::move(sink);
    if (!_started) {
        // From any sender: naming the service would make Qt look its owner up with a blocking
        // call. The slots keep to the owner's signals themselves.
        _bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                     SLOT(onActionInvoked(uint, QString, QDBusMessage)));
        _bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                     SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
        _started = true;
    }
    return true;
}

// Enabled while a server owns the name and has said what it can do (whether to escape depends on
// it); unknown otherwise, which sends notices to the tray's balloons.
notices::ToastSetting FreedesktopToastPlatform::setting() {
    const bool ready = _hasOwner.value_or(false) && _capabilities.has_value();
    return {ready, ready};
}

bool FreedesktopToastPlatform::show(const notices::ToastContent& content) {
    if (!_started || !_hasOwner.value_or(false)) return false;
    const QString tag = fromUtf16(content.tag);
    auto found = _entries.find(tag);
    if (found == _entries.end()) {
        // The user or the server closed it since: a quiet update must not bring it back.
        if (content.suppressPopup) return true;
        Entry fresh;
        fresh.key = fromUtf16(content.key);
        found = _entries.emplace(tag, std::move(fresh)).first;
    }
    Entry& entry = found->second;
    if (entry.pending) {
        // Replacing needs the id the server has not given yet; the latest content goes once it has.
        entry.nextUpdate = content;
        entry.closeWhenKnown = false;
        return true;
    }
    notify(tag, entry, content);
    return true;
}

void FreedesktopToastPlatform::notify(const QString& tag, Entry& entry, const notices::ToastContent& content) {
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), kDesktopEntry);
    if (content.isCall) hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kCriticalUrgency));
    if (content.silent) hints.insert(QStringLiteral("suppress-sound"), true);
    if (content.avatar) hints.insert(QStringLiteral("image-path"), fromUtf16(content.avatar->uri));
    QStringList actions{kDefaultAction, QString()};
    for (const notices::ToastButton& button : content.buttons) actions << fromUtf16(button.argument) << fromUtf16(button.label);
    const bool markup = _capabilities && _capabilities->contains(QStringLiteral("body-markup"));
    const QString title = fromUtf16(content.title);
    const QString body = fromUtf16(content.body);
    const int64_t left = content.expiresAt - wallMs(_clock);
    const int timeout = int(std::clamp<int64_t>(left, 1, INT_MAX));

    QDBusMessage notifyCall = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    notifyCall << _appName << entry.id << QString() << (markup ? escapeMarkup(title) : title)
               << (markup ? escapeMarkup(body) : body) << actions << hints << timeout;
    entry.pending = true;
    auto* call = new QDBusPendingCallWatcher(_bus.asyncCall(notifyCall), this);
    const int generation = _generation;
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, tag, generation](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        if (generation == _generation) notified(tag, answered);
    });
}

void FreedesktopToastPlatform::notified(const QString& tag, QDBusPendingCallWatcher* call) {
    const auto found = _entries.find(tag);
    if (found == _entries.end()) return;
    Entry& entry = found->second;
    entry.pending = false;
    const QDBusPendingReply<uint> reply = *call;
    if (!reply.isError()) {
        const uint id = reply.value();
        if (entry.id != id) {
            if (entry.id != 0) _tagsById.erase(entry.id);
            entry.id = id;
            _tagsById[id] = tag;
        }
    }
    if (entry.closeWhenKnown) {
        close(tag);
    } else if (entry.nextUpdate) {
        const notices::ToastContent next = std::move(*entry.nextUpdate);
        entry.nextUpdate.reset();
        notify(tag, entry, next);
    } else if (entry.id == 0) {
        _entries.erase(found);  // never shown
    }
}

void FreedesktopToastPlatform::close(const QString& tag) {
    const auto found = _entries.find(tag);
    if (found == _entries.end()) return;
    Entry& entry = found->second;
    if (entry.pending) {
        entry.closeWhenKnown = true;
        entry.nextUpdate.reset();
        return;
    }
    if (entry.id != 0) {
        QDBusMessage closeCall = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
        closeCall << entry.id;
        _bus.asyncCall(closeCall);  // the answer changes nothing
        _tagsById.erase(entry.id);
    }
    _entries.erase(found);
}

void FreedesktopToastPlatform::hide(const std::u16string& tag) {
    close(fromUtf16(tag));
}

// The server keeps no history apart from what it shows: withdrawing is closing.
void FreedesktopToastPlatform::removeFromHistory(const std::u16string& tag, const std::u16string&) {
    close(fromUtf16(tag));
}

// An earlier run's notifications carry ids this run never learnt; the server withdraws them by
// their timeouts.
void FreedesktopToastPlatform::removeGroup(const std::u16string&) {}

bool FreedesktopToastPlatform::fromServer(const QDBusMessage& message) const {
    return !_owner.isEmpty() && message.service() == _owner;  // any other peer may send these signals too
}

void FreedesktopToastPlatform::onActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message) {
    if (!fromServer(message)) return;
    const auto tag = _tagsById.find(id);
    if (tag == _tagsById.end() || !_sink) return;  // another application's notification
    const Entry& entry = _entries.at(tag->second);
    _sink((actionKey == kDefaultAction ? entry.key : actionKey).toStdU16String());
}

void FreedesktopToastPlatform::onNotificationClosed(uint id, uint, const QDBusMessage& message) {
    if (!fromServer(message)) return;
    const auto tag = _tagsById.find(id);
    if (tag == _tagsById.end()) return;
    const auto entry = _entries.find(tag->second);
    _tagsById.erase(tag);
    if (entry == _entries.end()) return;
    // A replacement on its way gets a fresh id from the server; keep the entry to learn it.
    if (entry->second.pending) entry->second.id = 0;
    else _entries.erase(entry);
}

bool FreedesktopToastPlatform::prepareAvatarFolder() {
    return _avatars.open(_runtimeDir.toStdString(), _identity.toStdString());
}

std::vector<std::u16string> FreedesktopToastPlatform::avatarFolderFiles() {
    std::vector<std::u16string> names;
    for (const std::string& name : _avatars.files()) names.push_back(QString::fromStdString(name).toStdU16String());
    return names;
}

std::optional<notices::AvatarFile> FreedesktopToastPlatform::createAvatarFile(const std::u16string& name,
                                                                             const std::vector<std::uint8_t>& bytes) {
    const QString fileName = fromUtf16(name);
    if (!_avatars.create(fileName.toStdString(), bytes)) return std::nullopt;
    // image-path takes a plain path.
    return notices::AvatarFile{name, (QString::fromStdString(_avatars.path()) + u'/' + fileName).toStdU16String()};
}

void FreedesktopToastPlatform::deleteAvatarFile(const std::u16string& name) {
    _avatars.remove(fromUtf16(name).toStdString());
}

}  // namespace trivalo::host
