#pragma once

namespace trivalo::conversations::live_location_texts {

// The live-location card and page, in Portuguese (the table gives the English forms).
inline constexpr const char* myLocation = "Minha localização";
inline constexpr const char* location = "Localização";
inline constexpr const char* sharingEnded = "Compartilhamento encerrado";
inline constexpr const char* signInToView = "Conecte-se para consultar";
inline constexpr const char* fifteenMinutes = "15 minutos";
inline constexpr const char* oneHour = "1 hora";
inline constexpr const char* eightHours = "8 horas";
inline constexpr const char* readFailed = "Não foi possível consultar a posição. Confira sua conexão.";
inline constexpr const char* openInGoogle = "Abrir no Google Maps";
inline constexpr const char* openInOpenStreetMap = "Abrir no OpenStreetMap";
inline constexpr const char* openFailed = "Não foi possível abrir o aplicativo de mapas.";
inline constexpr const char* stopFailed = "Não foi possível confirmar o encerramento. Tente novamente.";
inline constexpr const char* mapNotice =
    "Ao mostrar o mapa, o OpenStreetMap recebe a área das posições exibidas.";

// Texts shown as they are in both languages: the table holds no English form for them.
inline constexpr const char* openLabel = "Ver compartilhamento";
inline constexpr const char* lastPosition = "Última posição compartilhada";
inline constexpr const char* stopQuestion = "Parar de enviar?";
inline constexpr const char* stopExplanation = "Os participantes deixarão de ver sua posição.";

}  // namespace trivalo::conversations::live_location_texts
