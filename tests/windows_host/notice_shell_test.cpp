/*
 * Tests where ringtone files are looked up and how the Linux notice shell decides what it may show
 * or play. The lookup tests build small folder trees and read back the paths that `CallSoundFiles`
 * picks. The shell tests share a fixture with a real Qt window, and mostly pass the shell a fake
 * popup surface that reports into a record the test owns, so a click is played by calling the
 * event sink stored there. The screen saver test adds a private D-Bus daemon with a service and a
 * client connection, both served by this thread's event loop. Window state and D-Bus answers
 * arrive through that loop, so the tests turn it before checking what should have changed.
 */
#include "call_sound_files.h"
#include "linux_notice_shell.h"
#include "qt_native_window.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QWindow>
#include <QtEndian>

#include <optional>

namespace trivalo::host {
namespace {

using notices::PopupDecision;

class NoMessages final : public HostMessageSink {
public:
    bool dispatchMessage(const HostMessage&) override { return false; }
};

// Makes the parent folders first, because opening a QFile for writing does not create them. The
// file is closed on return, so its bytes are on disk before the lookup under test runs.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString themeSoundIn(const QString& folder) {
    return folder + QStringLiteral("/sounds/freedesktop/stereo/phone-incoming-call.oga");
}

TEST(CallSoundFilesTest, TonesComeFromTheirFolderAndTheThemeFromTheFirstDataFolderThatHasIt) {
    QTemporaryDir dir;
    const QString tones = dir.filePath(QStringLiteral("tones"));
    // Four bytes are enough: the lookup goes by name and kind of entry, not by whether the content
    // would play.
    writeFile(tones + QStringLiteral("/aurora.wav"), "RIFF");
    writeFile(tones + QStringLiteral("/luar.wav"), "RIFF");
    QDir().mkpath(tones + QStringLiteral("/prisma.wav"));  // a folder is no tone
    const QString empty = dir.filePath(QStringLiteral("empty"));
    const QString second = dir.filePath(QStringLiteral("second"));
    const QString third = dir.filePath(QStringLiteral("third"));
    writeFile(themeSoundIn(second), "OggS");
    writeFile(themeSoundIn(third), "OggS");
    // A relative data folder is never searched, even where it would resolve to a theme.
    const QString started = QDir::currentPath();
    // With the working folder moved here, "relative" names a real folder holding a call sound. It
    // is listed first below, so a lookup that accepted it would return it instead of the one in
    // `second`.
    QDir::setCurrent(dir.path());
    writeFile(themeSoundIn(dir.filePath(QStringLiteral("relative"))), "OggS");

    // The order carries the test: "relative" and `empty` must be passed over for different
    // reasons, and `second` must then win although `third` has the sound too.
    const CallSoundFiles files{tones, {QStringLiteral("relative"), empty, second, third}};
    const struct {
        int tone;
        QString file;
    } cases[] = {
        {1, tones + QStringLiteral("/aurora.wav")},
        {8, tones + QStringLiteral("/luar.wav")},
        {2, {}},  // "orbita" is missing
        {7, {}},  // "prisma" is a folder
        {0, {}},  // the standard tone has no file
        {9, {}},
        {-1, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(files.toneFile(c.tone), c.file) << "tone " << c.tone;
    EXPECT_EQ(files.themeCallSound(), themeSoundIn(second));
    EXPECT_EQ((CallSoundFiles{tones, {empty}}.themeCallSound()), QString());
    // An empty tone folder must give no path. Simply joined with the name, it would point at
    // /aurora.wav in the root folder.
    EXPECT_EQ((CallSoundFiles{QString(), {second}}.toneFile(1)), QString());
    // The working folder belongs to the whole process, so it is put back for the tests that run
    // after this one.
    QDir::setCurrent(started);
}

TEST(CallSoundFilesTest, TheDataFoldersFollowTheEnvironmentWithTheStandardDefault) {
    const QByteArray saved = qgetenv("XDG_DATA_DIRS");
    // An empty value counts as unset and gives the default pair. In "/opt/share::/usr/share" the
    // double colon makes an empty middle entry, which is dropped, leaving two folders.
    const struct {
        std::optional<QByteArray> value;
        QStringList folders;
    } cases[] = {
        {std::nullopt, {"/usr/local/share", "/usr/share"}},
        {QByteArray(""), {"/usr/local/share", "/usr/share"}},
        {QByteArray("/opt/share::/usr/share"), {"/opt/share", "/usr/share"}},
    };
    for (const auto& c : cases) {
        if (c.value) {
            qputenv("XDG_DATA_DIRS", *c.value);
        } else {
            qunsetenv("XDG_DATA_DIRS");
        }
        // The variable changes between rounds within one process, so `installed()` has to read it
        // at the time of the call; a list remembered from the first round would fail the third.
        EXPECT_EQ(CallSoundFiles::installed().dataFolders, c.folders) << (c.value ? c.value->constData() : "unset");
    }
    qputenv("XDG_DATA_DIRS", saved);
}

// The build draws every tone the settings can name into the folder the shell reads beside the
// program: each a short mono 16-bit PCM WAV, all eight different.
TEST(CallSoundFilesTest, TheBuildPlacesEveryToneBesideTheProgram) {
    const CallSoundFiles files = CallSoundFiles::installed();
    QSet<QByteArray> seen;
    for (int tone = 1; tone <= 8; ++tone) {
        const QString path = files.toneFile(tone);
        ASSERT_FALSE(path.isEmpty()) << "tone " << tone << " in " << files.toneFolder.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The reads below reach the four bytes at offset 40, so 44 bytes is the least that keeps
        // them inside the buffer. This must stop the test rather than just record a failure.
        ASSERT_GE(bytes.size(), 44);
        EXPECT_EQ(bytes.mid(0, 4), "RIFF");
        // The format chunk must come directly after "WAVE", since the fixed offsets used below
        // hold only for that layout.
        EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
        const auto* header = reinterpret_cast<const uchar*>(bytes.constData());
        EXPECT_EQ(qFromLittleEndian<quint16>(header + 20), 1) << "PCM";
        EXPECT_EQ(qFromLittleEndian<quint16>(header + 22), 1) << "mono";
        const quint32 rate = qFromLittleEndian<quint32>(header + 24);
        EXPECT_TRUE(rate == 44100 || rate == 48000) << rate;
        EXPECT_EQ(qFromLittleEndian<quint16>(header + 34), 16) << "bits";
        // Offset 40 holds the size of the sample data in bytes, and a mono 16-bit sample takes
        // two. At 44100 samples a second, 132300 bytes give 132300 / 88200 = 1.5 seconds.
        const double seconds = double(qFromLittleEndian<quint32>(header + 40)) / (2.0 * rate);
        EXPECT_GE(seconds, 1.0) << path.toStdString();
        EXPECT_LE(seconds, 2.5) << path.toStdString();
        // The whole content is the key, so two tones with identical bytes fall together and leave
        // the set smaller than eight.
        seen.insert(bytes);
    }
    EXPECT_EQ(seen.size(), 8);
}

// A popup surface that records what the popup asks of it and lets the test click.
class FakeSurface final : public notices::PopupSurface {
public:
    // Kept outside the surface because the shell owns the surface; the test can still read the
    // record whatever the shell does with it. It must outlive the shell.
    struct Record {
        int creates = 0;
        int closes = 0;
        bool open = false;
        // Set by `create` and cleared by `close`, so it is only usable while the popup exists.
        // Tests read it afresh after a show instead of keeping a copy.
        notices::PopupEvents* events = nullptr;
    };
    explicit FakeSurface(Record& record) : _record(record) {}

    bool ownerAlive() override { return true; }
    notices::PopupScreen screen() override { return {{0, 0, 1280, 800}, kBaseDpi}; }
    bool highContrast() override { return false; }
    uint32_t systemWindowColour() override { return 0xFFFFFF; }
    bool create(const WindowRect&, const notices::PopupTexts&, notices::PopupEvents& events) override {
        ++_record.creates;
        _record.events = &events;
        return true;
    }
    void setTexts(const notices::PopupTexts&) override {}
    void setAvatar(const std::optional<notices::AvatarBitmap>&) override {}
    void setHighContrast(bool) override {}
    void place(const WindowRect&, int) override {}
    void arrange(const notices::PopupLayout&) override {}
    bool showInactive() override {
        _record.open = true;
        return true;
    }
    void close() override {
        // Counts only the closing of a popup that was shown; a repeated close, or one before
        // `showInactive`, adds nothing.
        if (_record.open) ++_record.closes;
        _record.open = false;
        _record.events = nullptr;
    }
    // Claims success without posting anything. The tests collect the decision themselves through
    // `popupState`.
    bool postDecision() override { return true; }

private:
    Record& _record;
};

class NoDecoder final : public notices::AvatarDecoder {
public:
    std::optional<notices::DecodedImage> decodeFirstFrame(const std::vector<uint8_t>&) override { return std::nullopt; }
};

// A test's shell is a local variable, so it is gone before this fixture destroys the window and
// before `popup`, which the fake surface refers to, goes away.
class LinuxNoticeShellTest : public ::testing::Test {
protected:
    LinuxNoticeShellTest() { EXPECT_TRUE(window.create("notices", {0, 0, 320, 240}, sink)); }
    ~LinuxNoticeShellTest() override { window.destroy(); }

    std::unique_ptr<LinuxNoticeShell> makeShell(CallSoundFiles sounds, QDBusConnection bus) {
        return std::make_unique<LinuxNoticeShell>(window, std::make_unique<FakeSurface>(popup),
                                                  std::make_unique<NoDecoder>(), std::move(sounds), bus);
    }
    std::unique_ptr<LinuxNoticeShell> makeShell() {
        // No connection of this name was ever opened, so the shell gets a disconnected bus and no
        // service of the real desktop can sway the result.
        return makeShell(CallSoundFiles{}, QDBusConnection(QStringLiteral("not connected")));
    }

    NoMessages sink;
    QtNativeWindow window;
    FakeSurface::Record popup;
};

TEST_F(LinuxNoticeShellTest, TheAppIsInFrontOnlyWhileItsWindowIsShownActiveAndNotMinimised) {
    auto shell = makeShell();
    EXPECT_FALSE(shell->isAppForeground()) << "never shown";

    window.show();
    ASSERT_TRUE(testing::waitUntil([&] { return shell->isAppForeground(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(shell->canShowPopup());

    // Our own window full screen in front leaves the popup no room; alerts may still come.
    window.quickWindow()->showFullScreen();
    testing::pumpTurns();
    EXPECT_FALSE(shell->canShowPopup());
    EXPECT_TRUE(shell->acceptsNotifications());

    window.quickWindow()->showMinimized();
    // The change of state comes back through the event loop, so it is waited for rather than
    // checked straight after the request.
    ASSERT_TRUE(testing::waitUntil([&] { return !shell->isAppForeground(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(shell->canShowPopup()) << "a minimised full-screen window is not in front";

    shell->bringToFront();
    ASSERT_TRUE(testing::waitUntil([&] { return shell->isAppForeground(); }, std::chrono::seconds(5)));
    // Being in front is not enough: `bringToFront` must also have cleared the minimised flag,
    // which is tested by itself because a window can carry several states at once.
    EXPECT_FALSE(window.quickWindow()->windowStates() & Qt::WindowMinimized);

    window.quickWindow()->hide();
    testing::pumpTurns();
    EXPECT_FALSE(shell->isAppForeground()) << "hidden";
}

// Without a tray (no desktop here) a balloon is refused, so the notice knows nothing showed.
TEST_F(LinuxNoticeShellTest, WithoutATrayNoBalloonShows) {
    auto shell = makeShell();
    EXPECT_FALSE(shell->showBalloon(1, u"Nova mensagem", u"Abra o aplicativo para ver a conversa.", true, false));
    EXPECT_FALSE(shell->showBalloon(2, u"Chamada recebida", u"Abra o aplicativo para ver a chamada.", false, true));
    // Notice 1 never got an icon, as its balloon was refused; removing it must still be harmless.
    shell->removeTrayIcon(1);
    EXPECT_TRUE(shell->toastsEnabled());
    EXPECT_FALSE(shell->openSettings());
}

// With neither the tone's file nor the theme's call sound there is nothing to ring with, and the
// shell says so; silencing always succeeds.
TEST_F(LinuxNoticeShellTest, ARingWithNoSoundToPlayIsRefused) {
    QTemporaryDir dir;
    auto shell = makeShell(CallSoundFiles{dir.path(), {dir.path()}}, QDBusConnection(QStringLiteral("not connected")));
    // Three ways to end up without a tone: 0 has no file of its own, 3 names a file the empty
    // folder lacks, and 9 is outside the range 1 to 8. The theme lookup then searches the same
    // empty folder and finds nothing either.
    for (const int tone : {0, 3, 9}) EXPECT_FALSE(shell->playRingtone(true, tone)) << "tone " << tone;
    EXPECT_TRUE(shell->playRingtone(false, 0));
}

TEST_F(LinuxNoticeShellTest, ThePopupIsMadeAtTheFirstCallPopupAndClosedOnlyForItsOwnNotice) {
    auto shell = makeShell();
    EXPECT_FALSE(shell->popupState().present) << "no popup yet";
    shell->closeCallPopup(5);
    shell->updateCallPopup(5, {u"Ana", u"Chamada de voz", {}});
    EXPECT_EQ(popup.creates, 0) << "nothing but a show makes the popup";

    const notices::NoticeConfig config;
    ASSERT_TRUE(shell->showCallPopup(5, config));
    EXPECT_TRUE(shell->showCallPopup(5, config));
    EXPECT_EQ(popup.creates, 1) << "the same notice keeps its window";
    shell->closeCallPopup(6);
    // Id 0 stands for no notice and must not act as a wildcard that closes whatever is open.
    shell->closeCallPopup(0);
    EXPECT_TRUE(popup.open) << "another notice's end, or none, leaves it";
    shell->closeCallPopup(5);
    EXPECT_FALSE(popup.open);

    // A click leaves one decision, taken once; a notice's end drops the decision it made.
    ASSERT_TRUE(shell->showCallPopup(7, config));
    // Closing notice 5 cleared the sink, and only `create` sets it, so this also shows that the
    // next notice got a newly made popup.
    ASSERT_NE(popup.events, nullptr);
    popup.events->buttonClicked(true);
    const PopupDecision taken = shell->popupState();
    EXPECT_TRUE(taken.present);
    EXPECT_EQ(taken.noticeId, 7u);
    EXPECT_TRUE(taken.accepted);
    // Reading the decision above also removed it, so a second read finds none and one click cannot
    // be acted on twice.
    EXPECT_FALSE(shell->popupState().present);

    ASSERT_TRUE(shell->showCallPopup(8, config));
    popup.events->buttonClicked(false);
    shell->closeCallPopup(9);
    EXPECT_TRUE(shell->popupState().present) << "another notice's end keeps the decision";
    ASSERT_TRUE(shell->showCallPopup(8, config));
    // A fresh click is needed so that a decision is pending when notice 8 itself ends; the
    // matching id must then discard it, where 9 did not.
    popup.events->buttonClicked(false);
    shell->closeCallPopup(8);
    EXPECT_FALSE(shell->popupState().present);
}

// The shell a main window gets shows the popup as a window of its own beside the main one.
TEST_F(LinuxNoticeShellTest, TheMainWindowsShellShowsThePopupOnQt) {
    // Built from the window alone, the shell chooses its own popup surface, so this test runs
    // against real Qt windows and not the fake.
    LinuxNoticeShell shell(window);
    const auto popupWindows = [&] {
        int shown = 0;
        for (const QWindow* other : QGuiApplication::topLevelWindows()) {
            // Visibility is what counts, since a closed popup's window object may still be listed
            // among the top-level windows.
            if (other != window.quickWindow() && other->isVisible()) ++shown;
        }
        return shown;
    };
    ASSERT_TRUE(shell.showCallPopup(4, notices::NoticeConfig{}));
    EXPECT_EQ(popupWindows(), 1);
    shell.closeCallPopup(4);
    EXPECT_EQ(popupWindows(), 0);
}

// A session bus of the test's own, so that the fake screen saver is the only one.
class PrivateBus {
public:
    PrivateBus() {
        // `--nofork` keeps the daemon as the direct child that the destructor can terminate, and
        // `--print-address=1` writes its address to standard output, where it is read below. If
        // the program cannot start, `address` stays empty and the test skips.
        _daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!_daemon.waitForStarted(5'000)) return;
        testing::waitUntil([&] { return _daemon.canReadLine(); }, std::chrono::seconds(10));
        address = QString::fromUtf8(_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        // Named connections are held by Qt for the whole process, so they are dropped by name, and
        // before the daemon they talk to is stopped.
        for (const QString& name : _names) QDBusConnection::disconnectFromBus(name);
        _daemon.terminate();
        _daemon.waitForFinished(5'000);
    }
    // Names must differ to get separate connections: Qt hands back the existing one when a name is
    // used again.
    QDBusConnection connect(const QString& name) {
        _names.push_back(name);
        return QDBusConnection::connectToBus(address, name);
    }

    QString address;

private:
    QProcess _daemon;
    QStringList _names;
};

}  // namespace

// The desktop's screen saver as the test plays it. GetActive's answer can be held back, as a
// hung service holds it.
class FakeScreenSaver final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit FakeScreenSaver(QDBusConnection bus) : _bus(std::move(bus)) {}

    bool active = false;
    bool holdAnswers = false;
    QList<QDBusMessage> held;

    void answerHeld() {
        // The reply carries `active` as it is now, not as it was when the question came in.
        for (const QDBusMessage& question : held) _bus.send(question.createReply(active));
        held.clear();
    }

public slots:
    // Qt fills in the message parameter itself; callers on the bus see a `GetActive` without
    // arguments. Once the reply is marked as delayed, the returned false is not sent, and the
    // caller waits until `answerHeld`.
    bool GetActive(const QDBusMessage& question) {
        if (!holdAnswers) return active;
        question.setDelayedReply(true);
        held.push_back(question);
        return false;
    }

signals:
    void ActiveChanged(bool active);

private:
    QDBusConnection _bus;
};

namespace {

TEST_F(LinuxNoticeShellTest, AnActiveScreenSaverKeepsAlertsAndThePopupAway) {
    PrivateBus bus;
    if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon here";
    // Service and shell get a connection each but share this thread. A shell that blocked on its
    // question would keep the fake from ever answering it.
    QDBusConnection service = bus.connect(QStringLiteral("screen saver"));
    QDBusConnection client = bus.connect(QStringLiteral("notice shell"));
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(client.isConnected());

    FakeScreenSaver saver(service);
    saver.active = true;
    saver.holdAnswers = true;
    // The object is exported before the service name is claimed, so whoever notices the name can
    // already call it. Exporting the signals lets a plain `emit` below reach the bus.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    auto shell = makeShell(CallSoundFiles{}, client);
    window.show();
    ASSERT_TRUE(testing::waitUntil([&] { return !saver.held.isEmpty(); }, std::chrono::seconds(10)));
    // The service has not answered: the shell does not wait for it, and nothing keeps alerts away.
    EXPECT_TRUE(shell->acceptsNotifications());
    EXPECT_TRUE(shell->canShowPopup());

    saver.answerHeld();
    ASSERT_TRUE(testing::waitUntil([&] { return !shell->acceptsNotifications(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(shell->canShowPopup());

    // Field and signal are changed together, so a question asked at any moment agrees with what
    // was announced.
    saver.holdAnswers = false;
    saver.active = false;
    emit saver.ActiveChanged(false);
    ASSERT_TRUE(testing::waitUntil([&] { return shell->acceptsNotifications(); }, std::chrono::seconds(10)));

    saver.active = true;
    emit saver.ActiveChanged(true);
    ASSERT_TRUE(testing::waitUntil([&] { return !shell->acceptsNotifications(); }, std::chrono::seconds(10)));

    // A screen saver that goes away takes its state with it.
    ASSERT_TRUE(service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver")));
    ASSERT_TRUE(testing::waitUntil([&] { return shell->acceptsNotifications(); }, std::chrono::seconds(10)));

    // One that comes (back) is asked again.
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    // `active` is still true and no signal is sent this time, so alerts can only be held off again
    // because the shell asked the returned service.
    ASSERT_TRUE(testing::waitUntil([&] { return !shell->acceptsNotifications(); }, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace trivalo::host

#include "notice_shell_test.moc"
