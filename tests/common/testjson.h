#pragma once

// JSON fixtures written inline in tests.

#include <QJsonDocument>
#include <QJsonObject>

namespace testjson {

// The object a JSON text spells; a typo in a fixture stops the test at once.
inline QJsonObject object(const char* json)
{
    QJsonParseError status;
    const QJsonDocument document = QJsonDocument::fromJson(json, &status);
    if (status.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s in %s", qPrintable(status.errorString()), json);
    return document.object();
}

} // namespace testjson
