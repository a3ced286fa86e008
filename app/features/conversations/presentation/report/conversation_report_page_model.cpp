/*
 * Holds one report's reason, details and outcome for the page and lets one send run at a time.
 * choose and setDetails fill the draft, send turns it into a ConversationReport, and run awaits
 * the service and writes the result back. The request id is drawn in the constructor and repeated
 * by every attempt from this model. While _sending is set the draft is locked, so what the page
 * shows is what was sent.
 */
#include "features/conversations/presentation/report/conversation_report_page_model.h"

#include "core/localization/ui_language.h"

#include <QDebug>
#include <QUuid>

namespace trivalo::conversations {
namespace {

struct Reason {
    ConversationReportReason reason;
    const char* label;
};

const Reason kReasons[] = {
    {ConversationReportReason::spam, "Spam"},
    {ConversationReportReason::harassment, "Assédio"},
    {ConversationReportReason::impersonation, "Falsa identidade"},
    {ConversationReportReason::inappropriate, "Conteúdo impróprio"},
    {ConversationReportReason::other, "Outro"},
};

QString ui(const char* portuguese) { return localization::translate(QString::fromUtf8(portuguese)); }

}  // namespace

ConversationReportPageModel::ConversationReportPageModel(QString conversationId, bool group, Services services,
                                                         QObject* parent)
    : QObject(parent),
      _conversationId(std::move(conversationId)),
      _group(group),
      _services(std::move(services)),
      _requestId(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    _changes.start();
}

QString ConversationReportPageModel::title() const { return ui(_group ? "Denunciar grupo" : "Denunciar contato"); }

QStringList ConversationReportPageModel::reasons() const {
    QStringList wires;
    for (const Reason& reason : kReasons) wires.push_back(toWire(reason.reason));
    return wires;
}

QString ConversationReportPageModel::reason() const { return _reason ? toWire(*_reason) : QString(); }

QString ConversationReportPageModel::reasonLabel(const QString& wire) const {
    for (const Reason& reason : kReasons) {
        if (toWire(reason.reason) == wire) return ui(reason.label);
    }
    return QString();
}

void ConversationReportPageModel::choose(const QString& wire) {
    if (_sending) return;
    // A wire name that matches no entry leaves the earlier choice in place.
    for (const Reason& reason : kReasons) {
        if (toWire(reason.reason) == wire) _reason = reason.reason;
    }
    _changes.publish();
}

void ConversationReportPageModel::setDetails(const QString& details) {
    if (_sending) return;
    // Counts UTF-16 units: 1200 plain letters keep the first 1000. send trims afterwards, so the
    // report may hold fewer.
    _details = details.left(maxDetailsLength());
    _changes.publish();
}

void ConversationReportPageModel::back() {
    if (_services.leave) _services.leave();
}

void ConversationReportPageModel::send() {
    // Guards the dereference of _reason below and turns away a second tap, since canSend needs a
    // chosen reason and no running send.
    if (!canSend()) return;
    const std::shared_ptr<ConversationReportService> service = _services.service ? _services.service() : nullptr;
    ConversationReport report{_conversationId, _group, _requestId, *_reason, _details.trimmed()};
    _sending = true;
    _error.clear();
    _changes.publish();
    // The dropped task runs on by itself; the QPointer lets it notice that the model is gone once
    // the service answers.
    run(QPointer(this), service, std::move(report));
}

QCoro::Task<void> ConversationReportPageModel::run(QPointer<ConversationReportPageModel> self,
                                                   std::shared_ptr<ConversationReportService> service,
                                                   ConversationReport report) {
    bool sent = false;
    // No service counts as a failed send: sent stays false and the page shows the same retry text
    // as after an exception.
    if (service) {
        try {
            auto sending = service->send(std::move(report));
            co_await std::move(sending);
            sent = true;
        } catch (const std::exception& e) {
            qWarning() << "report: sending failed:" << e.what();
        }
    }
    if (!self) co_return;
    self->_sending = false;
    if (sent) {
        // Published before leave, which may close the page and take this model with it.
        self->_changes.publish();
        if (self->_services.notice) self->_services.notice(ui("Denúncia enviada."));
        if (self->_services.leave) self->_services.leave();
        co_return;
    }
    self->_error = ui("Não foi possível enviar a denúncia. Tente novamente.");
    self->_changes.publish();
}

}  // namespace trivalo::conversations
