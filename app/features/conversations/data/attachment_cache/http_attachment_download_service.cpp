/*
 * Answers attachments from a folder on disk, downloads the ones it lacks and keeps that folder
 * within its limits. The state lives in a shared Impl that the coroutines hold, so work in
 * progress can outlast the service object. Running lookups, downloads and voice copies are kept in
 * maps by key, and a second request for the same key joins the first. Clearing and policy runs put
 * up a gate: they wait for the lookups and downloads already running, while those started later
 * wait for the gate. Files are written under a partial name and renamed into place once checked.
 */
#include "features/conversations/data/attachment_cache/http_attachment_download_service.h"

#include "core/async/async_errors.h"
#include "core/async/scheduler.h"
#include "core/network/api_exception.h"
#include "core/network/http_api_client.h"
#include "features/conversations/data/attachment_cache/attachment_cache_files.h"
#include "features/conversations/domain/attachment_transfer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <map>
#include <vector>

namespace trivalo::conversations {

namespace cache = attachment_cache;
using async::Completer;
using async::Future;

namespace {

const QString inactiveText = QStringLiteral("The attachment download session is no longer active.");
const QString unavailableText = QStringLiteral("The attachment is not available for download.");
const QString failedText = QStringLiteral("Unable to download the attachment.");

// The headers did not arrive in time; becomes the timeout ApiException.
struct HeadersTimeout {};

// Completes when the given future ends, by value or by error, and itself carries no error.
// Maintenance awaits these so that one failed download does not stop it. The two branches differ
// only because a void future's callback takes no argument.
template<class T>
Future<void> settled(const Future<T>& future) {
    Completer<void> done;
    if constexpr (std::is_void_v<T>) {
        future.then([done]() mutable { done.complete(); }, [done](std::exception_ptr) mutable { done.complete(); });
    } else {
        future.then([done](const T&) mutable { done.complete(); },
                    [done](std::exception_ptr) mutable { done.complete(); });
    }
    return done.future();
}

// Used for gates and earlier work, where only the end matters: the failure belongs to whoever
// asked for that work. With no future it returns at once.
QCoro::Task<void> waitIgnoringErrors(std::optional<Future<void>> future) {
    if (!future) co_return;
    try {
        co_await *future;
    } catch (...) {
    }
}

// Work asked for now runs on a later microtask, never inside the caller.
Future<void> nextMicrotask() {
    Completer<void> later;
    async::scheduleMicrotask([later]() mutable { later.complete(); });
    return later.future();
}

// Removes a partial file that is still there when the attempt ends, however it ends.
class PartialFile {
public:
    explicit PartialFile(QString path) : _path(std::move(path)) {}
    ~PartialFile() {
        // After a successful rename nothing is left under this path and the check answers false.
        // exists() follows links and is false for a broken one, hence the separate link test.
        if (!_path.isEmpty() && (QFileInfo::exists(_path) || QFileInfo(_path).isSymLink())) {
            QFile::remove(_path);
        }
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    const QString& path() const { return _path; }

private:
    QString _path;
};

// Renames over an existing file in one step, so a reader sees the old file or the new one.
bool replaceWith(const QString& partial, const QString& target) {
    std::error_code error;
    std::filesystem::rename(partial.toStdString(), target.toStdString(), error);
    return !error;
}

// Gives "sha256:" and 64 lower-case hex digits, the same form retainUploadedVoice demands, so
// plain string comparison is enough. A file that cannot be opened or read gives none, which equals
// no checksum.
std::optional<QString> fileChecksum(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return std::nullopt;
    return QStringLiteral("sha256:") + QString::fromLatin1(hash.result().toHex());
}

}  // namespace

struct HttpAttachmentDownloadService::Impl : std::enable_shared_from_this<Impl> {
    // Declaration order matters: inputs comes before clock, so the reference is taken from the
    // member already moved in. The clock input must not be null.
    explicit Impl(Inputs in) : inputs(std::move(in)), clock(*inputs.clock) {}

    template<class T>
    struct Running {
        quint64 serial = 0;
        Future<T> future;
    };
    // Up while maintenance is queued or running; work started meanwhile waits for opened, which
    // completes at the end even when the task failed.
    struct Gate {
        quint64 serial = 0;
        Future<void> opened;
    };

