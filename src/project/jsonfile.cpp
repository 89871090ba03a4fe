#include "project/jsonfile.h"

#include "project/projectjson.h"

#include <QSaveFile>

namespace Studio {

bool writeJsonFile(const QString& path, const QJsonObject& object, QString* error)
{
    QSaveFile file(path);
    const QByteArray bytes = indentedJson(object);
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

} // namespace Studio
