/*
 * Checks which addresses count as published legal documents and what showing a document does with
 * them. A published address goes to the launcher; if the launch fails, or the address is not
 * published, a dialog opens and the returned task stays pending until it is closed. A launch that
 * fails after the requesting screen has gone opens nothing.
 */
#include "features/support/legal_documents.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::support {
namespace {

TEST(LegalDocumentsTest, OnlyRealPublicHttpsAddressesCountAsPublished) {
    struct Case {
        const char* address;
        bool published;
    } cases[] = {
        {"https://trivalo.app/privacy", true},
        {"https://10.0.0.1/terms", true},  // a numeric host has its dots
        {"https://myexample.com/terms", true},  // the name only inside a longer label
        {"https://docs.testing.org/terms", true},
        {"http://trivalo.app/privacy", false},
        {"https://ana@trivalo.app/privacy", false},
        {"https://intranet/privacy", false},
        {"https://docs.test/terms", false},
        {"https://a.b.example/terms", false},
        {"https://site.invalid/", false},
        {"https://my.localhost/", false},
        {"https://example.com/privacy", false},
        {"https://www.example.org/privacy", false},
        {"https://EXAMPLE.NET/x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasPublishedLoginDocument(QUrl(QString::fromLatin1(c.address))), c.published) << c.address;
    }
}

TEST(LegalDocumentsTest, APublishedAddressGoesToTheBrowserAndAFailedLaunchFallsBackToTheDialog) {
    async::FakeClock clock;
    std::vector<QUrl> launched;
    bool launchWorks = true;
    // The terms address passes the rule tested above and the privacy address fails it, so one
    // object covers both paths.
    LegalDocuments documents(QUrl("https://trivalo.app/terms"), QUrl("https://example.com/privacy"),
                             [&](const QUrl& url) {
                                 launched.push_back(url);
                                 // Captured by reference, so the test can make later launches
                                 // fail.
                                 return launchWorks;
                             });

    auto shown = documents.show(LegalDocument::terms);
    EXPECT_TRUE(shown.isCompleted());
    EXPECT_FALSE(documents.dialogOpen());
    ASSERT_EQ(launched.size(), 1u);

    launchWorks = false;
    auto fallback = documents.show(LegalDocument::terms);
    ASSERT_TRUE(documents.dialogOpen());
    EXPECT_TRUE(documents.dialogPublished());
    EXPECT_EQ(documents.dialogAddress(), "https://trivalo.app/terms");
    EXPECT_EQ(documents.dialogTitle(), "Termos de Uso");
    documents.closeDialog();
    clock.pump();
    EXPECT_TRUE(fallback.isCompleted());

    // The placeholder privacy address is never launched.
    auto privacy = documents.show(LegalDocument::privacy);
    // Both launches are from the two requests for the terms.
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_FALSE(documents.dialogPublished());
    EXPECT_EQ(documents.dialogTitle(), "Política de Privacidade");
    EXPECT_FALSE(privacy.isCompleted());
}

TEST(LegalDocumentsTest, AFailedLaunchForAScreenThatIsGoneShowsNothing) {
    async::FakeClock clock;
    auto screen = std::make_unique<QObject>();
    // Turns null by itself when the screen is deleted, which is how the documents can tell after
    // the launch that nobody is waiting.
    QPointer<QObject> requester(screen.get());
    LegalDocuments::UrlLauncher closing = [&screen](const QUrl&) {
        screen.reset();
        return false;
    };
    LegalDocuments closingDocuments(QUrl("https://trivalo.app/terms"), {}, closing);
    auto shown = closingDocuments.show(LegalDocument::terms, requester);
    // Completes at once: a task that waited for a dialog nobody sees would never end.
    EXPECT_TRUE(shown.isCompleted());
    EXPECT_FALSE(closingDocuments.dialogOpen());
}

}  // namespace
}  // namespace trivalo::support
