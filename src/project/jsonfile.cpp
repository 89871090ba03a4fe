#include "project/jsonfile.h"

#include "project/projectjson.h"

#include <QSaveFile>

namespace Studio {

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    // Unbuffered: Qt 6.4's save file commits a buffered tail whose write failed
    // (a full disk), so every write must be checked as it happens.
    QSaveFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size()
                    && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

bool writeJsonFile(const QString& path, const QJsonObject& object, QString* error)
{
    return writeFileAtomically(path, indentedJson(object), error);
}

} // namespace Studio