    Inputs inputs;
    async::Clock& clock;
    bool disposed = false;
    quint64 serial = 0;
    std::optional<Gate> gate;
    std::map<QString, Running<CachedAttachment>> downloads;  // by attachment id
    std::map<QString, Running<void>> retentions;             // by attachment id
    // Keyed by complete name and markUsed. The two kinds stay apart because a marking lookup
    // changes files, which a plain one must not do.
    std::map<std::pair<QString, bool>, Running<std::optional<CachedAttachment>>> lookups;
    std::optional<Future<AttachmentCacheClearResult>> clear;
    std::optional<Future<AttachmentCachePolicyResult>> policyRun;
    std::map<QString, Future<AttachmentCachePolicyResult>> onceRuns;
    async::StreamController<AttachmentCachePolicyResult> policyResults;

    std::optional<Future<void>> currentGate() const {
        return gate ? std::optional<Future<void>>(gate->opened) : std::nullopt;
    }

    // None without an owner key, which turns off the voice folder throughout. Hashing the key
    // gives a name of fixed length, 6 + 64 = 70 characters, free of separators, and another owner
    // gets another folder.
    std::optional<QString> voiceFolderName() const {
        if (!inputs.ownerKey) return std::nullopt;
        return QStringLiteral("voice-") + cache::sha256Hex(*inputs.ownerKey);
    }

    // The cache root (resolved) and, when usable, the voice folder: the folders maintenance and
    // usage walk. Nothing is created but the root.
    QStringList maintainedFolders() const {
        const auto root = cache::authoritativeRoot(inputs.cacheRoot);
        if (!root) {
            throw Exception(QStringLiteral("The attachment cache folder is unavailable."));
        }
        QStringList folders{*root};
        if (const auto voice = voiceFolderName()) {
            const QString path = *root + u'/' + *voice;
            if (cache::isUsableVoiceFolder(path)) folders << path;
        }
        return folders;
    }

