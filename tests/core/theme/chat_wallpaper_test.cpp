/*
 * Exercises the chat wallpaper from a chosen file to its stored form, using real files in a
 * temporary folder and a fake preference store. A preference restores its entry when the clock is
 * pumped; a selection normalises the picture, stores it in the account's folder, writes the entry
 * and then removes the previous picture. The tests compare state, entry and folder together,
 * because a failed or abandoned selection must leave all three as they were. Later tests run the
 * same steps through providers, where a running selection keeps its preference alive and the API
 * base separates accounts.
 */
#include "core/config/app_environment_providers.h"
#include "core/state/provider_container.h"
#include "core/theme/appearance_providers.h"
#include "core/theme/chat_wallpaper.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>
#include <optional>
#include <vector>

namespace trivalo::theme {
namespace {

const QString apiBase = QStringLiteral("https://api.example");
const QString userId = QStringLiteral("u1");
const QString uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// Encodes in memory, so a test can choose the file format, pad the bytes or write them out itself.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage picture(int width, int height) {
    // This format has no alpha channel, so one picture serves for both JPEG and PNG. The
    // constructor leaves the pixels uninitialised, which is why they are filled next.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    return image;
}

// The checksum PNG requires on each chunk, computed bit by bit instead of with a table. A decoder
// may reject a chunk with a wrong one, and the test would then fail for another reason than the
// one it is about.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast matters where char is signed: 0x89 would otherwise widen to 0xffffff89 and
        // disturb the upper 24 bits.
        crc ^= quint8(byte);
        // The subtraction turns the lowest bit into a mask: 1 becomes all ones and applies the
        // polynomial, 0 stays zero and leaves just the shift.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data; a 13-byte header thus gives a chunk of 4 + 4 + 13 + 4 = 25 bytes.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray body = QByteArray(type) + data;
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += body;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(body), crc.data());
    return chunk + crc;
}

// A PNG that announces a size but holds no real pixels: enough for the pixel limit, which reads
// only the header, without drawing a picture of 64 megapixels.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
    // Width and height take the first eight bytes, big-endian. The last three stay zero, which
    // selects PNG's standard compression and filter methods and no interlacing.
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8;  // bit depth
    header[9] = 2;  // RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray("\x78\x9c", 2)) +
           pngChunk("IEND", {});
}

// One account's wallpaper environment. The store and the folder belong to the fixture, so several
// preferences or containers can work on the same data, and the temporary folder is deleted with
// it. Tests declare the fixture first, so that objects using it are destroyed before it.
struct WallpaperFixture {
    async::FakeClock clock;
    QTemporaryDir folder;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    int pictures = 0;

    // Each call makes a fresh holder over the same store and folder. The restore has not run when
    // it returns; the clock has to be pumped for that.
    std::unique_ptr<ChatWallpaperPreference> preference(const QString& base = apiBase) {
        return std::make_unique<ChatWallpaperPreference>(preferences, base, userId, folder.path());
    }
    // Built from the default base, so this and the folder below do not describe an account under
    // another base.
    QString key() const { return QStringLiteral("chat-wallpaper-v1:") + wallpaperAccountHash(apiBase, userId); }
    // The folder carries the same account hash as the key, which ties the entry and its picture
    // together.
    QString pictureFolder() const { return folder.path() + QStringLiteral("/wallpapers/") + wallpaperAccountHash(apiBase, userId); }
    std::optional<QString> stored() const { return preferences->getString(key()); }

    QString file(const QByteArray& bytes) {
        // The counter gives each chosen file a name of its own, so a second choice does not
        // overwrite the first one's source. These files lie beside the wallpapers folder and are
        // not counted as stored pictures.
        const QString path = folder.filePath(QStringLiteral("chosen-%1").arg(++pictures));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // The file is closed, and its bytes flushed, when it goes out of scope on return.
        return path;
    }
    QString pictureFile(int width = 40, int height = 30) { return file(encoded(picture(width, height), "PNG")); }

    // The files in the account's picture folder, as full paths.
    QStringList storedPictures(const QString& where) const {
        // A folder that does not exist yields an empty list, so "no pictures" holds whether it was
        // emptied or never created.
        QStringList paths;
        for (const QString& name : QDir(where).entryList(QDir::Files)) paths << where + QLatin1Char('/') + name;
        return paths;
    }
    QStringList storedPictures() const { return storedPictures(pictureFolder()); }

