/*
 * Tests what an avatar view shows from its first frame to the end of its lookup. A model turns its
 * inputs and the session scope into a request, equal requests share one provider, and that
 * provider looks in the caches and downloads where it may. The harness supplies the container, the
 * scope, a fake clock and a repository whose downloads wait for the test's answer. Faces read
 * before the clock is pumped are those of the first frame; those read after it show what the
 * lookup has found.
 */
#include "features/profile/avatar_view/authenticated_avatar_model.h"

#include "avatar_view_harness.h"
#include "features/profile/data/avatar_exception.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace trivalo::profile {
namespace {

using Face = AuthenticatedAvatarModel::Face;
using testing::AvatarViewHarness;
using testing::pngPicture;

const QString url = QStringLiteral("/api/v1/users/bob/avatar");

struct Inputs {
    // The qualified name is needed: inside the struct a plain url would mean the member itself,
    // not the constant above.
    QString url = ::trivalo::profile::url;
    bool fullView = false;
    bool allowDownload = true;
    int revision = 0;
};

// A view as QML makes it: every input set before the first request.
std::unique_ptr<AuthenticatedAvatarModel> view(AvatarViewHarness& h, const Inputs& inputs = {}) {
    auto model = std::make_unique<AuthenticatedAvatarModel>(h.container.get());
    model->classBegin();
    model->setAvatarUrl(inputs.url);
    model->setFullView(inputs.fullView);
    model->setAllowDownload(inputs.allowDownload);
    model->setRevision(inputs.revision);
    model->componentComplete();
    return model;
}

TEST(AuthenticatedAvatarModel, ShowsEachStageOfTheLookup) {
    enum class Answer { none, picture, failure };
    // The two scopes differ only in their last flag. With it false the session is still being
    // restored, and a lookup then ends without a download.
    const AvatarSessionScope live{QStringLiteral("alice"), 3, true};
    const AvatarSessionScope restoring{QStringLiteral("alice"), 3, false};
    struct Case {
        const char* name;
        Inputs inputs;
        bool cacheEnabled;
        std::optional<AvatarSessionScope> scope;
        Face first;  // in the view's first frame
        int downloads;
        Answer answer;
        Face last;
    };
    // A circle falls back to Person, a full view to Unavailable. While loading, a circle with
    // caches shows plain Person and one without them shows PersonLoading. Blank and refused
    // addresses and a missing session give a circle the placeholder and start no download.
    const Case cases[] = {
        {"blank address", {QStringLiteral("  ")}, true, live, Face::Placeholder, 0, Answer::none, Face::Placeholder},
        {"no session", {}, true, std::nullopt, Face::Placeholder, 0, Answer::none, Face::Placeholder},
        {"refused address", {QStringLiteral("https://elsewhere.test/a.png")}, true, live, Face::Placeholder, 0,
         Answer::none, Face::Placeholder},
        {"circle downloads under a cache key", {}, true, live, Face::Person, 1, Answer::picture, Face::Picture},
        {"circle without caches shows the ring", {}, false, live, Face::PersonLoading, 1, Answer::picture, Face::Picture},
        {"circle download fails", {}, true, live, Face::Person, 1, Answer::failure, Face::Person},
        {"circle of a restoring session finds nothing", {}, true, restoring, Face::Person, 0, Answer::none, Face::Person},
        {"full view downloads", {url, true}, true, live, Face::Loading, 1, Answer::picture, Face::Picture},
        {"full view download fails", {url, true}, true, live, Face::Loading, 1, Answer::failure, Face::Unavailable},
        {"full view without address", {QString(), true}, true, live, Face::Unavailable, 0, Answer::none,
         Face::Unavailable},
        {"cache-only full view finds nothing", {url, true, false}, true, live, Face::Loading, 0, Answer::none,
         Face::Unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A harness per case, because the download count and the pending answer both live in its
        // repository. The scope is set before the view is made, so that the first frame already
        // belongs to that session.
        AvatarViewHarness h(c.cacheEnabled);
        h.setScope(c.scope);
        auto model = view(h, c.inputs);
        EXPECT_EQ(model->face(), c.first);
        h.clock.pump();
        EXPECT_EQ(h.repository->downloads, c.downloads);
        // Cases marked none leave the repository unanswered; they expect zero downloads, so
        // nothing is waiting.
        if (c.answer == Answer::picture) h.repository->answer.complete(pngPicture(12));
        if (c.answer == Answer::failure)
            h.repository->answer.completeError(std::make_exception_ptr(AvatarException(avatar_texts::loadFailed)));
        h.clock.pump();
        EXPECT_EQ(model->face(), c.last);
        // The image is set for the Picture face and null for each other one, so a failed or
        // refused lookup leaves no old picture behind.
        EXPECT_EQ(model->image().isNull(), c.last != Face::Picture);
        if (c.last == Face::Picture) EXPECT_EQ(model->image().size(), QSize(12, 12));
    }
}

// A picture held in memory is drawn before the lookup has run at all; a full view that may
// download never takes it from the caches, it asks the server every time.
TEST(AuthenticatedAvatarModel, AMemoryHitShowsInTheFirstFrame) {
    AvatarViewHarness h;
    // Placed in the cache before the view exists, which is why no pump is needed before the face
    // is read.
    h.cachePicture(url, pngPicture(10));
    auto circle = view(h);
    EXPECT_EQ(circle->face(), Face::Picture);
    EXPECT_EQ(circle->image().size(), QSize(10, 10));

    auto full = view(h, {url, true});
    EXPECT_EQ(full->face(), Face::Loading);
    h.clock.pump();
    EXPECT_EQ(h.repository->downloads, 1);
    // The full view's download is still unanswered here, and starting it must not disturb the
    // circle that already has its picture.
    EXPECT_EQ(circle->face(), Face::Picture);
}

// One person shown in several places (at whatever sizes: the size is not part of a request) is
// looked up and downloaded once; the lookup goes with its last view, and what it still receives
// then is neither shown nor cached.
TEST(AuthenticatedAvatarModel, EqualRequestsShareOneLookupThatGoesWithItsLastView) {
    AvatarViewHarness h;
    auto small = view(h);
    auto large = view(h);
    // Differs from the other two only in its revision, which makes it a separate request: one
    // download for the shared pair and one for this view give 2.
    auto otherRevision = view(h, {url, false, true, 1});
    h.clock.pump();
    EXPECT_EQ(h.repository->downloads, 2);
    ASSERT_TRUE(small->request() && otherRevision->request());
    // Copied, because the views it comes from are destroyed below while the request is still
    // needed to ask for its provider and cache key.
    const AvatarRequest shared = *small->request();
    EXPECT_EQ(*large->request(), shared);
    EXPECT_TRUE(h.container->holds(authenticatedAvatarProvider(shared)));

    // One of the two sharing views is left, so the provider has to stay; it goes when the second
    // is reset.
    small.reset();
    EXPECT_TRUE(h.container->holds(authenticatedAvatarProvider(shared)));
    large.reset();
    EXPECT_FALSE(h.container->holds(authenticatedAvatarProvider(shared)));

    // This one answer reaches both waiting downloads. The abandoned lookup must drop it, while the
    // other revision caches and shows it.
    h.repository->answer.complete(pngPicture());
    h.clock.pump();
    EXPECT_FALSE(h.cache().peek(*shared.cacheKey));
    EXPECT_TRUE(h.cache().peek(*otherRevision->request()->cacheKey));
    EXPECT_EQ(otherRevision->face(), Face::Picture);
}

TEST(AuthenticatedAvatarModel, UndrawableBytesAreEvictedAndFallBack) {
    AvatarViewHarness h;
    auto circle = view(h);
    h.clock.pump();
    // The data opens with the PNG signature and is declared as PNG, so it can pass for a picture
    // until something tries to decode it.
    h.repository->answer.complete({QByteArrayLiteral("\x89PNG\r\n\x1a\n but nothing drawable"), QStringLiteral("image/png")});
    h.clock.pump();
    EXPECT_EQ(circle->face(), Face::Person);
    const QString key = *circle->request()->cacheKey;
    EXPECT_FALSE(h.cache().peek(key));
    // Memory and disk are checked separately: a file left behind would bring the broken bytes back
    // on a later lookup.
    const QDir folder(QDir(h.container->read(platform::fileLocationsProvider)->applicationSupport())
                          .filePath(AvatarImageCache::folderName));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(key + QStringLiteral(".avatar"))));

