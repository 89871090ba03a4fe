#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace Studio {

// Writes bytes to path all or nothing (an atomic save). On failure returns
// false and, when error is given, the device's error text.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

// Writes one JSON object as indented JSON, all or nothing (an atomic save).
// On failure returns false and, when error is given, the device's error text.
bool writeJsonFile(const QString& path, const QJsonObject& object, QString* error);

} // namespace Studio
