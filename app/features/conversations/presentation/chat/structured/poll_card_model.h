#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/conversations/domain/message_poll.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// One option of a poll card as its row draws it.
struct PollOptionRow {
    QString optionId;
    QString label;
    QString votesText;    // "3 votos"
    QString percentText;  // "60%"
    double fraction = 0;  // the bar's fill, 0 to 1
    bool selected = false;
    bool pending = false;  // the vote in flight is for this option
    bool tappable = false;
    QString accessibleName;  // label, votes and percentage, as one node reads them

    friend bool operator==(const PollOptionRow&, const PollOptionRow&) = default;
};

// The body of a poll message: the counts of the poll record its host hands it (it keeps none of
// its own) and the user's single vote. A host that lets the user vote gives a vote action; without
// one the card only shows. One vote at a time: while one is in flight every option is untappable,
// and a vote that was not confirmed leaves a failure line until the next attempt.
class PollCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat for each poll message")
    Q_PROPERTY(QString question READ question NOTIFY questionChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY totalTextChanged)
    Q_PROPERTY(bool votable READ votable NOTIFY votableChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(bool voteFailed READ voteFailed NOTIFY voteFailedChanged)
    Q_PROPERTY(trivalo::models::IdListModel* options READ options CONSTANT)

public:
    // Completes when the server accepted the vote; fails otherwise.
    using VoteAction = std::function<QCoro::Task<void>(QString optionId)>;

    explicit PollCardModel(QObject* parent = nullptr);
    ~PollCardModel() override;

    // A new record re-renders the options; a vote in flight and a failure line stay.
    void setPoll(MessagePoll poll);
    // None: the card is read-only.
    void setVoteAction(VoteAction action);

    const MessagePoll& poll() const { return _poll; }
    QString question() const { return _poll.question; }
    QString totalText() const;
    bool votable() const { return bool(_onVote); }
    bool pending() const { return _pendingOptionId.has_value(); }
    const std::optional<QString>& pendingOptionId() const { return _pendingOptionId; }
    bool voteFailed() const { return _voteFailed; }
    models::IdListModel* options() const;
    const std::vector<PollOptionRow>& optionRows() const;

    // Casts or changes the user's vote; nothing without a vote action, while a vote is pending, or
    // for the option already chosen (a vote cannot be withdrawn).
    Q_INVOKABLE void vote(const QString& optionId);
    // Whether an option row of this width shows its counts beside the label rather than below.
    Q_INVOKABLE bool countsBesideLabel(double rowWidth, double textScale) const;

signals:
    void questionChanged();
    void totalTextChanged();
    void votableChanged();
    void pendingChanged();
    void voteFailedChanged();

private:
    using Self = QPointer<PollCardModel>;
    static QCoro::Task<void> runVote(Self self, VoteAction action, QString optionId);
    void refresh();

    MessagePoll _poll;
    VoteAction _onVote;
    std::optional<QString> _pendingOptionId;
    bool _voteFailed = false;
    std::unique_ptr<models::IdListModelOf<PollOptionRow>> _options;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
