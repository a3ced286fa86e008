#pragma once

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/network/api_client.h"
#include "core/network/api_operations.h"
#include "core/network/http_client.h"
#include "core/network/token_refresher.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace trivalo::profile {

namespace generation_texts {
inline const QString describe = QStringLiteral("Descreva a imagem em até 500 caracteres.");
inline const QString signInAgain = QStringLiteral("Entre novamente para criar uma imagem.");
inline const QString tooLarge = QStringLiteral("A imagem excedeu o tamanho permitido.");
inline const QString invalidImage = QStringLiteral("O serviço devolveu uma imagem inválida.");
inline const QString refusedDescription = QStringLiteral("A descrição não pôde ser usada. Tente outra.");
inline const QString limitReached = QStringLiteral("O limite de imagens foi atingido. Tente mais tarde.");
inline const QString unavailable = QStringLiteral("A criação de imagens está indisponível nesta instalação.");
inline const QString createFailed = QStringLiteral("Não foi possível criar a imagem. Tente novamente.");
inline const QString receiveFailed = QStringLiteral("Não foi possível receber a imagem.");
}  // namespace generation_texts

// Asks the server to draw a profile picture from a description. A drawing may take minutes, so it
// has an HTTP client of its own and its own limits instead of the REST client's 15 s: 180 s until
// the answer's headers, 30 s between two pieces of its body. An expired access token is renewed
// once (when given a refresher) and the request repeated.
class AvatarGenerator {
public:
    static constexpr std::chrono::milliseconds headersLimit{180000};
    static constexpr std::chrono::milliseconds chunkLimit{30000};
    static constexpr qsizetype maxDescriptionLength = 500;

    AvatarGenerator(std::shared_ptr<network::HttpClient> http, QUrl apiBaseUrl, async::Clock& clock,
                    std::shared_ptr<auth::TokenStore> tokens,
                    std::shared_ptr<network::TokenRefresher> refresher = nullptr,
                    network::IsCurrent sessionIsCurrent = {});
    ~AvatarGenerator();
    AvatarGenerator(const AvatarGenerator&) = delete;
    AvatarGenerator& operator=(const AvatarGenerator&) = delete;

    // The PNG bytes (checked against the declared length and the PNG signature), or
    // AvatarException with the user text. A time-out is ApiException of kind timeout; a broken
    // connection is HttpTransportError; a call whose session or generator ended meanwhile is
    // ApiException MUTATION_SUPERSEDED. Each of those reads as "could not receive" on the page.
    QCoro::Task<QByteArray> generate(QString description);

    // Aborts every request in flight; later calls fail without sending. Closing twice does nothing.
    void close();

    struct Context;

private:
    std::shared_ptr<Context> _context;
};

// The generator of the signed-in session over an HTTP client of its own, closed with the session.
extern const state::Provider<std::shared_ptr<network::HttpClient>> avatarGenerationHttpClientProvider;
extern const state::Provider<std::shared_ptr<AvatarGenerator>> avatarGeneratorProvider;

// Whether the server offers image generation to `userId`. Answers false without asking for any
// other user than the signed-in one or without the remote services; a failed question leaves it
// failed (the photo sheet then hides the entry).
struct AvatarGenerationAvailability {
    bool loading = true;
    bool enabled = false;
    bool failed = false;
    bool operator==(const AvatarGenerationAvailability&) const = default;
};

class AvatarGenerationSwitch final : public state::Controller<AvatarGenerationAvailability> {
public:
    // Without a client the answer is false at once.
    explicit AvatarGenerationSwitch(std::shared_ptr<network::ApiClient> api);

private:
    QCoro::Task<void> ask(std::shared_ptr<network::ApiClient> api);
};

extern const state::ControllerFamily<AvatarGenerationSwitch, QString> avatarGenerationEnabledProvider;

}  // namespace trivalo::profile
