/*
 * Turns an account's wallpaper choice into a stored preference value and, for a personal picture,
 * a PNG in the account's folder. A preference object starts on the theme style and restores the
 * stored value one microtask later, while a selection normalises the picture, writes it, stores
 * its name, publishes the state and then deletes the picture it replaced. Both paths are
 * coroutines that hold the object through a QPointer and check it again after suspending, because
 * it may be gone by then. The generation counter lets a selection cancel a pending restore, and
 * the busy flag lets one selection run at a time.
 */
#include "core/theme/chat_wallpaper.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/state/provider_container.h"
#include "core/theme/appearance_interface_preference.h"
#include "core/theme/appearance_providers.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>
#include <QtDebug>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace trivalo::theme {

// These names are what the preferences store holds, so renaming one makes choices already saved
// under it fall back to the theme style. The return after the switch covers a value outside the
// enum.
QString wallpaperStyleName(WallpaperStyle style) {
    switch (style) {
    case WallpaperStyle::theme: return QStringLiteral("theme");
    case WallpaperStyle::plain: return QStringLiteral("plain");
    case WallpaperStyle::dunes: return QStringLiteral("dunes");
    case WallpaperStyle::tide: return QStringLiteral("tide");
    case WallpaperStyle::ridge: return QStringLiteral("ridge");
    case WallpaperStyle::grove: return QStringLiteral("grove");
    case WallpaperStyle::constellation: return QStringLiteral("constellation");
    case WallpaperStyle::arches: return QStringLiteral("arches");
    case WallpaperStyle::image: return QStringLiteral("image");
    }
    return QStringLiteral("theme");
}

// Searches allWallpaperStyles, so a new style must be added to that array before its stored name
// can be read back. The text "image" gives none, because a picture is stored under its own file
// name instead.
std::optional<WallpaperStyle> wallpaperStyleNamed(const QString& name) {
    for (const WallpaperStyle style : allWallpaperStyles) {
        if (style != WallpaperStyle::image && wallpaperStyleName(style) == name) return style;
    }
    return std::nullopt;
}

QString wallpaperStyleLabel(WallpaperStyle style) {
    switch (style) {
    case WallpaperStyle::theme: return QStringLiteral("Padrão do tema");
    case WallpaperStyle::plain: return QStringLiteral("Fundo liso");
    case WallpaperStyle::dunes: return QStringLiteral("Dunas");
    case WallpaperStyle::tide: return QStringLiteral("Maré");
    case WallpaperStyle::ridge: return QStringLiteral("Serra");
    case WallpaperStyle::grove: return QStringLiteral("Jardim");
    case WallpaperStyle::constellation: return QStringLiteral("Constelações");
    case WallpaperStyle::arches: return QStringLiteral("Arcos");
    case WallpaperStyle::image: return QStringLiteral("Imagem pessoal");
    }
    return {};
}



namespace {

// Joined with the account hash to form the preferences key; a different prefix would leave the
// choices already stored unread.
constexpr const char* preferencePrefix = "chat-wallpaper-v1:";
constexpr qint64 maxPictureBytes = 32LL * 1024 * 1024;
constexpr qint64 maxPicturePixels = 64'000'000;
constexpr int maxPictureSide = 2048;

// The 36 characters may be only lower-case hex digits and hyphens, the form in which writePicture
// prints its UUID, so a slash or a dot cannot match. The static keeps one compiled pattern for
// later calls.
const QRegularExpression& privateNamePattern() {
    static const QRegularExpression pattern(QStringLiteral("^image-([0-9a-f-]{36})$"));
    return pattern;
}

// A picture that is already gone is what we wanted; anything else is worth hearing about.
void deleteOwnFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) return;
    // Only a warning: the new choice may already be committed when this runs, and a leftover file
    // must not turn that into a failure.
    if (!file.remove()) qWarning() << "a replaced wallpaper picture could not be deleted:" << file.errorString();
}

// Returns the bare name, without folder or extension, because that is the text kept in the
// preferences and the form resolve() accepts.
QString writePicture(const QString& folder, const QByteArray& png) {
    if (!QDir().mkpath(folder)) {
        throw WallpaperStorageException(QStringLiteral("cannot create the folder %1").arg(folder));
    }
    // A fresh UUID for each picture keeps the previous file untouched until the new choice has
    // been stored.
    const QString name = QStringLiteral("image-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // half-written PNG under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        // Taken before cancelWriting so that the text describes the step that failed.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw WallpaperStorageException(reason);
    }
    return name;
}

}  // namespace

QString wallpaperAccountHash(const QString& apiBaseUrl, const QString& userId) {
    // The JSON array keeps the border between the two texts: "ab" with "c" and "a" with "bc" would
    // be equal if simply joined, but give different arrays and so different hashes. The hash names
    // both the key and the folder, so a change in this form loses sight of what is stored.
    const nlohmann::json account = nlohmann::json::array({apiBaseUrl.toStdString(), userId.toStdString()});
    const std::string text = account.dump();
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex());
}

