#pragma once

#include "base/exception.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <optional>

namespace trivalo::platform {

// What the person is asked to choose: one file or several, among those whose names match one of
// `nameFilters` ("Imagens (*.png *.PNG)"; none offers every file).
struct FilePickRequest {
    QStringList nameFilters;
    bool multiple = false;

    friend bool operator==(const FilePickRequest&, const FilePickRequest&) = default;
};

// The Portuguese user text of FilePickerUnavailable; screens show it through the translator.
inline const QString filePickerUnavailableText = QStringLiteral("Não foi possível abrir a escolha de ficheiros.");

// No file dialog can be shown now: its implementation does not load in this process, or no
// window is there to show it.
class FilePickerUnavailable : public Exception {
public:
    FilePickerUnavailable() : Exception(filePickerUnavailableText) {}
};

// The platform's file chooser, one for the whole app: every screen that asks for a file asks it.
// Answers the chosen files' local paths in the dialog's order (an empty path for a chosen entry
// that is no local file), none when the person cancels, or fails with FilePickerUnavailable.
// A new pick cancels the one still open. Tests use FakeFilePicker.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual QCoro::Task<std::optional<QStringList>> pickFiles(FilePickRequest request) = 0;
};

// One name filter for the extensions a rule accepts: "label (*.png *.PNG …)". The rules read an
// extension in any letter case while some dialogs match patterns exactly, so each extension is
// offered lower- and upper-case. No extension: every file ("label (*)").
QString fileNameFilter(const QString& label, const QStringList& extensions);

}  // namespace trivalo::platform
