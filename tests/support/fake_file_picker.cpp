/*
 * Logs a pick, then throws, returns the standing answer or suspends on a completer queued in
 * _open, which answer() and cancel() finish from the front.
 */
#include "support/fake_file_picker.h"

namespace trivalo::platform {

FakeFilePicker::~FakeFilePicker() {
    while (!_open.empty()) cancel();
}

QCoro::Task<std::optional<QStringList>> FakeFilePicker::pickFiles(FilePickRequest request) {
    requests.push_back(std::move(request));
    if (unavailable) throw FilePickerUnavailable();
    if (_standing) co_return *_standing;
    _open.emplace_back();
    const async::Future<std::optional<QStringList>> answered = _open.back().future();
    co_return co_await answered;
}

void FakeFilePicker::answer(QStringList paths) {
    if (_open.empty()) return;
    // Taken out of the queue before it completes, so code resumed by the completion finds _open
    // already without this pick.
    auto pick = std::move(_open.front());
    _open.erase(_open.begin());
    pick.complete(std::move(paths));
}

void FakeFilePicker::cancel() {
    if (_open.empty()) return;
    auto pick = std::move(_open.front());
    _open.erase(_open.begin());
    pick.complete(std::nullopt);
}

}  // namespace trivalo::platform
