#pragma once

#include <QString>

#include <cstdint>

namespace trivalo::conversations::poll_card {

// The share of the votes an option holds, 0 to 1; 0 while nobody voted, and never outside the
// range when a server's counts disagree with its total.
double voteFraction(std::int64_t votes, std::int64_t totalVotes);

// The share as a whole percentage, halves rounded away from zero, followed by "%". Each option is
// rounded on its own, so the shown values need not add up to 100.
QString percentText(std::int64_t votes, std::int64_t totalVotes);

// "1 voto" ("1 vote") for exactly one vote; otherwise the number and " votos" (" votes").
QString votesText(std::int64_t count, bool english);

// The counts stand beside the label when the row is at least 190 wide at the user's text scale;
// otherwise they go below it.
bool countsBesideLabel(double rowWidth, double textScale);

}  // namespace trivalo::conversations::poll_card
