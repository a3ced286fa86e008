#pragma once

#include "core/async/completer.h"
#include "features/profile/data/avatar_image_cache.h"
#include "features/profile/data/remote_avatar_repository.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace trivalo::profile::testing {

// A cache over a fresh application-support folder, on a fake clock that starts at the real time
// (entry files carry real modification times, and reads stamp them with the clock's).
struct AvatarCacheFixture {
    QTemporaryDir support;
    async::FakeClock clock{QDateTime::currentDateTimeUtc()};
    AvatarImageCache cache{support.path(), clock};

    QString folder() const { return QDir(support.path()).filePath(AvatarImageCache::folderName); }
    QString entryPath(const QString& key) const { return folder() + u'/' + key + QStringLiteral(".avatar"); }

    // Lets the disk queue run; answers the future's value (its error is thrown).
    template <class T>
    T settle(async::Future<T> future) {
        clock.pump();
        EXPECT_TRUE(future.isCompleted());
        std::optional<async::detail::Stored<T>> value;
        std::exception_ptr error;
        future.then(
            [&](const auto&... result) {
                if constexpr (sizeof...(result) == 1) value.emplace(result...);
                else value.emplace();
            },
            [&](std::exception_ptr e) { error = e; });
        clock.pump();
        if (error) std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>) return std::move(*value);
    }

    // Puts an entry file straight on disk, modified `ageSeconds` ago.
    void plant(const QString& key, const AvatarImageData& image, int ageSeconds) {
        QDir().mkpath(folder());
        QFile file(entryPath(key));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(AvatarImageCache::encodeEntry(image));
        file.flush();  // before the stamp: writing moves the modification time
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                     QFileDevice::FileModificationTime));
    }
};

// Downloads wait until the test answers them (every waiting download gets the same answer).
class FakeAvatarRepository final : public AvatarRepository {
public:
    QCoro::Task<AvatarImageData> downloadAvatar(QString) override {
        ++downloads;
        auto pending = answer.future();
        co_return co_await pending;
    }
    QCoro::Task<Profile> uploadAvatar(QString) override { co_return Profile{}; }
    QCoro::Task<Profile> deleteAvatar() override { co_return Profile{}; }

    int downloads = 0;
    async::Completer<AvatarImageData> answer;
};

inline QString keyOf(int n) { return QStringLiteral("%1").arg(n, 64, 16, QLatin1Char('0')); }

inline AvatarImageData png(QByteArray bytes = QByteArrayLiteral("\x89PNG-bytes")) {
    return {std::move(bytes), QStringLiteral("image/png")};
}

}  // namespace trivalo::profile::testing