    // Forgets a finished run unless a newer one took its key meanwhile.
    template<class Key, class T>
    void remember(std::map<Key, Running<T>> Impl::*member, const Key& key, const Future<T>& future) {
        const quint64 mine = ++serial;
        (this->*member).insert_or_assign(key, Running<T>{mine, future});
        std::weak_ptr<Impl> weak = weak_from_this();
        settled(future).then([weak, member, key, mine] {
            if (const auto self = weak.lock()) {
                auto& map = self.get()->*member;
                // If run 7 ends after run 9 was stored under the key, the serials differ and the
                // entry of run 9 stays.
                if (auto found = map.find(key); found != map.end() && found->second.serial == mine) {
                    map.erase(found);
                }
            }
        });
    }
};

namespace {

using Impl = HttpAttachmentDownloadService::Impl;
using ImplPtr = std::shared_ptr<Impl>;

// ---- lookups ------------------------------------------------------------------------------

std::optional<CachedAttachment> findInFolders(const ImplPtr& impl, const Attachment& attachment, bool markUsed) {
    const QString name = cache::completeName(attachment.id);
    // canonicalFilePath is empty for a folder that does not exist, so a lookup answers none there
    // instead of creating the root.
    const QString root = QFileInfo(impl->inputs.cacheRoot).canonicalFilePath();
    if (root.isEmpty()) {
        return std::nullopt;
    }
    QStringList folders;
    if (const auto voice = impl->voiceFolderName();
        voice && attachment.voiceNote && attachment.status == AttachmentStatus::attached) {
        const QString path = root + u'/' + *voice;
        if (cache::isUsableVoiceFolder(path)) folders << path;
    }
    folders << root;
    for (const QString& folder : folders) {
        const QString path = folder + u'/' + name;
        if (!cache::isEligibleCacheFile(folder, path)) {
            continue;
        }
        // Size is the one check on content here. For an attachment of 5000 bytes a 4200-byte file
        // does not count: a marking lookup deletes it, a plain one leaves it, and both go on to
        // the next folder.
        if (QFileInfo(path).size() == attachment.size) {
            if (markUsed) cache::setLastUsed(path, impl->clock.now());
            return CachedAttachment{attachment, path};
        }
        if (markUsed) cache::deleteEntry(path);
    }
    return std::nullopt;
}

// Waits for maintenance first and then for a voice copy of the same attachment, so it sees the
// folder after both. An error while looking counts as not found, and the caller may then download.
QCoro::Task<std::optional<CachedAttachment>> lookUp(ImplPtr impl, Attachment attachment, bool markUsed,
                                                    std::optional<Future<void>> gate,
                                                    std::optional<Future<void>> pendingVoice) {
    auto gateOpen = waitIgnoringErrors(gate);
    co_await gateOpen;
    auto voiceSettled = waitIgnoringErrors(pendingVoice);
    co_await voiceSettled;
    try {
        co_return findInFolders(impl, attachment, markUsed);
    } catch (...) {
        co_return std::nullopt;
    }
}

// A voice note may be on its way into the cache from its local file; looking before that ends
// could miss it and cause a needless download.
std::optional<Future<void>> pendingRetention(const ImplPtr& impl, const Attachment& attachment) {
    if (!attachment.voiceNote) return std::nullopt;
    const auto found = impl->retentions.find(attachment.id);
    return found == impl->retentions.end() ? std::nullopt : std::optional<Future<void>>(found->second.future);
}

Future<std::optional<CachedAttachment>> sharedLookup(const ImplPtr& impl, const Attachment& attachment, bool markUsed) {
    const std::pair<QString, bool> key{cache::completeName(attachment.id), markUsed};
    if (const auto found = impl->lookups.find(key); found != impl->lookups.end()) {
        return found->second.future;
    }
    // Gate and pending copy are taken now, at the request, so maintenance asked for later is not
    // waited for. That maintenance waits for this lookup instead; waiting both ways would never
    // end.
    auto future = async::toFuture(lookUp(impl, attachment, markUsed, impl->currentGate(), pendingRetention(impl, attachment)));
    impl->remember(&Impl::lookups, key, future);
    return future;
}

// ---- maintenance --------------------------------------------------------------------------

template<class T>
using MaintenanceTask = std::function<QCoro::Task<T>(QSet<QString> activeNames)>;

// Runs one task once everything before it has ended: the previous maintenance, then the lookups
// and downloads listed at the request. The result or error reaches the caller only after the gate
// is open.
template<class T>
QCoro::Task<T> runMaintenance(ImplPtr impl, std::optional<Future<void>> previous, std::vector<Future<void>> running,
                              QSet<QString> active, MaintenanceTask<T> task, Completer<void> opened, quint64 serial) {
    co_await nextMicrotask();
    auto previousDone = waitIgnoringErrors(previous);
    co_await previousDone;
    for (const Future<void>& each : running) {
        co_await each;
    }
    // The failure is held back so that the gate opens on this path too; left shut, it would block
    // later lookups, downloads and maintenance for good.
    std::exception_ptr failure;
    std::optional<T> value;
    try {
        auto running = task(active);
        value = co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    // A later request may have put up its own gate meanwhile, and that one must stay: with gate 4
    // done and gate 5 in place, nothing is reset.
    if (impl->gate && impl->gate->serial == serial) impl->gate.reset();
    opened.complete();
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*value);
}

// Registers the maintenance without suspending: names in use, work to wait for and the new gate
// are taken in one go, so work started afterwards finds the gate. Voice copies protect their names
// but are not waited for.
template<class T>
Future<T> requestMaintenance(const ImplPtr& impl, MaintenanceTask<T> task) {
    QSet<QString> active;
    std::vector<Future<void>> running;
    for (const auto& [id, retention] : impl->retentions) active.insert(cache::completeName(id));
    for (const auto& [id, download] : impl->downloads) {
        active.insert(cache::completeName(id));
        running.push_back(settled(download.future));
    }
    for (const auto& [key, lookup] : impl->lookups) {
        active.insert(key.first);
        running.push_back(settled(lookup.future));
    }
    const auto previous = impl->currentGate();
    Completer<void> opened;
    const quint64 serial = ++impl->serial;
    impl->gate = Impl::Gate{serial, opened.future()};
    return async::toFuture(runMaintenance<T>(impl, previous, std::move(running), std::move(active), std::move(task),
                                             opened, serial));
}

// Walks the same folders as usage counting. Names in use, their partial files and names of neither
// cache form are left alone, so a foreign file in the folder survives.
QCoro::Task<AttachmentCacheClearResult> clearFolders(ImplPtr impl, QSet<QString> active) {
    AttachmentCacheClearResult result;
    for (const QString& folder : impl->maintainedFolders()) {
        for (const QString& name : cache::listEntries(folder)) {
            const bool complete = cache::isCompleteName(name);
            if (active.contains(name) || cache::isProtectedPartial(name, active) ||
                (!complete && !cache::isPartialName(name))) {
                continue;
            }
            const QString path = folder + u'/' + name;
            if (!cache::isEligibleCacheFile(folder, path)) continue;
            switch (cache::deleteEntry(path)) {
            case cache::DeleteOutcome::deleted:
                if (complete) result.deletedCompleteNames.insert(name);
                break;
            case cache::DeleteOutcome::failed:
                ++result.failedFiles;
                break;
            case cache::DeleteOutcome::missing:
                break;
            }
        }
    }
    co_return result;
}

// Loads the policy when the run starts, not when it was requested, so it uses the settings of that
// moment. The protected names are those in use at the request plus the caller's valid complete
// names.
QCoro::Task<AttachmentCachePolicyResult> applyPolicy(ImplPtr impl, QSet<QString> given, QSet<QString> active) {
    const auto repository = impl->inputs.policies;
    auto loading = repository->load();
    const AttachmentCachePolicy policy = co_await loading;
    QSet<QString> protectedNames = active;
    for (const QString& name : given) {
        if (cache::isCompleteName(name)) protectedNames.insert(name);
    }
    AttachmentCachePolicyResult result =
        applyCachePolicyToFolders(impl->maintainedFolders(), policy, impl->clock.now(), protectedNames);
    if (!impl->disposed) impl->policyResults.add(result);
    co_return result;
}

Future<AttachmentCachePolicyResult> startPolicy(const ImplPtr& impl, QSet<QString> given) {
    if (impl->policyRun && !impl->policyRun->isCompleted()) {
        return *impl->policyRun;
    }
    if (!impl->inputs.policies) {
        return Future<AttachmentCachePolicyResult>::failed(
            std::make_exception_ptr(async::StateError(QStringLiteral("Attachment cache policy is unavailable."))));
    }
    auto future = requestMaintenance<AttachmentCachePolicyResult>(
        impl, [impl, given](QSet<QString> active) { return applyPolicy(impl, given, std::move(active)); });
    impl->policyRun = future;
    return future;
}

// After a file was written: trim the cache, sparing that file. Failures are nobody's to see.
void schedulePolicy(const ImplPtr& impl, const QString& writtenName) {
    if (!impl->inputs.policies || impl->disposed) return;
    startPolicy(impl, {writtenName}).then([](const AttachmentCachePolicyResult&) {}, [](std::exception_ptr) {});
}

// ---- download -----------------------------------------------------------------------------

struct SinkState {
    std::unique_ptr<QFile> file;
    std::int64_t expected = 0;
    std::int64_t received = 0;
    std::exception_ptr failure;
    bool timedOut = false;
};

struct Attempt {
    std::optional<CachedAttachment> cached;  // none: the server answered 401
};

// Writes the body into the partial file as it arrives; it only watches the service, which may be
// disposed while the body is still coming.
network::HttpBodySink writingSink(std::shared_ptr<SinkState> sink, const ImplPtr& impl) {
    std::weak_ptr<Impl> weak = impl;
    return [sink = std::move(sink), weak](QByteArrayView chunk) {
        const auto self = weak.lock();
        try {
            if (!self || self->disposed) throw AttachmentDownloadException(inactiveText);
            // Counted before writing. With 1000 bytes expected and 900 received, a chunk of 200
            // makes 1100 and fails before any of it reaches the file; exactly 1000 passes.
            sink->received += chunk.size();
            // Stop at the first chunk past the size: a server sending more is not trusted further.
            if (sink->received > sink->expected) {
                throw AttachmentDownloadException(QStringLiteral("The downloaded attachment has an invalid size."));
            }
            if (sink->file->write(chunk.data(), chunk.size()) != chunk.size()) {
                throw Exception(sink->file->errorString());
            }
        } catch (...) {
            sink->failure = std::current_exception();
            throw;
        }
    };
}

// One request, from partial file to finished cache file. A 401 with refreshAllowed gives an empty
// Attempt, which asks the caller to renew the token; other failures throw. An exit before the
// rename leaves the partial file to its destructor.
QCoro::Task<Attempt> attemptDownload(ImplPtr impl, Attachment attachment, std::optional<QString> handedToken,
                                     bool refreshAllowed) {
    const auto root = cache::authoritativeRoot(impl->inputs.cacheRoot);
    if (!root) {
        throw Exception(QStringLiteral("The attachment cache folder is unavailable."));
    }
    const QString name = cache::completeName(attachment.id);
    const QString target = *root + u'/' + name;
    // In the same folder as the target, since a rename replaces in one step only within one file
    // system.
    PartialFile partial(*root + u'/' + cache::newPartialName(name));

    auto sink = std::make_shared<SinkState>();
    sink->expected = attachment.size;
    sink->file = std::make_unique<QFile>(partial.path());
    if (!sink->file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw Exception(sink->file->errorString());
    }

    network::HttpRequest request;
    request.method = "GET";
    // The id is encoded to stay one path segment: "a/b" becomes "a%2Fb".
    request.url = network::resolveApiUrl(impl->inputs.apiBaseUrl,
                                         QStringLiteral("api/v1/attachments/") +
                                             QString::fromLatin1(QUrl::toPercentEncoding(attachment.id)) +
                                             QStringLiteral("/download"));
    request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/octet-stream")));
    std::optional<QString> token = handedToken;
    // A renewed token handed in wins; the first attempt has none and asks the store. With neither,
    // the request goes out without the header.
    if ((!token || token->isEmpty()) && impl->inputs.tokenStore) token = impl->inputs.tokenStore->accessToken();
    if (token && !token->isEmpty()) {
        request.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token->toUtf8()));
    }
    request.bodySink = writingSink(sink, impl);

