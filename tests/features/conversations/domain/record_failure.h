#pragma once

#include "base/json_reading.h"

#include <gtest/gtest.h>

#include <string>

namespace trivalo::conversations::testing {

// "" when `read` succeeds, the FormatException text when it fails with one, "<type error>" for a
// JsonTypeError (which must carry no text).
template <typename Read>
std::string failureOf(Read&& read) {
    try {
        read();
    } catch (const formatting::FormatException& error) {
        return error.message().toStdString();
    } catch (const formatting::JsonTypeError& error) {
        EXPECT_TRUE(error.message().isEmpty());
        return "<type error>";
    }
    return {};
}

// A copy of `base` with the keys of `edit` set (a null value sets null; it does not remove).
inline formatting::Json patched(const formatting::Json& base, const char* edit) {
    formatting::Json copy = base;
    const formatting::Json changes = formatting::Json::parse(edit);
    for (auto it = changes.begin(); it != changes.end(); ++it) copy[it.key()] = it.value();
    return copy;
}

inline formatting::Json without(const formatting::Json& base, const char* key) {
    formatting::Json copy = base;
    copy.erase(key);
    return copy;
}

}  // namespace trivalo::conversations::testing
