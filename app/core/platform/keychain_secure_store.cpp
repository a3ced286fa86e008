#include "core/platform/keychain_secure_store.h"

#include "core/platform/callback_awaiter.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace trivalo::platform {

namespace {

// Starts the job and waits for its finished signal. The job is connected before it starts, so
// a job that finishes at once is not missed.
QCoro::Task<void> run(QKeychain::Job* job) {
    using Awaiter = detail::CallbackAwaiter<bool>;
    // A named awaiter: g++ 12 destroys an awaiter built inside the co_await expression (and the
    // lambda it captured) twice.
    Awaiter finished([job](Awaiter::Resolve resolve) {
        QObject::connect(job, &QKeychain::Job::finished, job, [resolve](QKeychain::Job*) { resolve(true); });
        job->start();
    });
    co_await finished;
}

// The awaiting coroutine resumes inside the job's own finished signal and would delete the job
// there, while the key-store backend still uses it after emitting (a use-after-free that crashes
// in the Secret Service callbacks). The job is deleted on a later turn instead.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
template <typename JobType>
using JobPtr = std::unique_ptr<JobType, DeleteLater>;

template <typename JobType>
JobPtr<JobType> makeJob(const QString& service, const QString& key) {
    JobPtr<JobType> job(new JobType(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

SecureStoreException failure(const char* action, const QString& key, const QKeychain::Job& job) {
    return SecureStoreException(QStringLiteral("Could not %1 \"%2\" in the key store: %3 (error %4)")
                                    .arg(QLatin1String(action), key, job.errorString())
                                    .arg(static_cast<int>(job.error())));
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        throw failure("read", key, *job);
    }
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) {
        throw failure("write", key, *job);
    }
}

QCoro::Task<void> KeychainSecureStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw failure("remove", key, *job);
    }
}

}  // namespace trivalo::platform
