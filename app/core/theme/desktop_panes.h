#pragma once

namespace trivalo::theme {

// The home's wide layout: a navigation rail, the conversation list and what opens beside it.
// Other screens that sit beside the list (the call pane) place themselves by the same rule.

// 840 logical pixels or more (exactly 840 included) is wide; anything less, or a width that is
// not a number, is narrow.
inline constexpr double wideHomeWidth = 840;
inline constexpr double navigationRailWidth = 65;
bool isWideHome(double width);

// The width of the conversation list beside an open chat: 34 % of what is available, kept
// between 270 and 420.
double conversationPaneWidth(double available);

}  // namespace trivalo::theme