    const auto call = impl->inputs.http->send(std::move(request));
    // Bounds the wait for the headers alone; a long body may take more time than that.
    auto limit = impl->clock.createTimer(HttpAttachmentDownloadService::headersLimit, [sink, call] {
        sink->timedOut = true;
        call->abort();
    });
    network::HttpReply reply;
    std::exception_ptr failure;
    try {
        auto headers = call->headersReceived();
        co_await headers;
        limit.reset();
        auto finished = call->finished();
        reply = co_await finished;
    } catch (...) {
        failure = std::current_exception();
    }
    limit.reset();
    // The order picks the real cause. An abort or a failing sink can also make the call fail, so
    // the timeout and the sink's own error are looked at before the call's.
    if (sink->timedOut) throw HeadersTimeout{};
    if (sink->failure) std::rethrow_exception(sink->failure);
    if (failure) std::rethrow_exception(failure);

    if (reply.statusCode == 401 && refreshAllowed) {
        co_return Attempt{};
    }
    if (reply.statusCode < 200 || reply.statusCode > 299) {
        throw network::ApiException::fromHttp(reply.statusCode, network::decodeBody(reply.body));
    }
    // Closing writes out what is still buffered, so a full disk may show only here; renaming
    // before this check could put a short file in place.
    sink->file->close();
    if (sink->file->error() != QFileDevice::NoError) {
        throw Exception(sink->file->errorString());
    }
    // The sink stops a body that is too long; this catches one that is too short, which ended
    // without an error.
    if (sink->received != attachment.size) {
        throw AttachmentDownloadException(QStringLiteral("The downloaded attachment is incomplete."));
    }
    if (impl->disposed) throw AttachmentDownloadException(inactiveText);
    if (!replaceWith(partial.path(), target)) {
        throw Exception(QStringLiteral("Cannot move the downloaded attachment into place."));
    }
    cache::setLastUsed(target, impl->clock.now());
    // Must not be awaited here: the policy run waits for the downloads in progress, this one
    // included, so both would wait for ever.
    schedulePolicy(impl, name);
    co_return Attempt{CachedAttachment{attachment, target}};
}

// At most two attempts. The second runs only after a 401 and with a renewed token; a 401 there
// becomes an ApiException, so second.cached always holds a file.
QCoro::Task<CachedAttachment> downloadWithRefresh(ImplPtr impl, Attachment attachment) {
    if (impl->disposed) throw AttachmentDownloadException(inactiveText);
    if (attachment.status != AttachmentStatus::attached || attachment.size <= 0) {
        throw AttachmentDownloadException(unavailableText);
    }
    auto firstAttempt = attemptDownload(impl, attachment, std::nullopt, true);
    Attempt first = co_await firstAttempt;
    if (first.cached) co_return *first.cached;

    std::optional<QString> renewed;
    if (const auto refresher = impl->inputs.refresher) {
        std::weak_ptr<Impl> weak = impl;
        auto refreshing = refresher->refresh([weak] {
            const auto self = weak.lock();
            return self && !self->disposed;
        });
        renewed = co_await refreshing;
    }
    if (impl->disposed) throw AttachmentDownloadException(inactiveText);
    if (!renewed || renewed->isEmpty()) throw AttachmentDownloadException(failedText);
    auto secondAttempt = attemptDownload(impl, attachment, renewed, false);
    Attempt second = co_await secondAttempt;
    co_return *second.cached;
}

// Leaves callers two kinds of error, ApiException and AttachmentDownloadException. Those pass
// unchanged, a headers timeout becomes an ApiException of kind timeout, and anything else, such as
// a failed file write, is wrapped with the original as its cause.
QCoro::Task<CachedAttachment> download(ImplPtr impl, Attachment attachment) {
    std::exception_ptr translated;
    try {
        auto downloading = downloadWithRefresh(impl, attachment);
        co_return co_await downloading;
    } catch (const network::ApiException&) {
        translated = std::current_exception();
    } catch (const AttachmentDownloadException&) {
        translated = std::current_exception();
    } catch (const HeadersTimeout&) {
        translated = std::make_exception_ptr(
            network::ApiException(network::ApiErrorKind::timeout, QStringLiteral("The attachment download timed out.")));
    } catch (...) {
        translated = std::make_exception_ptr(AttachmentDownloadException(failedText, std::current_exception()));
    }
    std::rethrow_exception(translated);
}

// Looks again after the gate: a voice copy may have put the file there since the caller's lookup.
// An error in this look is no reason to fail, and the download goes ahead.
QCoro::Task<CachedAttachment> sharedDownload(ImplPtr impl, Attachment attachment, std::optional<Future<void>> gate) {
    auto gateOpen = waitIgnoringErrors(gate);
    co_await gateOpen;
    std::optional<CachedAttachment> found;
    try {
        found = findInFolders(impl, attachment, true);
    } catch (...) {
    }
    if (found) co_return *found;
    auto downloading = download(impl, attachment);
    co_return co_await downloading;
}

// ---- voice notes --------------------------------------------------------------------------

QCoro::Task<void> retainVoice(ImplPtr impl, QString id, QString localFile, std::int64_t size, QString checksum,
                              std::optional<Future<void>> gate) {
    auto gateOpen = waitIgnoringErrors(gate);
    co_await gateOpen;
    const auto root = cache::authoritativeRoot(impl->inputs.cacheRoot);
    if (!root) throw Exception(QStringLiteral("The attachment cache folder is unavailable."));
    const QString folderName = *impl->voiceFolderName();
    const QString folder = *root + u'/' + folderName;
    // Tested for a link too, as exists() is false for a broken link. If mkdir fails, the next
    // check ends the work without an error.
    if (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink()) QDir(*root).mkdir(folderName);
    if (!cache::isUsableVoiceFolder(folder) || impl->disposed) co_return;

    const QString name = cache::completeName(id);
    const QString target = folder + u'/' + name;
    // A copy with the right size and checksum is kept, which spares the copying. Size comes first
    // because it costs no reading of the content.
    if (cache::isEligibleCacheFile(folder, target) && QFileInfo(target).size() == size && fileChecksum(target) == checksum) {
        co_return;
    }
    const QFileInfo source(localFile);
    if (!source.isFile() || source.size() != size) co_return;

    PartialFile partial(folder + u'/' + cache::newPartialName(name));
    {
        // The inner block ends before the check below, so the new file is closed and its buffered
        // data written out when size and checksum are read.
        QFile from(localFile);
        QFile to(partial.path());
        if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            throw Exception(QStringLiteral("Cannot copy the voice note."));
        }
        while (!from.atEnd()) {
            const QByteArray chunk = from.read(256 * 1024);
            // An empty read before the end means a read error; without this test the loop could
            // run for ever.
            if (chunk.isEmpty() || to.write(chunk) != chunk.size()) {
                throw Exception(QStringLiteral("Cannot copy the voice note."));
            }
        }
    }
    // Checks the copy rather than the source, which may have changed while it was read. A mismatch
    // ends quietly and the partial file is removed.
    if (QFileInfo(partial.path()).size() != size || fileChecksum(partial.path()) != checksum || impl->disposed) {
        co_return;
    }
    const QFileInfo existing(target);
    // An existing file, or a link leading to one, is replaced; a folder or a broken link under
    // this name is left as it is.
    if ((existing.exists() || existing.isSymLink()) && !existing.isFile()) co_return;
    if (!replaceWith(partial.path(), target)) throw Exception(QStringLiteral("Cannot keep the voice note."));
    schedulePolicy(impl, name);
}

