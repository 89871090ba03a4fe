#include "project/projectfiles.h"

#include "document/assetview.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/limits.h"
#include "document/linkedclips.h"
#include "document/lookups.h"
#include "document/params.h"
#include "document/validate.h"
#include "platform/diagnostics.h"
#include "platform/inputfile.h"
#include "platform/sha256.h"
#include "project/editsession.h"
#include "project/jsonfile.h"
#include "project/paths.h"
#include "project/projectjson.h"
#include "project/workflowfolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>

#include <algorithm>
#include <future>
#include <utility>
#include <vector>

namespace Studio {
namespace {

constexpr qint64 kMaxAutosaveBytes = 33554432;
const QString kRecoverySuffix = QStringLiteral(".vstudio.autosave");

QString recoveryFolder()
{
    return workflowFolder() + QStringLiteral("/recovery");
}

QString recoveryFile(const QString& id)
{
    return recoveryFolder() + QLatin1Char('/') + id + kRecoverySuffix;
}


constexpr qint64 kMaxProjectBytes = 33554432;
const QString kAutosaveSuffix = QStringLiteral(".autosave");

void record(const char* code, const QString& detail)
{
    platform::reportDiagnostic(QStringLiteral("studio_project"), QStringLiteral("operation"),
                               QString::fromLatin1(code), detail);
}

// The whole file, and one byte more should it have grown since its size was
// read, so that a file growing beyond the limit is refused too. Qt 6.4 reserves
// whatever a read asks for, so the read asks for the size, not the limit.
QByteArray readBounded(QFile& file)
{
    return file.read(file.size() + 1);
}

// Qt's parser drops a raw U+FEFF at the start of a string or a key, so such a
// file (written by another program, or by this one before it escaped them)
// would lose it, and its digest would no longer match. In valid JSON the bytes
// of U+FEFF can stand only inside strings, apart from a byte order mark at the
// very start, so every later one is written as the escape the parser keeps.
QByteArray keepByteOrderMarks(const QByteArray& bytes)
{
    static const QByteArray mark("\xEF\xBB\xBF");
    const qsizetype first = bytes.indexOf(mark, bytes.startsWith(mark) ? 3 : 0);
    if (first < 0)
        return bytes;
    QByteArray escaped = bytes.left(first);
    qsizetype from = first;
    while (from >= 0) {
        const qsizetype next = bytes.indexOf(mark, from + 3);
        escaped += "\\ufeff";
        escaped += bytes.mid(from + 3, (next < 0 ? bytes.size() : next) - from - 3);
        from = next;
    }
    return escaped;
}

// The members an autosave adds for the recovery list; they describe one autosave
// and must never travel on into the document or a project file.
constexpr QLatin1String kRecoveryOriginalPath{"recoveryOriginalPath"};
constexpr QLatin1String kRecoveryUpdated{"recoveryUpdated"};

void dropRecoveryMembers(QJsonObject& document)
{
    document.remove(kRecoveryOriginalPath);
    document.remove(kRecoveryUpdated);
}

// Gives every entry of list with a "path" the path rewrite returns for it; an
// empty result leaves the entry as it is. LUT and matte records name their file
// by the same member as an asset.
template <typename Rewrite>
void rewritePaths(QJsonObject& document, QLatin1String list, Rewrite rewrite)
{
    if (!document.contains(list))
        return;
    QJsonArray entries = document.value(list).toArray();
    bool touched = false;
    for (int i = 0; i < entries.size(); ++i) {
        QJsonObject entry = entries.at(i).toObject();
        const QString path = entry.value(AssetView::kPath).toString();
        const QString rewritten = path.isEmpty() ? QString() : rewrite(path);
        if (rewritten.isEmpty())
            continue;
        AssetView::setPath(entry, rewritten);
        entries[i] = entry;
        touched = true;
    }
    if (touched)
        document.insert(list, entries);
}

// Makes the relative "path" of every entry of list absolute inside base.
void absolutizePaths(QJsonObject& document, QLatin1String list, const QDir& base)
{
    rewritePaths(document, list, [&](const QString& path) {
        return QDir::isRelativePath(path) ? base.absoluteFilePath(path) : QString();
    });
}

// Writes the "path" of every entry of list relative to folder when the file lies
// in that folder or below it; files outside it keep their absolute path.
void relativizePaths(QJsonObject& document, QLatin1String list, const QDir& folder)
{
    rewritePaths(document, list, [&](const QString& path) {
        const QString relative = folder.relativeFilePath(path);
        return relative.startsWith(QLatin1String("..")) || !QDir::isRelativePath(relative) ? QString() : relative;
    });
}

// What isLinkedPair compares of a clip without a link id: equal values give equal
// texts, so clips that could pair always share one key.
QString pairKey(const QJsonObject& clip)
{
    const auto text = [](const QJsonValue& value) {
        if (!value.isDouble())
            return QString::number(int(value.type())) + QLatin1Char(':') + value.toString();
        const double number = value.toDouble();
        return QString::number(number == 0 ? 0.0 : number, 'g', 17);
    };
    return ClipView(clip).assetId() + QLatin1Char('\n') + text(clip.value(ClipView::kStart)) + QLatin1Char('\n')
           + text(clip.value(ClipView::kDuration));
}

// Older documents mark a separated audio pair without a shared "linkId": give
// each such pair one. Walking the clips in order, each unpaired clip takes the
// first later unpaired clip that is its partner. Only a separated video clip and
// an audio clip of one asset, start and duration can be partners, so the search
// runs inside such groups, and a cursor skips the clips that can no longer be
// taken: a document of 10,000 clips links in one pass instead of 50 million tests.
void linkOldPairs(QJsonArray& clips)
{
    struct Group {
        QList<int> members[2]; // separated video clips, audio clips, in clip order
        qsizetype cursor[2] = {0, 0};
    };
    const int count = int(clips.size());
    std::vector<Group> groups;
    QHash<QString, int> groupIndex;
    std::vector<int> groupOf(size_t(count), -1);
    std::vector<int> side(size_t(count), -1);
    for (int i = 0; i < count; ++i) {
        const QJsonObject clip = clips.at(i).toObject();
        const ClipView view(clip);
        if (view.hasLinkId())
            continue;
        const QString type = view.type();
        const int kind = type == QLatin1String("video") && view.audioSeparated() ? 0
                         : type == QLatin1String("audio")                       ? 1
                                                                                 : -1;
        const QJsonValue asset = clip.value(ClipView::kAssetId);
        if (kind < 0 || !asset.isString() || asset.toString().isEmpty())
            continue;
        const QString key = pairKey(clip);
        auto found = groupIndex.constFind(key);
        if (found == groupIndex.constEnd()) {
            found = groupIndex.insert(key, int(groups.size()));
            groups.emplace_back();
        }
        groups[size_t(*found)].members[kind].append(i);
        groupOf[size_t(i)] = *found;
        side[size_t(i)] = kind;
    }

    std::vector<bool> paired(size_t(count), false);
    for (int i = 0; i < count; ++i) {
        if (groupOf[size_t(i)] < 0 || paired[size_t(i)])
            continue;
        Group& group = groups[size_t(groupOf[size_t(i)])];
        const int other = 1 - side[size_t(i)];
        const QList<int>& candidates = group.members[other];
        qsizetype& cursor = group.cursor[other];
        // A clip before this one, or one already paired, is never taken later.
        while (cursor < candidates.size()
               && (candidates.at(cursor) <= i || paired[size_t(candidates.at(cursor))]))
            ++cursor;
        const QJsonObject first = clips.at(i).toObject();
        for (qsizetype k = cursor; k < candidates.size(); ++k) {
            const int j = candidates.at(k);
            const QJsonObject second = clips.at(j).toObject();
            if (paired[size_t(j)] || !isLinkedPair(first, second))
                continue;
            const QString link = newId();
            QJsonObject a = first;
            QJsonObject b = second;
            ClipView::setLinkId(a, link);
            ClipView::setLinkId(b, link);
            clips[i] = a;
            clips[j] = b;
            paired[size_t(i)] = true;
            paired[size_t(j)] = true;
            break;
        }
    }
}

} // namespace

ProjectFiles::ProjectFiles(EditSession& owner, ProjectFileGuard& fileGuard)
    : session(owner)
    , guard(fileGuard)
{
    startRecoveryLock();
    timer.setInterval(30000);
    QObject::connect(&timer, &QTimer::timeout, [this] { saveRecovery(); });
    timer.start();
}

ProjectFiles::~ProjectFiles() = default;

void ProjectFiles::setServices(Services given)
{
    services = std::move(given);
}

void ProjectFiles::newProject()
{
    if (!saveRecovery())
        return;
    guard.releaseAll();
    startRecoveryLock();
    if (services.endDocumentWork)
        services.endDocumentWork();
    session.change([&] {
        session.beginNewDocument();
        session.stopPlayback();
        session.pushUndo();
        session.setDocument(defaultDocument());
        session.setCurrentComposition(QStringLiteral("main"));
        session.setSelection({});
        session.setFilePath({});
        session.setPlayhead(0);
        session.registerMedia(true);
        session.markChanged();
        session.setDirty(false);
    }, EditSession::Check::Trusted);
}

bool ProjectFiles::load(const QString& file)
{
    const QString path = localFilePath(file);

    // Only a regular file of a real file system: a FIFO, a device or a file of
    // /proc named as the project would block the editor or never end.
    QFile input;
    QString openError;
    QByteArray bytes;
    bool readable = platform::openInputFile(input, path, &openError) && input.size() <= kMaxProjectBytes;
    if (readable) {
        bytes = readBounded(input);
        readable = input.error() == QFileDevice::NoError && bytes.size() <= kMaxProjectBytes;
        if (!readable)
            openError = input.error() == QFileDevice::NoError ? QStringLiteral("file too large") : input.errorString();
    } else if (openError.isEmpty()) {
        openError = QStringLiteral("file too large");
    }
    if (!readable) {
        record("open", QFileInfo::exists(path)
                           ? QStringLiteral("プロジェクトを開けません（") + openError + QStringLiteral("）")
                           : QStringLiteral("プロジェクトファイルが見つかりません"));
        session.notify(QStringLiteral("プロジェクトを開けません"));
        return false;
    }
    input.close();
    const QByteArray rawHash = platform::Sha256::hex(bytes);

    QJsonParseError parseError;
    const QJsonDocument parsed = QJsonDocument::fromJson(keepByteOrderMarks(bytes), &parseError);
    if (parseError.error != QJsonParseError::NoError || !parsed.isObject()) {
        record("json", QStringLiteral("プロジェクトのJSONが不正です（") + parseError.errorString() + QStringLiteral("）"));
        session.notify(QStringLiteral("プロジェクトのJSONが不正です"));
        return false;
    }

    QJsonObject object = parsed.object();
    if (object.contains(QLatin1String("integrity"))) {
        const QJsonObject integrity = object.take(QLatin1String("integrity")).toObject();
        if (integrity.value("algorithm").toString() != QLatin1String("sha256")
            || integrity.value("digest").toString() != QLatin1String(documentDigest(object))) {
            session.notify(QStringLiteral("プロジェクトの破損、または外部変更を検出しました。保存履歴から復元してください。"));
            return false;
        }
    }

    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    const bool autosave = absolute.endsWith(kAutosaveSuffix, Qt::CaseInsensitive);
    QString error;
    const bool adopted = adopt(object, info.absolutePath(), &error, [&] {
        guard.releaseAll();
        if (autosave) {
            // A recovery autosave opens as an unsaved project named after the file it
            // was kept for: film.vstudio.autosave gives film.
            session.setFilePath({});
            DocumentView::setName(session.editDocument(),
                                  QFileInfo(absolute.chopped(kAutosaveSuffix.size())).completeBaseName());
            session.setDirty(true);
            // Not yet autosaved under this editor's recovery id.
            autosavedRevision = -1;
            return;
        }
        guard.open(absolute, rawHash);
        session.setFilePath(absolute);
    });
    if (!adopted) {
        record("load", error);
        session.notify(error);
        return false;
    }
    if (autosave)
        session.notify(QStringLiteral("自動保存から復元しました。「名前を付けて保存」で保存してください"));
    else
        session.notify(guard.writable() ? QStringLiteral("プロジェクトを開きました")
                                        : QStringLiteral("読み取り用で開きました。編集結果は別名で保存してください。"));
    return true;
}

void ProjectFiles::loadDemo()
{
    const QString folder = QCoreApplication::applicationDirPath();
    QString path = folder + QStringLiteral("/examples/First Light.vstudio");
    if (!QFileInfo::exists(path))
        path = QDir::cleanPath(folder + QStringLiteral("/../examples/First Light.vstudio"));
    load(path);
}

bool ProjectFiles::adoptDocument(QJsonObject adopted, const QString& baseFolder, QString* error)
{
    return adopt(std::move(adopted), baseFolder, error, [] {});
}

bool ProjectFiles::adopt(QJsonObject adopted, const QString& baseFolder, QString* error,
                         const std::function<void()>& then)
{
    if (!validateDocument(adopted, error))
        return false;
    if (!saveRecovery()) {
        if (error)
            *error = QStringLiteral("変更前のプロジェクトの復旧データを保存できません。");
        return false;
    }

    startRecoveryLock();
    if (services.endDocumentWork)
        services.endDocumentWork();

    dropRecoveryMembers(adopted);
    const QDir base(baseFolder);

    if (adopted.contains(DocumentView::kAssets)) {
        QJsonArray assets = DocumentView(adopted).assets();
        for (int i = 0; i < assets.size(); ++i) {
            QJsonObject asset = assets.at(i).toObject();
            const QJsonObject before = asset;
            const AssetView view(before);
            QString path = view.path();
            if (!path.isEmpty() && QDir::isRelativePath(path))
                path = base.absoluteFilePath(path);
            // A working copy that has gone falls back to the file it was copied from.
            const QString sourcePath = view.sourcePath();
            if (!QFileInfo(path).isFile() && !sourcePath.isEmpty() && QFileInfo(sourcePath).isFile())
                path = sourcePath;
            if (path != view.path())
                AssetView::setPath(asset, path);
            if (view.type() == QLatin1String("image") && services.probe) {
                // The probe's answer is shaped like an asset record, and its size is
                // taken over as it came.
                const QJsonObject probe = services.probe(path);
                if (AssetView(probe).type() == QLatin1String("image")) {
                    asset.insert(AssetView::kWidth, probe.value(AssetView::kWidth));
                    asset.insert(AssetView::kHeight, probe.value(AssetView::kHeight));
                }
            }
            if (asset != before)
                assets[i] = asset;
        }
        DocumentView::setAssets(adopted, assets);
    }
    absolutizePaths(adopted, DocumentView::kLuts, base);
    absolutizePaths(adopted, DocumentView::kMattes, base);

    QJsonObject compositions = DocumentView(adopted).compositions();
    for (auto it = compositions.begin(); it != compositions.end(); ++it) {
        QJsonObject comp = it.value().toObject();
        QJsonArray clips = CompositionView(comp).clips();
        linkOldPairs(clips);
        if (comp.contains(CompositionView::kClips))
            CompositionView::setClips(comp, clips);
        CompositionView::setDuration(comp, compositionDuration(comp));
        it.value() = comp;
    }
    DocumentView::setCompositions(adopted, compositions);

    session.change([&] {
        session.beginNewDocument();
        session.stopPlayback();
        session.setDocument(adopted);
        session.setCurrentComposition(QStringLiteral("main"));
        session.setSelection({});
        session.setPlayhead(0);
        session.clearHistory();
        session.markChanged();
        session.setDirty(false);
        autosavedRevision = session.revision();
        session.registerMedia(true);
        then();
    }, EditSession::Check::Trusted);

    if (const auto& assetFileHook = session.hooks().assetFileHook) {
        const QJsonArray assets = DocumentView(session.document()).assets();
        for (const QJsonValue& value : assets) {
            const QJsonObject asset = value.toObject();
            assetFileHook(AssetView(asset).id(), AssetView(asset).path());
        }
    }
    return true;
}

bool ProjectFiles::save(const QString& file)
{
    QString target = file.isEmpty() ? session.filePath() : localFilePath(file);
    if (target.isEmpty()) {
        session.notify(QStringLiteral("保存先を選択してください"));
        return false;
    }
    if (!target.endsWith(QLatin1String(".vstudio"), Qt::CaseInsensitive))
        target += QStringLiteral(".vstudio");

    QJsonObject copy = session.document();
    dropRecoveryMembers(copy);
    DocumentView::setName(copy, QFileInfo(target).completeBaseName());
    const QDir folder(QFileInfo(target).absolutePath());
    relativizePaths(copy, DocumentView::kAssets, folder);
    relativizePaths(copy, DocumentView::kLuts, folder);
    relativizePaths(copy, DocumentView::kMattes, folder);

    // The validator reads its own copy of the document on a worker while this
    // thread writes the file's text: both only read, and for a large project
    // they are most of a save. Nothing is written before the validator passed.
    auto validation = std::async(std::launch::async, [document = QJsonObject(copy)] {
        QString message;
        const bool valid = validateDocument(document, &message);
        return std::make_pair(valid, message);
    });
    // The text, its integrity digest and its own SHA-256 come from one walk.
    const ProjectFileText written = projectFileText(copy);
    const QByteArray& bytes = written.bytes;
    auto [valid, text] = validation.get();
    if (!valid) {
        record("save_invalid", text);
        session.notify(QStringLiteral("保存を中止しました：") + text);
        return false;
    }
    if (!guard.prepareSave(target, &text)) {
        session.notify(text);
        return false;
    }

    // The old file is replaced only when every byte of the new one is on disk.
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly)) {
        record("save_open", QStringLiteral("保存先に書き込めません（") + output.errorString() + QStringLiteral("）"));
        session.notify(QStringLiteral("保存先に書き込めません"));
        return false;
    }
    if (output.write(bytes) < bytes.size()) {
        output.cancelWriting();
        session.notify(QStringLiteral("プロジェクトを最後まで書き込めませんでした"));
        return false;
    }
    if (!output.commit()) {
        record("save_commit", QStringLiteral("保存できませんでした（") + output.errorString() + QStringLiteral("）"));
        session.notify(QStringLiteral("保存できませんでした"));
        return false;
    }

    const QString previous = session.filePath();
    // The content now known for the file is what was written, not what a second
    // read finds: a change by someone else right after the commit still counts.
    guard.markSaved(target, written.sha256);
    if (!previous.isEmpty() && fileKey(previous) != fileKey(target))
        guard.release(previous);

    removeOwnAutosave();
    if (!restoredAutosave.isEmpty()) {
        QFile::remove(restoredAutosave);
        restoredAutosave.clear();
    }

    const QString saved = QFileInfo(target).absoluteFilePath();
    QFile::remove(saved + kAutosaveSuffix);

    session.change([&] {
        DocumentView::setName(session.editDocument(), DocumentView(copy).name());
        session.setFilePath(saved);
        session.setDirty(false);
    }, EditSession::Check::Trusted);

    session.notify(text.isEmpty() ? QStringLiteral("保存しました")
                                  : QStringLiteral("保存しましたが、このプロジェクトは次回開けない可能性があります（")
                                        + text + QStringLiteral("）"));
    return true;
}

