#pragma once

#include "history_code.h"

#include "trivalo_local_history/local_history_store.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace trivalo::history::testing {

std::vector<int> testKey(int seed = 7);
OwnerScope testOwner(const QString& userId = QStringLiteral("user-1"));

inline const QString kEpoch = QStringLiteral("0123abcd-ef01-2345-6789-abcdef012345");
inline const QString kOtherEpoch = QStringLiteral("fedcba98-7654-3210-fedc-ba9876543210");

// Direct access to a history file through SQLCipher, bypassing the store: writes old-version
// fixtures, rows the store has no writer for yet, and damage.
class RawHistoryFile {
public:
    RawHistoryFile(const QString& path, const std::vector<int>& key);
    ~RawHistoryFile();

    void execute(const QString& sql);
    std::int64_t integer(const QString& sql);
    QStringList texts(const QString& sql);

private:
    struct Connection;
    std::unique_ptr<Connection> _connection;
};

// How a child process of the kill tests ended.
struct ChildRun {
    bool killed = false;
    int exitCode = -1;
    QByteArray output;
};

// Runs `program <file> <the test key in hex> <killPoint>`, a child that kills itself just before
// its counted file operation number `killPoint` (-1: never; see kill_point_vfs.h).
ChildRun runKillChild(const QString& program, const QString& file, qint64 killPoint);

// A file holding exactly the objects of an older schema version with its owner row.
void writeSchemaVersionFile(const QString& path, int version, const std::vector<int>& key, const OwnerScope& owner);

class StoreTest : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("history.db")) const { return _dir.filePath(name); }
    std::unique_ptr<LocalHistoryStore> openStore(const QString& file = QString());
    // Rows of the tables the store reads but this slice gives no writer for.
    void addConversation(const QString& id, bool deleted = false, std::int64_t updatedAtMs = 1);
    void addMessage(const QString& id, const QString& conversationId, const QString& senderId,
                    std::int64_t createdAtMs, bool deleted = false, bool hidden = false);
    void addVisibility(const QString& conversationId, bool available, bool removed,
                       std::optional<std::int64_t> clearAt = std::nullopt, const QString& clearId = QString());
    void raw(const QString& sql);

    QTemporaryDir _dir;
    std::unique_ptr<LocalHistoryStore> _store;
};

}  // namespace trivalo::history::testing
