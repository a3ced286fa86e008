/*
 * Checks that preferences stored in a JSON file keep their values, types and order through
 * rewrites, restarts, refused writes and damaged files. Most tests change values through one
 * JsonFilePreferences, then open a second one on the same path or parse the file itself, so that
 * memory and disk are both checked. Each entry is stored under "values" as a type and a value, and
 * the type decides which getter may return it. A last test covers the in-memory fake's injected
 * write failures.
 */
#include "core/platform/json_file_preferences.h"
#include "support/fake_preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace trivalo::platform {
namespace {

using Json = nlohmann::ordered_json;

class JsonFilePreferencesTest : public ::testing::Test {
protected:
    // The settings folder does not exist in a fresh temporary folder, so tests that store values
    // without calling writeFile first also need it to be created for them.
    QString path() const { return folder.filePath("settings/preferences.json"); }

    // A failed ASSERT in here leaves only this helper, not the test that called it. The file is
    // closed, and so flushed, when the function returns.
    void writeFile(const QByteArray& content) const {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A file that cannot be opened reads as empty, the same as an empty file.
    QByteArray readFile(const QString& name) const {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
};

TEST_F(JsonFilePreferencesTest, ValuesKeepTheirTypesAcrossARestart) {
    // The key b stands before a on purpose: a JSON object that sorts its keys would swap them, and
    // the dump comparison below would fail.
    const Json nested = Json::parse(R"({"b": [1, 2.5, null], "a": {"x": true}})");
    {
        // The inner block destroys this object before the file is opened again, so the values
        // checked below can only come from disk.
        JsonFilePreferences preferences(path());
        ASSERT_TRUE(preferences.setBool("bool", true));
        ASSERT_TRUE(preferences.setInt("int", std::numeric_limits<int64_t>::min()));
        ASSERT_TRUE(preferences.setInt("three", 3));
        // Together with the integer 3 above, this checks that the stored type, not the look of the
        // number, tells the two apart after a restart.
        ASSERT_TRUE(preferences.setDouble("threePointZero", 3.0));
        ASSERT_TRUE(preferences.setDouble("tiny", 1e-300));
        ASSERT_TRUE(preferences.setString("string", QStringLiteral("olá \U0001F600")));
        ASSERT_TRUE(preferences.setString("empty", QString()));
        ASSERT_TRUE(preferences.setStringList("list", {"a", "", "ç"}));
        ASSERT_TRUE(preferences.setJson("json", nested));
        // Has the same shape as a string list, but was stored as JSON, so getStringList must not
        // return it later.
        ASSERT_TRUE(preferences.setJson("jsonArrayOfStrings", Json::array({"a"})));
    }
    JsonFilePreferences reopened(path());
    EXPECT_EQ(reopened.getBool("bool"), true);
    EXPECT_EQ(reopened.getInt("int"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(reopened.getInt("three"), 3);
    EXPECT_EQ(reopened.getDouble("threePointZero"), 3.0);
    EXPECT_EQ(reopened.getDouble("tiny"), 1e-300);
    EXPECT_EQ(reopened.getString("string"), QStringLiteral("olá \U0001F600"));
    // An empty string that was stored comes back as a value, while a key that was never stored
    // gives nullopt.
    EXPECT_EQ(reopened.getString("empty"), QString());
    EXPECT_EQ(reopened.getStringList("list"), (QStringList{"a", "", "ç"}));
    EXPECT_EQ(reopened.getJson("json"), nested);
    EXPECT_EQ(reopened.getJson("json")->dump(), nested.dump()) << "key order is kept";

    // A value is only returned as the type it was stored with.
    EXPECT_EQ(reopened.getDouble("three"), std::nullopt);
    EXPECT_EQ(reopened.getInt("threePointZero"), std::nullopt);
    EXPECT_EQ(reopened.getJson("list"), std::nullopt);
    EXPECT_EQ(reopened.getStringList("jsonArrayOfStrings"), std::nullopt);
    EXPECT_EQ(reopened.getString("missing"), std::nullopt);
    EXPECT_EQ(reopened.keys().size(), 10);
}

TEST_F(JsonFilePreferencesTest, RemoveAndContainsPersist) {
    {
        JsonFilePreferences preferences(path());
        ASSERT_TRUE(preferences.setInt("kept", 1));
        ASSERT_TRUE(preferences.setInt("removed", 2));
        ASSERT_TRUE(preferences.remove("removed"));
        // Removing a key that is not there counts as success.
        ASSERT_TRUE(preferences.remove("never there"));
        EXPECT_TRUE(preferences.contains("kept"));
        EXPECT_FALSE(preferences.contains("removed"));
    }
    JsonFilePreferences reopened(path());
    EXPECT_EQ(reopened.keys(), QStringList{"kept"});
}

TEST_F(JsonFilePreferencesTest, WritesReplaceTheFileWholeWithNothingLeftBeside) {
    JsonFilePreferences preferences(path());
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(preferences.setInt(QStringLiteral("k%1").arg(i), i));
    }
    // Five writes must leave just the one file, with no temporary file from a replacement beside
    // it.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files), QStringList{"preferences.json"});
    const Json document = Json::parse(readFile(path()).toStdString());
    EXPECT_EQ(document["version"], 1);
    EXPECT_EQ(document["values"]["k4"], Json::parse(R"({"type": "int", "value": 4})"));
}

// Each write re-emits the other entries from the text kept for them: after replacements, removals,
// re-additions, a refused write and a restart, the file must still hold exactly what was stored.
TEST_F(JsonFilePreferencesTest, TheFileHoldsWhatWasStoredAfterEveryKindOfChange) {
    // The second entry has a type this code does not know; it must come through every change
    // below, in its place.
    writeFile(R"({"version": 1, "values": {"loaded": {"type": "string", "value": "from disk \"quoted\""},
                                         "future": {"type": "colour", "value": "#fff"}}})");
    {
        JsonFilePreferences preferences(path());
        ASSERT_TRUE(preferences.setInt("a", 1));
        ASSERT_TRUE(preferences.setString("b", "x"));
        ASSERT_TRUE(preferences.setBool("c", true));
        ASSERT_TRUE(preferences.setInt("a", 2));  // keeps its place
        ASSERT_TRUE(preferences.remove("b"));
        ASSERT_TRUE(preferences.setString("b", "y"));  // comes back last
        ASSERT_TRUE(preferences.remove("never stored"));
        // Refused: the file's place is a folder for a moment.
        ASSERT_TRUE(QFile::remove(path()));
        ASSERT_TRUE(QDir().mkpath(path()));
        ASSERT_FALSE(preferences.setInt("a", 3));
        ASSERT_FALSE(preferences.remove("c"));
        ASSERT_TRUE(QDir().rmdir(path()));
        // The file itself was deleted above, so this single write has to bring back every entry,
        // not just the new one.
        ASSERT_TRUE(preferences.setJson("d", Json::parse(R"({"z": 1, "y": [true]})")));
    }
    // The order follows the changes: a was replaced and keeps its slot with 2, since the 3 was
    // refused; b was removed and stored again, so it follows c; and d came last.
    const Json expected = Json::parse(R"({
        "loaded": {"type": "string", "value": "from disk \"quoted\""},
        "future": {"type": "colour", "value": "#fff"},
        "a": {"type": "int", "value": 2},
        "c": {"type": "bool", "value": true},
        "b": {"type": "string", "value": "y"},
        "d": {"type": "json", "value": {"z": 1, "y": [true]}}})");
    // Compares the dumped text, so the order of the entries counts as well as their content.
    EXPECT_EQ(Json::parse(readFile(path()).toStdString())["values"].dump(), expected.dump());

