#pragma once

// Shared driver of the reader fuzz tests: mutated wire records go through every reader; only the two
// reader failures may come out, and whatever reads must write back to the same bytes. Raw texts
// (damaged and deeply nested) go through the readers that parse them the same way. Bounded by an
// iteration count (TRIVALO_FUZZ_ITERATIONS), not by time.

#include "base/json_reading.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace trivalo::conversations::fuzzing {

using formatting::Json;

// Byte-level damage: flipped bytes, cuts, inserted tokens and repeated runs.
inline std::string mutateText(std::string text, std::mt19937& random, const std::vector<std::string>& tokens) {
    const int edits = 1 + int(random() % 4);
    for (int i = 0; i < edits && !text.empty(); ++i) {
        const std::size_t at = random() % text.size();
        switch (random() % 4) {
        case 0: text[at] = char(random() % 256); break;
        case 1: text.erase(at, 1 + random() % 8); break;
        case 2: text.insert(at, tokens[random() % tokens.size()]); break;
        default: text.insert(at, text.substr(random() % text.size(), random() % 16)); break;
        }
    }
    return text;
}

// Replaces one value somewhere inside `node`, or drops one key, so most mutants stay well-formed
// records that reach the deeper rules.
inline void mutateValue(Json& node, std::mt19937& random, const std::vector<std::string>& values) {
    if (node.is_structured() && !node.empty() && random() % 4 != 0) {
        const std::size_t index = random() % node.size();
        if (node.is_object()) {
            auto it = std::next(node.begin(), std::ptrdiff_t(index));
            if (random() % 5 == 0) {
                node.erase(it.key());
                return;
            }
            mutateValue(it.value(), random, values);
        } else {
            mutateValue(node[index], random, values);
        }
        return;
    }
    node = Json::parse(values[random() % values.size()]);
}

inline std::string describe(const Json& input) { return input.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Runs a reader; only the two reader failures may leave it.
template <typename Read>
void expectOnlyReaderFailures(const char* name, const Json& input, Read&& read) {
    try {
        read();
    } catch (const formatting::FormatException&) {
    } catch (const formatting::JsonTypeError&) {
    } catch (const std::exception& error) {
        ADD_FAILURE() << name << " threw " << error.what() << " for " << describe(input);
    }
}

// Whatever reads must write a form that reads back and writes the same bytes again.
template <typename Record>
void expectStableRoundTrip(const char* name, const Json& input) {
    std::optional<Record> record;
    try {
        record = Record::fromJson(input);
    } catch (const formatting::FormatException&) {
        return;
    } catch (const formatting::JsonTypeError&) {
        return;
    }
    const Json written = record->toJson();
    std::string again;
    expectOnlyReaderFailures(name, input, [&] { again = Record::fromJson(written).toJson().dump(); });
    EXPECT_EQ(again, written.dump()) << name << " from " << describe(input);
}

struct FuzzPlan {
    std::vector<const char*> seeds;
    std::vector<std::string> textTokens;
    std::vector<std::string> replacementValues;
    unsigned randomSeed = 0;
};

// Feeds every seed, then mutants of them (text damage and value swaps in turn), to `feedEveryReader`
// and to every nested value down to three levels, stopping at the first failure.
inline void runReaderFuzz(const FuzzPlan& plan, const std::function<void(const Json&)>& feedEveryReader) {
    std::function<void(const Json&, int)> feedRecursively = [&](const Json& value, int depth) {
        feedEveryReader(value);
        if (depth >= 3 || !value.is_structured()) return;
        for (const Json& child : value) feedRecursively(child, depth + 1);
    };
    const char* configured = std::getenv("TRIVALO_FUZZ_ITERATIONS");
    const int iterations = configured != nullptr ? std::atoi(configured) : 4000;
    std::mt19937 random(plan.randomSeed);
    for (const char* seed : plan.seeds) feedRecursively(Json::parse(seed), 0);
    for (int i = 0; i < iterations; ++i) {
        const char* seed = plan.seeds[random() % plan.seeds.size()];
        Json value;
        if (i % 2 == 0) {
            value = Json::parse(mutateText(seed, random, plan.textTokens), nullptr, false);
            if (value.is_discarded()) continue;
        } else {
            value = Json::parse(seed);
            for (int edits = 1 + int(random() % 3); edits > 0; --edits) {
                mutateValue(value, random, plan.replacementValues);
            }
        }
        feedRecursively(value, 0);
        if (::testing::Test::HasFailure()) break;
    }
}

// ---- Raw texts, for the readers that parse: the REST transport and the Socket.IO packets ----------

// The core of every deep case: ~100 KB nested 50,000 levels (or left open), far past what any
// reader accepts. A tree this deep overflows the stack as soon as it is copied, compared or written.
inline std::vector<std::string> deepNestingCores() {
    const auto repeated = [](const std::string& part, int times) {
        std::string text;
        text.reserve(part.size() * std::size_t(times));
        for (int i = 0; i < times; ++i) text += part;
        return text;
    };
    return {
        repeated("[", 50000) + repeated("]", 50000),
        repeated(R"({"a":)", 20000) + "1" + repeated("}", 20000),
        repeated(R"([{"b":)", 25000) + "null" + repeated("}]", 25000),
        repeated("[", 100000),
        repeated(R"({"\"[":)", 15000) + "{}" + repeated("}", 15000),
    };
}

struct TextFuzzPlan {
    std::vector<std::string> seeds;
    std::vector<std::string> textTokens;
    // Deep cases are fed whole, wrapped as `deepPrefix + core + deepSuffix`, and spliced into seeds.
    std::string deepPrefix;
    std::string deepSuffix;
    unsigned randomSeed = 0;
};

// Feeds every seed, every deep case, each seed with a deep core spliced in at random places, then
// byte-damaged mutants of the seeds, to `feed`, stopping at the first failure.
inline void runTextFuzz(const TextFuzzPlan& plan, const std::function<void(const std::string&)>& feed) {
    const char* configured = std::getenv("TRIVALO_FUZZ_ITERATIONS");
    const int iterations = configured != nullptr ? std::atoi(configured) : 4000;
    std::mt19937 random(plan.randomSeed);
    for (const std::string& seed : plan.seeds) feed(seed);
    for (const std::string& core : deepNestingCores()) {
        feed(plan.deepPrefix + core + plan.deepSuffix);
        for (const std::string& seed : plan.seeds) {
            for (int splice = 0; splice < 4 && !seed.empty(); ++splice) {
                std::string text = seed;
                text.insert(random() % text.size(), core);
                feed(text);
            }
        }
        if (::testing::Test::HasFailure()) return;
    }
    for (int i = 0; i < iterations; ++i) {
        feed(mutateText(plan.seeds[random() % plan.seeds.size()], random, plan.textTokens));
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace trivalo::conversations::fuzzing
