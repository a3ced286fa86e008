#pragma once

#include <QString>

// The texts of the point card, its cover and the point details page, in Portuguese; those the
// interface table holds are shown through it, the others stay Portuguese in every language.
namespace trivalo::conversations::location_card_texts {

// The cover's chip.
inline const QString retry = QStringLiteral("Tentar novamente");  // no English form
inline const QString loadingMap = QStringLiteral("Carregando mapa…");
inline const QString loadGoogle = QStringLiteral("Carregar Google Maps");
inline const QString openMap = QStringLiteral("Abrir mapa");
inline const QString showMap = QStringLiteral("Mostrar mapa");

// The details page's notices.
inline const QString providerUnavailable =
    QStringLiteral("Provedor indisponível. Você pode abrir o ponto no OpenStreetMap.");  // no English form
inline const QString noAddress = QStringLiteral("Nenhum endereço disponível para este ponto.");
inline const QString lookupFailed =
    QStringLiteral("Não foi possível consultar o endereço. As coordenadas continuam disponíveis.");
inline const QString openFailed = QStringLiteral("Não foi possível abrir o mapa. Confira a conexão e o navegador.");

}  // namespace trivalo::conversations::location_card_texts
