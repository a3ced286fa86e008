/*
 * Turns a poll record into the rows and properties a card shows, and runs the user's vote through
 * the action it was given. A new record, a new action, a language change and both ends of a vote
 * lead to refresh(), which rebuilds the rows from the record, the action and the pending option
 * id. vote() marks an option pending and starts runVote(), which clears the mark when the action
 * ends. A confirmed vote does not alter the counts here; they change when setPoll() brings a new
 * record.
 */
#include "features/conversations/presentation/chat/structured/poll_card_model.h"

#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "features/conversations/presentation/chat/structured/poll_card_rules.h"

#include <QDebug>
#include <QLoggingCategory>

#include <exception>

namespace trivalo::conversations {

namespace {

Q_LOGGING_CATEGORY(pollCardLog, "trivalo.chat.poll")

bool english() { return localization::UiLanguage::instance().english(); }

template <typename T>
QVariant value(const T& v) {
    return QVariant::fromValue(v);
}

}  // namespace

PollCardModel::PollCardModel(QObject* parent) : QObject(parent) {
    using Rows = models::IdListModelOf<PollOptionRow>;
    // The first function gives each row its key, the option id; the role names are the strings by
    // which a view reads a row's fields.
    _options = std::make_unique<Rows>(
        [](const PollOptionRow& r) { return r.optionId; },
        std::vector<Rows::Role>{
            {"optionId", [](const PollOptionRow& r) { return value(r.optionId); }},
            {"label", [](const PollOptionRow& r) { return value(r.label); }},
            {"votesText", [](const PollOptionRow& r) { return value(r.votesText); }},
            {"percentText", [](const PollOptionRow& r) { return value(r.percentText); }},
            {"fraction", [](const PollOptionRow& r) { return value(r.fraction); }},
            {"selected", [](const PollOptionRow& r) { return value(r.selected); }},
            {"pending", [](const PollOptionRow& r) { return value(r.pending); }},
            {"tappable", [](const PollOptionRow& r) { return value(r.tappable); }},
            {"accessibleName", [](const PollOptionRow& r) { return value(r.accessibleName); }}});
    // The rows hold finished texts in one language, so they have to be built again when it
    // changes.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this, [this] { refresh(); });
    _changes.start();
}

PollCardModel::~PollCardModel() = default;

models::IdListModel* PollCardModel::options() const { return _options.get(); }
const std::vector<PollOptionRow>& PollCardModel::optionRows() const { return _options->items(); }

QString PollCardModel::totalText() const { return poll_card::votesText(_poll.totalVotes, english()); }

void PollCardModel::setPoll(MessagePoll poll) {
    // An equal record costs no rebuild, which matters because the cards are handed their record
    // again at each sync.
    if (poll == _poll) return;
    _poll = std::move(poll);
    refresh();
}

void PollCardModel::setVoteAction(VoteAction action) {
    _onVote = std::move(action);
    // std::function values cannot be compared, so the rows are rebuilt even if the action is
    // equivalent to the old one.
    refresh();
}

void PollCardModel::refresh() {
    const bool en = english();
    std::vector<PollOptionRow> rows;
    rows.reserve(std::size_t(_poll.options.size()));
    for (const MessagePollOption& option : _poll.options) {
        PollOptionRow row;
        row.optionId = option.id;
        row.label = option.label;
        row.votesText = poll_card::votesText(option.votes, en);
        row.percentText = poll_card::percentText(option.votes, _poll.totalVotes);
        row.fraction = poll_card::voteFraction(option.votes, _poll.totalVotes);
        row.selected = _poll.myOptionId && *_poll.myOptionId == option.id;
        row.pending = _pendingOptionId && *_pendingOptionId == option.id;
        // With A chosen and a vote for B in flight, no row is tappable. If that vote fails, B and
        // C become tappable again while A stays out.
        row.tappable = bool(_onVote) && !_pendingOptionId && !row.selected;
        row.accessibleName = row.label + QStringLiteral(", ") + row.votesText + QStringLiteral(", ") + row.percentText;
        rows.push_back(std::move(row));
    }
    _options->setItems(std::move(rows));
    _changes.publish();
}

bool PollCardModel::countsBesideLabel(double rowWidth, double textScale) const {
    return poll_card::countsBesideLabel(rowWidth, textScale);
}

void PollCardModel::vote(const QString& optionId) {
    if (!_onVote || _pendingOptionId) return;
    if (_poll.myOptionId && *_poll.myOptionId == optionId) return;
    // Set before the action starts, because a QCoro task runs at once up to its first suspension,
    // and a vote() made during that stretch has to be refused.
    _pendingOptionId = optionId;
    _voteFailed = false;
    refresh();
    async::toFuture(runVote(Self(this), _onVote, optionId)).then([] {}, [](std::exception_ptr) {});
}

// The action is a copy: setVoteAction() may replace the stored one while this is suspended, and
// the running closure must outlive that.
QCoro::Task<void> PollCardModel::runVote(Self self, VoteAction action, QString optionId) {
    bool failed = false;
    try {
        co_await action(std::move(optionId));
    } catch (const std::exception& error) {
        // The host's checks, the server's refusal or the network: the card only says it failed.
        qCDebug(pollCardLog) << "vote not confirmed:" << error.what();
        failed = true;
    } catch (...) {
        failed = true;
    }
    // The card may have been deleted during the wait, and then there is nothing left to update.
    if (!self) co_return;
    if (failed) self->_voteFailed = true;
    // Cleared on success and failure alike, and before refresh(), which works out tappable from
    // it.
    self->_pendingOptionId.reset();
    self->refresh();
}

}  // namespace trivalo::conversations
