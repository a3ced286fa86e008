/*
 * Decides what the home's navigation offers and how wide each item is. The results depend on the
 * arguments alone, apart from the captions that pass through translate and follow the active
 * language. A caller takes the tab order, turns each caption's measured widths into a natural
 * width, and gives those to one of the two bar functions, which return one width per item in the
 * same order.
 */
#include "features/home/presentation/home_navigation.h"

#include "core/localization/ui_language.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace trivalo::home {

using theme::TrivaloUiLayout;

QString keyWord(TrivaloHomeTab tab) {
    switch (tab) {
    case TrivaloHomeTab::conversations: return QStringLiteral("conversations");
    case TrivaloHomeTab::calls: return QStringLiteral("calls");
    case TrivaloHomeTab::updates: return QStringLiteral("updates");
    case TrivaloHomeTab::communities: return QStringLiteral("communities");
    case TrivaloHomeTab::settings: return QStringLiteral("settings");
    case TrivaloHomeTab::assistant: return QStringLiteral("assistant");
    }
    return {};
}

QString portugueseLabel(TrivaloHomeTab tab) {
    switch (tab) {
    case TrivaloHomeTab::conversations: return QStringLiteral("Conversas");
    case TrivaloHomeTab::calls: return QStringLiteral("Ligações");
    case TrivaloHomeTab::updates: return QStringLiteral("Atualizações");
    case TrivaloHomeTab::communities: return QStringLiteral("Comunidades");
    case TrivaloHomeTab::settings: return QStringLiteral("Configurações");
    case TrivaloHomeTab::assistant: return {};
    }
    return {};
}

QString labelFor(TrivaloHomeTab tab, const QString& assistantName, bool compact) {
    if (tab == TrivaloHomeTab::assistant) return assistantName;
    // "Status" reads the same in both languages: it is not looked up.
    if (compact && tab == TrivaloHomeTab::updates) return QStringLiteral("Status");
    if (compact && tab == TrivaloHomeTab::calls) return localization::translate(QStringLiteral("Chamadas"));
    return localization::translate(portugueseLabel(tab));
}

std::vector<TrivaloHomeTab> homeTabOrder(TrivaloUiLayout layout, bool signedIn, bool mobilePlatform) {
    using T = TrivaloHomeTab;
    std::vector<T> tabs;
    // The platform is tested with the layout family, so a phone gets this order whatever its
    // layout.
    if (theme::isPanoramaFamily(layout) || mobilePlatform) {
        tabs = {T::conversations, T::updates, T::calls, T::communities, T::settings};
    } else if (layout == TrivaloUiLayout::midnightEmerald) {
        tabs = {T::conversations, T::updates, T::communities, T::calls, T::settings};
    } else {
        tabs = {T::conversations, T::calls, T::updates, T::communities, T::settings};
    }
    if (signedIn && !mobilePlatform) tabs.push_back(T::assistant);
    return tabs;
}

NavigationMetrics navigationMetrics(double windowWidth) {
    // A NaN width compares false and takes the smaller sizes.
    if (windowWidth >= 400) return {13, 29};
    return {12, 27};
}

double naturalItemWidth(double mediumTextWidth, double boldTextWidth) {
    // Advances of 50.2 in medium and 53.4 in bold give 51 + 7 and 54 + 7, so the item is 61 wide
    // and its caption fits in either weight.
    return std::max({48.0, std::ceil(mediumTextWidth) + 7, std::ceil(boldTextWidth) + 7});
}

namespace {

double sum(const std::vector<double>& values) { return std::accumulate(values.begin(), values.end(), 0.0); }
double largest(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

BarLayout equalShares(double available, std::size_t n) {
    BarLayout layout;
    layout.mode = BarLayout::Mode::equal;
    layout.widths.assign(n, n == 0 ? 0.0 : available / double(n));
    return layout;
}

}  // namespace

BarLayout panoramaBarLayout(double available, const std::vector<double>& natural, bool signedIn,
                            bool assistantShown, bool labelsUnscaled) {
    const double n = double(natural.size());
    const double total = sum(natural);
    const double widest = largest(natural);
    BarLayout layout;
    if (natural.empty()) return layout;
    // A shortfall of up to 11 percent is absorbed by squeezing. With five items of 400 in total
    // and 376 available, spare is 160 and the factor 136 / 160 = 0.85, so an item of 100 becomes
    // 48 + 52 * 0.85 = 92.2 and the sum is exactly 376.
    if (available < total && available >= 348 && labelsUnscaled && available >= 0.89 * total) {
        layout.mode = BarLayout::Mode::squeezed;
        layout.compactCaptions = true;
        // Every item keeps its 48 and gives up the same share of what it has beyond that.
        const double spare = total - 48 * n;
        const double factor = spare > 0 ? (available - 48 * n) / spare : 0.0;
        for (double w : natural) layout.widths.push_back(48 + (w - 48) * factor);
        return layout;
    }
    if (available >= total) {
        // Equal shares need room for the widest item in every slot. Items of 60, 60 and 120 in a
        // row of 300 fail that (360), so each grows by 60 / 3 to 80, 80 and 140.
        if (available >= n * widest) return equalShares(available, natural.size());
        layout.mode = BarLayout::Mode::grown;
        for (double w : natural) layout.widths.push_back(w + (available - total) / n);
        return layout;
    }
    // Reached only when the items don't fit and squeezing was ruled out.
    if (signedIn) {
        layout.mode = BarLayout::Mode::scrollable;
        // Five slots, whatever the number of tabs: the sixth is reached by scrolling.
        const double slot = assistantShown ? (available - 12) / 5 : available / 5;
        const bool compact = available >= 348 && labelsUnscaled;
        layout.compactCaptions = compact;
        // With 372 available and the assistant shown a slot is 72: an item of 90 is cut to 72, one
        // of 60 stays as it is. Without compact captions nothing is cut.
        for (double w : natural) layout.widths.push_back(compact ? std::min(w, slot) : w);
        return layout;
    }
    layout.mode = BarLayout::Mode::grid;
    // In a row of 300, a widest item of 140 gives two columns of 150, and one of 160 gives a
    // single column of 300.
    layout.columns = available >= 2 * widest ? 2 : 1;
    layout.inlineItems = layout.columns == 1;
    layout.widths.assign(natural.size(), available / layout.columns);
    return layout;
}

BarLayout classicBarLayout(double available, const std::vector<double>& natural, bool signedIn, bool labelsUnscaled) {
    if (signedIn && (available < 360 || !labelsUnscaled)) {
        BarLayout layout;
        layout.mode = BarLayout::Mode::natural;
        layout.widths = natural;
        return layout;
    }
    return equalShares(available, natural.size());
}

QString unreadBadgeText(const UnreadTotal& total) {
    // The cap is tested first, so 120 reads "99+" whether or not the total is complete. A complete
    // zero reads "0".
    if (total.count >= 100) return QStringLiteral("99+");
    return QString::number(total.count) + (total.complete ? QString() : QStringLiteral("+"));
}

}  // namespace trivalo::home
