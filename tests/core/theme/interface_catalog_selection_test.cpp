/*
 * Pins down what counts as a valid UI publication, which of two is newer, and how one is kept in
 * preferences. UiCatalogSelection is checked first, by parsing, writing and comparing. The store
 * tests then build on its text form: writeNow splits a branded publication into a main entry
 * without the brand and an assistant entry with it, and readNow joins them again only when they
 * agree. StoreFixture shares its fake preferences with the store, so tests can inspect the
 * entries, plant their own or make writes fail.
 */
#include "base/json_reading.h"
#include "core/theme/interface_catalog_selection.h"
#include "core/theme/interface_catalog_store.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::theme {
namespace {

using Json = nlohmann::ordered_json;

// Json::parse throws on text that is not JSON, so the cases passed here must be well formed;
// broken text is tried through UiCatalogSelection::parseText instead.
std::optional<UiCatalogSelection> parseText(const char* text) {
    return UiCatalogSelection::parse(Json::parse(text));
}

TEST(UiCatalogSelectionTest, RefusesEverythingButTheExactPublication) {
    struct Case {
        const char* json;
        bool accepted;
    };
    // Revisions run from 0 to 9007199254740991, which is 2^53 - 1, the largest integer up to which
    // a double holds every whole number exactly; one more is refused, as is -1. Numbers must be
    // written as integers, so 3.0 and "3" fail although their value would fit. The brand may be
    // left out, but when its key is present it must be a complete object: null or an appName alone
    // refuses the whole publication.
    const Case cases[] = {
        {R"({"schemaVersion":1,"catalogVersion":1,"revision":3,"layoutId":"solar_yellow"})", true},
        {R"({"schemaVersion":1,"catalogVersion":1,"revision":0,"layoutId":"graphite_copper",
             "assistantBrand":{"appName":"Orla","assistantName":"Lume"}})", true},
        {R"({"schemaVersion":1,"catalogVersion":1,"revision":9007199254740991,"layoutId":"violet_bloom"})", true},
        // an unknown key, even with every other key valid
        {R"({"schemaVersion":1,"catalogVersion":1,"revision":3,"layoutId":"solar_yellow","updatedAt":"x"})", false},
        {R"({"schemaVersion":1,"catalogVersion":1,"revision":3,"layoutId":"neon"})", false},
        {R"({"schemaVersion":1,"catalogVersion":1,"revision":3,"layoutId":"Solar_Yellow"})", false},
        {R"({"schemaVersion":1,"catalogVersion":1,"revision":3.0,"layoutId":"solar_yellow"})", false},
        {R"({"schemaVersion":1,"catalogVersion":1,"revision":"3","layoutId":"solar_yellow"})", false},
        {R"({"schemaVersion":1,"catalogVersion":1,"revision":-1,"layoutId":"solar_yellow"})", false},
        {R"({"schemaVersion":1,"catalogVersion":1,"revision":9007199254740992,"layoutId":"solar_yellow"})", false},
        {R"({"schemaVersion":2,"catalogVersion":1,"revision":3,"layoutId":"solar_yellow"})", false},
        {R"({"schemaVersion":1.0,"catalogVersion":1,"revision":3,"layoutId":"solar_yellow"})", false},
        {R"({"schemaVersion":1,"revision":3,"layoutId":"solar_yellow"})", false},
        {R"({"schemaVersion":1,"catalogVersion":1,"revision":3,"layoutId":"solar_yellow","assistantBrand":null})", false},
        {R"({"schemaVersion":1,"catalogVersion":1,"revision":3,"layoutId":"solar_yellow",
             "assistantBrand":{"appName":"Orla"}})", false},
        {R"([1,2,3])", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseText(c.json).has_value(), c.accepted) << c.json;
    }
}

