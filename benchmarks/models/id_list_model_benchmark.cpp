#include "core/models/id_list_model.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

using trivalo::models::IdListModelOf;

// A message row as wide as the chat's: an id and 39 values, each one role.
struct ComparableRow {
    QString id;
    std::array<QString, 20> texts;
    std::array<bool, 10> flags{};
    std::array<int, 7> numbers{};
    std::array<QStringList, 2> lists;
    friend bool operator==(const ComparableRow&, const ComparableRow&) = default;
};

// The same row without equality: every kept row is compared role by role.
struct RowByRoles {
    QString id;
    std::array<QString, 20> texts;
    std::array<bool, 10> flags{};
    std::array<int, 7> numbers{};
    std::array<QStringList, 2> lists;
};

template <typename Row>
std::vector<typename IdListModelOf<Row>::Role> roles() {
    std::vector<typename IdListModelOf<Row>::Role> list;
    list.push_back({"rowId", [](const Row& row) { return QVariant(row.id); }});
    for (std::size_t at = 0; at < 20; ++at)
        list.push_back({"text" + QByteArray::number(int(at)), [at](const Row& row) { return QVariant(row.texts[at]); }});
    for (std::size_t at = 0; at < 10; ++at)
        list.push_back({"flag" + QByteArray::number(int(at)), [at](const Row& row) { return QVariant(row.flags[at]); }});
    for (std::size_t at = 0; at < 7; ++at)
        list.push_back({"number" + QByteArray::number(int(at)), [at](const Row& row) { return QVariant(row.numbers[at]); }});
    for (std::size_t at = 0; at < 2; ++at)
        list.push_back({"list" + QByteArray::number(int(at)), [at](const Row& row) { return QVariant(row.lists[at]); }});
    return list;
}

// Built afresh on each call, as a rebuild makes its rows: equal texts, separate copies.
template <typename Row>
std::vector<Row> rows(int count, int first = 0) {
    std::vector<Row> list;
    list.reserve(std::size_t(count));
    for (int n = first; n < first + count; ++n) {
        Row row;
        row.id = QStringLiteral("message-") + QString::number(n);
        for (std::size_t at = 0; at < row.texts.size(); ++at)
            row.texts[at] = at % 4 == 0 ? QString() : QStringLiteral("valor %1 da mensagem %2").arg(at).arg(n);
        for (std::size_t at = 0; at < row.flags.size(); ++at) row.flags[at] = (n + int(at)) % 3 == 0;
        for (std::size_t at = 0; at < row.numbers.size(); ++at) row.numbers[at] = n * int(at + 1);
        row.lists[0] = QStringList{QStringLiteral("foto-%1.jpg").arg(n)};
        row.lists[1] = QStringList{QStringLiteral("👍 %1").arg(n % 5), QStringLiteral("❤️ 1")};
        list.push_back(std::move(row));
    }
    return list;
}

template <typename Row>
IdListModelOf<Row> model() {
    return IdListModelOf<Row>([](const Row& row) { return row.id; }, roles<Row>());
}

// Applies the lists in turn, each from a copy made outside the timing (a rebuild hands its own).
template <typename Row>
void applyInTurn(benchmark::State& state, IdListModelOf<Row>& model, const std::vector<std::vector<Row>>& lists) {
    std::size_t turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Row> next = lists[turn];
        turn = (turn + 1) % lists.size();
        state.ResumeTiming();
        model.setItems(std::move(next));
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// 10,000 rows applied again unchanged, from two lists made apart (so no text is shared with the
// last list applied).
template <typename Row>
void BM_ApplyUnchanged(benchmark::State& state) {
    auto list = model<Row>();
    list.setItems(rows<Row>(10000));
    applyInTurn(state, list, {rows<Row>(10000), rows<Row>(10000)});
}
BENCHMARK(BM_ApplyUnchanged<ComparableRow>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyUnchanged<RowByRoles>)->Unit(benchmark::kMillisecond);

// 10,000 rows and a new one at the end, in turn: one row arrives, then leaves.
template <typename Row>
void BM_ApplyOneNew(benchmark::State& state) {
    auto list = model<Row>();
    list.setItems(rows<Row>(10000));
    std::vector<Row> longer = rows<Row>(10000);
    longer.push_back(rows<Row>(1, 10000).front());
    applyInTurn(state, list, {std::move(longer), rows<Row>(10000)});
}
BENCHMARK(BM_ApplyOneNew<ComparableRow>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyOneNew<RowByRoles>)->Unit(benchmark::kMillisecond);

// The same 10,000 rows in another order, and back: nearly every row moves.
template <typename Row>
void BM_ApplyShuffled(benchmark::State& state) {
    auto list = model<Row>();
    list.setItems(rows<Row>(10000));
    std::vector<Row> shuffled = rows<Row>(10000);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(26));
    applyInTurn(state, list, {std::move(shuffled), rows<Row>(10000)});
}
BENCHMARK(BM_ApplyShuffled<ComparableRow>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyShuffled<RowByRoles>)->Unit(benchmark::kMillisecond);

}  // namespace