    // Runs a selection to its end; the error's message, if it failed.
    std::optional<QString> choose(ChatWallpaperPreference& preference, WallpaperStyle style,
                                  std::optional<QString> path = std::nullopt) {
        std::optional<QString> failure;
        // The callbacks run during the pump below, while the captured local still exists; the pump
        // must therefore stay before the return.
        preference.select(style, std::move(path)).then([] {}, [&failure](std::exception_ptr error) {
            try {
                // An exception_ptr can be inspected only by rethrowing it. Errors outside the
                // Exception family are not caught here.
                std::rethrow_exception(error);
            } catch (const Exception& e) {
                failure = e.message();
            }
        });
        clock.pump();
        return failure;
    }
};

TEST(ChatWallpaperTest, TheAccountHashIsTheDigestOfTheBaseAndUserAsCompactJson) {
    // sha256 of ["https://api.example","u1"]
    EXPECT_EQ(wallpaperAccountHash(apiBase, userId),
              QStringLiteral("627d2f1fad938066b80e76c8abc061d631209b5798e43341590d4ae80912e851"));
    // The user is the same in both, so the base alone must be enough to change the hash.
    EXPECT_NE(wallpaperAccountHash(QStringLiteral("https://other.example"), userId), wallpaperAccountHash(apiBase, userId));
}

