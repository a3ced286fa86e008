/*
 * Saves attachments of four media kinds through one controller template and publishes a state per
 * attachment. save() joins a save already running, drops a press too soon after a success, or
 * starts runRecorded(), which wraps run() and clears the entry in the running map when it ends.
 * run() awaits the exporter and maps its result to a state, with texts taken from the kind's
 * member struct. The controller may be gone after that wait, so the steps hold it weakly.
 */
#include "features/conversations/application/attachments/media_export_controllers.h"

namespace trivalo::conversations {

const MediaExportTexts& ImageGalleryMember::texts() {
    static const MediaExportTexts texts{QStringLiteral("A imagem já não está disponível no cache."),
                                        QStringLiteral("Este ficheiro não é uma imagem suportada."),
                                        QStringLiteral("Não foi possível guardar a imagem na galeria.")};
    return texts;
}

const MediaExportTexts& VideoGalleryMember::texts() {
    static const MediaExportTexts texts{QStringLiteral("O vídeo já não está disponível no cache."),
                                        QStringLiteral("Este ficheiro não é um vídeo suportado."),
                                        QStringLiteral("Não foi possível guardar o vídeo na galeria.")};
    return texts;
}

const MediaExportTexts& AudioMusicMember::texts() {
    static const MediaExportTexts texts{QStringLiteral("O áudio já não está disponível no cache."),
                                        QStringLiteral("Este ficheiro não é um áudio suportado."),
                                        QStringLiteral("Não foi possível guardar o áudio em Música.")};
    return texts;
}

const MediaExportTexts& DocumentDownloadsMember::texts() {
    static const MediaExportTexts texts{QStringLiteral("O documento já não está disponível no cache."),
                                        QStringLiteral("Este documento não pode ser exportado com segurança."),
                                        QStringLiteral("Não foi possível guardar o documento em Downloads.")};
    return texts;
}

void MediaExportStatesController::publish(const QString& attachmentId, MediaExportState entry) {
    if (_disposed) {
        return;
    }
    updateState([&](MediaExportStates& states) { states.entries.insert(attachmentId, std::move(entry)); });
}

namespace {

// save() is not a coroutine itself, so an immediate answer has to be wrapped in a finished task.
template <class Result>
QCoro::Task<Result> answered(Result result) {
    co_return result;
}

}  // namespace

template <class Member>
QCoro::Task<typename Member::Result> MediaExportController<Member>::save(Attachment attachment) {
    const QString id = attachment.id;
    if (const auto running = _running.constFind(id); running != _running.constEnd() && !running->future.isCompleted()) {
        return join(running->future);
    }
    const std::optional<QDateTime> savedAt = stateFor(id).savedAt;
    // After a save at 12:00:00.000, a press at 12:00:00.999 is discarded and one at 12:00:01.000
    // starts a new save. States other than saved carry no time, so they never block a press here.
    if (savedAt && _clock.now() < savedAt->addSecs(1)) {
        return answered(Result::discarded);
    }
    const std::uint64_t token = ++_nextToken;
    auto future = async::toFuture(runRecorded(QPointer<MediaExportController>(this), std::move(attachment), token));
    // A save that ended at once has already left nothing to remove; recording it would only leave
    // a finished entry, which the check above skips.
    _running.insert(id, Running{token, future});
    return join(future);
}

// Gives every caller its own task over the same future, so all of them receive the one result or
// exception.
template <class Member>
QCoro::Task<typename Member::Result> MediaExportController<Member>::join(async::Future<Result> running) {
    co_return co_await running;
}

template <class Member>
QCoro::Task<typename Member::Result> MediaExportController<Member>::runRecorded(
    QPointer<MediaExportController> self, Attachment attachment, std::uint64_t token) {
    const QString id = attachment.id;
    // Held back until the running entry is removed, so that a failed save clears its entry just as
    // a successful one does.
    std::exception_ptr failure;
    Result result = Result::discarded;
    try {
        result = co_await run(self, std::move(attachment));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        // Only the entry with this run's token is removed; another save of the same attachment
        // keeps its own.
        if (const auto running = self->_running.constFind(id);
            running != self->_running.constEnd() && running->token == token) {
            self->_running.erase(running);
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

template <class Member>
QCoro::Task<typename Member::Result> MediaExportController<Member>::run(QPointer<MediaExportController> self,
                                                                       Attachment attachment) {
    // self can be used unchecked up to the first wait: QCoro tasks start eagerly, so this part
    // still runs inside save().
    if (!self->_identity || self->isDisposed()) {
        co_return Member::withoutSession;
    }
    const QString id = attachment.id;
    self->publish(id, MediaExportState{MediaExportStatus::saving, {}, std::nullopt});
    // A local share keeps the exporter alive during the wait even if the controller goes.
    const std::shared_ptr<MediaExporter<Result>> exporter = self->_exporter;
    QString failureText;
    std::optional<Result> result;
    try {
        result = co_await exporter->save(std::move(attachment), {});
    } catch (const typename Member::Exception& error) {
        // The kind's own exception carries a text for the user; anything else gets the general
        // failure text.
        failureText = error.message();
    } catch (...) {
        failureText = Member::texts().failure;
    }
    // Comes before the failure check, so a save that fails after disposal answers discarded
    // instead of throwing.
    if (!self || self->isDisposed()) {
        co_return Result::discarded;
    }
    if (!result) {
        self->publish(id, MediaExportState{MediaExportStatus::failed, failureText, std::nullopt});
        throw typename Member::Exception(failureText);
    }
    switch (*result) {
    case Result::saved:
        self->publish(id, MediaExportState{MediaExportStatus::saved, {}, self->_clock.now()});
        break;
    case Result::unsupported:
        self->publish(id, MediaExportState{MediaExportStatus::unsupported, {}, std::nullopt});
        break;
    case Result::discarded:
        self->publish(id, MediaExportState{});
        break;
    case Result::unavailable:
        self->publish(id, MediaExportState{MediaExportStatus::failed, Member::texts().unavailable, std::nullopt});
        break;
    // The one label that differs by kind, such as invalidImage or invalidVideo, taken from the
    // member struct.
    case Member::invalid:
        self->publish(id, MediaExportState{MediaExportStatus::failed, Member::texts().invalid, std::nullopt});
        break;
    }
    co_return *result;
}

// The template's larger methods are defined only here, and the header declares these
// instantiations extern; a new kind needs its own line here, or code using it will not link.
template class MediaExportController<ImageGalleryMember>;
template class MediaExportController<VideoGalleryMember>;
template class MediaExportController<AudioMusicMember>;
template class MediaExportController<DocumentDownloadsMember>;

}  // namespace trivalo::conversations
