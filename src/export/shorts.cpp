#include "export/exportqueue.h"

#include "project/pending.h"

namespace Studio {

QJsonObject ExportQueue::shortDocument(const QVariantMap& options, QString* error) const
{
    // pending: vertical short versions
    logPendingCall("shortDocument", {options});
    if (error)
        *error = QStringLiteral("縦型版の作成にはまだ対応していません");
    return {};
}

QVariantMap ExportQueue::shortPlan(const QVariantMap& options)
{
    // pending: vertical short versions
    logPendingCall("shortPlan", {options});
    return {};
}

bool ExportQueue::createShort(const QVariantMap& options)
{
    // pending: vertical short versions
    logPendingCall("createShort", {options});
    return false;
}

bool ExportQueue::queueShortExport(const QVariantMap& options, const QString& name)
{
    // pending: vertical short versions
    logPendingCall("queueShortExport", {options, name});
    return false;
}

} // namespace Studio
