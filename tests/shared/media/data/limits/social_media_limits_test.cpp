/*
 * Checks how SocialMediaLimits::fromJson reads the four sizes and what it refuses. A helper builds
 * a valid answer with one field replaced or removed, so a refusal can be traced to that field, and
 * every refusal must carry the same text.
 */
#include "shared/media/data/limits/social_media_limits.h"

#include "shared/media/data/limits/media_limits_texts.h"

#include <gtest/gtest.h>

namespace trivalo::media {
namespace {

using formatting::Json;

// 64 bits wide because 2048 * MiB is 2147483648, one more than a 32-bit int can hold.
constexpr std::int64_t MiB = 1024 * 1024;

Json answerWith(const std::string& key, const Json& value) {
    Json data = {{"statusPhotoBytes", 10 * MiB}, {"statusVideoBytes", 64 * MiB},
                 {"communityPhotoBytes", 20 * MiB}, {"communityVideoBytes", 256 * MiB}};
    // A discarded value serves as the mark for "leave this field out", since null is a case of its
    // own that must be sent as null.
    if (value.is_discarded()) {
        data.erase(key);
    } else {
        data[key] = value;
    }
    return Json{{"data", data}};
}

std::int64_t fieldOf(const SocialMediaLimits& limits, std::string_view key) {
    if (key == "statusPhotoBytes") return limits.statusPhotoBytes;
    if (key == "statusVideoBytes") return limits.statusVideoBytes;
    if (key == "communityPhotoBytes") return limits.communityPhotoBytes;
    // Any other key ends up here, so a mistyped key in a case would read this field.
    return limits.communityVideoBytes;
}

TEST(SocialMediaLimitsTest, readsEachSizeOnlyAsAWholeNumberOfMebibytesFromOneMebibyteToOneGibibyte) {
    struct Case {
        const char* key;
        Json value;
        bool accepted;
    };
    // Both bounds are inclusive: 1 MiB and 1024 MiB pass, one byte below or above does not.
    // 5000000 is within the range but no multiple of 1048576. "1048576.0" has the right value, yet
    // it parses as a floating-point number and is refused, as is the same number in a string.
    const Case cases[] = {
        {"statusPhotoBytes", MiB, true},
        {"statusVideoBytes", 1024 * MiB, true},
        {"communityPhotoBytes", MiB - 1, false},
        {"communityVideoBytes", 1024 * MiB + 1, false},
        {"statusPhotoBytes", 5000000, false},
        {"statusVideoBytes", 2048 * MiB, false},
        {"communityPhotoBytes", Json::parse("1048576.0"), false},
        {"communityVideoBytes", "1048576", false},
        {"statusPhotoBytes", nullptr, false},
        {"statusVideoBytes", Json(Json::value_t::discarded), false},
        {"communityPhotoBytes", -MiB, false},
    };
    for (const Case& c : cases) {
        const Json answer = answerWith(c.key, c.value);
        SCOPED_TRACE(answer.dump());
        if (c.accepted) {
            EXPECT_EQ(fieldOf(SocialMediaLimits::fromJson(answer), c.key), answer["data"][c.key].get<std::int64_t>());
        } else {
            try {
                SocialMediaLimits::fromJson(answer);
                ADD_FAILURE() << "accepted";
            } catch (const formatting::FormatException& e) {
                EXPECT_EQ(e.message(), texts::invalidMediaLimit);
            }
        }
    }
}

TEST(SocialMediaLimitsTest, refusesAnAnswerWithoutADataObject) {
    // The last text has all four sizes at the top level, which shows that they count only inside
    // "data".
    for (const char* text : {R"({})", R"({"data": null})", R"({"data": [1]})", R"([])",
                             R"({"statusPhotoBytes": 1048576, "statusVideoBytes": 1048576,
                                 "communityPhotoBytes": 1048576, "communityVideoBytes": 1048576})"}) {
        SCOPED_TRACE(text);
        try {
            SocialMediaLimits::fromJson(Json::parse(text));
            ADD_FAILURE() << "accepted";
        } catch (const formatting::FormatException& e) {
            EXPECT_EQ(e.message(), texts::invalidMediaLimit);
        }
    }
    // A valid answer from the same helper still passes, each size landing in its own field.
    EXPECT_EQ(SocialMediaLimits::fromJson(answerWith("statusPhotoBytes", 2 * MiB)),
              (SocialMediaLimits{2 * MiB, 64 * MiB, 20 * MiB, 256 * MiB}));
}

}  // namespace
}  // namespace trivalo::media
