#pragma once

#include "features/conversations/data/history_model_codec.h"
#include "features/conversations/data/local_history/history_key_records.h"
#include "features/conversations/data/local_history/history_projection_import.h"
#include "features/conversations/data/local_history/local_history_session.h"
#include "trivalo_local_history/projection_import.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace trivalo::conversations {

// Turns the signed-in user on this installation into an open history session: finds or creates the
// installation id, the history folder, the database key and the file, and starts the worker. Every
// open of the process runs after the previous one has finished (never merged), each under the
// provisioning lock of the support directory.
class LocalHistoryFactory {
public:
    // The application support directory; it must exist when the open looks at it.
    using SupportDirectory = std::function<QString()>;

    struct Dependencies {
        std::shared_ptr<HistoryKeyStore> keys;
        std::shared_ptr<HistoryInstallationStore> installation;
        SupportDirectory supportDirectory;
        // How a synchronised page becomes an import record, and the check the worker runs inside
        // every import (on the worker thread: it only reads what it is given).
        ProjectionImportEncoder encodeImport = &HistoryProjectionImport::encode;
        history::ProjectionImportValidator validateImport = &HistoryProjectionImport::validate;
        // What every message of a restored copy must pass besides the store's own rules: the chat
        // codec reads it back, so a row no screen could show is refused with the whole copy.
        history::ArchivedMessageCheck checkArchivedMessage = [](const history::MessageRecord& message) {
            HistoryModelCodec::decodeMessage(message);
        };
    };

    explicit LocalHistoryFactory(Dependencies dependencies);
    virtual ~LocalHistoryFactory() = default;

    // The platform key store in the history's group, and the platform's support directory
    // (created when missing).
    static Dependencies platformDependencies();

    // For a signed-in user with a live session: creates whatever is missing.
    // Virtual so that tests of what opens histories can stand in for the files and the key store.
    virtual QCoro::Task<std::shared_ptr<LocalHistorySession>> openAuthenticated(QString environmentId,
                                                                        std::function<bool()> canImport,
                                                                        std::function<bool()> isCurrent,
                                                                        std::int64_t generation, QString userId);
    // The last user's history while a sign-in is restored: creates nothing, answers none when
    // nothing is stored, and the session refuses every import.
    virtual QCoro::Task<std::shared_ptr<LocalHistorySession>> openRetained(QString environmentId,
                                                                   std::function<bool()> isCurrent,
                                                                   std::int64_t generation, QString userId);

    static QString historyFolder(const QString& supportDirectory);
    static QString databasePath(const QString& supportDirectory, const QString& scopeId);

    struct Request;

private:
    std::shared_ptr<const Dependencies> _dependencies;
};

}  // namespace trivalo::conversations
