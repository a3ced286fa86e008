/*
 * Tests the model behind the shared-content page with no QML: list and footer states, row texts,
 * picture tiles, storage lookups and the removal of local copies. The harness supplies a real
 * controller over held requests and a fake host, so each test asks, answers in a chosen order,
 * pumps the clock and then reads the rows. Held lookups are answered oldest first, which ties the
 * order of the inspect() calls to the order of the answers.
 */
#include "shared_content_page_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using Body = SharedContentPageModel::Body;
using Footer = SharedContentPageModel::Footer;

class SharedContentPageModelTest : public ::testing::Test {
protected:
    SharedContentPageHarness h;

    // An unknown id fails the test but does not stop it: the caller gets a static empty row, so
    // reading its fields stays valid. Tests fetch the row again after each step instead of keeping
    // the reference across a change.
    const SharedContentRow& row(const SharedContentPageModel& page, const QString& id) {
        for (const SharedContentRow& shown : page.rowItems()) {
            if (shown.id == id) return shown;
        }
        static const SharedContentRow none;
        ADD_FAILURE() << "no row " << id.toStdString();
        return none;
    }
};

// Both pages follow the same controller, so one answer or filter change reaches both, and they
// differ only in storage mode.
TEST_F(SharedContentPageModelTest, TheBodyFooterAndLayoutFollowTheList) {
    auto browsing = h.page();
    auto storage = h.page(true);
    EXPECT_EQ(browsing->body(), Body::Loading);

    // A first page that says more will follow, so the footer is Idle and not End.
    h.answer({sharedItem("p1")}, QStringLiteral("k1"), true);
    EXPECT_EQ(browsing->body(), Body::List);
    EXPECT_EQ(browsing->footer(), Footer::Idle) << "more to come: empty space";
    EXPECT_FALSE(browsing->grid()) << "all items show as one column";

    browsing->nearEnd();
    h.clock.pump();
    EXPECT_EQ(browsing->footer(), Footer::LoadingMore);
    // Index 1 is the second request, the one nearEnd() made; the first page was request 0.
    h.host->repository->fail(1);
    h.clock.pump();
    EXPECT_EQ(browsing->footer(), Footer::PageFailed);
    browsing->nearEnd();
    h.clock.pump();
    EXPECT_EQ(h.host->repository->asked(), 2u) << "scrolling to the end with the error shown asks for nothing";
    // Only an explicit retry asks again. It makes request 2, which the next answer fills with no
    // further page, so the footer reaches End with two rows.
    browsing->retryPage();
    h.clock.pump();
    h.answer({sharedItem("p2")});
    EXPECT_EQ(browsing->footer(), Footer::End);
    EXPECT_EQ(browsing->rowItems().size(), 2u);

    browsing->selectFilter(1);
    h.clock.pump();
    EXPECT_EQ(browsing->filter(), 1);
    EXPECT_EQ(browsing->body(), Body::Loading);
    h.answer({sharedItem("p1")});
    EXPECT_TRUE(browsing->grid()) << "media while browsing: the grid of squares";
    EXPECT_FALSE(storage->grid()) << "the same media in storage mode: rows";

    browsing->selectFilter(2);
    h.clock.pump();
    h.answer({});
    EXPECT_EQ(browsing->body(), Body::Empty);
    // The refresh starts from an empty list, so its failure takes the whole body and not just the
    // footer. The newest request has the index asked() - 1.
    h.host->list->refresh();
    h.clock.pump();
    h.host->repository->fail(h.host->repository->asked() - 1);
    h.clock.pump();
    EXPECT_EQ(browsing->body(), Body::Failed);
    browsing->retry();
    h.clock.pump();
    EXPECT_EQ(browsing->body(), Body::Loading);
}

