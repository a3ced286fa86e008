/*
 * Holds the draft of a poll, its question and option rows, and sends it through the host. Edits
 * change the draft, and refresh() derives the displayed rows from it, so those are not edited
 * themselves. submit() validates, settles the client id and starts runSubmit(), which closes the
 * page on success or unlocks the form with an error line. The client id survives a failed send, so
 * a retry of the same draft carries the same one, while an edit drops it. Edits and further
 * submits are refused while a send runs.
 */
#include "features/conversations/presentation/chat/structured/poll_editor_model.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "features/conversations/presentation/chat/structured/poll_editor_rules.h"

#include <QUuid>

#include <exception>

namespace trivalo::conversations {

namespace {

bool english() { return localization::UiLanguage::instance().english(); }

// Kept in its source language and translated when error() is read, so the line follows a language
// change made while it is showing.
const QString sendFailed = QStringLiteral("Não foi possível enviar a enquete. Tente novamente.");

}  // namespace

PollEditorModel::PollEditorModel(Host host, QObject* parent) : QObject(parent), _host(std::move(host)) {
    using Rows = models::IdListModelOf<PollEditorOptionRow>;
    // The roles here are all QString members, so a pointer to the member is enough to build each
    // reader.
    auto text = [](QString PollEditorOptionRow::*field) {
        return [field](const PollEditorOptionRow& r) { return QVariant(r.*field); };
    };
    _options = std::make_unique<Rows>(
        [](const PollEditorOptionRow& r) { return r.rowKey; },
        std::vector<Rows::Role>{{"rowKey", text(&PollEditorOptionRow::rowKey)},
                                {"text", text(&PollEditorOptionRow::text)},
                                {"fieldKey", text(&PollEditorOptionRow::fieldKey)},
                                {"label", text(&PollEditorOptionRow::label)},
                                {"removeTooltip", text(&PollEditorOptionRow::removeTooltip)},
                                {"error", text(&PollEditorOptionRow::error)}});
    // Keys come from a counter that only goes up, so the key of a removed row is not given to a
    // later one.
    for (int i = 0; i < poll_editor::minimumOptions; ++i) _rows.push_back({QString::number(_nextKey++), {}, {}});
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this, [this] { refresh(); });
    refresh();
    _changes.start();
}

PollEditorModel::~PollEditorModel() = default;

models::IdListModel* PollEditorModel::options() const { return _options.get(); }
const std::vector<PollEditorOptionRow>& PollEditorModel::optionRows() const { return _options->items(); }

QString PollEditorModel::questionError() const {
    return _questionError.isEmpty() ? QString() : localization::translate(_questionError);
}

QString PollEditorModel::error() const { return _error.isEmpty() ? QString() : localization::translate(_error); }

// Whether the controls exist; they are disabled (not gone) while a send runs.
bool PollEditorModel::canAddOption() const { return int(_rows.size()) < poll_editor::maximumOptions; }
bool PollEditorModel::canRemoveOptions() const { return int(_rows.size()) > poll_editor::minimumOptions; }

void PollEditorModel::back() {
    if (canLeave() && _host.leave) _host.leave();
}

void PollEditorModel::refresh() {
    const bool en = english();
    std::vector<PollEditorOptionRow> rows;
    rows.reserve(_rows.size());
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        const QString n = QString::number(i + 1);
        PollEditorOptionRow row;
        row.rowKey = _rows[i].key;
        row.text = _rows[i].text;
        // The field key and the label follow the position, from 0 and from 1, while the row key
        // stays with its option. When the first of three rows goes, the second becomes
        // "poll-option-0" and "Opção 1" under its old row key.
        row.fieldKey = QStringLiteral("poll-option-") + QString::number(i);
        row.label = (en ? QStringLiteral("Option ") : QStringLiteral("Opção ")) + n;
        row.removeTooltip = (en ? QStringLiteral("Remove option ") : QStringLiteral("Remover opção ")) + n;
        row.error = _rows[i].error.isEmpty() ? QString() : localization::translate(_rows[i].error);
        rows.push_back(std::move(row));
    }
    _options->setItems(std::move(rows));
    _changes.publish();
}

// Any edit makes the poll a new one: the next submit takes a new client id, and an error line
// about the old one goes.
void PollEditorModel::changed() {
    _clientId.reset();
    _error.clear();
}

