#include "project/project.h"

#include <QCoreApplication>
#include <QFile>

namespace Studio {

bool Project::load(QString)
{
    // pending: reading, checking and adopting a project file; until then no file opens
    notify(QStringLiteral("プロジェクトを開けません"));
    return false;
}

void Project::loadDemo()
{
    QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/examples/First Light.vstudio");
    if (!QFile::exists(path))
        path = QCoreApplication::applicationDirPath() + QStringLiteral("/../examples/First Light.vstudio");
    load(path);
}

} // namespace Studio
