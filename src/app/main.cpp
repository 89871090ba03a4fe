#include "media/mediastore.h"
#include "project/project.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>

#include <memory>

int main(int argc, char* argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vornhelm"));
    QCoreApplication::setApplicationName(QStringLiteral("VornhelmStudio"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.4.17"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tavimor Studio"));

    auto media = std::make_shared<Studio::MediaStore>();
    Studio::Project project(media);

    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("studio"), &project);
    engine.load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
