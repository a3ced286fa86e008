#include "call_sound_files.h"
#include "linux_notice_shell.h"
#include "qt_native_window.h"

#include "support/private_sound_server.h"
#include "support/sound_output_listener.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace trivalo::host {
namespace {

using OutputListener = testing::SoundOutputListener;

class NoMessages final : public HostMessageSink {
public:
    bool dispatchMessage(const HostMessage&) override { return false; }
};

void wait(std::chrono::milliseconds span) {
    testing::waitUntil([] { return false; }, span);
}

class NoticeShellSoundTest : public ::testing::Test {
protected:
    // Qt Multimedia connects to the sound server once per process, so the tests share one.
    static void SetUpTestSuite() { sound = testing::PrivateSoundServer::startedOrNone().release(); }
    static void TearDownTestSuite() {
        delete sound;
        sound = nullptr;
    }

    NoticeShellSoundTest() { EXPECT_TRUE(window.create("ringing", {0, 0, 320, 240}, sink)); }
    ~NoticeShellSoundTest() override { window.destroy(); }

    std::unique_ptr<LinuxNoticeShell> makeShell(CallSoundFiles sounds) {
        return std::make_unique<LinuxNoticeShell>(window, nullptr, nullptr, std::move(sounds),
                                                  QDBusConnection(QStringLiteral("not connected")));
    }

    // What reaches the speaker over `span`, louder than `level`.
    static int heardOver(std::chrono::milliseconds span, int level) {
        OutputListener output(*sound);
        wait(span);
        return output.samplesHeardAbove(level);
    }

    static inline testing::PrivateSoundServer* sound = nullptr;
    NoMessages sink;
    QtNativeWindow window;
};

// A tone rings on past the end of its file until it is silenced. With no theme to fall back on,
// what is heard is the tone's own file.
TEST_F(NoticeShellSoundTest, AToneLoopsUntilSilenced) {
    if (sound == nullptr) GTEST_SKIP() << "no private sound server";
    CallSoundFiles files = CallSoundFiles::installed();
    files.dataFolders.clear();
    auto shell = makeShell(files);

    ASSERT_TRUE(shell->playRingtone(true, 1));  // "aurora", 1.5 s long
    wait(std::chrono::milliseconds(3'500));
    EXPECT_GT(heardOver(std::chrono::milliseconds(1'500), 4'000), 1'000) << "still ringing after two lengths";

    ASSERT_TRUE(shell->playRingtone(false, 1));
    EXPECT_EQ(heardOver(std::chrono::milliseconds(1'500), 300), 0) << "silent once stopped";
}

// The standard tone, and a chosen tone whose file is missing or will not play, ring with the
// sound theme's call sound (1.5 s long), which loops too; stopping silences it.
TEST_F(NoticeShellSoundTest, WithoutAPlayableToneTheThemeCallSoundRings) {
    if (sound == nullptr) GTEST_SKIP() << "no private sound server";
    const CallSoundFiles installed = CallSoundFiles::installed();
    if (installed.themeCallSound().isEmpty()) GTEST_SKIP() << "no freedesktop sound theme";
    QTemporaryDir broken;
    {
        QFile garbage(QDir(broken.path()).filePath(QStringLiteral("cristal.wav")));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4'096, '\x5a'));
    }
    const struct {
        const char* what;
        int tone;
        QString toneFolder;
    } cases[] = {
        {"the standard tone", 0, installed.toneFolder},
        {"a missing file", 7, broken.path()},
        {"a file that is no sound", 3, broken.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto shell = makeShell(CallSoundFiles{c.toneFolder, installed.dataFolders});
        ASSERT_TRUE(shell->playRingtone(true, c.tone));
        EXPECT_GT(heardOver(std::chrono::milliseconds(1'500), 1'000), 1'000);
        wait(std::chrono::milliseconds(3'500));
        EXPECT_GT(heardOver(std::chrono::milliseconds(1'500), 1'000), 1'000);
        ASSERT_TRUE(shell->playRingtone(false, c.tone));
        EXPECT_EQ(heardOver(std::chrono::milliseconds(1'000), 300), 0);
    }
}

}  // namespace
}  // namespace trivalo::host