QByteArray normalizeWallpaperImage(const QString& path) {
    QByteArray bytes;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw WallpaperStorageException(file.errorString());
        const qint64 length = file.size();
        // Checked before reading, so an oversized file never reaches memory. An empty file gets
        // the same message.
        if (length < 1 || length > maxPictureBytes) {
            throw WallpaperFormatException(QStringLiteral("Escolha uma imagem de até 32 MB."));
        }
        bytes = file.readAll();
        // A read that comes up short, for instance because the file shrank meanwhile, counts as a
        // storage failure rather than a bad picture.
        if (bytes.size() != length) throw WallpaperStorageException(file.errorString());
    }
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // The pixel limit below is ours; the reader's own (smaller for deep pictures) must not refuse
    // what it lets through.
    reader.setAllocationLimit(1024);
    // The size is asked for before the pixels are decoded, so the limit below can refuse a huge
    // picture without paying for it.
    const QSize size = reader.size();
    if (!size.isValid()) throw Exception(reader.errorString());
    // Widened to 64 bits because a product such as 65536 x 65536 overflows an int. A picture of
    // 8000 x 6000 has 48,000,000 pixels and passes; 12000 x 8000 has 96,000,000 and is refused.
    if (qint64(size.width()) * size.height() > maxPicturePixels) {
        throw WallpaperFormatException(QStringLiteral("Escolha uma imagem de até 64 megapixels."));
    }
    // The cap of 1.0 means small pictures are never enlarged. For 8000 x 6000 the scale is 2048 /
    // 8000 = 0.256, which gives 2048 x 1536. For a strip of 20000 x 3 the height rounds to 0, and
    // the lower bound of 1 keeps the target valid.
    const double scale = std::min(1.0, double(maxPictureSide) / std::max(size.width(), size.height()));
    const QSize target(std::max(1, int(std::round(size.width() * scale))),
                       std::max(1, int(std::round(size.height() * scale))));
    // Decoders that can (JPEG) decode straight at the target size instead of the full picture.
    if (target != size) reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) throw Exception(reader.errorString());
    // Covers a reader that returned some other size than the one requested.
    if (image.size() != target) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer sink(&png);
    sink.open(QIODevice::WriteOnly);
    image.save(&sink, "PNG");
    if (png.isEmpty()) throw WallpaperFormatException(QStringLiteral("Não foi possível ler a imagem."));
    return png;
}

ChatWallpaperPreference::ChatWallpaperPreference(std::shared_ptr<platform::Preferences> preferences,
                                                 QString apiBaseUrl, QString userId, QString applicationSupportFolder,
                                                 std::function<state::KeepAliveLink()> keepAlive, QObject* parent)
    : state::Controller<ChatWallpaper>(ChatWallpaper{}, parent),
      _preferences(std::move(preferences)),
      _keyHash(wallpaperAccountHash(apiBaseUrl, userId)),
      _applicationSupportFolder(std::move(applicationSupportFolder)),
      _keepAlive(std::move(keepAlive)) {
    // Runs up to its first suspension here and finishes later, so the object is observable with
    // the default theme style first. The members it reads are already initialised at this point.
    restore(QPointer<ChatWallpaperPreference>(this));
}

ChatWallpaperPreference::~ChatWallpaperPreference() = default;

QString ChatWallpaperPreference::preferenceKey() const {
    return QLatin1String(preferencePrefix) + _keyHash;
}

QString ChatWallpaperPreference::pictureFolder() const {
    return _applicationSupportFolder + QStringLiteral("/wallpapers/") + _keyHash;
}

std::optional<QString> ChatWallpaperPreference::resolve(const std::optional<QString>& stored) const {
    // A painted style's name such as "dunes" gives none, and so does a missing value; "image-"
    // followed by a matching id gives that file in pictureFolder().
    if (!stored || !privateNamePattern().match(*stored).hasMatch()) return std::nullopt;
    return pictureFolder() + QLatin1Char('/') + *stored + QStringLiteral(".png");
}

void ChatWallpaperPreference::dispose() {
    _disposed = true;
}

bool ChatWallpaperPreference::alive(const QPointer<ChatWallpaperPreference>& self) {
    // False both after destruction, when the QPointer has become null, and after dispose(), when
    // the object may still exist.
    return self && !self->_disposed;
}

void ChatWallpaperPreference::setBusy(bool busy) {
    if (_busy == busy) return;
    _busy = busy;
    emit busyChanged();
}