// Counts complete files in the root and the voice folder, after any maintenance pending at the
// call. Partial files are left out, and a voice note held in both folders counts twice.
QCoro::Task<AttachmentCacheUsage> measure(ImplPtr impl, std::optional<Future<void>> gate) {
    auto gateOpen = waitIgnoringErrors(gate);
    co_await gateOpen;
    AttachmentCacheUsage usage;
    for (const QString& folder : impl->maintainedFolders()) {
        for (const QString& name : cache::listEntries(folder)) {
            const QString path = folder + u'/' + name;
            if (cache::isCompleteName(name) && cache::isEligibleCacheFile(folder, path)) {
                usage.bytes += QFileInfo(path).size();
                ++usage.files;
            }
        }
    }
    co_return usage;
}

// A voice note may lie in both folders, so both are tried. The copy in progress is waited for
// first, or it could put the file back after the deletion.
QCoro::Task<void> evict(ImplPtr impl, Attachment attachment, std::optional<Future<void>> pendingVoice) {
    const QString name = cache::completeName(attachment.id);
    if (attachment.voiceNote && impl->inputs.ownerKey) {
        auto voiceSettled = waitIgnoringErrors(pendingVoice);
        co_await voiceSettled;
        const QString root = QFileInfo(impl->inputs.cacheRoot).canonicalFilePath();
        const QString folder = root + u'/' + *impl->voiceFolderName();
        if (!root.isEmpty() && cache::isUsableVoiceFolder(folder) && cache::isEligibleCacheFile(folder, folder + u'/' + name)) {
            cache::deleteEntry(folder + u'/' + name);
        }
    }
    if (const auto root = cache::authoritativeRoot(impl->inputs.cacheRoot)) {
        if (cache::isEligibleCacheFile(*root, *root + u'/' + name)) cache::deleteEntry(*root + u'/' + name);
    }
}

}  // namespace

