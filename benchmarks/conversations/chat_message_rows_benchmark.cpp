#include "features/conversations/presentation/chat/rows/chat_message_rows.h"

#include "core/async/clock.h"
#include "core/formatting/chat_date_labels.h"
#include "core/formatting/trivalo_date_time.h"
#include "features/conversations/domain/chat_message.h"

#include <QSet>
#include <QTimeZone>

#include <benchmark/benchmark.h>

namespace {

using namespace trivalo;
using namespace trivalo::conversations;

const QString me = QStringLiteral("me");

// A busy group chat: four members and the user taking turns in bursts, one message in five a
// reply to an earlier one, some with reactions or a file, a few deleted, spread over many days.
QList<ChatMessage> groupChat(int count) {
    const QString members[] = {QStringLiteral("ana"), QStringLiteral("bia"), me, QStringLiteral("caio"),
                               QStringLiteral("duda")};
    const formatting::Instant start = *formatting::Instant::utc(2025, 1, 1, 9);
    QList<ChatMessage> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        ChatMessage::Fields f;
        f.id = QStringLiteral("%1").arg(i, 24, 16, QLatin1Char('0'));
        f.clientId = QStringLiteral("client-%1").arg(i);
        f.conversationId = QStringLiteral("group");
        f.senderId = members[(i / 3) % 5];
        f.content = QStringLiteral("Mensagem número %1 da conversa, com algum texto a mais").arg(i);
        f.createdAt = start.addMicroseconds(std::int64_t(i) * 7 * 60 * 1'000'000);
        if (i % 5 == 4 && i > 10) {
            f.replyTo = MessageReply{QStringLiteral("%1").arg(i - 10, 24, 16, QLatin1Char('0')), members[0],
                                     QStringLiteral("Ana"), QStringLiteral("resposta")};
        }
        if (i % 7 == 0) f.reactions = {MessageReaction(QStringLiteral("👍"), {members[0], me})};
        if (i % 11 == 0) {
            Attachment a;
            a.id = QStringLiteral("file-%1").arg(i);
            a.status = AttachmentStatus::attached;
            a.fileName = QStringLiteral("arquivo-%1.pdf").arg(i);
            a.size = 1'300'000;
            f.attachments = {a};
        }
        if (i % 97 == 0) f.deletedAt = f.createdAt.addMicroseconds(1);
        messages.append(ChatMessage(f));
    }
    return messages;
}

struct Fixture {
    explicit Fixture(int count) : messages(groupChat(count)) {
        for (const QString& id : {QStringLiteral("ana"), QStringLiteral("bia"), QStringLiteral("caio")}) {
            GroupMember member;
            member.userId = id;
            member.displayName = id.toUpper();
            members.insert(id, member);
        }
        for (int i = 0; i < count; i += 50) pinned.insert(messages[i].id());
    }

    ChatRowsInput input() const {
        ChatRowsInput in;
        in.messages = messages;
        in.conversation.type = ConversationType::group;
        in.userId = me;
        in.groupMembers = members;
        in.dateLabels = &labels;
        in.zone = zone;
        in.isPinned = [this](const ChatMessage& m) { return pinned.contains(m.id()); };
        in.isStarred = [](const ChatMessage&) { return false; };
        in.canDeleteMessage = [](const ChatMessage&) { return true; };
        in.canRetry = [](const ChatMessage&) { return false; };
        return in;
    }

    QList<ChatMessage> messages;
    QHash<QString, GroupMember> members;
    QSet<QString> pinned;
    QTimeZone zone{"America/Sao_Paulo"};
    formatting::TrivaloDateTime dateTime{async::systemClock(), zone};
    formatting::ChatDateLabels labels{dateTime, nullptr, true};
};

// Every row of the list built from the presented messages (each build of the chat does this).
void BM_BuildRows(benchmark::State& state) {
    const Fixture fixture(int(state.range(0)));
    const ChatRowsInput in = fixture.input();
    for (auto _ : state) {
        const std::vector<ChatMessageRow> rows = buildChatMessageRows(in);
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildRows)->Arg(1'000)->Arg(5'000)->Arg(10'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A new message arrives in an open chat of 10,000 and every row is built again for it, as a change
// the feed cannot apply alone (or a new language) still costs: the model applies the new build
// (one insertion, the rows whose values changed announced).
void BM_RebuildWithOneNewMessage(benchmark::State& state) {
    Fixture fixture(10'000);
    const std::unique_ptr<ChatMessageRows> model = makeChatMessageRows();
    ChatRowsInput in = fixture.input();
    const ChatMessage last = in.messages.takeLast();
    model->setItems(buildChatMessageRows(in));
    bool withLast = false;
    for (auto _ : state) {
        withLast = !withLast;
        if (withLast) {
            in.messages.append(last);
        } else {
            in.messages.removeLast();
        }
        model->setItems(buildChatMessageRows(in));
        benchmark::DoNotOptimize(model->rowCount());
    }
}
BENCHMARK(BM_RebuildWithOneNewMessage)->Unit(benchmark::kMillisecond);

// A new message (a reply, as one in five of the chat's are) arrives in an open chat and leaves
// again, through the feed: one row in, one row out, each with the neighbour that depends on it.
// The target is 1 ms or less at 10,000 rows, the same at any length.
void BM_OneNewMessage(benchmark::State& state) {
    const int count = int(state.range(0));
    Fixture fixture(count);
    const std::unique_ptr<ChatMessageRows> model = makeChatMessageRows();
    ChatMessageRowsFeed feed(*model);
    ChatRowsInput in = fixture.input();
    const ChatMessage last = in.messages.takeLast();
    feed.rebuild(in);
    for (auto _ : state) {
        in.messages.append(last);
        feed.inserted(in, in.messages.size() - 1);
        in.messages.removeLast();
        feed.removed(in, in.messages.size(), last);
        benchmark::DoNotOptimize(model->rowCount());
    }
    if (!feed.lastChangeWasLocal()) state.SkipWithError("the feed built every row again");
    state.SetComplexityN(count);
    state.counters["changes"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OneNewMessage)
    ->Arg(625)
    ->Arg(2'500)
    ->Arg(10'000)
    ->Arg(40'000)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
