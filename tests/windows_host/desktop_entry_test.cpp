/*
 * Checks how the program registers itself with a Linux desktop: it writes a desktop entry, an icon
 * and a default-handler line in mimeapps.list. The first test covers the text alone, with its
 * quoting; the others run registerDesktopEntry on temporary folders and compare the files it
 * leaves. The outcome it returns tells a written entry from an unchanged one and from one that
 * belongs to somebody else.
 */
#include "desktop_entry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace trivalo::host {
namespace {

// Three treatments are told apart. A space, semicolon or apostrophe puts the path in quotes; a
// dollar sign, backquote, double quote or backslash also gets a backslash inside them; a percent
// sign is doubled and needs no quotes. One backslash in the path is therefore two in the argument
// and four in the entry text.
TEST(DesktopEntryTest, ExecQuotesOnlyWhatTheDesktopWouldReadAsSyntax) {
    const std::pair<QString, QString> cases[] = {
        {"/opt/trivalo/bin/trivalo", "/opt/trivalo/bin/trivalo"},
        {"/home/ana maria/bin/trivalo", "\"/home/ana maria/bin/trivalo\""},
        {"/x/$HOME/`id`/t", "\"/x/\\$HOME/\\`id\\`/t\""},
        {"/x/say \"hi\"/t", "\"/x/say \\\"hi\\\"/t\""},
        {"/x\\y/t", "\"/x\\\\y/t\""},
        {"/x/it's/t", "\"/x/it's/t\""},
        {"/x/100%/t", "/x/100%%/t"},  // %u and its kind are field codes
        {"/x/a;b/t", "\"/x/a;b/t\""},
        {"/x/ação/t", "/x/ação/t"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(desktopExecArgument(path), expected) << path.toStdString();
    }
    // The Exec value is also a text value: its backslashes are doubled once more.
    EXPECT_TRUE(desktopEntryText("Trivalo", "/x\\y/t").contains("\nExec=\"/x\\\\\\\\y/t\" %u\n"));
}

// A home of its own for each registration, deleted with the object. The root has to be declared
// before the folders, whose initializer asks it for paths. The folders themselves are not created
// here, so registration has to make them.
struct Folders {
    QTemporaryDir root;
    DesktopEntryFolders folders{root.filePath("data/applications"), root.filePath("config"),
                                root.filePath("data/icons/hicolor")};

    QString entryPath() const { return QDir(folders.applications).filePath("trivalo.desktop"); }
    QString listPath() const { return QDir(folders.config).filePath("mimeapps.list"); }
    // A missing file reads as empty, so a test that means absence asks QFile::exists instead.
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Opening a file does not create its parent folders, hence the mkpath. A failed ASSERT leaves
    // only this function, not the test that called it.
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST(DesktopEntryTest, WritesTheEntryOnceAndMakesItTheSchemeHandler) {
    Folders home;
    ASSERT_EQ(registerDesktopEntry(home.folders, "Trivalo", "/opt/trivalo/bin/trivalo"), DesktopEntryOutcome::Written);
    const QByteArray entry = Folders::read(home.entryPath());
    EXPECT_EQ(entry, desktopEntryText("Trivalo", "/opt/trivalo/bin/trivalo").toUtf8());
    // The line break in front of a key makes it count only at the start of a line.
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Trivalo\n", "\nIcon=trivalo\n",
                             "\nExec=/opt/trivalo/bin/trivalo %u\n", "\nMimeType=x-scheme-handler/trivalo;\n"}) {
        EXPECT_TRUE(entry.contains(line)) << line;
    }
    EXPECT_EQ(Folders::read(home.listPath()), "[Default Applications]\nx-scheme-handler/trivalo=trivalo.desktop\n");
    EXPECT_TRUE(QFile::exists(QDir(home.folders.icons).filePath("48x48/apps/trivalo.png")));

    // The second call has the same name and path, so the entry stays and the handler line is not
    // added twice.
    EXPECT_EQ(registerDesktopEntry(home.folders, "Trivalo", "/opt/trivalo/bin/trivalo"),
              DesktopEntryOutcome::Unchanged);
    EXPECT_EQ(Folders::read(home.listPath()), "[Default Applications]\nx-scheme-handler/trivalo=trivalo.desktop\n");
}

TEST(DesktopEntryTest, OnlyAnEntryThisProgramWroteIsBroughtUpToDate) {
    Folders moved;
    ASSERT_EQ(registerDesktopEntry(moved.folders, "Trivalo", "/old/bin/trivalo"), DesktopEntryOutcome::Written);
    EXPECT_EQ(registerDesktopEntry(moved.folders, "Trivalo", "/new/bin/trivalo"), DesktopEntryOutcome::Written);
    EXPECT_TRUE(Folders::read(moved.entryPath()).contains("\nExec=/new/bin/trivalo %u\n"));

    // The foreign entry has the same file name and a similar Exec line, and still has to survive
    // byte for byte. The program then does not claim the scheme either: no mimeapps.list appears.
    Folders foreign;
    const QByteArray theirs = "[Desktop Entry]\nType=Application\nName=Trivalo (packaged)\nExec=/usr/bin/trivalo %u\n";
    Folders::write(foreign.entryPath(), theirs);
    EXPECT_EQ(registerDesktopEntry(foreign.folders, "Trivalo", "/opt/trivalo/bin/trivalo"),
              DesktopEntryOutcome::NotOurs);
    EXPECT_EQ(Folders::read(foreign.entryPath()), theirs);
    EXPECT_FALSE(QFile::exists(foreign.listPath()));
}

// The new line goes directly below an existing group header, ahead of the user's own lines;
// without the group, a blank line and the group are appended. Spaces around the equals sign do not
// hide a handler already chosen.
TEST(DesktopEntryTest, TheUsersDefaultHandlersAreKeptAroundTheNewLine) {
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"[Default Applications]\ntext/html=browser.desktop\n",
         "[Default Applications]\nx-scheme-handler/trivalo=trivalo.desktop\ntext/html=browser.desktop\n"},
        {"[Added Associations]\ntext/plain=editor.desktop;\n",
         "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/trivalo=trivalo.desktop\n"},
        // A handler the user chose stays the handler.
        {"[Default Applications]\nx-scheme-handler/trivalo = other.desktop\n",
         "[Default Applications]\nx-scheme-handler/trivalo = other.desktop\n"},
        // The same key in another group is not a default.
        {"[Added Associations]\nx-scheme-handler/trivalo=other.desktop;\n[Default Applications]\n",
         "[Added Associations]\nx-scheme-handler/trivalo=other.desktop;\n[Default Applications]\n"
         "x-scheme-handler/trivalo=trivalo.desktop\n"},
    };
    for (const auto& [before, after] : cases) {
        // A fresh home for each case keeps the entry and list of one case out of the next.
        Folders home;
        Folders::write(home.listPath(), before);
        ASSERT_NE(registerDesktopEntry(home.folders, "Trivalo", "/opt/trivalo/bin/trivalo"),
                  DesktopEntryOutcome::Failed);
        EXPECT_EQ(Folders::read(home.listPath()), after) << before.toStdString();
    }
}

}  // namespace
}  // namespace trivalo::host
