#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace trivalo::localization {

// The names the assistant uses for the product and for itself. The server's interface
// catalogue may replace the default.
struct AssistantBrand {
    QString appName;
    QString assistantName;

    // "Trivalo" (fixed, whatever the configured app name) and the assistant's display name.
    static AssistantBrand defaultBrand();

    // Accepts exactly {"appName": string, "assistantName": string}, each at most 60 UTF-16
    // units before trimming, not blank, and free of control and bidirectional-formatting
    // characters (a brand from the server must not reorder or hide the text around it).
    // Keeps both names trimmed.
    static std::optional<AssistantBrand> parse(const nlohmann::ordered_json& value);

    nlohmann::ordered_json toJson() const;

    friend bool operator==(const AssistantBrand&, const AssistantBrand&) = default;
};

// The brand to show: with English active, the generic-name switch on and the default brand in
// force, the assistant is called "Assistant"; otherwise the brand in force.
AssistantBrand localizedAssistantBrand(const AssistantBrand& inForce, bool english,
                                       bool usesGenericAssistantName = false);

}  // namespace trivalo::localization
