#pragma once

#include <QString>

#include <vector>

namespace trivalo::localization::testing {

// One source file as the scanner reads it.
struct SourceFile {
    QString path;  // relative to the tree that was read; a .qml or .js path is read as QML
    QString text;
};

// A text the program hands to the translator, and where it is written.
struct InterfaceText {
    QString text;
    QString where;  // path:line
};

// Every text the sources give the translator, read the way the code is written:
// - the literals inside what qsTr, qsTranslate, tr, translate, QCoreApplication::translate,
//   AppStrings::uiLabel, QT_TR_NOOP, QT_TRANSLATE_NOOP and UiPhrase get as their text (both
//   sides of a condition, not a value it is compared with);
// - the named string constants given there instead of a literal (`st::tryAgain`, through a
//   namespace alias, or a constant of the same file);
// - texts translated by value elsewhere carry QT_TR_NOOP where they are written.
// Comments and the insides of other literals are not code.
std::vector<InterfaceText> interfaceTexts(const std::vector<SourceFile>& sources);

// Every .cpp, .h, .qml and .js file below `root`, with paths relative to `root`'s parent.
std::vector<SourceFile> readSources(const QString& root);

}  // namespace trivalo::localization::testing
