#include "features/conversations/presentation/direct_info/header/contact_about_model.h"
#include "features/conversations/presentation/direct_info/header/direct_info_services.h"

#include "../ruis_chat_session_fixture.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using trivalo::testing::waitUntil;

// Ana signed in in API mode with her direct conversation with Rui, whose profile carries an about
// note with blanks around it.
class ContactAboutDevServerTest : public testing::RuisChatSessionTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWithRuisMessages({"olá, Ana"})); }
};

// The note is read through the session's client and read again when Rui edits it: the edit
// reaches Ana as a realtime history signal.
TEST_F(ContactAboutDevServerTest, TheNoteIsReadAndReadAgainAfterThePeerEditsIt) {
    const auto seeded = server.control("PATCH", QStringLiteral("/api/v1/profile/me"),
                                       formatting::Json{{"displayName", "Rui"}, {"about", "No trabalho"}},
                                       rui.accessToken);
    ASSERT_EQ(seeded.status, 200) << seeded.body.dump();

    AppDirectInfoServices services(*container, nullptr, nullptr, {});
    ContactAboutModel about(&services);
    about.classBegin();
    about.setConversationId(conversation.id);
    about.componentComplete();
    ASSERT_TRUE(waitUntil([&] { return about.shown(); })) << server.stderrTail().toStdString();
    EXPECT_EQ(about.text(), QStringLiteral("No trabalho"));

    const auto edited = server.control("PATCH", QStringLiteral("/api/v1/profile/me"),
                                       formatting::Json{{"displayName", "Rui"}, {"about", "  De férias  "}},
                                       rui.accessToken);
    ASSERT_EQ(edited.status, 200) << edited.body.dump();
    ASSERT_TRUE(waitUntil([&] { return about.text() == QStringLiteral("De férias"); }))
        << about.text().toStdString() << server.stderrTail().toStdString();

    const auto blanked = server.control("PATCH", QStringLiteral("/api/v1/profile/me"),
                                        formatting::Json{{"displayName", "Rui"}, {"about", ""}}, rui.accessToken);
    ASSERT_EQ(blanked.status, 200);
    ASSERT_TRUE(waitUntil([&] { return !about.loading() && !about.shown(); })) << about.text().toStdString();
}

}  // namespace
}  // namespace trivalo::conversations