TEST(UiCatalogSelectionTest, WritesTheKeysInOrderAndTheBrandOnlyWhenSet) {
    UiCatalogSelection selection{12, TrivaloUiLayout::midnightEmerald, std::nullopt};
    // The dump is compared as text, so a change in key order or spacing fails here even if the
    // parsed values stay the same.
    EXPECT_EQ(selection.toJson().dump(),
              R"({"schemaVersion":1,"catalogVersion":1,"revision":12,"layoutId":"midnight_emerald"})");
    selection.assistantBrand = localization::AssistantBrand{QStringLiteral("Orla"), QStringLiteral("Lume")};
    EXPECT_EQ(selection.toJson().dump(),
              R"({"schemaVersion":1,"catalogVersion":1,"revision":12,"layoutId":"midnight_emerald",)"
              R"("assistantBrand":{"appName":"Orla","assistantName":"Lume"}})");
    // What toJson writes must satisfy the strict parser, or a stored publication could not be read
    // back.
    EXPECT_EQ(UiCatalogSelection::parse(selection.toJson()), selection);
}

TEST(UiCatalogSelectionTest, NewerMeansAHigherRevisionOrTheSameOneGainingABrand) {
    const localization::AssistantBrand brand{QStringLiteral("Orla"), QStringLiteral("Lume")};
    // The known side has revision 5 and no brand. Revision 6 wins even with another layout, and
    // revision 4 loses even though it brings a brand. At revision 5 a brand counts as news only if
    // the layout is unchanged, so violetBloom with a brand is refused.
    const UiCatalogSelection known{5, TrivaloUiLayout::solarYellow, std::nullopt};
    EXPECT_TRUE((UiCatalogSelection{6, TrivaloUiLayout::graphiteCopper, std::nullopt}).isNewerThan(known));
    EXPECT_FALSE((UiCatalogSelection{4, TrivaloUiLayout::solarYellow, brand}).isNewerThan(known));
    EXPECT_TRUE((UiCatalogSelection{5, TrivaloUiLayout::solarYellow, brand}).isNewerThan(known));
    EXPECT_FALSE((UiCatalogSelection{5, TrivaloUiLayout::violetBloom, brand}).isNewerThan(known));
    EXPECT_FALSE(known.isNewerThan(known));
    const UiCatalogSelection branded{5, TrivaloUiLayout::solarYellow, brand};
    // A brand counts only when the other side has none, so a branded publication is not newer than
    // itself and fetching it again causes no new write.
    EXPECT_FALSE(branded.isNewerThan(branded));
}

TEST(UiCatalogSelectionTest, CachedTextsOverTheLimitOrNotJsonGiveNothing) {
    // Well-formed JSON within the limit, refused for its unknown layout alone.
    const QString valid = QStringLiteral(R"({"schemaVersion":1,"catalogVersion":1,"revision":3,"layoutId":"neon"})");
    EXPECT_FALSE(UiCatalogSelection::parseText(valid).has_value());
    QString padded = QStringLiteral(R"({"schemaVersion":1,"catalogVersion":1,"revision":3,"layoutId":"solar_yellow"})");
    // The padding brings the text to exactly 4,096 characters, which is still accepted; the next
    // line adds one space and goes over.
    padded += QString(4096 - padded.size(), QLatin1Char(' '));
    EXPECT_TRUE(UiCatalogSelection::parseText(padded).has_value());
    EXPECT_FALSE(UiCatalogSelection::parseText(padded + QLatin1Char(' ')).has_value());
    EXPECT_FALSE(UiCatalogSelection::parseText(QStringLiteral("{not json")).has_value());
    // No text at all, as when nothing is cached, gives nothing and does not throw.
    EXPECT_FALSE(UiCatalogSelection::parseText(std::nullopt).has_value());
}

// ---- the two-entry store ----------------------------------------------------------------------

const QString brandedRevision7 = QStringLiteral(
    R"({"schemaVersion":1,"catalogVersion":1,"revision":7,"layoutId":"midnight_emerald",)"
    R"("assistantBrand":{"appName":"Orla","assistantName":"Lume"}})");
// The same publication as brandedRevision7 without its brand, character for character what the
// store must put in the main entry.
const QString plainRevision7 =
    QStringLiteral(R"({"schemaVersion":1,"catalogVersion":1,"revision":7,"layoutId":"midnight_emerald"})");
const QString plainRevision6 =
    QStringLiteral(R"({"schemaVersion":1,"catalogVersion":1,"revision":6,"layoutId":"midnight_emerald"})");

// The preferences come first because the store is built from them. The base URL ends in two
// slashes on purpose, so that every store test runs with a URL that has to be trimmed.
struct StoreFixture {
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    PreferencesUiCatalogStore store{preferences, QUrl(QStringLiteral("https://api.example//"))};
};

