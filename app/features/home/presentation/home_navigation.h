#pragma once

#include "core/theme/desktop_panes.h"
#include "core/theme/trivalo_ui_layout.h"

#include <QString>

#include <optional>
#include <vector>

namespace trivalo::home {

// The six tabs of the signed-in home, in the order of the home's page stack. The order also
// decides the navigation of graphite_copper.
enum class TrivaloHomeTab { conversations, calls, updates, communities, settings, assistant };

// The word in the navigation's view keys ("home-tab-" + it, "home-tab-indicator-" + it).
QString keyWord(TrivaloHomeTab tab);
// The Portuguese label; empty for the assistant, which shows its brand name.
QString portugueseLabel(TrivaloHomeTab tab);
// The visible label in the active language. Compact labels (panorama-family layouts, phones) call
// the updates "Status" in both languages and the calls "Chamadas".
QString labelFor(TrivaloHomeTab tab, const QString& assistantName, bool compact);

// The tabs the navigation offers, in its order. The assistant comes last, only for a signed-in
// user and never on phones.
std::vector<TrivaloHomeTab> homeTabOrder(theme::TrivaloUiLayout layout, bool signedIn, bool mobilePlatform = false);

// The rail or the bar, and the list's width beside an open chat (shared with the call pane).
using theme::conversationPaneWidth;
using theme::isWideHome;
using theme::navigationRailWidth;
using theme::wideHomeWidth;

// Caption and icon sizes of the navigation for a window `windowWidth` wide.
struct NavigationMetrics {
    double labelFontSize = 13;
    double panoramaIconSize = 29;
};
NavigationMetrics navigationMetrics(double windowWidth);

// The natural width of one bar item: the wider of its caption in medium and in bold, plus 7,
// never under 48.
double naturalItemWidth(double mediumTextWidth, double boldTextWidth);

// How the items of a narrow window's bar share its row.
struct BarLayout {
    enum class Mode { equal, natural, squeezed, grown, scrollable, grid };
    Mode mode = Mode::equal;
    std::vector<double> widths;  // one per item, in order
    bool compactCaptions = false;
    int columns = 0;             // grid only
    bool inlineItems = false;    // grid of one column: icon beside the caption
};

// The bar of the panorama-family layouts. `available` is the row's width inside the bar's
// padding; `natural` the items' natural widths; `labelsUnscaled` whether the text scaling keeps
// the captions at most 1.2 times their nominal size.
BarLayout panoramaBarLayout(double available, const std::vector<double>& natural, bool signedIn,
                            bool assistantShown, bool labelsUnscaled);
// The bar of graphite_copper and midnight_emerald: natural widths in a scrolling row for a
// signed-in user when the row is under 360 or the captions are scaled up, else equal shares.
BarLayout classicBarLayout(double available, const std::vector<double>& natural, bool signedIn, bool labelsUnscaled);

// The unread report the list gives the home: the sum of the loaded rows' unread counts, and
// whether the list knows every conversation.
struct UnreadTotal {
    bool complete = false;
    int count = 0;
    friend bool operator==(const UnreadTotal&, const UnreadTotal&) = default;
};

// The text of the unread badge ("7+" while not complete, "99+" from 100 on). Only the bar of a
// phone draws the badge; this build never does.
QString unreadBadgeText(const UnreadTotal& total);

}  // namespace trivalo::home