HttpAttachmentDownloadService::HttpAttachmentDownloadService(Inputs inputs)
    : _impl(std::make_shared<Impl>(std::move(inputs))) {}

// What still runs keeps the folder consistent, but nothing new is written for a scope that ended.
HttpAttachmentDownloadService::~HttpAttachmentDownloadService() {
    dispose();
}

QCoro::Task<std::optional<CachedAttachment>> HttpAttachmentDownloadService::getCachedAttachment(Attachment attachment,
                                                                                                 bool markUsed) {
    auto lookup = sharedLookup(_impl, attachment, markUsed);
    co_return co_await lookup;
}

QCoro::Task<CachedAttachment> HttpAttachmentDownloadService::getOrDownloadAttachment(Attachment attachment) {
    // Own reference: the service may be destroyed while this coroutine is suspended, so _impl must
    // not be read after the first co_await.
    const ImplPtr impl = _impl;
    auto lookup = sharedLookup(impl, attachment, true);
    if (std::optional<CachedAttachment> found = co_await lookup) {
        co_return *found;
    }
    // Checked after the lookup, since another caller may have started the download meanwhile. When
    // none is running, nothing suspends between here and remember(), so two callers on one thread
    // cannot both start it.
    if (const auto running = impl->downloads.find(attachment.id); running != impl->downloads.end()) {
        auto joined = running->second.future;
        co_return co_await joined;
    }
    auto started = async::toFuture(sharedDownload(impl, attachment, impl->currentGate()));
    impl->remember(&Impl::downloads, attachment.id, started);
    co_return co_await started;
}