bool ProjectFiles::replaceAssetPath(const QString& assetId, const QString& oldPath, const QString& newPath)
{
    if (!QFileInfo(newPath).isFile())
        return false;
    const QString oldFile = QFileInfo(oldPath).absoluteFilePath();
    const QString newFile = QFileInfo(newPath).absoluteFilePath();
    const QString oldKey = comparablePath(oldFile);

    const auto replace = [&](QJsonObject& doc) {
        QJsonArray assets = DocumentView(doc).assets();
        bool any = false;
        for (int i = 0; i < assets.size(); ++i) {
            QJsonObject asset = assets.at(i).toObject();
            const AssetView view(asset);
            if (view.id() != assetId || comparablePath(QFileInfo(view.path()).absoluteFilePath()) != oldKey)
                continue;
            AssetView::setPath(asset, newFile);
            AssetView::setSourcePath(asset, oldFile);
            assets[i] = asset;
            any = true;
        }
        if (any)
            DocumentView::setAssets(doc, assets);
        return any;
    };

    QJsonObject probe = session.document();
    if (!replace(probe))
        return false;
    // The media follow first, so that nothing told of the change reads the old file.
    if (services.assetMoved)
        services.assetMoved(assetId, oldFile, newFile);
    session.change([&] {
        // Undo and redo must never bring the old file back.
        session.rewriteHistory(replace);
        session.markRevised();
        session.setDirty(true);
    }, EditSession::Check::Trusted);
    return true;
}

