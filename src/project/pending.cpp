/*
 * Logs one warning per call under its own category; noquote and nospace keep the JSON text free of
 * extra quotes, escapes and spaces.
 */
#include "project/pending.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

namespace Studio {

Q_LOGGING_CATEGORY(lcPending, "studio.pending")

void logPendingCall(const char* operation, const QVariantList& arguments)
{
    const QByteArray text = QJsonDocument(QJsonArray::fromVariantList(arguments)).toJson(QJsonDocument::Compact);
    qCWarning(lcPending).noquote().nospace() << "not built yet: " << operation << ' ' << QString::fromUtf8(text);
}

} // namespace Studio