QCoro::Task<void> HttpAttachmentDownloadService::retainUploadedVoice(QString attachmentId, QString localFile,
                                                                     std::int64_t size, QString checksum) {
    static const QRegularExpression checksumPattern(QStringLiteral("\\Asha256:[a-f0-9]{64}\\z"));
    const ImplPtr impl = _impl;
    // Keeping a voice note is optional, so unusable input ends quietly. A size from 1 up to and
    // including voiceNoteLimit is accepted.
    if (impl->disposed || !impl->inputs.ownerKey || attachmentId.isEmpty() || size <= 0 || size > voiceNoteLimit ||
        !checksumPattern.match(checksum).hasMatch()) {
        co_return;
    }
    if (const auto running = impl->retentions.find(attachmentId); running != impl->retentions.end()) {
        auto joined = running->second.future;
        co_await joined;
        co_return;
    }
    auto started = async::toFuture(retainVoice(impl, attachmentId, localFile, size, checksum, impl->currentGate()));
    impl->remember(&Impl::retentions, attachmentId, started);
    co_await started;
}

QCoro::Task<void> HttpAttachmentDownloadService::evictAttachment(Attachment attachment) {
    const ImplPtr impl = _impl;
    auto evicting = evict(impl, attachment, pendingRetention(impl, attachment));
    co_await evicting;
}

