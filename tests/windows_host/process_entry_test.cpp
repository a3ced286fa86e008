/*
 * Runs runProcessEntry against a fake platform and checks which start it picks: pass a contact
 * link to a running instance, end without a window, or make a window and run the loop. The fake
 * builds a real HostWindow over a fake native window and sends it Destroy in place of a loop. It
 * records what it was asked to do, and the tests read those records after the entry point has
 * returned. The last two tests cover the disabled push provider and how a notice's kind follows
 * from its fields.
 */
#include "disabled_wns.h"
#include "host_fakes.h"
#include "process_entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace trivalo::host {
namespace {

using namespace fakes;
using Arguments = std::vector<std::string>;

// A machine whose loop ends at once and whose windows are fakes.
class FakeProcessPlatform final : public ProcessPlatform {
public:
    std::optional<bool> handOffAnswer;  // none: no hand-off is expected
    std::vector<std::string> handedOff;
    bool windowCreationFails = false;
    int windowsMade = 0;
    std::optional<EngineProject> project;
    bool hiddenStart = false;
    bool loopRan = false;
    bool quitOnClose = false;
    int desktopRegistrations = 0;

    void registerWithDesktop() override { ++desktopRegistrations; }

    bool handOffContactLink(const std::string& link) override {
        handedOff.push_back(link);
        return handOffAnswer.value_or(false);
    }

    std::unique_ptr<HostWindow> makeHostWindow(EngineProject given, std::unique_ptr<WnsProvider> provider,
                                               std::optional<WnsNotice> launchNotice) override {
        ++windowsMade;
        // Copied here because given is moved into the window a few lines down.
        project = given;
        auto native = std::make_unique<FakeNativeWindow>(_log);
        native->createFails = windowCreationFails;
        // The window takes ownership below, so a plain pointer is kept for the loop to send
        // messages through. It is valid for as long as the HostWindow lives.
        _native = native.get();
        auto window = std::make_unique<HostWindow>(std::move(native), _embedding, BridgeFactory{}, std::move(given),
                                                   std::move(provider), std::move(launchNotice));
        _window = window.get();
        return window;
    }

