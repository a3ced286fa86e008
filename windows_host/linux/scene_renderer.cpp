/*
 * Collects two environment sources and a probe for device nodes, hands them to a decision that
 * reads nothing from the machine itself, and switches Qt Quick to its software renderer only when
 * that decision says so.
 */
#include "scene_renderer.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace trivalo::host {
namespace {

bool hasGraphicsDeviceNode() {
    // A GPU's render or card node, or the device of a driver that brings no such node.
    const QStringList nodes = QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*"), QStringLiteral("card*")},
                                                                           QDir::System | QDir::Files);
    return !nodes.isEmpty() || QFileInfo::exists(QStringLiteral("/dev/nvidiactl"));
}

}  // namespace

bool prefersSoftwareScene(const SceneRendererSources& sources) {
    // Any non-empty value ends the decision, even one naming the software backend: Qt reads these
    // variables itself.
    if (!sources.environment("QT_QUICK_BACKEND").isEmpty() || !sources.environment("QSG_RHI_BACKEND").isEmpty()) {
        return false;
    }
    // Only the exact value 1 counts; otherwise the device check decides.
    if (sources.environment("LIBGL_ALWAYS_SOFTWARE") == QLatin1String("1")) return true;
    return !sources.hasGraphicsDevice;
}

void chooseSceneRenderer() {
    const SceneRendererSources sources{[](const char* name) { return qEnvironmentVariable(name); },
                                       hasGraphicsDeviceNode()};
    if (prefersSoftwareScene(sources)) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace trivalo::host
