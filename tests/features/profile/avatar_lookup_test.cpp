/*
 * Checks how avatar requests are built and how a lookup answers them from memory, disk or the
 * server. avatarRequestFor turns an address, a session scope and the cache settings into a
 * request, and the fixture starts a lookup on it with a cache, a fake repository and a clock
 * pumped by hand. The lookup gets its scope and repository through callbacks, so a test can change
 * the session while a download waits. Outcomes are read from the lookup's state, the download
 * count and the cache's two levels.
 */
#include "features/profile/application/avatar_lookup.h"

#include "avatar_cache_fixture.h"
#include "avatar_images.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace trivalo::profile {
namespace {

using testing::AvatarCacheFixture;
using testing::FakeAvatarRepository;
using Status = AvatarLookupState::Status;

const QUrl api(QStringLiteral("https://api.example.test"));
const QString env(64, u'e');
const QString url = QStringLiteral("/api/v1/users/alice/avatar");

struct LookupFixture : AvatarCacheFixture {
    // Aliasing constructor with an empty owner: the pointer is usable but owns nothing, so
    // dropping the last copy never deletes the fixture's own cache.
    std::shared_ptr<AvatarImageCache> shared{std::shared_ptr<AvatarImageCache>(), &cache};
    std::shared_ptr<FakeAvatarRepository> repository = std::make_shared<FakeAvatarRepository>();
    std::optional<AvatarSessionScope> scope = AvatarSessionScope{QStringLiteral("alice"), 3, true};

    // The result is dereferenced, so `scope` must hold a session here; without one
    // avatarRequestFor answers nullopt. Tests that go on to use the cache key rely on the default
    // arguments, because a downloading full view gets no key.
    AvatarRequest request(bool allowDownload = true, bool fullView = false) {
        return *avatarRequestFor(url, 0, allowDownload, fullView, scope, true, env, api);
    }
    // Both lambdas capture the fixture, so a lookup has to be destroyed before it. The pump runs
    // the work that is ready, which leaves the lookup either answered or waiting for the
    // repository.
    std::unique_ptr<AvatarLookup> start(const AvatarRequest& r) {
        auto lookup = std::make_unique<AvatarLookup>(
            r, AvatarLookup::Dependencies{shared, [this] { return scope; }, [this] { return repository; }});
        lookup->start();
        clock.pump();
        return lookup;
    }
};

const AvatarImageData picture{testing::imageBytes("png"), QStringLiteral("image/png")};

TEST(AvatarLookup, ViewsAskForTheRightRequest) {
    const std::optional<AvatarSessionScope> scope = AvatarSessionScope{QStringLiteral("alice"), 3, true};
    struct Case {
        const char* name;
        QString url;
        bool allowDownload, fullView, cacheEnabled;
        std::optional<AvatarSessionScope> scope;
        bool requested, keyed;
    };
    const Case cases[] = {
        {"circle", QStringLiteral(" /a.png "), true, false, true, scope, true, true},
        {"blank address", QStringLiteral("  "), true, false, true, scope, false, false},
        {"no session", QStringLiteral("/a.png"), true, false, true, std::nullopt, false, false},
        {"refused address", QStringLiteral("https://other.test/a.png"), true, false, true, scope, false, false},
        {"downloading full view skips the caches", QStringLiteral("/a.png"), true, true, true, scope, true, false},
        {"cache-only full view", QStringLiteral("/a.png"), false, true, true, scope, true, true},
        {"caches off", QStringLiteral("/a.png"), true, false, false, scope, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = avatarRequestFor(c.url, 0, c.allowDownload, c.fullView, c.scope, c.cacheEnabled, env, api);
        ASSERT_EQ(request.has_value(), c.requested);
        if (request) {
            EXPECT_EQ(request->url, c.url.trimmed());
            EXPECT_EQ(request->cacheKey.has_value(), c.keyed);
        }
    }
}

// No lookup is started: the default state has no answer yet, so the image can only come from the
// memory level the write filled.
TEST(AvatarLookup, AMemoryHitShowsBeforeTheLookupAnswers) {
    LookupFixture f;
    const AvatarRequest r = f.request();
    f.settle(f.cache.write(*r.cacheKey, picture, [] { return true; }));
    const auto shown = avatarImageToShow(AvatarLookupState{}, r, f.cache);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->bytes, picture.bytes);
}

TEST(AvatarLookup, DownloadsOnceAndFillsTheCache) {
    LookupFixture f;
    const AvatarRequest r = f.request();
    auto lookup = f.start(r);
    ASSERT_EQ(f.repository->downloads, 1);
    f.repository->answer.complete(picture);
    f.clock.pump();
    EXPECT_EQ(lookup->state().status, Status::found);
    EXPECT_TRUE(QFileInfo::exists(f.entryPath(*r.cacheKey)));

    // The next lookup finds it without the server.
    auto again = f.start(r);
    EXPECT_EQ(again->state().status, Status::found);
    EXPECT_EQ(f.repository->downloads, 1);
}

TEST(AvatarLookup, ARestoringSessionShowsCachedPicturesButNeverDownloads) {
    LookupFixture f;
    f.scope = AvatarSessionScope{QStringLiteral("alice"), 3, false};
    const AvatarRequest cached = f.request();
    f.settle(f.cache.write(*cached.cacheKey, picture, [] { return true; }));
    // Emptying memory leaves the disk entry as the only source, so `found` below proves that a
    // scope that is not live may still read from disk.
    f.cache.clearMemory();
    EXPECT_EQ(f.start(cached)->state().status, Status::found);

    const AvatarRequest missing = *avatarRequestFor(QStringLiteral("/b.png"), 0, true, false, f.scope, true, env, api);
    EXPECT_EQ(f.start(missing)->state().status, Status::nothing);
    EXPECT_EQ(f.repository->downloads, 0);
}

// The request, with its key, is made while alice is signed in. The scope is dropped before the
// download completes, so the late answer must be discarded by looking at the scope again, not at
// the one the lookup started with.
TEST(AvatarLookup, SigningOutMidDownloadShowsAndWritesNothing) {
    LookupFixture f;
    const AvatarRequest r = f.request();
    auto lookup = f.start(r);
    f.scope.reset();
    f.repository->answer.complete(picture);
    f.clock.pump();
    EXPECT_EQ(lookup->state().status, Status::nothing);
    EXPECT_FALSE(lookup->state().image);
    EXPECT_FALSE(QFileInfo::exists(f.entryPath(*r.cacheKey)));
    EXPECT_FALSE(f.cache.peek(*r.cacheKey));
}

TEST(AvatarLookup, UndrawableBytesAreEvictedEverywhere) {
    LookupFixture f;
    const AvatarRequest r = f.request();
    const AvatarImageData broken{QByteArrayLiteral("\x89PNG not really"), QStringLiteral("image/png")};
    f.settle(f.cache.write(*r.cacheKey, broken, [] { return true; }));
    EXPECT_FALSE(drawableAvatar(broken, r, f.cache));
    // The refusal is immediate, but the entry is checked only after the pump, once the queued
    // eviction work has run.
    f.clock.pump();
    EXPECT_FALSE(f.cache.peek(*r.cacheKey));
    EXPECT_FALSE(QFileInfo::exists(f.entryPath(*r.cacheKey)));
    EXPECT_TRUE(drawableAvatar(picture, r, f.cache));
}

}  // namespace
}  // namespace trivalo::profile