    // A cache-only full view of the same picture finds nothing left to show.
    auto full = view(h, {url, true, false});
    // Downloading is not allowed for this view, so Unavailable means that neither cache still had
    // the entry.
    h.clock.pump();
    EXPECT_EQ(full->face(), Face::Unavailable);
}

TEST(AuthenticatedAvatarModel, ASignOutMidDownloadShowsAndKeepsNothing) {
    AvatarViewHarness h;
    auto circle = view(h);
    h.clock.pump();
    // Taken before the sign-out, since the view's own request changes with the scope and the old
    // cache key is needed afterwards.
    const AvatarRequest before = *circle->request();
    h.setScope(std::nullopt);
    // No pump in between: the picture's place is cleared in the same step as the sign-out, not
    // when the lookup next runs.
    EXPECT_EQ(circle->face(), Face::Placeholder);
    // The download began under the old session and is answered after it ended; its bytes may be
    // neither shown nor put in the cache.
    h.repository->answer.complete(pngPicture());
    h.clock.pump();
    EXPECT_EQ(circle->face(), Face::Placeholder);
    EXPECT_FALSE(h.cache().peek(*before.cacheKey));

    // The next session asks again for itself.
    h.repository->answer = {};
    // The user is the same, but 4 in place of 3 makes it another session and so another request.
    // The completer was renewed first, because the old one already holds an answer and the new
    // download would not have to wait.
    h.setScope(AvatarSessionScope{QStringLiteral("alice"), 4, true});
    h.clock.pump();
    EXPECT_EQ(h.repository->downloads, 2);
    EXPECT_NE(*circle->request(), before);
    h.repository->answer.complete(pngPicture());
    h.clock.pump();
    EXPECT_EQ(circle->face(), Face::Picture);
}

}  // namespace
}  // namespace trivalo::profile