QCoro::Task<void> ChatWallpaperPreference::restore(QPointer<ChatWallpaperPreference> self) {
    // Remembered before suspending: if select() raises the counter from 0 to 1 meanwhile, the
    // comparison below fails and the older stored value does not overwrite the new choice.
    const int generation = self->_generation;
    co_await yieldToMicrotasks();
    if (!alive(self) || self->_generation != generation) co_return;
    try {
        const std::optional<QString> stored = self->_preferences->getString(self->preferenceKey());
        if (stored == QStringLiteral("neon")) {
            // Older builds had a neon wallpaper; the neon layout now draws its own picture.
            if (!self->_preferences->setString(self->preferenceKey(), QStringLiteral("theme"))) {
                qWarning() << "the old neon wallpaper could not be rewritten";
            }
        }
        // A picture's name is not a style name, so it becomes the theme style here and is replaced
        // below only if its file exists. A lost picture therefore falls back to the theme.
        ChatWallpaper restored{stored ? wallpaperStyleNamed(*stored).value_or(WallpaperStyle::theme)
                                      : WallpaperStyle::theme,
                               std::nullopt};
        if (const std::optional<QString> picture = self->resolve(stored); picture && QFileInfo::exists(*picture)) {
            restored = ChatWallpaper{WallpaperStyle::image, picture};
        }
        self->setState(std::move(restored));
    } catch (const std::exception& error) {
        // The state simply stays as it was, since nobody awaits this task.
        qWarning() << "the chat wallpaper could not be restored:" << error.what();
    }
}

async::Future<void> ChatWallpaperPreference::select(WallpaperStyle style, std::optional<QString> imagePath) {
    if (_busy || _disposed) return async::Future<void>::ready();
    // Set before the coroutine starts, so a second call returns at once instead of interleaving
    // with this one.
    setBusy(true);
    ++_generation;
    state::KeepAliveLink hold = _keepAlive ? _keepAlive() : state::KeepAliveLink{};
    return async::toFuture(run(QPointer<ChatWallpaperPreference>(this), std::move(hold), style, std::move(imagePath)));
}

QCoro::Task<void> ChatWallpaperPreference::run(QPointer<ChatWallpaperPreference> self, state::KeepAliveLink hold,
                                               WallpaperStyle style, std::optional<QString> imagePath) {
    // What the steps below need once the holder may be gone.
    const std::shared_ptr<platform::Preferences> preferences = self->_preferences;
    const QString key = self->preferenceKey();
    const QString folder = self->pictureFolder();
    std::optional<QString> written;
    // The failure is kept rather than passed on at once, so the clean-up after the try block runs
    // on success and failure alike.
    std::exception_ptr failure;
    try {
        co_await yieldToMicrotasks();
        std::optional<QString> previous;
        // Read before the new value is stored, since afterwards the old picture's name would be
        // lost. A painted style leaves it empty and nothing is deleted later.
        if (self) previous = self->resolve(preferences->getString(key));
        QString value = wallpaperStyleName(style);
        if (style == WallpaperStyle::image) {
            if (!imagePath) throw WallpaperFormatException(QStringLiteral("Escolha uma imagem."));
            const QByteArray png = normalizeWallpaperImage(*imagePath);
            // A holder released during the yield means no file is written and no preference
            // changed, and the selection then ends without an error.
            if (alive(self)) {
                value = writePicture(folder, png);
                written = folder + QLatin1Char('/') + value + QStringLiteral(".png");
            }
        }
        if (alive(self)) {
            // The picture is on disk before its name is stored, so the preference does not point
            // at a file yet to be written. If storing fails, the exception leads to the deletion
            // of the new file below.
            if (!preferences->setString(key, value)) {
                throw WallpaperStorageException(QStringLiteral("Falha ao salvar preferência."));
            }
            // Committed: from here on the new choice stays whatever happens.
            self->setState(ChatWallpaper{style, written});
            // Clearing this hands the file over to the stored preference; otherwise the clean-up
            // below would delete it.
            written.reset();
            if (previous) deleteOwnFile(*previous);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever was written and not committed goes, including when the holder went away.
    if (written) deleteOwnFile(*written);
    // Tests only existence, not disposal, so a disposed object that is still there also stops
    // being busy.
    if (self) self->setBusy(false);
    // Released after the last use of the holder, because this link is what kept its owner in
    // place.
    hold.close();
    if (failure) std::rethrow_exception(failure);
}

const state::Provider<std::function<QString()>> wallpaperDirectoryProvider{
    [](state::Ref& ref) -> std::function<QString()> {
        const std::shared_ptr<platform::FileLocations> locations = ref.watch(platform::fileLocationsProvider);
        // Hands out a function, so the folder is looked up when called; the captured pointer keeps
        // the locations object alive until then.
        return [locations] { return locations->applicationSupport(); };
    },
    {.name = QStringLiteral("wallpaperDirectory")}};

const state::ControllerFamily<ChatWallpaperPreference, QString> chatWallpaperProvider{
    [](state::Ref& ref, const QString& userId) {
        const config::AppEnvironment& environment = ref.watch(config::appEnvironmentProvider);
        const std::function<QString()> directory = ref.watch(wallpaperDirectoryProvider);
        auto preference = std::make_unique<ChatWallpaperPreference>(
            ref.watch(appearanceStorageProvider), environment.apiBaseUrl.toString(), userId, directory(),
            // The instance's Ref lives as long as the instance, and the preference no longer.
            [&ref] { return ref.keepAlive(); });
        // Only sets the flag that alive() tests, so a coroutine still suspended stops before it
        // publishes or stores anything.
        ref.onDispose([preference = preference.get()] { preference->dispose(); });
        return preference;
    },
    {.name = QStringLiteral("chatWallpaper"), .autoDispose = true}};

}  // namespace trivalo::theme
