#include "workspace/projectsafety.h"

#include "project/paths.h"
#include "project/jsonfile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace Vornhelm {
namespace {

constexpr qint64 kChunk = 1048576;
const QString kHistorySuffix = QStringLiteral(".tavimor-history");
const QString kFormat = QStringLiteral("tavimor-history/1");

// Streams source into target in chunks, hashing what was read. False on a read
// error or a short write.
bool copyHashed(QIODevice& source, QIODevice& target, QCryptographicHash& hash)
{
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(chunk.data(), kChunk);
        if (got < 0)
            return false;
        if (got == 0)
            return source.atEnd();
        if (target.write(chunk.constData(), got) != got)
            return false;
        hash.addData(QByteArrayView(chunk.constData(), got));
    }
}

} // namespace

bool ProjectSafety::snapshotToHistory(const QString& filePath, const QByteArray& expectedSha256, QString* error)
{
    QByteArray content;
    if (!readContent(filePath, &content, nullptr))
        return fail(QStringLiteral("保存履歴を作成できません。"), error);
    if (QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() != expectedSha256)
        return fail(QStringLiteral("保存中に元のファイルが変更されました。"), error);
    return keepHistoryCopy(filePath, content, expectedSha256, error);
}

bool ProjectSafety::keepHistoryCopy(const QString& filePath, const QByteArray& content, const QByteArray& sha256,
                                    QString* error)
{
    const QString folder = filePath + kHistorySuffix;
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("保存履歴のフォルダーを作れません。"), error);

    const QString copyName = QString::fromLatin1(sha256) + QLatin1Char('.') + QFileInfo(filePath).suffix();
    const QString copyPath = folder + QLatin1Char('/') + copyName;
    const QString sidecarPath = copyPath + QStringLiteral(".json");

    // One content is kept once; a damaged copy is written afresh.
    if (QFileInfo::exists(copyPath) && QFileInfo::exists(sidecarPath) && fileSha256(copyPath, nullptr) == sha256)
        return true;

    QSaveFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("保存履歴を作成できません。"), error);
    if (copy.write(content) != content.size()) {
        copy.cancelWriting();
        return fail(QStringLiteral("保存履歴の書き込みに失敗しました。"), error);
    }
    if (!copy.commit())
        return fail(copy.errorString(), error);

    const QJsonObject sidecar{
        {"format", kFormat},
        {"file", copyName},
        {"sha256", QString::fromLatin1(sha256)},
        {"bytes", double(content.size())},
        {"createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    QString writeError;
    if (!Studio::writeJsonFile(sidecarPath, sidecar, &writeError))
        return fail(writeError, error);
    return true;
}

QVariantList ProjectSafety::versions() const
{
    if (path.isEmpty())
        return {};
    const QDir folder(path + kHistorySuffix);
    QVariantList entries;
    const QFileInfoList sidecars = folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files);
    for (const QFileInfo& info : sidecars) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonValue name = object.value("file");
        const QString fileName = name.toString();
        if (!name.isString() || fileName.isEmpty() || QFileInfo(fileName).fileName() != fileName
            || object.value("format").toString() != kFormat || !QFileInfo(folder.filePath(fileName)).isFile())
            continue;
        QVariantMap entry = object.toVariantMap();
        entry.insert(QStringLiteral("path"), folder.absoluteFilePath(fileName));
        entries.append(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const QVariant& a, const QVariant& b) {
        return a.toMap().value("createdAt").toString() > b.toMap().value("createdAt").toString();
    });
    return entries;
}

bool ProjectSafety::verifyVersion(const QString& versionPath)
{
    const QString key = lockKey(versionPath);
    const QVariantList entries = versions();
    for (const QVariant& value : entries) {
        const QVariantMap entry = value.toMap();
        if (lockKey(entry.value("path").toString()) != key)
            continue;
        if (fileSha256(versionPath, nullptr) != entry.value("sha256").toString().toLatin1())
            return fail(QStringLiteral("選択した保存履歴の破損を検出しました。"), nullptr);
        lastError.clear();
        Q_EMIT changed();
        return true;
    }
    return fail(QStringLiteral("選択した保存履歴がありません。"), nullptr);
}

bool ProjectSafety::restoreCopy(QString version, QString inputDestination)
{
    const QString destination = Studio::localFilePath(inputDestination);
    const QString key = lockKey(version);
    QVariantMap entry;
    const QVariantList entries = versions();
    for (const QVariant& value : entries) {
        if (lockKey(value.toMap().value("path").toString()) == key) {
            entry = value.toMap();
            break;
        }
    }
    if (entry.isEmpty())
        return fail(QStringLiteral("選択した保存履歴がありません。"), nullptr);
    if (destination.isEmpty() || QFileInfo::exists(destination))
        return fail(QStringLiteral("復元先には新しいファイル名を指定してください。"), nullptr);
    if (QFileInfo(destination).suffix().compare(QFileInfo(path).suffix(), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("元のプロジェクトと同じ拡張子を指定してください。"), nullptr);

    QFile source(version);
    if (!source.open(QIODevice::ReadOnly))
        return fail(source.errorString(), nullptr);
    QFile target(destination);
    // NewOnly: a file that appeared meanwhile is never overwritten.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(target.errorString(), nullptr);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    bool good = copyHashed(source, target, hash);
    good = good && hash.result().toHex() == entry.value("sha256").toString().toLatin1() && target.flush();
    target.close();
    if (!good) {
        QFile::remove(destination);
        return fail(QStringLiteral("履歴の破損、または復元先への書き込み失敗を検出しました。"), nullptr);
    }
    lastError.clear();
    Q_EMIT changed();
    return true;
}

} // namespace Vornhelm
