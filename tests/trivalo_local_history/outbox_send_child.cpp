// A separate process that sends one composed text the way the app does, for the test that kills a
// send part-way (see kill_point_vfs.h): the conversation holds the text as its draft, the outbox
// takes the text, and the composer's draft is cleared after it. Only the send is counted; the
// history and the draft are laid down first.
//
//   history_outbox_send_child <path> <64 hex key digits> <kill point, or -1 to run to the end>
//
// Prints the number of counted operations when it runs to the end.
#include "kill_point_vfs.h"

#include "trivalo_local_history/local_history_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace trivalo::history;
    if (argc != 4 || std::strlen(argv[2]) != 64) return 2;
    std::vector<int> key;
    for (int i = 0; i < 32; ++i) key.push_back(std::stoi(std::string(argv[2] + 2 * i, 2), nullptr, 16));
    if (!testing::installKillPointVfs(std::atoll(argv[3]))) return 3;

    const QString conversation = QStringLiteral("c1");
    const QString typed = QStringLiteral("  Chego às oito.\n");
    try {
        testing::countFileOperations(false);
        std::unique_ptr<LocalHistoryStore> store =
            LocalHistoryStore::open(QString::fromLocal8Bit(argv[1]), key, OwnerScope("dev-env", "user-1", "device-1"));
        store->writeConversationDraft(conversation, typed);
        testing::countFileOperations(true);

        const OutboxRecord record(QStringLiteral("00000000-0000-4000-8000-000000000001"), conversation, 100,
                                  VersionedPayload(Json::object({{"content", "Chego às oito."}})));
        store->enqueueOutgoing(record, typed);
        store->writeConversationDraft(conversation, QString());
        store->close();
    } catch (const HistoryException& failure) {
        std::printf("%s\n", qPrintable(failure.code()));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(testing::countedFileOperations()));
    return 0;
}