TEST(PreferencesUiCatalogStoreTest, KeysTheEntriesByTheBaseUrlWithoutTrailingSlashes) {
    StoreFixture f;
    // Both slashes are gone from the key. The assistant entry uses the same key with a suffix, so
    // the two entries of one backend stay together and apart from those of another base URL.
    EXPECT_EQ(f.store.key(), QStringLiteral("trivalo-ui-catalog-v1:https://api.example"));
    EXPECT_EQ(f.store.assistantKey(), QStringLiteral("trivalo-ui-catalog-v1:https://api.example:assistant"));
}

TEST(PreferencesUiCatalogStoreTest, ABrandedPublicationFillsBothEntriesAndReadsBackWhole) {
    StoreFixture f;
    f.store.writeNow(brandedRevision7);
    // The assistant entry holds the whole publication and not just the names, which gives readNow
    // a revision and layout to compare with the main entry.
    EXPECT_EQ(f.preferences->getString(f.store.assistantKey()), brandedRevision7);
    EXPECT_EQ(f.preferences->getString(f.store.key()), plainRevision7);
    EXPECT_EQ(f.store.readNow(), brandedRevision7);
}

TEST(PreferencesUiCatalogStoreTest, TheBrandIsIgnoredWhenTheEntriesDisagree) {
    StoreFixture f;
    ASSERT_TRUE(f.preferences->setString(f.store.key(), plainRevision7));
    // The revision is the only 7 in the text, so the replacement yields a valid branded
    // publication of revision 6 beside a main entry of revision 7. The main entry wins and the
    // brand is dropped.
    ASSERT_TRUE(f.preferences->setString(f.store.assistantKey(), QString(brandedRevision7).replace("7", "6")));
    EXPECT_EQ(f.store.readNow(), plainRevision7);

    // An absent assistant entry is treated like one that disagrees: the main entry is read alone.
    ASSERT_TRUE(f.preferences->remove(f.store.assistantKey()));
    EXPECT_EQ(f.store.readNow(), plainRevision7);
}

TEST(PreferencesUiCatalogStoreTest, RefusedWritesAreReportedAndNeverPairAnOldBrandWithANewPublication) {
    StoreFixture f;
    f.store.writeNow(plainRevision6);

    // That the first write to fail is the assistant entry shows the order inside writeNow:
    // assistant first, main second. The main entry is not touched after the refusal, so revision 6
    // is still what is read.
    f.preferences->failNextWrite();  // the assistant entry
    try {
        f.store.writeNow(brandedRevision7);
        FAIL() << "a refused write must throw";
    } catch (const UiCatalogStateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Assistant names were not saved"));
    }
    EXPECT_EQ(f.store.readNow(), plainRevision6);

    // The assistant entry goes in, the main entry is refused: the store keeps revision 6, unbranded.
    ASSERT_TRUE(f.preferences->setString(f.store.assistantKey(), brandedRevision7));
    f.preferences->failNextWrite();
    try {
        f.store.writeNow(plainRevision7);
        FAIL() << "a refused write must throw";
    } catch (const UiCatalogStateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("UI catalogue was not saved"));
    }
    // Revision 7 does not match the main entry's 6, so the new names cannot appear beside the old
    // publication.
    EXPECT_EQ(f.store.readNow(), plainRevision6);
}

TEST(PreferencesUiCatalogStoreTest, AnInvalidPublicationIsRefusedBeforeAnythingIsWritten) {
    StoreFixture f;
    try {
        f.store.writeNow(QStringLiteral(R"({"schemaVersion":1,"catalogVersion":1,"revision":1,"layoutId":"neon"})"));
        FAIL() << "an invalid publication must throw";
    } catch (const formatting::FormatException& error) {
        // Bad input raises FormatException, whereas a refused write raises UiCatalogStateError, so
        // callers can tell the two apart.
        EXPECT_EQ(error.message(), QStringLiteral("Invalid UI publication"));
    }
    // The text is checked before the first entry is written; a later check could leave one entry
    // replaced and the other not.
    EXPECT_EQ(f.preferences->writeCount(), 0);
}

}  // namespace
}  // namespace trivalo::theme
