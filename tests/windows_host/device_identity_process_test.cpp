/*
 * Runs the identity store in child processes and compares what they print, to check what has to
 * hold between processes: one shared installation id, and one owner of the consent record at a
 * time. The tests use the children's output lines to know how far each has come, and end a child
 * by closing its input and waiting for it.
 */
#include "device_identity_store.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace trivalo::host {
namespace {

// ASSERT needs a function that returns void, so a failed start is recorded with EXPECT and the
// child is returned all the same. Destroying a QProcess kills a child that still runs.
std::unique_ptr<QProcess> startChild(const QStringList& arguments) {
    auto child = std::make_unique<QProcess>();
    child->start(QStringLiteral(IDENTITY_STORE_CHILD), arguments);
    EXPECT_TRUE(child->waitForStarted(10000)) << child->errorString().toStdString();
    return child;
}

// The exit code counts only once the child has ended, so the wait comes first. The result is the
// output not read before: a "ready" line already taken is not part of it.
std::string finish(QProcess& child) {
    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    return child.readAllStandardOutput().trimmed().toStdString();
}

// Processes released together on a fresh folder: each one makes a candidate, and without the
// first-writer-wins move the last writer's id would replace ids others already handed out.
TEST(DeviceIdentityProcessTest, ProcessesRacingOnAFreshFolderAllGetTheSameId) {
    QTemporaryDir root;
    const std::string gatePath = root.filePath(QStringLiteral("gate")).toStdString();
    const int gate = ::open(gatePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(gate, 0);
    for (int round = 0; round < 24; ++round) {
        const QString folder = root.filePath(QStringLiteral("round-%1/NotificationDevices/ab").arg(round));
        // The gate is locked before any child starts; otherwise an early child could pass it and
        // finish its id before the others exist.
        ASSERT_EQ(::flock(gate, LOCK_EX), 0);
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < 4; ++i) {
            children.push_back(startChild({QStringLiteral("id"), folder, QString::fromStdString(gatePath)}));
        }
        // Waiting for all four "ready" lines keeps a slow child from arriving after the race is
        // over.
        for (const auto& child : children) {
            ASSERT_TRUE(child->waitForReadyRead(30000));
            ASSERT_EQ(child->readLine().trimmed().toStdString(), "ready");
        }
        // Every child now waits for the gate; unlocking it wakes them all together.
        ASSERT_EQ(::flock(gate, LOCK_UN), 0);
        // Equal ids collapse in the set, so four children that agree leave one element.
        std::set<std::string> ids;
        for (const auto& child : children) ids.insert(finish(*child));
        ASSERT_EQ(ids.size(), 1u) << "round " << round;
        EXPECT_TRUE(isInstallationId(*ids.begin())) << *ids.begin();
        std::ifstream file((folder + QStringLiteral("/id")).toStdString(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), *ids.begin()) << "round " << round;
    }
    ::close(gate);
}

TEST(DeviceIdentityProcessTest, WhileOneProcessOwnsTheConsentAnotherNeitherReadsNorWritesIt) {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("NotificationDevices/ab"));
    // This child stays alive until finish is called on it below, so the first "look" meets a held
    // lock.
    const auto owner = startChild({QStringLiteral("own"), folder, QStringLiteral("0123456789abcdef01234567")});
    ASSERT_TRUE(owner->waitForReadyRead(30000));
    EXPECT_EQ(owner->readLine().trimmed().toStdString(), "owner=1 written=1");

    EXPECT_EQ(finish(*startChild({QStringLiteral("look"), folder})), "owner=0 consent= written=0");

    // The owner's end releases the lock: the next process owns the record it left.
    finish(*owner);
    EXPECT_EQ(finish(*startChild({QStringLiteral("look"), folder})),
              "owner=1 consent=0123456789abcdef01234567 written=1");
}

}  // namespace
}  // namespace trivalo::host
