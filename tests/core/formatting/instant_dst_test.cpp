#include "base/instant.h"

#include <gtest/gtest.h>

namespace trivalo::formatting {
namespace {

// Local texts around clock changes: each must give the moment whose wall-clock reading it is.
TEST(InstantLocalTime, ReadsAndWritesAcrossClockChanges) {
    const struct {
        const char* local;
        const char* utc;
        const char* writtenBack;
    } cases[] = {
        {"2024-03-31T01:30:00", "2024-03-31T00:30:00.000Z", "2024-03-31T01:30:00.000"},
        // Never shown (clocks jump from 02:00 to 03:00): moved forward by the jump.
        {"2024-03-31T02:30:00", "2024-03-31T01:30:00.000Z", "2024-03-31T03:30:00.000"},
        {"2024-03-31T03:30:00", "2024-03-31T01:30:00.000Z", "2024-03-31T03:30:00.000"},
        // Shown twice (clocks go back from 03:00 to 02:00): the earlier moment.
        {"2024-10-27T02:30:00", "2024-10-27T00:30:00.000Z", "2024-10-27T02:30:00.000"},
        {"2024-07-01T12:00:00.000001", "2024-07-01T10:00:00.000001Z", "2024-07-01T12:00:00.000001"},
        {"2024-12-01", "2024-11-30T23:00:00.000Z", "2024-12-01T00:00:00.000"},
    };
    for (const auto& c : cases) {
        const auto instant = Instant::parseIso8601(QString::fromUtf8(c.local));
        ASSERT_TRUE(instant) << c.local;
        EXPECT_FALSE(instant->isUtc());
        EXPECT_EQ(instant->toUtcIso8601(), QString::fromUtf8(c.utc)) << c.local;
        EXPECT_EQ(instant->toIso8601(), QString::fromUtf8(c.writtenBack)) << c.local;
    }
    EXPECT_EQ(Instant::local(2024, 10, 27, 2, 30)->toUtcIso8601(), QStringLiteral("2024-10-27T00:30:00.000Z"));
}

}  // namespace
}  // namespace trivalo::formatting