TEST_F(SharedContentPageModelTest, RowsNameSizeAndDescribeTheirItems) {
    auto page = h.page();
    // Sizes step at 1024: 1536 bytes read as 1.5 KB, 1048576 as 1.0 MB, and 1023 stays in bytes.
    // File names are trimmed, and a blank name counts as no name, as d2 and d3 show.
    h.answer({namedItem("d1", "application/pdf", QStringLiteral("  contrato.pdf "), 1536),
              namedItem("d2", "application/vnd.ms-excel", std::nullopt, 1048576),
              namedItem("d3", "text/plain", QStringLiteral("   "), 1023),
              namedItem("v1", "video/mp4", std::nullopt), namedItem("a1", "audio/ogg", QStringLiteral("nota.ogg"))});
    // Documents are described by name, sender and size, while video and audio are described by
    // name and kind and have no subtitle or icon.
    const struct Case {
        const char* id;
        const char* name;
        const char* accessible;
        const char* subtitle;
        const char* icon;
    } cases[] = {
        {"d1", "contrato.pdf", "contrato.pdf, Rui, 1.5 KB", "application/pdf · 1.5 KB", "pdf"},
        {"d2", "Documento sem nome", "Documento sem nome, Rui, 1.0 MB", "application/vnd.ms-excel · 1.0 MB", "table"},
        {"d3", "Documento sem nome", "Documento sem nome, Rui, 1023 B", "text/plain · 1023 B", "document"},
        {"v1", "Mídia sem nome", "Mídia sem nome, Vídeo", "", ""},
        {"a1", "nota.ogg", "nota.ogg, Áudio", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const SharedContentRow& shown = row(*page, QString::fromUtf8(c.id));
        EXPECT_EQ(shown.name, QString::fromUtf8(c.name));
        EXPECT_EQ(shown.accessibleName, QString::fromUtf8(c.accessible));
        EXPECT_EQ(shown.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(shown.icon, QString::fromUtf8(c.icon));
    }
    // The item was created at 09:07 UTC and the harness gives the page a zone three hours behind,
    // hence 06:07 on any machine.
    EXPECT_EQ(row(*page, "d1").detail, QStringLiteral("Rui · 05/03/2024 06:07")) << "the date in the local zone";
}

TEST_F(SharedContentPageModelTest, PictureTilesFollowTheDownloadsAndOnlyImagesFetch) {
    auto page = h.page();
    h.answer({sharedItem("p1"), sharedItem("v1", "video/mp4"), sharedItem("a1", "audio/ogg")});
    const struct Case {
        const char* name;
        AttachmentDownloadViewState state;
        const char* picture;
        bool available;
    } cases[] = {
        {"missing entry", AttachmentDownloadViewState::idle(), "loading", false},
        {"downloading", AttachmentDownloadViewState::downloading(), "loading", false},
        {"available", AttachmentDownloadViewState::available(CachedAttachment{Attachment{}, "/c/p1.png"}), "available", true},
        {"error", AttachmentDownloadViewState::failed(), "error", false},
        {"offline", AttachmentDownloadViewState::blocked(AttachmentDownloadBlockReason::offline), "offline", false},
        {"rules", AttachmentDownloadViewState::blocked(AttachmentDownloadBlockReason::automaticPolicy), "blocked", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map is rebuilt for each case and the page told to read it again. In the first case
        // p1 is left out altogether, so its idle value in the table is not used; a missing entry
        // has to look like a running download.
        h.host->states.clear();
        if (std::string(c.name) != "missing entry") h.host->states.insert(QStringLiteral("p1"), c.state);
        page->refresh();
        EXPECT_EQ(row(*page, "p1").picture, QString::fromUtf8(c.picture));
        EXPECT_EQ(row(*page, "p1").available, c.available);
    }
    // The last case was a blocked one, so the file from the earlier "available" case must be gone.
    EXPECT_EQ(row(*page, "p1").file, QString()) << "a file only while available";

    // All three tiles report being shown, but only the image leads to an ensure call; the explicit
    // download is recorded as a separate kind of call.
    for (const char* id : {"p1", "v1", "a1"}) page->tileShown(QString::fromUtf8(id));
    page->downloadNow(QStringLiteral("p1"));
    EXPECT_EQ(h.host->calls, (std::vector<std::string>{"ensure p1", "download p1"}))
        << "videos and audio are not fetched by the tiles";
}

TEST_F(SharedContentPageModelTest, StorageRowsSettleOnWhatTheCacheHolds) {
    auto page = h.page(true);
    h.answer({sharedItem("p1"), sharedItem("a1", "audio/ogg"), sharedItem("d1", "application/pdf")});
    // The lookups open in the order p1, a1, d1, so the answers below fall to them in that order: a
    // file, none, and an error.
    for (const char* id : {"p1", "a1", "d1"}) page->inspect(QString::fromUtf8(id));
    EXPECT_EQ(row(*page, "p1").storage, QStringLiteral("checking"));
    EXPECT_EQ(row(*page, "p1").storageText, QStringLiteral("Verificando…"));
    EXPECT_EQ(h.host->calls[1], "lookup a1 voice") << "audio is looked for among the voice notes too";
    h.host->found(true);
    h.host->found(false);
    h.host->failLookup();
    h.clock.pump();
    EXPECT_EQ(row(*page, "p1").storage, QStringLiteral("cached"));
    EXPECT_EQ(row(*page, "a1").storage, QStringLiteral("absent"));
    EXPECT_EQ(row(*page, "a1").storageText, QStringLiteral("Disponível na conversa"));
    EXPECT_EQ(row(*page, "d1").storageText, QStringLiteral("Não foi possível verificar o arquivo"));

    // The three earlier lookups are finished, so the new one for d1 is the only one that
    // found(false) can answer.
    page->inspect(QStringLiteral("d1"));
    h.host->found(false);
    h.clock.pump();
    EXPECT_EQ(row(*page, "d1").storage, QStringLiteral("absent")) << "checking again clears the error";
}

// A removal takes several steps: remove() asks, answerRemoval() starts the eviction, and a new
// lookup after it decides what the row shows.
TEST_F(SharedContentPageModelTest, RemovingACopyAsksFirstAndChecksThatItWentAway) {
    auto page = h.page(true);
    h.answer({sharedItem("p1"), sharedItem("p2")});
    int asked = 0;
    QObject::connect(page.get(), &SharedContentPageModel::removalAsked, [&] { ++asked; });
    page->remove(QStringLiteral("p1"));
    EXPECT_EQ(asked, 0) << "a row not known to be cached offers no removal";
    // Both rows become cached first, since only then does remove() ask anything.
    for (const char* id : {"p1", "p2"}) page->inspect(QString::fromUtf8(id));
    h.host->found(true);
    h.host->found(true);
    h.clock.pump();

    page->remove(QStringLiteral("p1"));
    EXPECT_EQ(asked, 1);
    page->answerRemoval(false);
    h.clock.pump();
    EXPECT_EQ(row(*page, "p1").storage, QStringLiteral("cached")) << "cancelling changes nothing";
    EXPECT_TRUE(h.host->evictions.empty());

    const struct Case {
        const char* id;
        bool stillThere;
        const char* storage;
    } cases[] = {{"p1", false, "absent"}, {"p2", true, "error"}};
    // For p1 the lookup after the eviction finds nothing, so the row ends "absent". For p2 the
    // eviction also completes, but the file is still found, so the row ends in "error".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromUtf8(c.id);
        page->remove(id);
        EXPECT_EQ(page->removalName(), QStringLiteral("Mídia sem nome"));
        page->answerRemoval(true);
        h.clock.pump();
        // The row stays busy from the confirmation until the second lookup is answered, not just
        // until the eviction ends.
        EXPECT_TRUE(row(*page, id).busy);
        h.host->evictions.back().complete();
        h.clock.pump();
        h.host->found(c.stillThere);
        h.clock.pump();
        EXPECT_EQ(row(*page, id).storage, QString::fromUtf8(c.storage));
        EXPECT_FALSE(row(*page, id).busy);
    }
    EXPECT_EQ(row(*page, "p2").storageText, QStringLiteral("Não foi possível liberar este arquivo"));
}

TEST_F(SharedContentPageModelTest, RowsOfAnEndedSessionIgnoreAnswersAndRefuseToRemove) {
    auto page = h.page(true);
    h.answer({sharedItem("p1"), sharedItem("p2")});
    page->inspect(QStringLiteral("p1"));
    page->inspect(QStringLiteral("p2"));
    // Answers the lookup of p1 alone; the one of p2 stays open across the session change.
    h.host->found(true);
    h.clock.pump();

    // The user id is the same and only the number differs, which is enough to make it another
    // session.
    h.host->who = auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 2};
    h.host->found(true);
    h.clock.pump();
    EXPECT_EQ(row(*page, "p2").storage, QStringLiteral("checking")) << "the answer came to another session";
    int asked = 0;
    QObject::connect(page.get(), &SharedContentPageModel::removalAsked, [&] { ++asked; });
    // p1 is known to be cached, so the changed session is what keeps the question from being
    // asked.
    page->remove(QStringLiteral("p1"));
    EXPECT_EQ(asked, 0);

    // Asked while current, confirmed after the session changed: nothing is removed.
    h.host->who = auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1};
    // With the first identity back, the same row can be removed again, so its state survived the
    // change.
    page->remove(QStringLiteral("p1"));
    EXPECT_EQ(asked, 1);
    h.host->who.reset();
    page->answerRemoval(true);
    h.clock.pump();
    EXPECT_TRUE(h.host->evictions.empty());
}

}  // namespace
}  // namespace trivalo::conversations::testing
