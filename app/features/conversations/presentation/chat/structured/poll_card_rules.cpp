/*
 * Works out the share, the texts and the layout choice of a poll card in functions that keep no
 * state.
 */
#include "features/conversations/presentation/chat/structured/poll_card_rules.h"

#include "core/localization/app_strings.h"

#include <algorithm>
#include <cmath>

namespace trivalo::conversations::poll_card {

double voteFraction(std::int64_t votes, std::int64_t totalVotes) {
    if (totalVotes == 0) return 0;
    // With 5 votes against a total of 4, the ratio 1.25 is held to 1.
    return std::clamp(double(votes) / double(totalVotes), 0.0, 1.0);
}

QString percentText(std::int64_t votes, std::int64_t totalVotes) {
    // std::round rounds halves away from zero, as the card promises (12.5 % reads 13 %).
    const double percent = std::round(voteFraction(votes, totalVotes) * 100.0);
    return QString::number(static_cast<int>(percent)) + QLatin1Char('%');
}

QString votesText(std::int64_t count, bool english) {
    if (count == 1) return localization::AppStrings::uiLabel(english, QStringLiteral("1 voto"));
    // Zero takes the plural, as in "0 votos".
    return QString::number(count) + (english ? QStringLiteral(" votes") : QStringLiteral(" votos"));
}

// At a text scale of 1.5 the row must be at least 285 wide.
bool countsBesideLabel(double rowWidth, double textScale) { return rowWidth >= 190.0 * textScale; }

}  // namespace trivalo::conversations::poll_card