// Each row gets its own store and folder. Most unusable values fall back to the theme on screen
// but remain stored as they were; the old neon name is the one text that is rewritten.
TEST(ChatWallpaperTest, RestoresEveryStoredForm) {
    struct Case {
        const char* name;
        // A general value rather than a text, because one row stores a bool.
        std::optional<platform::PreferenceValue> stored;
        bool pictureExists;  // a file for the stored name is in the account's folder
        WallpaperStyle expected;
        // Read back as text, so the bool row expects nothing here even though its entry was never
        // replaced.
        std::optional<QString> storedAfter;
    };
    const QString picture = QStringLiteral("image-") + uuid;
    // The same id in capitals, which the restore must refuse although a file with exactly that
    // name exists.
    const QString upper = QStringLiteral("image-") + uuid.toUpper();
    const std::vector<Case> cases{
        {"nothing stored", std::nullopt, false, WallpaperStyle::theme, std::nullopt},
        {"theme", QStringLiteral("theme"), false, WallpaperStyle::theme, QStringLiteral("theme")},
        {"plain", QStringLiteral("plain"), false, WallpaperStyle::plain, QStringLiteral("plain")},
        {"dunes", QStringLiteral("dunes"), false, WallpaperStyle::dunes, QStringLiteral("dunes")},
        {"tide", QStringLiteral("tide"), false, WallpaperStyle::tide, QStringLiteral("tide")},
        {"ridge", QStringLiteral("ridge"), false, WallpaperStyle::ridge, QStringLiteral("ridge")},
        {"grove", QStringLiteral("grove"), false, WallpaperStyle::grove, QStringLiteral("grove")},
        {"constellation", QStringLiteral("constellation"), false, WallpaperStyle::constellation,
         QStringLiteral("constellation")},
        {"arches", QStringLiteral("arches"), false, WallpaperStyle::arches, QStringLiteral("arches")},
        {"old neon is rewritten", QStringLiteral("neon"), false, WallpaperStyle::theme, QStringLiteral("theme")},
        {"a name in another case", QStringLiteral("Dunes"), false, WallpaperStyle::theme, QStringLiteral("Dunes")},
        {"image by name", QStringLiteral("image"), false, WallpaperStyle::theme, QStringLiteral("image")},
        {"a stored picture", picture, true, WallpaperStyle::image, picture},
        {"a picture deleted outside the app", picture, false, WallpaperStyle::theme, picture},
        {"upper-case hex", upper, true, WallpaperStyle::theme, upper},
        {"35 characters", picture.chopped(1), true, WallpaperStyle::theme, picture.chopped(1)},
        {"37 characters", picture + QLatin1Char('0'), true, WallpaperStyle::theme, picture + QLatin1Char('0')},
        {"not a text", platform::PreferenceValue(true), false, WallpaperStyle::theme, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WallpaperFixture f;
        if (c.stored) {
            ASSERT_TRUE(f.preferences->setValue(f.key(), *c.stored));
        }
        std::optional<QString> file;
        if (c.pictureExists) {
            // Throws if the stored value is not a text, so a row with a picture has to store one.
            const QString name = std::get<QString>(*c.stored);
            ASSERT_TRUE(QDir().mkpath(f.pictureFolder()));
            file = f.pictureFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
            // An empty file is enough: the restore is expected to accept a picture by its name and
            // presence, without decoding it.
            QFile(file.value()).open(QIODevice::WriteOnly);
        }
        auto preference = f.preference();
        EXPECT_EQ(preference->state(), ChatWallpaper{}) << "the default shows until the restore ran";
        f.clock.pump();
        EXPECT_EQ(preference->state().style, c.expected);
        // A path belongs to the image style alone. Rows where a file exists but the name is
        // refused must show no path either.
        EXPECT_EQ(preference->state().imageFile, c.expected == WallpaperStyle::image ? file : std::nullopt);
        EXPECT_EQ(f.stored(), c.storedAfter);
        if (file) EXPECT_TRUE(QFile::exists(*file)) << "a restore never touches a picture";
    }
}

TEST(ChatWallpaperTest, ASelectionOvertakesASlowerRestore) {
    WallpaperFixture f;
    ASSERT_TRUE(f.preferences->setString(f.key(), QStringLiteral("neon")));
    auto preference = f.preference();
    // Called before the clock is pumped, so the restore of "neon" is still pending. Were it to go
    // on afterwards, it would put "theme" over the new entry.
    preference->select(WallpaperStyle::ridge);
    f.clock.pump();
    EXPECT_EQ(preference->state().style, WallpaperStyle::ridge);
    EXPECT_EQ(f.stored(), QStringLiteral("ridge")) << "the overtaken restore rewrites nothing";
}

TEST(ChatWallpaperTest, SelectionsStoreThePictureAndDeleteTheOldOneOnlyOnceCommitted) {
    // The kind of error a row expects; decoder stands for an Exception that is neither a format
    // nor a storage error.
    enum class Failure { none, format, storage, decoder };
    struct Choice {
        WallpaperStyle style;
        // Defaults to none, so a row can name just the style, as in {WallpaperStyle::dunes}.
        enum { none, valid, garbage } picture = none;
    };
    struct Case {
        const char* name;
        // Choices that must succeed first; they leave the state that a failing last choice has to
        // preserve.
        std::vector<Choice> before;
        Choice last;
        bool refuseWrite;
        Failure failure;
        const char* message;
    };
    const Choice image{WallpaperStyle::image, Choice::valid};
    const std::vector<Case> cases{
        {"a painted style", {}, {WallpaperStyle::dunes}, false, Failure::none, nullptr},
        {"a picture", {}, image, false, Failure::none, nullptr},
        {"picture A then B keeps only B", {image}, image, false, Failure::none, nullptr},
        {"a picture then dunes empties the folder", {image}, {WallpaperStyle::dunes}, false, Failure::none, nullptr},
        {"a refused write of a picture keeps only A", {image}, image, true, Failure::storage,
         "Falha ao salvar preferência."},
        {"a refused write of a style keeps A", {image}, {WallpaperStyle::grove}, true, Failure::storage,
         "Falha ao salvar preferência."},
        {"a picture without a file", {{WallpaperStyle::tide}}, {WallpaperStyle::image}, false, Failure::format,
         "Escolha uma imagem."},
        {"a picture that cannot be decoded keeps A", {image}, {WallpaperStyle::image, Choice::garbage}, false,
         Failure::decoder, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WallpaperFixture f;
        auto preference = f.preference();
        f.clock.pump();
        const auto pathFor = [&f](const Choice& choice) -> std::optional<QString> {
            // Wider than the 2048 limit on purpose, so the stored picture shows whether it was
            // scaled: 300 * 2048 / 2100 = 292.57, rounded to 293.
            if (choice.picture == Choice::valid) return f.pictureFile(2100, 300);
            if (choice.picture == Choice::garbage) return f.file("not a picture at all");
            return std::nullopt;
        };
        for (const Choice& choice : c.before) ASSERT_EQ(f.choose(*preference, choice.style, pathFor(choice)), std::nullopt);
        // State, entry and folder are recorded after the earlier choices and before the last one,
        // for the comparison at the end.
        const ChatWallpaper previous = preference->state();
        const std::optional<QString> previousStored = f.stored();
        const QStringList previousPictures = f.storedPictures();

        // Armed only now, because it refuses the next write and an earlier choice would otherwise
        // use it up.
        if (c.refuseWrite) f.preferences->failNextWrite();
        std::exception_ptr error;
        preference->select(c.last.style, pathFor(c.last)).then([] {}, [&error](std::exception_ptr e) { error = e; });
        // Busy has to be true as soon as select returns, before any clock work, since that is what
        // makes a second selection be ignored.
        EXPECT_TRUE(preference->busy());
        f.clock.pump();
        EXPECT_FALSE(preference->busy());

        if (c.failure == Failure::none) {
            ASSERT_FALSE(error);
            EXPECT_EQ(preference->state().style, c.last.style);
            if (c.last.style == WallpaperStyle::image) {
                const QString stored = f.stored().value();
                // Comparing the whole list proves two things: the entry names the new file without
                // its extension, and the picture chosen before it is gone.
                EXPECT_EQ(f.storedPictures(), QStringList{f.pictureFolder() + QLatin1Char('/') + stored + ".png"});
                EXPECT_EQ(preference->state().imageFile, f.storedPictures().value(0));
                EXPECT_EQ(QImageReader(f.storedPictures().value(0)).size(), QSize(2048, 293));
            } else {
                EXPECT_EQ(f.stored(), wallpaperStyleName(c.last.style));
                EXPECT_EQ(f.storedPictures(), QStringList{});
            }
            continue;
        }
        ASSERT_TRUE(error);
        try {
            // Handlers are tried in order, so the two specific types must come before the general
            // one, which would otherwise take them all.
            std::rethrow_exception(error);
        } catch (const WallpaperFormatException& e) {
            EXPECT_EQ(c.failure, Failure::format);
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        } catch (const WallpaperStorageException& e) {
            EXPECT_EQ(c.failure, Failure::storage);
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        } catch (const Exception&) {
            EXPECT_EQ(c.failure, Failure::decoder);
        }
        // After a failure nothing may have moved: the old picture is still shown, still named by
        // the entry, and the only file left, with no trace of the new one.
        EXPECT_EQ(preference->state(), previous);
        EXPECT_EQ(f.stored(), previousStored);
        EXPECT_EQ(f.storedPictures(), previousPictures);
    }
}

TEST(ChatWallpaperTest, ASecondSelectionWhileOneRunsIsIgnored) {
    WallpaperFixture f;
    auto preference = f.preference();
    f.clock.pump();
    const auto first = preference->select(WallpaperStyle::image, f.pictureFile());
    const auto second = preference->select(WallpaperStyle::dunes);
    // The ignored call ends at once and without an error, so its caller cannot tell from the
    // result that dunes was dropped.
    EXPECT_TRUE(second.isCompleted() && !second.hasError());
    f.clock.pump();
    EXPECT_TRUE(first.isCompleted() && !first.hasError());
    EXPECT_EQ(preference->state().style, WallpaperStyle::image);
    // One file shows that the first selection ran through undisturbed; had dunes been applied
    // after it, the folder would be empty.
    EXPECT_EQ(f.storedPictures().size(), 1);
    // Once it ended, the next one runs.
    EXPECT_EQ(f.choose(*preference, WallpaperStyle::dunes), std::nullopt);
    EXPECT_EQ(f.stored(), QStringLiteral("dunes"));
}

TEST(ChatWallpaperTest, ASelectionOutlivingItsHolderWritesNothing) {
    for (const bool picture : {false, true}) {
        SCOPED_TRACE(picture ? "a picture" : "a style");
        WallpaperFixture f;
        ASSERT_TRUE(f.preferences->setString(f.key(), QStringLiteral("tide")));
        auto preference = f.preference();
        f.clock.pump();
        // Counted after the seeding and the restore, so that a write by the abandoned selection is
        // all that could change it.
        const int writes = f.preferences->writeCount();
        const auto running = picture ? preference->select(WallpaperStyle::image, f.pictureFile())
                                     : preference->select(WallpaperStyle::arches);
        // Falls between the start of the selection and the pump that would finish it, as when the
        // holder is released midway.
        preference->dispose();
        f.clock.pump();
        // Being abandoned is not an error: the future still completes, so a caller waiting on it
        // is not left hanging.
        EXPECT_TRUE(running.isCompleted() && !running.hasError());
        EXPECT_FALSE(preference->busy());
        EXPECT_EQ(preference->state().style, WallpaperStyle::tide);
        EXPECT_EQ(f.preferences->writeCount(), writes);
        EXPECT_EQ(f.storedPictures(), QStringList{});
        EXPECT_TRUE(preference->select(WallpaperStyle::dunes).isCompleted()) << "a disposed holder ignores selections";
    }
}

TEST(ChatWallpaperTest, NormalisesPicturesAroundEachLimit) {
    // 32 * 1024 * 1024 bytes, the largest file still accepted.
    constexpr qint64 limit = 33'554'432;
    struct Case {
        const char* name;
        // A function, so that the large pictures and 32 MiB buffers are made only when their row
        // runs, not all at once.
        std::function<QByteArray()> bytes;
        std::optional<QSize> stored;  // none: refused
        const char* message;          // the format error's text, or null for the decoder's own
    };
    const QByteArray small = encoded(picture(20, 10), "PNG");
    const auto padded = [small](qint64 size) {
        QByteArray bytes = small;
        // Padding raises the file size without changing the picture, so the rows around the byte
        // limit differ only in length.
        bytes.resize(size, '\0');  // a PNG reader stops at its end chunk
        return bytes;
    };
    // Scaling brings the longer side to 2048 and rounds the other: 3000 * 2048 / 4000 = 1536, 3 *
    // 2048 / 10000 = 0.61 gives 1, and 3 * 2048 / 4096 = 1.5 gives 2. For 8192x1 the result 0.25
    // would round to 0, so one pixel is kept. The pixel limit is inclusive: 8000 * 8000 is
    // 64,000,000, while 5213 * 12277 is 64,000,001.
    const std::vector<Case> cases{
        {"4000x3000 is scaled down", [] { return encoded(picture(4000, 3000), "JPEG"); }, QSize(2048, 1536), nullptr},
        {"1000x500 keeps its size", [] { return encoded(picture(1000, 500), "JPEG"); }, QSize(1000, 500), nullptr},
        {"10000x3 keeps a row", [] { return encoded(picture(10000, 3), "PNG"); }, QSize(2048, 1), nullptr},
        {"a half rounds away from zero", [] { return encoded(picture(4096, 3), "PNG"); }, QSize(2048, 2), nullptr},
        {"a tiny side stays one pixel", [] { return encoded(picture(8192, 1), "PNG"); }, QSize(2048, 1), nullptr},
        {"exactly 32 MiB", [&] { return padded(limit); }, QSize(20, 10), nullptr},
        {"one byte over 32 MiB", [&] { return padded(limit + 1); }, std::nullopt, "Escolha uma imagem de até 32 MB."},
        {"an empty file", [] { return QByteArray(); }, std::nullopt, "Escolha uma imagem de até 32 MB."},
        // Passes the pixel limit, then fails in the decoder: the header holds no pixels.
        {"exactly 64 megapixels", [] { return pngHeaderOnly(8000, 8000); }, std::nullopt, nullptr},
        {"one pixel over 64 megapixels", [] { return pngHeaderOnly(5213, 12277); }, std::nullopt,
         "Escolha uma imagem de até 64 megapixels."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WallpaperFixture f;
        const QString path = f.file(c.bytes());
        if (c.stored) {
            const QByteArray png = normalizeWallpaperImage(path);
            // The result is PNG for JPEG sources as well.
            EXPECT_TRUE(png.startsWith("\x89PNG"));
            QImage image;
            ASSERT_TRUE(image.loadFromData(png, "PNG"));
            EXPECT_EQ(image.size(), *c.stored);
            continue;
        }
        try {
            normalizeWallpaperImage(path);
            ADD_FAILURE() << "accepted";
        } catch (const WallpaperFormatException& e) {
            // A row without a message expects the decoder to fail, so the substitute text makes a
            // format error there a mismatch.
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message ? c.message : "(not a format error)"));
        } catch (const Exception& e) {
            // The reverse check: a row that names a format message must not end in some other
            // error.
            EXPECT_EQ(c.message, nullptr) << e.message().toStdString();
        }
    }
}

// Adds containers to the wallpaper fixture. They all use its store and folder and differ only in
// the API base, so a second container behaves like another server on the same device.
struct ProviderFixture : WallpaperFixture {
    std::unique_ptr<state::ProviderContainer> container(const QString& base = apiBase) {
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.apiBaseUrl = QUrl(base);
        // Copied into the lambda below, which therefore does not depend on the fixture itself.
        const QString path = folder.path();
        return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            state::overrideWithValue(appearanceStorageProvider, preferences),
            state::overrideWithValue(config::appEnvironmentProvider, environment),
            state::overrideWithValue(wallpaperDirectoryProvider, [path] { return path; }),
        });
    }
};

