#pragma once

#include <QString>

#include <functional>

namespace trivalo::host {

// What decides how Qt Quick draws on this machine.
struct SceneRendererSources {
    // An environment variable's value (empty when unset).
    std::function<QString(const char*)> environment;
    // Whether the kernel offers a graphics device node (/dev/dri, or a vendor's own).
    bool hasGraphicsDevice = true;
};

// True when the window should be drawn by Qt Quick's own software renderer: no graphics device
// can be reached (a virtual machine, a remote or virtual X server), or the system asks for
// software OpenGL. OpenGL would then be emulated on the processor, which compiles every shader
// at start-up and draws a 2D interface several times slower than the software renderer does.
// A renderer the user chose (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is always kept.
bool prefersSoftwareScene(const SceneRendererSources& sources);

// Reads this machine and applies the choice; must run before the first window is made.
void chooseSceneRenderer();

}  // namespace trivalo::host
