#pragma once

#include "../application/api_mode_session_fixture.h"
#include "support/dev_server.h"

#include <gtest/gtest.h>

#include <QString>

#include <initializer_list>
#include <vector>

namespace trivalo::conversations::testing {

// Ana signed in in API mode (see ApiModeSessionTest) with her direct conversation with Rui on the
// server before the app starts, Rui having written first: what the chat screen's backend tests
// start from.
class RuisChatSessionTest : public ApiModeSessionTest {
protected:
    // Seeds Ana and Rui, their conversation and Rui's `texts` in order, then signs Ana in.
    void startWithRuisMessages(std::initializer_list<const char*> texts) {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, conversation));
        int n = 0;
        for (const char* text : texts) {
            const auto sent = server.control(
                "POST", QStringLiteral("/api/v1/messages"),
                formatting::Json{
                    {"conversationId", conversation.id.toStdString()},
                    {"clientId", QStringLiteral("00000000-0000-4000-8000-%1").arg(++n, 12, 10, QLatin1Char('0')).toStdString()},
                    {"content", text}},
                rui.accessToken);
            ASSERT_EQ(sent.status, 201) << sent.body.dump();
            ruisMessageIds.push_back(QString::fromStdString(sent.body.at("id").get<std::string>()));
        }
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
    }

    trivalo::testing::SeededUser rui;
    Conversation conversation;
    std::vector<QString> ruisMessageIds;
};

}  // namespace trivalo::conversations::testing