// Leaving the gallery while a choice is being stored used to release the account's preference and
// drop the choice without a word.
TEST(ChatWallpaperProviderTest, TheAccountsPreferenceLivesUntilARunningSelectionEnds) {
    ProviderFixture f;
    auto scope = f.container();
    const auto& member = chatWallpaperProvider(userId);
    auto watching = scope->listen(member, [](const auto&, const ChatWallpaper&) {});
    f.clock.pump();
    const auto running = scope->read(member.controller).select(WallpaperStyle::image, f.pictureFile());
    // Closes the only listener before the clock is pumped, so nothing but the running selection
    // can keep the preference alive.
    watching.close();
    EXPECT_TRUE(scope->holds(member));
    f.clock.pump();
    EXPECT_TRUE(running.isCompleted() && !running.hasError());
    EXPECT_EQ(f.storedPictures().size(), 1);
    // The entry holds the file's name without ".png", which shows that the choice was written in
    // full after the gallery was left.
    EXPECT_EQ(f.stored(), QFileInfo(f.storedPictures().value(0)).completeBaseName());
    EXPECT_FALSE(scope->holds(member)) << "released once the selection ended";

    // The next watcher restores what was stored.
    auto again = scope->listen(member, [](const auto&, const ChatWallpaper&) {});
    f.clock.pump();
    // The earlier preference was released, so this path can only come from the store and the
    // folder.
    EXPECT_EQ(scope->read(member).imageFile, f.storedPictures().value(0));
}

