/*
 * Brings up a private X server and D-Bus session bus as child processes and points this process's
 * environment at them. start() launches them in turn through spawnReadingLine(), which returns
 * once the child has announced its display number or address, or has failed to. The environment is
 * changed only after both have answered, so a failed start leaves it as it was. Children and the
 * temporary folder belong to the object, whose destructor removes them.
 */
#include "support/private_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace trivalo::testing {

namespace {

PrivateDesktop* g_current = nullptr;

// A session bus with no service folders: a name nobody owns stays unowned, as the tests of a
// missing or gone daemon need, instead of the bus starting the machine's daemon for it.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@FOLDER@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateDesktop::PrivateDesktop() = default;

PrivateDesktop::~PrivateDesktop() {
    if (g_current == this) g_current = nullptr;
    _sound.reset();
    // Newest first, so the bus stops before the X server; the folder holding the bus's socket goes
    // last.
    for (auto it = _processes.rbegin(); it != _processes.rend(); ++it) {
        kill(*it, SIGTERM);
        int status = 0;
        waitpid(*it, &status, 0);
    }
    if (!_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(_folder, ignored);
    }
}

PrivateDesktop* PrivateDesktop::current() { return g_current; }

pid_t PrivateDesktop::spawnReadingLine(const std::vector<std::string>& arguments, int lineFd, std::string& line) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Ends with the test even when the test crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent id reveals that.
        if (getppid() != parent) _exit(1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        if (lineFd != STDOUT_FILENO) dup2(quiet, STDOUT_FILENO);
        dup2(pipeEnds[1], lineFd);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // With the parent's copy of the write end closed, a child that dies early yields end of file
    // instead of a wait for the deadline.
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        return -1;
    }
    // Recorded before reading, so the destructor also stops a child that stays silent. Such a
    // child still returns a valid pid with `line` empty, which is why callers check both.
    _processes.push_back(pid);
    // The first line, within ten seconds (a loaded machine starts slowly).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{pipeEnds[0], POLLIN, 0};
        // Short waits let the loop look at the deadline again; a timeout or an interrupted poll
        // just goes round.
        if (poll(&ready, 1, 100) <= 0) continue;
        if (read(pipeEnds[0], &c, 1) != 1 || c == '\n') break;
        line.push_back(c);
    }
    close(pipeEnds[0]);
    return pid;
}

bool PrivateDesktop::start() {
    char folderTemplate[] = "/tmp/trivalo-desktop-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        _failure = "no temporary folder";
        return false;
    }
    _folder = folderTemplate;

    // Xvfb writes the display number it chose (one no other server holds) to the given fd.
    std::string number;
    if (spawnReadingLine({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset"}, 3,
                         number) < 0 ||
        number.empty()) {
        _failure = "Xvfb did not start";
        return false;
    }
    // An announced "99" becomes ":99".
    _display = ":" + number;

    std::string config = kBusConfig;
    // 8 is the length of "@FOLDER@".
    config.replace(config.find("@FOLDER@"), 8, _folder);
    const std::string configPath = _folder + "/bus.conf";
    // The temporary stream is destroyed at the end of this statement, which flushes the file
    // before the daemon reads it.
    std::ofstream(configPath) << config;
    if (spawnReadingLine({"dbus-daemon", "--nofork", "--config-file=" + configPath, "--print-address=1"},
                         STDOUT_FILENO, _busAddress) < 0 ||
        _busAddress.empty()) {
        _failure = "the D-Bus session did not start";
        return false;
    }

    const std::string runtime = _folder + "/runtime";
    std::filesystem::create_directory(runtime);
    // A runtime folder is expected to be accessible to its owner alone.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("DISPLAY", _display.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", _busAddress.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No accessibility bus runs here; Qt would only look for it.
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "0", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    g_current = this;
    return true;
}

void PrivateDesktop::startSound() {
    // After a failed attempt _sound is still null, so another call tries again; with a server
    // running it does nothing.
    if (!_sound) _sound = PrivateSoundServer::startedOrNone();
}

}  // namespace trivalo::testing
