#include "toast_avatar_folder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace trivalo::host {
namespace {

mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(ToastAvatarFolderTest, TheFolderIsTheUsersAloneAndPicturesAreWrittenNewForTheUserOnly) {
    QTemporaryDir runtime;
    const std::string root = runtime.path().toStdString();
    ToastAvatarFolder folder;
    ASSERT_TRUE(folder.open(root, "trivalo.abc"));
    EXPECT_EQ(folder.path(), root + "/trivalo.abc.avatars");
    EXPECT_EQ(modeOf(folder.path()), 0700u);

    const std::vector<uint8_t> png(65536, 0x42);
    ASSERT_TRUE(folder.create("A.png", png));
    EXPECT_EQ(modeOf(folder.path() + "/A.png"), 0600u);
    EXPECT_FALSE(folder.create("A.png", {1}));  // never over an existing file
    std::ifstream written(folder.path() + "/A.png", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(written), {}), png);

    ASSERT_EQ(::mkdir((folder.path() + "/sub.png").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("A.png", (folder.path() + "/B.png").c_str()), 0);
    EXPECT_EQ(folder.files(), std::vector<std::string>{"A.png"});
    EXPECT_FALSE(folder.create("../escape.png", {1}));
    folder.remove("A.png");
    EXPECT_TRUE(folder.files().empty());
}

TEST(ToastAvatarFolderTest, AFolderSomeoneElseCouldHavePreparedIsRefused) {
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        std::function<void(const std::string& path)> prepare;
        bool accepted;
    } cases[] = {
        {"existing, 0700", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, true},
        {"existing, 0755", [](const std::string& p) { ::mkdir(p.c_str(), 0700); ::chmod(p.c_str(), 0755); }, false},
        {"existing, 0710", [](const std::string& p) { ::mkdir(p.c_str(), 0700); ::chmod(p.c_str(), 0710); }, false},
        {"a link to a 0700 folder",
         [](const std::string& p) {
             ::mkdir((p + ".real").c_str(), 0700);
             ::symlink((p + ".real").c_str(), p.c_str());
         },
         false},
        {"a plain file", [](const std::string& p) { std::ofstream(p) << "x"; }, false},
        {"another user's", [root](const std::string& p) {
             ::mkdir(p.c_str(), 0700);
             if (root) {
                 EXPECT_EQ(::chown(p.c_str(), 65534, 65534), 0);
             }
         },
         !root},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir runtime;
        const std::string path = runtime.path().toStdString() + "/trivalo.avatars";
        c.prepare(path);
        ToastAvatarFolder folder;
        EXPECT_EQ(folder.open(runtime.path().toStdString(), "trivalo"), c.accepted);
        EXPECT_EQ(folder.create("A.png", {1}), c.accepted);
    }
}

TEST(ToastAvatarFolderTest, WithoutAUsableRuntimeFolderThereAreNoPictures) {
    QTemporaryDir runtime;
    const struct {
        std::string runtimeDir;
        std::string identity;
    } cases[] = {
        {"", "trivalo"},
        {"relative/dir", "trivalo"},
        {runtime.path().toStdString(), "../trivalo"},
        {runtime.path().toStdString() + "/missing", "trivalo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtimeDir + " " + c.identity);
        ToastAvatarFolder folder;
        EXPECT_FALSE(folder.open(c.runtimeDir, c.identity));
        EXPECT_FALSE(folder.create("A.png", {1}));
    }
}

}  // namespace
}  // namespace trivalo::host
