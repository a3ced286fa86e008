/*
 * Builds a chat page model whose polls, contact share and location pages are answered by hand.
 * Calling a faked source records its input, appends a completer and hands back that completer's
 * future, so the page's coroutine stays suspended until the test completes it. The inputs and
 * completers are public lists in call order, which lets a test read what the page passed and then
 * decide when it goes on. Completing alone may not be enough: pump the inherited clock to run what
 * was resumed. The free function at the end makes poll messages to feed such a page.
 */
#pragma once

#include "../../chat_page_test_support.h"
#include "core/async/async_errors.h"
#include "features/conversations/presentation/chat/structured/chat_structured_messages.h"

#include <deque>
#include <functional>
#include <vector>

namespace trivalo::conversations::testing {

// The chat page with its composing pages and its poll operations faked: every page stays open
// until the test closes it, every send waits for the test's answer.
struct StructuredHarness : ChatHarness {
    // A deque keeps references to earlier completers valid while later calls append new ones.
    std::deque<async::Completer<void>> editors;  // one per poll editor opened, completed on close
    std::vector<PollEditorSubmit> editorSubmits;
    std::deque<async::Completer<bool>> contactPages;
    std::vector<ChatContactShareInput> contactInputs;
    std::deque<async::Completer<void>> locationEditors;
    std::vector<ChatLocationEditorInput> locationInputs;
    bool withContactPage = false;
    bool withLocationEditor = false;

    struct CreatedPoll {
        QString clientId;
        QStringList options;
        QString question;
    };
    std::vector<CreatedPoll> created;
    std::deque<async::Completer<void>> creations;
    // Entry i here belongs to completer i in voteAnswers, since one call appends to both.
    std::vector<std::pair<QString, QString>> votes;  // (message id, option id)
    std::deque<async::Completer<void>> voteAnswers;

    // Releases whatever the test left pending, then pumps so that the resumed coroutines finish
    // while the harness's members still exist. The isCompleted checks skip those the test has
    // already answered.
    ~StructuredHarness() {
        for (auto& c : editors) if (!c.isCompleted()) c.complete();
        for (auto& c : locationEditors) if (!c.isCompleted()) c.complete();
        for (auto& c : contactPages) if (!c.isCompleted()) c.complete(false);
        for (auto& c : creations) if (!c.isCompleted()) c.complete();
        for (auto& c : voteAnswers) if (!c.isCompleted()) c.complete();
        clock.pump();
    }

    // The lambdas capture this harness, so it must outlive the returned model.
    std::unique_ptr<ChatPageModel> structuredPage(Conversation conversation = directChat()) {
        ChatPageModel::Sources s = sources();
        s.openPollEditor = [this](PollEditorSubmit submit) {
            editorSubmits.push_back(std::move(submit));
            editors.emplace_back();
            return awaitVoid(editors.back().future());
        };
        // Read once, here: set the flag before calling structuredPage. When it is off, the source
        // stays as sources() left it.
        if (withContactPage) {
            s.openContactShare = [this](ChatContactShareInput input) {
                contactInputs.push_back(std::move(input));
                contactPages.emplace_back();
                return awaitBool(contactPages.back().future());
            };
        }
        if (withLocationEditor) {
            s.openLocationEditor = [this](ChatLocationEditorInput input) {
                locationInputs.push_back(std::move(input));
                locationEditors.emplace_back();
                return awaitVoid(locationEditors.back().future());
            };
        }
        s.createPoll = [this](QObject*, QString clientId, QStringList options, QString question) {
            created.push_back({clientId, options, question});
            creations.emplace_back();
            return awaitVoid(creations.back().future());
        };
        s.votePoll = [this](QObject*, QString messageId, QString optionId) {
            votes.emplace_back(messageId, optionId);
            voteAnswers.emplace_back();
            return awaitVoid(voteAnswers.back().future());
        };
        ChatPageParameters parameters;
        parameters.conversation = std::move(conversation);
        return std::make_unique<ChatPageModel>(std::move(parameters), std::move(s), scroll());
    }

    // Runs `task` to its end and answers the message it failed with, or "" when it succeeded.
    QString outcome(QCoro::Task<void> task) {
        // This text survives when neither callback has run by the end of the pump, so a stuck task
        // can't pass for a success.
        QString failure = QStringLiteral("(still running)");
        async::toFuture(std::move(task))
            .then([&failure] { failure.clear(); },
                  [&failure](std::exception_ptr error) {
                      try {
                          // Rethrowing is the only way to reach the message inside an
                          // exception_ptr.
                          std::rethrow_exception(error);
                      } catch (const std::exception& e) {
                          failure = QString::fromUtf8(e.what());
                      }
                  });
        clock.pump();
        return failure;
    }
};

// A poll message of `sender` with the options "Sexta", "Sábado" and, given three counts, "Domingo".
inline ChatMessage pollMessage(const QString& id, std::optional<QString> mine = std::nullopt,
                               QList<std::int64_t> votes = {0, 1}, const QString& sender = peer, int minute = 5,
                               const QString& question = QStringLiteral("Qual dia?")) {
    ChatMessage::Fields f;
    f.id = id;
    f.conversationId = chatId;
    f.senderId = sender;
    f.content = question;
    f.createdAt = *formatting::Instant::utc(2024, 1, 1, 0, minute);
    MessagePoll poll;
    poll.question = question;
    const QStringList labels{QStringLiteral("Sexta"), QString::fromUtf8("Sábado"), QStringLiteral("Domingo")};
    for (int i = 0; i < votes.size(); ++i) {
        // Ids count from one: the default votes {0, 1} give o1 "Sexta" with 0 and o2 "Sábado" with
        // 1, total 1. Past three counts, value(i) yields an empty label.
        poll.options.append(MessagePollOption{QStringLiteral("o%1").arg(i + 1), labels.value(i), votes[i]});
        poll.totalVotes += votes[i];
    }
    // The own choice adds nothing to the counts, so the caller's votes must already include it.
    poll.myOptionId = std::move(mine);
    f.poll = poll;
    return ChatMessage(f);
}

}  // namespace trivalo::conversations::testing
