// A separate process that opens a history file the way the worker does, for the tests that kill an
// open part-way (see kill_point_vfs.h).
//
//   history_first_open_child <path> <64 hex key digits> <kill point, or -1 to run to the end>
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
    if (argc != 4 || std::strlen(argv[2]) != 64) return 2;
    std::vector<int> key;
    for (int i = 0; i < 32; ++i) key.push_back(std::stoi(std::string(argv[2] + 2 * i, 2), nullptr, 16));
    if (!trivalo::history::testing::installKillPointVfs(std::atoll(argv[3]))) return 3;

    try {
        trivalo::history::LocalHistoryStore::open(QString::fromLocal8Bit(argv[1]), key,
                                                  trivalo::history::OwnerScope("dev-env", "user-1", "device-1"))
            ->close();
    } catch (const trivalo::history::HistoryException& failure) {
        std::printf("%s\n", qPrintable(failure.code()));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(trivalo::history::testing::countedFileOperations()));
    return 0;
}
