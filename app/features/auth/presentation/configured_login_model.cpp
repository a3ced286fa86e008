#include "features/auth/presentation/configured_login_model.h"

#include "core/localization/ui_language.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/presentation/sign_in_texts.h"

#include <QDebug>

namespace trivalo::auth {

namespace st = sign_in_texts;

ConfiguredLoginModel::ConfiguredLoginModel(QString platform, CodeFormServices services,
                                           LinkLoginFactory linkLoginFactory, QObject* parent)
    : QObject(parent),
      _platform(std::move(platform)),
      _services(std::move(services)),
      _linkLoginFactory(std::move(linkLoginFactory)) {
    if (!_linkLoginFactory && _services.clock && _services.lifecycle) {
        _linkLoginFactory = [api = _services.api, clock = _services.clock, lifecycle = _services.lifecycle](
                                WindowsLinkLogin::Completion complete, QString platform, QObject* owner) {
            return new WindowsLinkLogin(api, std::move(complete), std::move(platform), *clock, *lifecycle, owner);
        };
    }
    reload();
    _changes.start();
}

ConfiguredLoginModel::~ConfiguredLoginModel() = default;

QString ConfiguredLoginModel::method() const {
    if (!_policy) return {};
    if (mobile()) return _policy->demoPhoneOnly ? QStringLiteral("demoPhone") : _policy->mobileMethod;
    return _policy->windowsMethod;
}

QString ConfiguredLoginModel::view() const {
    if (_pending) return QStringLiteral("loading");
    if (!_policy) return QStringLiteral("failed");
    if (!_policy->configured) return _policy->passwordlessOnly ? QStringLiteral("admin") : QStringLiteral("fallback");
    if (!mobile() && method() == u"qr") return QStringLiteral("qr");
    return QStringLiteral("code");
}

QString ConfiguredLoginModel::failureText() const { return localization::translate(st::policyFailed); }
QString ConfiguredLoginModel::tryAgainLabel() const { return localization::translate(st::tryAgain); }
QString ConfiguredLoginModel::adminText() const { return localization::translate(st::adminMustConfigure); }
QString ConfiguredLoginModel::refreshLabel() const { return localization::translate(st::refresh); }

void ConfiguredLoginModel::reload() {
    _loginGeneration = _services.controller ? _services.controller->epoch() : 0;
    const uint64_t request = ++_requests;
    _pending = true;
    _policy.reset();
    _changes.publish();
    fetchPolicy(request);
}

QCoro::Task<void> ConfiguredLoginModel::fetchPolicy(uint64_t request) {
    QPointer<ConfiguredLoginModel> self(this);
    std::optional<LoginPolicy> policy;
    try {
        auto reading = _services.api->policy();
        policy = co_await reading;
    } catch (const std::exception& error) {
        // Shown only through the page's failure view.
        qInfo() << "sign-in policy unavailable:" << error.what();
    }
    if (!self || self->_requests != request) co_return;
    self->_pending = false;
    self->_policy = std::move(policy);
    self->apply();
}

void ConfiguredLoginModel::apply() {
    const QString shown = view();
    if (shown != u"qr" && _linkLogin) {
        _linkLogin->deleteLater();
        _linkLogin = nullptr;
    }
    if (shown == u"qr" && !_linkLogin && _linkLoginFactory) {
        _linkLogin = _linkLoginFactory(completion(), QStringLiteral("windows"), this);
    }
    if (shown == u"code") {
        CodeFormSettings settings;
        settings.platform = _platform;
        settings.method = method();
        settings.publicDemo = _policy->publicDemo;
        settings.demoEmailOnly = settings.method == u"email" && _policy->demoEmailOnly;
        settings.demoCode = _policy->demoCode;
        settings.revision = _policy->revision;
        settings.loginGeneration = _loginGeneration;
        // An identical policy keeps the form and what the user typed in it.
        if (!_codeForm || _codeForm->settings().key() != settings.key()) {
            if (_codeForm) _codeForm->deleteLater();
            _codeForm = new CodeFormModel(settings, _services, this);
            connect(_codeForm, &CodeFormModel::reloadRequested, this, &ConfiguredLoginModel::reload);
            connect(_codeForm, &CodeFormModel::demoRequested, this, &ConfiguredLoginModel::demoRequested);
        } else {
            _codeForm->setLoginGeneration(_loginGeneration);
        }
    }
    _changes.publish();
}

WindowsLinkLogin::Completion ConfiguredLoginModel::completion() {
    QPointer<AuthController> controller = _services.controller;
    QPointer<ConfiguredLoginModel> self(this);
    return [controller, self](AuthResponse response) -> QCoro::Task<void> {
        // Not a coroutine itself: it hands its values to the shared completion by value.
        if (!self) return [](AuthResponse) -> QCoro::Task<void> { co_return; }(response);
        return verifiedLoginCompletion(controller, self->_loginGeneration)(std::move(response));
    };
}

}  // namespace trivalo::auth
