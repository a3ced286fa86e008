#pragma once

#include "core/async/completer.h"
#include "core/platform/file_picker.h"

#include <optional>
#include <vector>

namespace trivalo::platform {

// A file picker the test answers. Every pick is recorded; it waits for answer() or cancel(),
// unless the test set a standing answer first, or made the picker unavailable (each pick then
// fails with FilePickerUnavailable, as when no dialog can be shown).
class FakeFilePicker final : public FilePicker {
public:
    // Picks still open end as cancelled.
    ~FakeFilePicker() override;

    QCoro::Task<std::optional<QStringList>> pickFiles(FilePickRequest request) override;

    // Completes the oldest open pick.
    void answer(QStringList paths);
    void cancel();
    // Every later pick answers these paths at once.
    void answerEveryPickWith(QStringList paths) { _standing = std::move(paths); }

    bool unavailable = false;
    std::vector<FilePickRequest> requests;

private:
    std::vector<async::Completer<std::optional<QStringList>>> _open;
    std::optional<QStringList> _standing;
};

}  // namespace trivalo::platform