TEST(ChatWallpaperProviderTest, TheSameUserUnderTwoApiBasesHasTwoWallpapers) {
    ProviderFixture f;
    // Both containers use the same store, folder and user id; the base is the single difference
    // that keeps the two accounts apart.
    const QString otherBase = QStringLiteral("https://other.example");
    auto first = f.container();
    auto second = f.container(otherBase);
    const auto& member = chatWallpaperProvider(userId);
    auto watchFirst = first->listen(member, [](const auto&, const ChatWallpaper&) {});
    auto watchSecond = second->listen(member, [](const auto&, const ChatWallpaper&) {});
    f.clock.pump();
    EXPECT_EQ(f.choose(first->read(member.controller), WallpaperStyle::image, f.pictureFile()), std::nullopt);
    EXPECT_EQ(f.choose(second->read(member.controller), WallpaperStyle::image, f.pictureFile()), std::nullopt);
    const QString otherFolder =
        f.folder.path() + QStringLiteral("/wallpapers/") + wallpaperAccountHash(otherBase, userId);
    EXPECT_EQ(f.storedPictures().size(), 1);
    EXPECT_EQ(f.storedPictures(otherFolder).size(), 1);
    // Each side must point into its own folder; one file per folder alone would not show that the
    // paths are not swapped.
    EXPECT_EQ(first->read(member).imageFile, f.storedPictures().value(0));
    EXPECT_EQ(second->read(member).imageFile, f.storedPictures(otherFolder).value(0));

    // Changing to a painted style deletes that account's old picture, and the deletion must stay
    // within its own folder.
    EXPECT_EQ(f.choose(second->read(member.controller), WallpaperStyle::dunes), std::nullopt);
    EXPECT_EQ(f.storedPictures().size(), 1) << "the other account's picture stays";
    EXPECT_EQ(f.storedPictures(otherFolder), QStringList{});
}

}  // namespace
}  // namespace trivalo::theme
