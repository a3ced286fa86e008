// Placeholder until the controller lands: state only, no host calls.
#include "features/notifications/application/system_notice_controller.h"

#include "features/notifications/application/system_notice_controller_dependencies.h"

namespace trivalo::notifications {

bool SystemNoticeState::granted() const {
    return permission == QStringLiteral("granted") || permission == QStringLiteral("provisional");
}

struct SystemNoticeController::Private {
    SystemNoticeState state;
};

SystemNoticeController::SystemNoticeController(Dependencies, QObject* parent)
    : SystemNoticePreferences(parent), _d(std::make_unique<Private>()) {}
SystemNoticeController::~SystemNoticeController() = default;
const SystemNoticeState& SystemNoticeController::state() const { return _d->state; }
void SystemNoticeController::bind(const auth::AuthState&) {}
QCoro::Task<void> SystemNoticeController::refresh() { co_return; }
QCoro::Task<void> SystemNoticeController::drain() { co_return; }
void SystemNoticeController::message(const conversations::ChatMessage&) {}
void SystemNoticeController::callChanged(const std::optional<calls::DirectCallSession>&) {}
void SystemNoticeController::setOption(AlertOption, bool) {}
void SystemNoticeController::silence(std::optional<std::chrono::milliseconds>) {}
void SystemNoticeController::setCallTone(CallTone) {}
void SystemNoticeController::openSettings() {}
void SystemNoticeController::updateNoticeLanguage() {}
void SystemNoticeController::dispose() {}

const state::Provider<std::shared_ptr<SystemNoticeController>> systemNoticeControllerProvider{
    [](state::Ref&) -> std::shared_ptr<SystemNoticeController> {
        return std::make_shared<SystemNoticeController>(SystemNoticeController::Dependencies{});
    },
    {.name = QStringLiteral("systemNoticeController")}};

}  // namespace trivalo::notifications
