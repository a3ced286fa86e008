/*
 * Runs the picture generation behind a page and publishes its progress as state. generate() raises
 * busy and starts run(), which waits for the generator, tests the bytes and lowers busy in the
 * same state change that brings the new preview or the error, so observers never see one without
 * the other.
 */
#include "features/profile/application/avatar_generation_controller.h"

#include "base/json_reading.h"
#include "features/profile/data/avatar_exception.h"

#include <QImage>
#include <QPointer>

namespace trivalo::profile {

namespace {

// The picture is drawn from these bytes later; one that cannot be decoded must never become the
// preview, however sound its signature.
bool decodes(const QByteArray& bytes) {
    return !QImage::fromData(bytes, "PNG").isNull();
}

}  // namespace

bool AvatarGenerationState::canGenerate() const {
    return !busy && !formatting::trimText(description).isEmpty();
}

QString AvatarGenerationState::generateLabel() const {
    if (busy) return QStringLiteral("Criando imagem…");
    return preview.isEmpty() ? QStringLiteral("Gerar prévia") : QStringLiteral("Gerar outra imagem");
}

AvatarGenerationController::AvatarGenerationController(std::shared_ptr<AvatarGenerator> generator,
                                                       auth::SessionGuard guard)
    : _generator(std::move(generator)), _guard(guard.boundTo(this)) {}

void AvatarGenerationController::setDescription(QString description) {
    AvatarGenerationState next = state();
    // Starts from the whole state, so typing leaves the preview, the error and a running
    // generation as they are.
    next.description = description.left(AvatarGenerator::maxDescriptionLength);
    setState(std::move(next));
}

void AvatarGenerationController::generate() {
    if (!state().canGenerate() || !_guard.isCurrent()) return;
    const QString description = state().description;
    // Keeps the earlier preview on show and clears the last error while the new run is busy.
    setState(AvatarGenerationState{description, state().preview, std::nullopt, true});
    run(description);
}

std::optional<QByteArray> AvatarGenerationController::accepted() const {
    // While busy, the preview still shown is the earlier picture, so it is not offered.
    if (state().busy || state().preview.isEmpty()) return std::nullopt;
    return state().preview;
}

QCoro::Task<void> AvatarGenerationController::run(QString description) {
    QPointer<AvatarGenerationController> self(this);
    // Local copies, because the controller and its members may be gone after the wait.
    const auth::SessionGuard guard = _guard;
    const auto generator = _generator;
    QByteArray picture;
    std::optional<QString> failure;
    try {
        auto generating = generator->generate(description);
        picture = co_await std::move(generating);
        if (guard.isCurrent() && !decodes(picture)) failure = generation_texts::receiveFailed;
    } catch (const AvatarException& refused) {
        failure = refused.message();
    } catch (...) {
        failure = generation_texts::receiveFailed;
    }
    if (!self) co_return;
    // Read after the wait, so a description typed meanwhile is not overwritten by the one sent.
    AvatarGenerationState next = self->state();
    next.busy = false;
    // A picture made for an ended session is nobody's to use.
    if (guard.isCurrent()) {
        // When the session has ended, both branches are skipped and only busy falls.
        if (failure) {
            next.error = failure;
        } else {
            next.preview = picture;
        }
    }
    self->setState(std::move(next));
}

}  // namespace trivalo::profile
