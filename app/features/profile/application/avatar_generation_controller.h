#pragma once

#include "core/session/session_guard.h"
#include "core/state/controller.h"
#include "features/profile/data/avatar_generator.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace trivalo::profile {

// What the image generation page shows: the description being typed, the last picture that
// decoded, the text of the last failure and whether a generation runs.
struct AvatarGenerationState {
    QString description;
    QByteArray preview;  // empty until a picture decoded
    std::optional<QString> error;
    bool busy = false;

    bool canGenerate() const;
    // "Criando imagem…", "Gerar prévia" or "Gerar outra imagem".
    QString generateLabel() const;
    bool operator==(const AvatarGenerationState&) const = default;
};

// The page's logic for one signed-in session: one generation at a time, a picture becomes the
// preview only once it decodes, and a failure keeps the earlier preview. Results that arrive after
// the controller is gone or its session ended are dropped.
class AvatarGenerationController final : public state::Controller<AvatarGenerationState> {
public:
    AvatarGenerationController(std::shared_ptr<AvatarGenerator> generator, auth::SessionGuard guard);

    // Longer texts are cut to the field's limit, as the field itself does.
    void setDescription(QString description);
    // Does nothing while busy or with a blank description.
    void generate();
    // The picture to use as the profile photo, when there is one and nothing runs.
    std::optional<QByteArray> accepted() const;

private:
    QCoro::Task<void> run(QString description);

    std::shared_ptr<AvatarGenerator> _generator;
    auth::SessionGuard _guard;
};

}  // namespace trivalo::profile