// Returns the text the draft holds after the call. It differs from the argument when the text was
// cut to the limit, or when a send is running and the edit was refused.
QString PollEditorModel::editQuestion(const QString& text) {
    const QString kept = poll_editor::limitCharacters(text, poll_editor::questionInputLimit);
    if (_sending) return _question;
    // Typing past the limit yields the text already held, so it does not count as an edit: the
    // client id and the error line stay.
    if (kept != _question) {
        _question = kept;
        changed();
        refresh();
    }
    return kept;
}

QString PollEditorModel::editOption(const QString& rowKey, const QString& text) {
    const QString kept = poll_editor::limitCharacters(text, poll_editor::optionInputLimit);
    for (Option& option : _rows) {
        if (option.key != rowKey) continue;
        if (_sending) return option.text;
        if (kept != option.text) {
            option.text = kept;
            changed();
            refresh();
        }
        return kept;
    }
    // No row has this key, so the shortened text is returned but stored nowhere.
    return kept;
}

void PollEditorModel::addOption() {
    if (_sending || int(_rows.size()) >= poll_editor::maximumOptions) return;
    changed();
    _rows.push_back({QString::number(_nextKey++), {}, {}});
    refresh();
    // Left to a frame callback so that the view can take in the new row before it is asked to
    // scroll to the end.
    async::scheduleFrameCallback(this, [this] { emit scrollToEndRequested(); });
}

void PollEditorModel::removeOption(const QString& rowKey) {
    if (_sending || int(_rows.size()) <= poll_editor::minimumOptions) return;
    for (auto it = _rows.begin(); it != _rows.end(); ++it) {
        if (it->key != rowKey) continue;
        changed();
        _rows.erase(it);
        refresh();
        // Erasing invalidates the iterator, so the loop must not go on; the keys are unique, so
        // there is no second match to look for.
        return;
    }
}

bool PollEditorModel::validate() {
    _questionError = poll_editor::validateQuestion(_question).value_or(QString());
    // Each option is validated against the full list, so the texts are gathered before the first
    // check.
    QStringList texts;
    for (const Option& option : _rows) texts << option.text;
    bool valid = _questionError.isEmpty();
    for (int i = 0; i < int(_rows.size()); ++i) {
        _rows[std::size_t(i)].error = poll_editor::validateOption(texts, i).value_or(QString());
        // The check above runs for each row even after one has failed, so all the errors appear
        // together and old ones are cleared.
        valid = valid && _rows[std::size_t(i)].error.isEmpty();
    }
    return valid;
}

void PollEditorModel::submit() {
    if (_sending) return;
    const bool valid = validate();
    if (!valid) {
        refresh();
        return;
    }
    emit focusCleared();
    _sending = true;
    _error.clear();
    QStringList options;
    // Only the copy being sent is trimmed; the rows keep what was typed, so a failed send gives
    // the form back unchanged.
    for (const Option& option : _rows) options << option.text.trimmed();
    // An id still present here belongs to an earlier attempt with this same draft, and reusing it
    // marks the new attempt as that same poll.
    if (!_clientId) _clientId = _host.newClientId ? _host.newClientId() : QUuid::createUuid().toString(QUuid::WithoutBraces);
    refresh();
    async::toFuture(runSubmit(Self(this), _question.trimmed(), options, *_clientId)).then([] {}, [](std::exception_ptr) {});
}

QCoro::Task<void> PollEditorModel::runSubmit(Self self, QString question, QStringList options, QString clientId) {
    bool sent = false;
    try {
        // The task runs at once up to its first suspension, so the object that called it is still
        // alive here. Without a submit callback nothing is sent, and the call ends in the error
        // line.
        if (self->_host.submit) {
            auto sending = self->_host.submit(std::move(question), std::move(options), std::move(clientId));
            co_await sending;
            sent = true;
        }
    } catch (...) {
        // Whatever the cause, the page says the same and keeps the form.
    }
    // The page may have been destroyed while the send was waiting, so no member is touched before
    // this test.
    if (!self) co_return;
    if (sent) {
        // The sending flag stays set on this path, so a submit() that arrives while the page
        // closes does not send the poll twice.
        if (self->_host.close) self->_host.close();
        co_return;
    }
    self->_sending = false;
    self->_error = sendFailed;
    self->refresh();
}

}  // namespace trivalo::conversations