    // Entries read at start are written back as they were read.
    {
        JsonFilePreferences reopened(path());
        // The entry of unknown type is missing from the keys although it is still in the file.
        EXPECT_EQ(reopened.keys(), (QStringList{"loaded", "a", "c", "b", "d"}));
        ASSERT_TRUE(reopened.remove("loaded"));
        ASSERT_TRUE(reopened.setInt("e", 5));
    }
    // Erasing keeps the order of the rest and the new key goes to the end, just as the reopened
    // preferences should have written them.
    Json after = expected;
    after.erase("loaded");
    after["e"] = Json{{"type", "int"}, {"value", 5}};
    EXPECT_EQ(Json::parse(readFile(path()).toStdString())["values"].dump(), after.dump());
}

TEST_F(JsonFilePreferencesTest, FailedWritesReportFailureAndChangeNothing) {
    JsonFilePreferences preferences(path());
    ASSERT_TRUE(preferences.setString("name", "before"));
    // A folder where the file should be: the replacement cannot be committed, even as root.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QDir().mkpath(path()));

    // A refused change must not show in memory either: the old name is still returned, and the new
    // key is absent.
    EXPECT_FALSE(preferences.setString("name", "after"));
    EXPECT_FALSE(preferences.setInt("added", 1));
    EXPECT_FALSE(preferences.remove("name"));
    EXPECT_EQ(preferences.getString("name"), QStringLiteral("before"));
    EXPECT_FALSE(preferences.contains("added"));
}

