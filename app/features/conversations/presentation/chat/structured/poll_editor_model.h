#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// One answer row of the poll editor. `rowKey` stays with the row while rows before it are removed;
// the field's key and the labels follow its position.
struct PollEditorOptionRow {
    QString rowKey;
    QString text;
    QString fieldKey;       // "poll-option-" + position from 0
    QString label;          // "Opção 2" ("Option 2")
    QString removeTooltip;  // "Remover opção 2" ("Remove option 2")
    QString error;          // the message the last submit left under the field, or ""

    friend bool operator==(const PollEditorOptionRow&, const PollEditorOptionRow&) = default;
};

// The page on which the user writes a poll: one question and 2 to 12 options, one choice per
// person. It validates only when a submit is attempted, hands the trimmed texts to its host and
// closes once the poll was sent; a failed send keeps the form with an error line, and sending the
// unchanged poll again reuses its client id so the server can recognise the repeat. While a send
// runs every control is off and the page cannot be left with the back action.
class PollEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the chat")
    Q_PROPERTY(QString question READ question NOTIFY questionChanged)
    Q_PROPERTY(QString questionError READ questionError NOTIFY questionErrorChanged)
    Q_PROPERTY(trivalo::models::IdListModel* options READ options CONSTANT)
    Q_PROPERTY(int optionCount READ optionCount NOTIFY optionCountChanged)
    Q_PROPERTY(bool canAddOption READ canAddOption NOTIFY canAddOptionChanged)
    Q_PROPERTY(bool canRemoveOptions READ canRemoveOptions NOTIFY canRemoveOptionsChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    struct Host {
        // Sends the poll (question, options in display order, client id); completes when sent.
        std::function<QCoro::Task<void>(QString question, QStringList options, QString clientId)> submit;
        // Closes the page (without a result).
        std::function<void()> close;
        // The back action: leaves the page if its route lets it.
        std::function<void()> leave;
        // A new UUID v4; empty: QUuid's.
        std::function<QString()> newClientId;
    };

    explicit PollEditorModel(Host host, QObject* parent = nullptr);
    ~PollEditorModel() override;

    QString question() const { return _question; }
    // Both in the interface language.
    QString questionError() const;
    models::IdListModel* options() const;
    const std::vector<PollEditorOptionRow>& optionRows() const;
    int optionCount() const { return int(_rows.size()); }
    bool canAddOption() const;
    bool canRemoveOptions() const;
    bool sending() const { return _sending; }
    QString error() const;
    const std::optional<QString>& clientId() const { return _clientId; }
    // The back action may leave the page (not while a send runs).
    bool canLeave() const { return !_sending; }

    // An edit of a field. Answers the text the field keeps (cut to the field's limit).
    Q_INVOKABLE QString editQuestion(const QString& text);
    Q_INVOKABLE QString editOption(const QString& rowKey, const QString& text);
    Q_INVOKABLE void addOption();
    Q_INVOKABLE void removeOption(const QString& rowKey);
    Q_INVOKABLE void submit();
    // The title bar's back button; nothing while a send runs.
    Q_INVOKABLE void back();

signals:
    void questionChanged();
    void questionErrorChanged();
    void optionCountChanged();
    void canAddOptionChanged();
    void canRemoveOptionsChanged();
    void sendingChanged();
    void errorChanged();
    // The fields should give up the keyboard focus (a submit starts).
    void focusCleared();
    // After a new option: the form's list should scroll to its end (180 ms, ease-out).
    void scrollToEndRequested();

private:
    using Self = QPointer<PollEditorModel>;
    struct Option {
        QString key;
        QString text;
        QString error;
    };
    static QCoro::Task<void> runSubmit(Self self, QString question, QStringList options, QString clientId);
    void changed();
    bool validate();
    void refresh();

    Host _host;
    QString _question;
    QString _questionError;
    std::vector<Option> _rows;
    std::uint64_t _nextKey = 0;
    bool _sending = false;
    QString _error;
    std::optional<QString> _clientId;
    std::unique_ptr<models::IdListModelOf<PollEditorOptionRow>> _options;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
