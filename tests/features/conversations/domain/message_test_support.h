#pragma once

#include "base/json_reading.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <initializer_list>
#include <string>

namespace trivalo::conversations::testing {

using formatting::Json;

inline Json parse(const std::string& text) { return Json::parse(text); }

// `base` with the keys of `patch` set (new keys go last, existing keys keep their place).
inline Json with(Json base, const Json& patch) {
    for (const auto& [key, value] : patch.items()) base[key] = value;
    return base;
}

inline Json without(Json base, std::initializer_list<const char*> keys) {
    for (const char* key : keys) base.erase(key);
    return base;
}

// "format:<text>", "type", or "ok": how a read ended.
inline std::string outcome(const std::function<void()>& read) {
    try {
        read();
        return "ok";
    } catch (const formatting::FormatException& error) {
        return "format:" + error.message().toStdString();
    } catch (const formatting::JsonTypeError& error) {
        // A type error is told apart by its type alone; it never carries a rule's text.
        return error.message().isEmpty() ? "type" : "type with text";
    }
}

}  // namespace trivalo::conversations::testing