QCoro::Task<AttachmentCacheUsage> HttpAttachmentDownloadService::calculateUsage() {
    auto measuring = measure(_impl, _impl->currentGate());
    co_return co_await measuring;
}

QCoro::Task<AttachmentCacheClearResult> HttpAttachmentDownloadService::clearCache() {
    const ImplPtr impl = _impl;
    if (!impl->clear || impl->clear->isCompleted()) {
        auto future = requestMaintenance<AttachmentCacheClearResult>(
            impl, [impl](QSet<QString> active) { return clearFolders(impl, std::move(active)); });
        impl->clear = future;
    }
    auto running = *impl->clear;
    co_return co_await running;
}

QCoro::Task<AttachmentCachePolicyResult> HttpAttachmentDownloadService::applyConfiguredCachePolicy(
    QSet<QString> protectedCompleteNames) {
    auto run = startPolicy(_impl, std::move(protectedCompleteNames));
    co_return co_await run;
}

QCoro::Task<AttachmentCachePolicyResult> HttpAttachmentDownloadService::applyConfiguredCachePolicyOnce(QString key) {
    const ImplPtr impl = _impl;
    auto found = impl->onceRuns.find(key);
    // The first call for a key starts or joins a policy run; later calls get that same future,
    // even when it has completed or failed.
    if (found == impl->onceRuns.end()) {
        found = impl->onceRuns.emplace(key, startPolicy(impl, {})).first;
    }
    auto run = found->second;
    co_return co_await run;
}

async::Stream<AttachmentCachePolicyResult> HttpAttachmentDownloadService::cachePolicyResults() const {
    return _impl->policyResults.stream();
}

void HttpAttachmentDownloadService::dispose() {
    // exchange sets the flag and returns its old value, so a second call, such as the destructor's
    // after an explicit dispose(), does nothing.
    if (std::exchange(_impl->disposed, true)) return;
    _impl->policyResults.close();
}

}  // namespace trivalo::conversations
