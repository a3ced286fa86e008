#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace trivalo::theme {

// Registers the font files the build bundles (":/assets/fonts/"; licence texts lie in its
// "licenses/" folder) with the font database.
// Needs a QGuiApplication. Safe to call more than once; returns the families now known.
QStringList registerBundledFonts();

// The family to draw with: the requested one when the font database has it, otherwise none,
// which means the toolkit's default font — a chosen family that did not ship is never an error.
std::optional<QString> availableFamily(const std::optional<QString>& requested);

}  // namespace trivalo::theme