// ------------------------------------------------------------ recovery

void ProjectFiles::startRecoveryLock()
{
    recoveryLock.reset();
    restoredAutosave.clear();
    currentRecoveryId = newId();
    const QString folder = recoveryFolder();
    QDir().mkpath(folder);
    recoveryLock = std::make_unique<QLockFile>(folder + QLatin1Char('/') + currentRecoveryId + QStringLiteral(".lock"));
    recoveryLock->setStaleLockTime(0);
    // A lock that cannot be taken only leaves this id's autosave unprotected.
    recoveryLock->tryLock(0);
    autosavedRevision = -1;
}

bool ProjectFiles::saveRecovery()
{
    if (!session.isDirty() || autosavedRevision == session.revision())
        return true;

    // The document never carries the recovery members itself; drop any a caller
    // may have put there, so the project autosave stays a plain document.
    QJsonObject plain = session.document();
    dropRecoveryMembers(plain);

    QJsonObject copy = plain;
    copy.insert(kRecoveryOriginalPath, session.filePath());
    copy.insert(kRecoveryUpdated, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    // The folder may have been cleaned away since the id was drawn; without it no
    // autosave could be written and every load or new project would be refused.
    QDir().mkpath(recoveryFolder());
    if (!writeJsonFile(recoveryFile(currentRecoveryId), copy, nullptr)) {
        session.notify(QStringLiteral("自動保存に失敗しました。保存先の空き容量を確認してください"));
        return false;
    }
    if (!session.filePath().isEmpty() && guard.writable())
        writeJsonFile(session.filePath() + kAutosaveSuffix, plain, nullptr);
    autosavedRevision = session.revision();
    return true;
}

void ProjectFiles::removeOwnAutosave()
{
    if (currentRecoveryId.isEmpty())
        return;
    QFile::remove(recoveryFile(currentRecoveryId));
}

QVariantList ProjectFiles::recoveries()
{
    const QString folder = recoveryFolder();
    const QFileInfoList files =
        QDir(folder).entryInfoList({QLatin1Char('*') + kRecoverySuffix}, QDir::Files, QDir::Time);
    removeAbandonedLocks();
    QVariantList entries;
    for (const QFileInfo& info : files) {
        const QString id = info.fileName().chopped(kRecoverySuffix.size());
        if (id == currentRecoveryId)
            continue;
        // A lock we can take belongs to an editor that is gone; a held one to a
        // running editor, whose autosave is not ours to offer. Released (and its
        // file removed) when this entry has been looked at.
        QLockFile lock(folder + QLatin1Char('/') + id + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue;
        QFile file;
        if (!platform::openInputFile(file, info.filePath()) || file.size() > kMaxAutosaveBytes)
            continue;
        const QByteArray bytes = readBounded(file);
        if (bytes.size() > kMaxAutosaveBytes)
            continue;
        const QJsonObject autosave = QJsonDocument::fromJson(bytes).object();
        if (!validateDocument(autosave, nullptr))
            continue;
        entries.append(QVariantMap{
            {"file", info.absoluteFilePath()},
            {"name", DocumentView(autosave).name()},
            {"original", autosave.value(kRecoveryOriginalPath).toString()},
            {"updated", info.lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm"))},
        });
    }
    return entries;
}

// An editor that died before it autosaved leaves its recovery lock with nothing
// beside it, and nothing else would ever remove it. A lock that can be taken
// belongs to no living editor; taking and releasing it removes the file.
void ProjectFiles::removeAbandonedLocks()
{
    const QString folder = recoveryFolder();
    const QString lockSuffix = QStringLiteral(".lock");
    const QStringList locks = QDir(folder).entryList({QLatin1Char('*') + lockSuffix}, QDir::Files);
    for (const QString& name : locks) {
        const QString id = name.chopped(lockSuffix.size());
        if (id == currentRecoveryId || QFileInfo::exists(recoveryFile(id)))
            continue;
        QLockFile lock(folder + QLatin1Char('/') + name);
        lock.setStaleLockTime(0);
        lock.tryLock(0);
    }
}

bool ProjectFiles::restoreRecovery(const QString& file)
{
    // Only what is offered can be restored.
    const QVariantList offered = recoveries();
    const bool listed = std::any_of(offered.begin(), offered.end(), [&](const QVariant& entry) {
        return entry.toMap().value("file").toString() == file;
    });
    if (!listed || !load(file))
        return false;
    restoredAutosave = file;
    return true;
}

void ProjectFiles::discardRecovery(const QString& file)
{
    const QVariantList offered = recoveries();
    for (const QVariant& entry : offered) {
        if (entry.toMap().value("file").toString() == file) {
            QFile::remove(file);
            return;
        }
    }
}

} // namespace Studio
