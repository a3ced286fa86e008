#pragma once

#include "core/platform/keychain_secure_store.h"
#include "features/conversations/data/local_history/history_factory.h"
#include "support/task_waiting.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace trivalo::conversations::testing {

// A history folder in a temporary directory whose keys go to the real key store, under a group of
// its own so that a test never touches the records of an installed app. Every entry the factory
// writes is removed again when the folder goes away.
class KeyringHistoryFolder {
public:
    KeyringHistoryFolder() = default;
    KeyringHistoryFolder(const KeyringHistoryFolder&) = delete;
    KeyringHistoryFolder& operator=(const KeyringHistoryFolder&) = delete;

    ~KeyringHistoryFolder() {
        for (const QString& name : _written) {
            try {
                trivalo::testing::waitForTask(_store->remove(name));
            } catch (...) {
            }
        }
    }

    LocalHistoryFactory factory() {
        HistorySecretAccess access = HistorySecretAccess::over(_store);
        access.write = [this, write = access.write](QString name, QString value) {
            _written.push_back(name);
            return write(std::move(name), std::move(value));
        };
        LocalHistoryFactory::Dependencies dependencies;
        dependencies.keys = std::make_shared<HistoryKeyStore>(access);
        dependencies.installation = std::make_shared<HistoryInstallationStore>(access);
        dependencies.supportDirectory = [this] { return _dir.path(); };
        return LocalHistoryFactory(std::move(dependencies));
    }

    QString path() const { return _dir.path(); }
    // The key-store entries written so far.
    const QStringList& written() const { return _written; }

private:
    QTemporaryDir _dir;
    std::shared_ptr<platform::SecureStore> _store = std::make_shared<platform::KeychainSecureStore>(
        QStringLiteral("trivalo_history_keys_v1_test_") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    QStringList _written;
};

}  // namespace trivalo::conversations::testing
