#include "app_entry_point.h"

#include <QGuiApplication>
#include <QQuickWindow>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QQuickWindow window;
    window.setTitle(QStringLiteral("trivalo"));
    window.resize(1280, 720);
    if (!trivalo::startApp({&window, nullptr, {}})) return 1;
    window.show();
    const int code = application.exec();
    trivalo::stopApp();
    return code;
}
