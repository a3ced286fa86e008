#include "scene_renderer.h"

#include <gtest/gtest.h>

#include <QHash>

namespace trivalo::host {
namespace {

TEST(SceneRendererTest, SoftwareOnlyWhereNoGraphicsDeviceHelpsAndTheUserChoseNothing) {
    using Env = QHash<QString, QString>;
    struct Case {
        const char* name;
        Env environment;
        bool hasGraphicsDevice;
        bool software;
    } cases[] = {
        {"a machine with a GPU keeps OpenGL", {}, true, false},
        {"no graphics device draws in software", {}, false, true},
        {"software OpenGL asked for draws in software", {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, true, true},
        {"software OpenGL switched off is no request", {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, true, false},
        {"the user's scene backend wins", {{"QT_QUICK_BACKEND", "rhi"}}, false, false},
        {"the user's graphics API wins", {{"QSG_RHI_BACKEND", "opengl"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}, false,
         false},
    };
    for (const Case& c : cases) {
        const Env environment = c.environment;
        const SceneRendererSources sources{
            [environment](const char* name) { return environment.value(QString::fromLatin1(name)); },
            c.hasGraphicsDevice};
        EXPECT_EQ(prefersSoftwareScene(sources), c.software) << c.name;
    }
}

}  // namespace
}  // namespace trivalo::host