    // Needs makeHostWindow to have run and its window to be alive still, since it goes through
    // both plain pointers.
    void runMessageLoop() override {
        loopRan = true;
        // Read before Destroy goes out, so it shows how the window started and not what closing
        // did to it.
        hiddenStart = _window->isHiddenStart();
        // Closing the window is what ends a real loop; the quit it posts shows quit-on-close.
        _native->send(HostMessage::of(HostMessageKind::Destroy));
        quitOnClose = !_native->quitsPosted.empty();
    }

private:
    Log _log;
    NullMessenger _messenger;
    // Its initialiser uses _log and _messenger, so both have to be declared before it.
    FakeEmbedding _embedding{_log, _messenger};
    FakeNativeWindow* _native = nullptr;
    HostWindow* _window = nullptr;
};

// Puts the program name first, as on a real command line. The entry point must drop it: the row
// without arguments expects an empty list.
std::vector<std::u16string> commandLine(std::initializer_list<std::u16string> arguments) {
    std::vector<std::u16string> line{u"trivalo"};
    line.insert(line.end(), arguments);
    return line;
}

// A contact link is handed off just when it is the sole argument and its prefix matches in case;
// if no instance takes it, it starts the app as an ordinary argument. The push server argument is
// matched whole but at any position. An argument that is not valid UTF-16 becomes an empty string,
// so those after it keep their places, and one of 40,000 units is cut to 32,767.
TEST(ProcessEntryTest, DecidesBetweenHandOffPushServerAndNormalStart) {
    struct Case {
        const char* name;
        std::vector<std::u16string> commandLine;
        std::optional<bool> handOffAnswer;
        int exitCode;
        Arguments handedOff;
        // An empty list differs from none: it expects a window whose app gets no arguments.
        std::optional<Arguments> appArguments;  // none: no window was made
    };
    const Case cases[] = {
        {"no arguments", commandLine({}), {}, 0, {}, Arguments{}},
        {"contact link taken by a running instance", commandLine({u"trivalo://contact/abc"}), true, 0,
         {"trivalo://contact/abc"}, std::nullopt},
        {"contact link while no instance runs", commandLine({u"trivalo://contact/abc"}), false, 0,
         {"trivalo://contact/abc"}, Arguments{"trivalo://contact/abc"}},
        {"prefix alone, 18 bytes", commandLine({u"trivalo://contact/"}), true, 0, {"trivalo://contact/"},
         std::nullopt},
        {"contact link first of two", commandLine({u"trivalo://contact/abc", u"--"}), {}, 0, {},
         Arguments{"trivalo://contact/abc", "--"}},
        {"prefix in another case", commandLine({u"trivalo://Contact/abc"}), {}, 0, {},
         Arguments{"trivalo://Contact/abc"}},
        {"push server alone", commandLine({u"----WindowsAppRuntimePushServer:"}), {}, 0, {}, std::nullopt},
        {"push server after others", commandLine({u"--", u"x", u"----WindowsAppRuntimePushServer:"}), {}, 0, {},
         std::nullopt},
        {"push server with one character more", commandLine({u"----WindowsAppRuntimePushServer:x"}), {}, 0, {},
         Arguments{"----WindowsAppRuntimePushServer:x"}},
        {"push server in another case", commandLine({u"----windowsappruntimepushserver:"}), {}, 0, {},
         Arguments{"----windowsappruntimepushserver:"}},
        {"lone surrogate", commandLine({u"a", u"\xD83D", u"b"}), {}, 0, {}, Arguments{"a", "", "b"}},
        {"40,000 units", commandLine({std::u16string(40'000, u'z')}), {}, 0, {}, Arguments{std::string(32'767, 'z')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessPlatform platform;
        platform.handOffAnswer = c.handOffAnswer;

        EXPECT_EQ(runProcessEntry(platform, c.commandLine, makeDisabledWns), c.exitCode);
        EXPECT_EQ(platform.handedOff, c.handedOff);
        // Desktop registration belongs to starts that make a window; a process that hands off or
        // ends at once must leave it alone.
        EXPECT_EQ(platform.desktopRegistrations, c.appArguments ? 1 : 0);
        if (c.appArguments) {
            // Stops the test before project is dereferenced, which makeHostWindow alone fills.
            ASSERT_EQ(platform.windowsMade, 1);
            EXPECT_EQ(platform.project->entryPointArguments, *c.appArguments);
            EXPECT_TRUE(platform.loopRan);
            EXPECT_TRUE(platform.quitOnClose);
            EXPECT_FALSE(platform.hiddenStart);
        } else {
            EXPECT_EQ(platform.windowsMade, 0);
        }
    }
}

// A failed creation has to show in the exit code, and the loop must not start, as there would be
// no window whose closing could end it.
TEST(ProcessEntryTest, WindowThatCannotBeCreatedEndsWithOneAndNoLoop) {
    FakeProcessPlatform platform;
    platform.windowCreationFails = true;
    EXPECT_EQ(runProcessEntry(platform, commandLine({u"--"}), makeDisabledWns), 1);
    EXPECT_FALSE(platform.loopRan);
}

// The same command line ends without a window in the table above, where the provider has no launch
// notice. Here the notice makes the difference: a window is made but starts hidden, and "--" is
// not passed on to the app.
TEST(ProcessEntryTest, PushServerLaunchWithANoticeStartsHiddenWithoutArguments) {
    WnsNotice notice;
    notice.recipientId = "0123456789abcdef01234567";
    notice.conversationId = "0123456789abcdef01234568";
    notice.messageId = "0123456789abcdef01234569";
    FakeProcessPlatform platform;

    const int exitCode = runProcessEntry(platform, commandLine({u"--", u"----WindowsAppRuntimePushServer:"}),
                                         [&] { return std::make_unique<fakes::RecordingProvider>(notice); });
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(platform.windowsMade, 1);
    EXPECT_TRUE(platform.project->entryPointArguments.empty());
    EXPECT_TRUE(platform.hiddenStart);
}

TEST(DisabledWnsTest, ReportsPushAsUnavailableAndAnswersAtOnce) {
    DisabledWns provider;
    EXPECT_FALSE(provider.isAvailable());
    EXPECT_FALSE(provider.hasPermission());
    EXPECT_FALSE(provider.keepsChannelOnExit());
    EXPECT_EQ(provider.takeLaunchNotice(), std::nullopt);

    int answers = 0;
    // Starts filled, so that the empty value checked below must have come from the callback.
    std::optional<WnsEndpoint> answer{WnsEndpoint{"unset", 1, {}}};
    provider.requestChannel([&](std::optional<WnsEndpoint> endpoint) {
        ++answers;
        answer = std::move(endpoint);
    });
    EXPECT_EQ(answers, 1) << "answered synchronously";
    EXPECT_FALSE(answer.has_value());
}

// The fields are given in order: recipient, conversation, message, call, expiry and the end flag.
// An invitation and an end name the same call here and differ in the last two.
TEST(WnsNoticeTest, KindFollowsFromTheFields) {
    WnsNotice chat{"0123456789abcdef01234567", "0123456789abcdef01234568", "0123456789abcdef01234569", "", "", false};
    WnsNotice invite{"0123456789abcdef01234567", "", "", "0123456789abcdef0123456a", "1900000000", false};
    WnsNotice end{"0123456789abcdef01234567", "", "", "0123456789abcdef0123456a", "", true};
    EXPECT_EQ(chat.kind(), WnsNoticeKind::ChatMessage);
    EXPECT_EQ(invite.kind(), WnsNoticeKind::CallInvitation);
    EXPECT_EQ(end.kind(), WnsNoticeKind::CallEnd);
}

}  // namespace
}  // namespace trivalo::host