// JSON has no number for NaN or infinity, so these are refused instead of being written as
// something else.
TEST_F(JsonFilePreferencesTest, UnstorableValuesAreRefused) {
    JsonFilePreferences preferences(path());
    EXPECT_FALSE(preferences.setDouble("nan", std::nan("")));
    EXPECT_FALSE(preferences.setDouble("infinity", std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(preferences.contains("nan"));
}

TEST_F(JsonFilePreferencesTest, CorruptFileIsSetAsideAndPreferencesStartEmpty) {
    struct Case {
        const char* name;
        QByteArray content;
    };
    // The first case is cut off in the middle. The next two are valid JSON with the wrong
    // structure, so a successful parse alone is not enough to accept a file.
    const Case cases[] = {
        {"not JSON", "{\"values\": {\"a\": "},
        {"JSON of the wrong shape", "[1, 2, 3]"},
        {"values that are not an object", R"({"version": 1, "values": []})"},
        {"binary garbage", QByteArray("\x00\xff\xfe", 3)},
    };
    int quarantined = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites the good file that the previous round left at the same path.
        writeFile(c.content);
        JsonFilePreferences preferences(path());
        EXPECT_TRUE(preferences.keys().isEmpty());
        // ASSERT, because the name is used to read the file back next.
        ASSERT_FALSE(preferences.quarantinedFile().isEmpty());
        EXPECT_EQ(readFile(preferences.quarantinedFile()), c.content) << "the bad file is kept as it was";
        EXPECT_TRUE(preferences.setBool("fresh", true));
        // A second object reads the file while the first still exists, so the value must be on
        // disk as soon as setBool returns.
        EXPECT_EQ(JsonFilePreferences(path()).getBool("fresh"), true);
        ++quarantined;
    }
    // Each bad file got its own name: none overwrote an earlier one.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList({"preferences.json.corrupt*"}).size(), quarantined);
}

TEST_F(JsonFilePreferencesTest, EntriesOfUnknownTypesSurviveWrites) {
    writeFile(R"({"version": 1, "values": {"future": {"type": "colour", "value": "#fff"}}})");
    JsonFilePreferences preferences(path());
    // The unknown entry is hidden from callers but not dropped: the write below rewrites the file
    // and must carry it along.
    EXPECT_FALSE(preferences.contains("future"));
    ASSERT_TRUE(preferences.setInt("now", 1));
    const Json document = Json::parse(readFile(path()).toStdString());
    EXPECT_EQ(document["values"]["future"]["type"], "colour");
}

TEST(FakePreferencesTest, InjectedWriteFailureIsReportedAndNothingIsStored) {
    FakePreferences preferences;
    // Fails one write only, so the second setInt succeeds. failAllWrites stays on, and it counts
    // remove as a write, which is why the value 2 is still there at the end.
    preferences.failNextWrite();
    EXPECT_FALSE(preferences.setInt("a", 1));
    EXPECT_FALSE(preferences.contains("a"));
    EXPECT_TRUE(preferences.setInt("a", 2));
    preferences.failAllWrites(true);
    EXPECT_FALSE(preferences.remove("a"));
    EXPECT_EQ(preferences.getInt("a"), 2);
}

}  // namespace
}  // namespace trivalo::platform
