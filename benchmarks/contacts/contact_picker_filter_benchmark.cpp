/*
 * Times how the contact picker's query filter copes with 5,000 contacts. An in-memory API client
 * feeds a contact directory, the picker loads from it, and the timed loop then changes the query
 * and reads the row count. Loading must finish before the loop, so its cost stays out of the
 * measurement.
 */
#include "features/contacts/presentation/privacy_contact_picker.h"

#include "core/async/completer.h"
#include "support/fake_clock.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

namespace {

using Json = nlohmann::ordered_json;
using namespace trivalo;

// A server that hands every contact over in one page at once.
class WholeList final : public network::ApiClient {
public:
    explicit WholeList(Json page) : _page(std::move(page)) {}
    QCoro::Task<network::ApiResponse<Json>> send(network::ApiRequest) override {
        co_return network::ApiResponse<Json>{_page, 200, {}};
    }
    network::ApiReadOperation<Json> sendWithDrain(network::ApiRequest) override {
        async::Completer<network::ApiResponse<Json>> answer;
        // Completed before the futures are handed out, so whoever awaits the answer or the drain
        // finds it already done.
        answer.complete({_page, 200, {}});
        async::Completer<void> drained;
        drained.complete();
        return {answer.future(), drained.future(), nullptr};
    }

private:
    Json _page;
};

Json fiveThousand() {
    const char* first[] = {"Ana", "Bruno", "Carla", "Diego", "Elisa", "Fábio", "Gabriela", "Heitor", "Íris", "João"};
    const char* last[] = {"Souza", "Lima", "Dias", "Rocha", "Prado", "Nunes", "Moreira", "Teixeira", "Barros", "Castro"};
    Json items = Json::array();
    for (int i = 0; i < 5000; ++i) {
        // The units digit picks the first name and the tens digit the last: 1234 gives "Elisa
        // Rocha 1234". Pairs repeat every 100, so 50 names start with "Ana S".
        const std::string name = std::string(first[i % 10]) + " " + last[(i / 10) % 10] + " " + std::to_string(i);
        items.push_back({{"id", "u" + std::to_string(i)}, {"name", name}});
    }
    return {{"items", items}, {"nextCursor", nullptr}};
}

// Typing "ana s" letter by letter and erasing it again: each iteration is one keystroke.
void BM_PickerFilterKeystroke(benchmark::State& state) {
    async::FakeClock clock(QDateTime::currentDateTimeUtc());
    auto directory = std::make_shared<contacts::ContactDirectory>(std::make_shared<WholeList>(fiveThousand()),
                                                                  [] { return true; });
    contacts::PickerSteps steps;
    steps.currentDirectory = [directory] { return directory; };
    contacts::PrivacyContactPickerModel picker(QStringLiteral("Excluir contatos"), {}, steps);
    picker.shown();
    clock.pump();
    // Without this check, a failed or unfinished load would time filtering a short or empty list
    // and look fast.
    if (picker.loaded().count() != 5000 || picker.loading()) {
        state.SkipWithError("the contacts did not load");
        return;
    }
    const QStringList typed = {"a", "an", "ana", "ana ", "ana s", "ana ", "ana", "an", "a", ""};
    int next = 0;
    for (auto _ : state) {
        picker.setQuery(typed[next]);
        // Wraps after the empty query, so every round starts again from the unfiltered list.
        next = (next + 1) % typed.size();
        benchmark::DoNotOptimize(picker.contacts()->rowCount());
    }
}
BENCHMARK(BM_PickerFilterKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
