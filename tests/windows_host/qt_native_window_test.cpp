#include "qt_native_window.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <vector>

namespace trivalo::host {
namespace {

class MessageLog final : public HostMessageSink {
public:
    std::vector<HostMessage> messages;
    bool dispatchMessage(const HostMessage& message) override {
        messages.push_back(message);
        return false;
    }
    bool sawBackground(HostMessageKind kind) const {
        for (const HostMessage& message : messages) {
            if (message.kind == kind && message.background) return true;
        }
        return false;
    }
};

// A recording must stop when the window is minimised: that has to reach the host as a message
// that says so, and a plain size change must not.
TEST(QtNativeWindowTest, MinimisingTellsTheHostTheApplicationLeftTheUser) {
    MessageLog log;
    QtNativeWindow window;
    ASSERT_TRUE(window.create("voice", {0, 0, 400, 300}, log));
    window.show();
    testing::pumpTurns();

    window.quickWindow()->resize(500, 320);
    testing::pumpTurns();
    EXPECT_FALSE(log.sawBackground(HostMessageKind::Resize)) << "a size change is no minimising";

    log.messages.clear();
    window.quickWindow()->showMinimized();
    ASSERT_TRUE(testing::pumpUntil([&] { return log.sawBackground(HostMessageKind::Resize); }));

    log.messages.clear();
    window.quickWindow()->showNormal();
    testing::pumpTurns();
    EXPECT_FALSE(log.sawBackground(HostMessageKind::Resize)) << "restoring";
    window.destroy();
}

}  // namespace
}  // namespace trivalo::host
