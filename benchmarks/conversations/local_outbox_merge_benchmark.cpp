/*
 * Times one call of the outbox view's merge on a large chat. `Chat` builds the loaded messages and
 * the outbox records once, before the timed loop, and every iteration merges that same constant
 * input. The id helpers give both sides matching ids, so a record and its server copy can be
 * paired.
 */
#include "features/conversations/application/local_outbox_view.h"
#include "features/conversations/domain/chat_message.h"

#include <benchmark/benchmark.h>

namespace {

using namespace trivalo;
using namespace trivalo::conversations;
using history::OutboxRecord;
using history::OutboxState;

const QString me = QStringLiteral("user-me");
const QString peer = QStringLiteral("user-peer");
const QString chatId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
// Copies `me`, so it must stay below it: objects at file level in one source file are initialised
// in the order they are defined.
const auth::StoredAuthenticatedSession owner{me, 1};

QString clientId(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }
// Hexadecimal, unlike the decimal client ids: 9980 ends in 26fc.
QString serverId(int n) { return QStringLiteral("%1").arg(n, 24, 16, QLatin1Char('0')); }

ChatMessage message(const QString& id, const QString& sender, int second, const QString& client = {}) {
    ChatMessage::Fields f;
    f.id = id;
    f.clientId = client;
    f.conversationId = chatId;
    f.senderId = sender;
    f.content = QStringLiteral("Chegamos às oito, alguém traz o bolo? %1").arg(second);
    // The LL makes the sum and the product 64-bit; in microseconds the value is far beyond a
    // 32-bit int.
    f.createdAt = formatting::Instant::fromMicrosecondsSinceEpoch((1704067200LL + second) * 1000000);
    f.readBy = {peer};
    return ChatMessage(f);
}

// A chat of 10,000 messages, every third one the user's own with its client id, and an outbox of
// 100 records at its end: 40 queued or dispatched with no server copy yet, 30 confirmed whose
// server copy is in the list by client id, and 30 confirmed whose server copy came without one.
struct Chat {
    QList<ChatMessage> messages;
    LocalOutboxView view{owner, true, {}};

    Chat() {
        messages.reserve(10000);
        for (int i = 0; i < 9940; ++i) {
            const bool own = i % 3 == 0;
            // The offset of 100000 keeps these client ids apart from the outbox's 0 to 99, so no
            // record pairs with an older message by accident.
            messages.append(message(serverId(i), own ? me : peer, i, own ? clientId(100000 + i) : QString()));
        }
        for (int r = 0; r < 100; ++r) {
            // Continues the numbering after the loop above. Seconds 9940 to 9979 have no loaded
            // message, and the 60 confirmed ones take 9980 to 10039, which brings the list to
            // 10,000.
            const int second = 9940 + r;
            const ChatMessage queued = message(QStringLiteral("local:") + clientId(r), me, second, clientId(r));
            if (r < 40) {
                view.records.emplace_back(clientId(r), chatId, queued.createdAt().millisecondsSinceEpoch(),
                                          history::VersionedPayload(queued.toJson()),
                                          r % 2 ? OutboxState::dispatched : OutboxState::queued);
                continue;
            }
            const ChatMessage confirmed = message(serverId(second), me, second, clientId(r));
            view.records.emplace_back(clientId(r), chatId, queued.createdAt().millisecondsSinceEpoch(),
                                      history::VersionedPayload(queued.toJson()), OutboxState::confirmed,
                                      history::VersionedPayload(confirmed.toJson()));
            // From r = 70 the listed copy has an empty client id; the server id it shares with the
            // record's confirmed payload (number 10010 for r = 70) still ties them.
            messages.append(r < 70 ? confirmed : message(serverId(second), me, second));
        }
    }
};

void BM_MergeOutboxIntoChat(benchmark::State& state) {
    const Chat chat;
    for (auto _ : state) {
        const QList<ChatMessage> merged = chat.view.merge(chatId, chat.messages);
        benchmark::DoNotOptimize(merged.size());
    }
}
BENCHMARK(BM_MergeOutboxIntoChat)->Unit(benchmark::kMillisecond);

}  // namespace
