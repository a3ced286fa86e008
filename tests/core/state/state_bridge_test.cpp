/*
 * Binds a QML object to a controller's state through the bridge, then changes the state and
 * finally deletes the controller. The bindings must follow both events without being re-created.
 */
#include "core/state/state_bridge.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantMap>

#include <memory>

namespace trivalo::state {
namespace {

struct Presence {
    int online = 0;
    bool operator==(const Presence&) const = default;
};

QVariant toVariant(const Presence& presence) {
    // The map key is the name that QML reads from presence.state, so the two must stay in step.
    return QVariantMap{{QStringLiteral("online"), presence.online}};
}

class PresenceController : public Controller<Presence> {
public:
    void setOnline(int online) { setState({online}); }
};

TEST(StateBridge, QmlFollowsTheStateAndLetsGoOfTheController) {
    auto controller = std::make_unique<PresenceController>();
    // Declared before the engine and the view, so it is destroyed after them and their bindings
    // never refer to a deleted object.
    StateBridge bridge(controller.get());
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("presence"), &bridge);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        QtObject {
            property int online: presence.state ? presence.state.online : -1
            property bool attached: presence.attached
        }
    )", QUrl());
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();

    EXPECT_EQ(view->property("online").toInt(), 0);
    controller->setOnline(3);
    EXPECT_EQ(view->property("online").toInt(), 3);
    EXPECT_EQ(bridge.property("state").toMap().value(QStringLiteral("online")).toInt(), 3);

    // The controller goes first while the bridge and view live on. The state turns invalid, so the
    // binding takes its other branch and gives -1.
    controller.reset();
    EXPECT_EQ(view->property("online").toInt(), -1);
    EXPECT_FALSE(view->property("attached").toBool());
    EXPECT_FALSE(bridge.state().isValid());
}

}  // namespace
}  // namespace trivalo::state
