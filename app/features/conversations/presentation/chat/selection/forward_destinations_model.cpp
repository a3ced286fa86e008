/*
 * Puts one question at a time to the user and hands the answer back through a future. ask stores
 * the offer and a completer, toggle edits the choice, and confirm or dismiss ends the question
 * through answer. Whether _pending holds a value is the open state, which gates the other calls.
 * The rows are derived from _offered and _chosen and are rebuilt by showRows after either changes.
 */
#include "features/conversations/presentation/chat/selection/forward_destinations_model.h"

namespace trivalo::conversations {

ForwardDestinationsModel::ForwardDestinationsModel(QObject* parent)
    : QObject(parent),
      _rows(std::make_unique<models::IdListModelOf<ForwardDestinationRow>>(
          [](const ForwardDestinationRow& row) { return row.conversationId; },
          std::vector<models::IdListModelOf<ForwardDestinationRow>::Role>{
              {"conversationId", [](const ForwardDestinationRow& r) { return QVariant(r.conversationId); }},
              {"title", [](const ForwardDestinationRow& r) { return QVariant(r.title); }},
              {"chosen", [](const ForwardDestinationRow& r) { return QVariant(r.checked); }}})) {
    _changes.start();
}

ForwardDestinationsModel::~ForwardDestinationsModel() {
    // A sheet destroyed while open counts as dismissed, so whoever awaits the future still gets an
    // answer.
    if (_pending && !_pending->isCompleted()) _pending->complete(std::nullopt);
}

models::IdListModel* ForwardDestinationsModel::destinations() const { return _rows.get(); }

const std::vector<ForwardDestinationRow>& ForwardDestinationsModel::rows() const { return _rows->items(); }

async::Future<std::optional<QStringList>> ForwardDestinationsModel::ask(const QList<Conversation>& offered) {
    // The earlier asker is answered before its completer is replaced; otherwise its future would
    // stay without a result.
    if (_pending) answer(std::nullopt);
    _offered = offered;
    _chosen.clear();
    _pending.emplace();
    async::Future<std::optional<QStringList>> answered = _pending->future();
    showRows();
    _changes.publish();
    return answered;
}

void ForwardDestinationsModel::showRows() {
    std::vector<ForwardDestinationRow> rows;
    rows.reserve(std::size_t(_offered.size()));
    for (const Conversation& c : _offered) rows.push_back({c.id, c.title, _chosen.contains(c.id)});
    _rows->setItems(std::move(rows));
}

// Ids outside the offer are ignored. Ticking A, B and then A again leaves [B]; ticking A once more
// gives [B, A], as it joins at the end.
void ForwardDestinationsModel::toggle(const QString& conversationId) {
    if (!_pending) return;
    const bool offered = std::any_of(_offered.cbegin(), _offered.cend(),
                                     [&](const Conversation& c) { return c.id == conversationId; });
    if (!offered) return;
    if (!_chosen.removeOne(conversationId)) _chosen.append(conversationId);
    showRows();
    _changes.publish();
}

void ForwardDestinationsModel::confirm() {
    if (confirmEnabled()) answer(_chosen);
}

void ForwardDestinationsModel::dismiss() {
    if (_pending) answer(std::nullopt);
}

// Needs _pending to be set, which each caller checks. The completer is taken out and the sheet
// closed before completing, so code that runs on the answer finds the sheet closed and may ask
// again. _chosen stays filled until the next ask clears it.
void ForwardDestinationsModel::answer(std::optional<QStringList> chosen) {
    async::Completer<std::optional<QStringList>> pending = *_pending;
    _pending.reset();
    _changes.publish();
    pending.complete(std::move(chosen));
}

}  // namespace trivalo::conversations
