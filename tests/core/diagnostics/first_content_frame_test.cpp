/*
 * Tests the gate that decides which swapped frame is the first to show a page's content, and the
 * two rules for when a page has content. A page passes in a fixed order: marked ready, then picked
 * up by a synchronization, then reported by the next swap, once.
 */
#include "core/diagnostics/first_content_frame.h"

#include <gtest/gtest.h>

namespace trivalo::diagnostics {
namespace {

TEST(FirstContentFrameGateTest, ReportsOnlyAFrameSynchronizedAfterTheMark) {
    FirstContentFrameGate gate;
    // Comes before the mark, so the swap below has nothing to report.
    gate.synchronized();
    gate.markReady(QStringLiteral("home"));
    // This frame's scene was copied before the list had rows.
    EXPECT_TRUE(gate.swapped().isEmpty());
    gate.synchronized();
    EXPECT_EQ(gate.swapped(), QStringList{QStringLiteral("home")});
    // Later frames and later marks of the same page are not first frames.
    gate.markReady(QStringLiteral("home"));
    gate.synchronized();
    EXPECT_TRUE(gate.swapped().isEmpty());
}

TEST(FirstContentFrameGateTest, EachPageIsReportedOnceInMarkOrder) {
    FirstContentFrameGate gate;
    gate.markReady(QStringLiteral("sign-in"));
    gate.markReady(QStringLiteral("sign-in"));
    gate.synchronized();
    // Marked between synchronization and swap: this swap reports only "sign-in", and "home" waits
    // for the next round.
    gate.markReady(QStringLiteral("home"));
    EXPECT_EQ(gate.swapped(), QStringList{QStringLiteral("sign-in")});
    gate.synchronized();
    EXPECT_EQ(gate.swapped(), QStringList{QStringLiteral("home")});
}

TEST(FirstContentFrameRulesTest, ContentReadyWhenThePageCanDrawIt) {
    // With the first argument false, the view name does not matter, even when empty.
    EXPECT_TRUE(signInContentReady(false, QString()));
    EXPECT_FALSE(signInContentReady(true, QStringLiteral("loading")));
    for (const char* view : {"code", "qr", "fallback", "admin", "failed"}) {
        EXPECT_TRUE(signInContentReady(true, QString::fromLatin1(view))) << view;
    }
    // Both are needed: the flag and at least one row.
    EXPECT_TRUE(conversationListContentReady(true, 1));
    EXPECT_FALSE(conversationListContentReady(true, 0));
    EXPECT_FALSE(conversationListContentReady(false, 3));
}

}  // namespace
}  // namespace trivalo::diagnostics
