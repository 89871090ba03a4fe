/*
 * Opens an image asset in an external editor and brings later saves of its file back into the
 * project. editInCanvas checks the asset, starts watching its file and launches the editor. Change
 * signals are gathered in a set until a single-shot timer runs out, then each path is matched to
 * the assets that use it. Each such asset is probed again, its entry in the media store is
 * invalidated and its recorded size is updated if it differs. The watcher and timer are made on
 * first use and kept for later edits.
 */
#include "media/canvasbridge.h"

#include "document/assetview.h"
#include "document/documentview.h"
#include "media/mediastore.h"
#include "media/probe.h"
#include "platform/imageeditor.h"
#include "project/editsession.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QProcess>
#include <QTimer>

namespace Studio {
namespace {

// The image asset with that id and its file; empty when there is none. The
// probe records WebP files as video (FFmpeg plays their animation), yet they
// are pictures the editor opens.
QString imageAssetPath(const QJsonObject& document, const QString& assetId)
{
    const QJsonArray assets = DocumentView(document).assets();
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = value.toObject();
        const AssetView view(asset);
        if (view.id() != assetId)
            continue;
        const QString type = view.type();
        const QString path = view.path();
        const bool webp = QFileInfo(path).suffix().compare(QLatin1String("webp"), Qt::CaseInsensitive) == 0;
        if (type == QLatin1String("image") || (type == QLatin1String("video") && webp))
            return path;
    }
    return {};
}

} // namespace

// The suffixes are lower case without a dot, so a caller has to lower the case of a file's suffix
// before looking it up.
const QStringList& canvasImageSuffixes()
{
    static const QStringList suffixes = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                         QStringLiteral("webp"), QStringLiteral("bmp")};
    return suffixes;
}

QString canvasExecutable()
{
    return platform::imageEditorExecutable();
}

CanvasBridge::CanvasBridge(EditSession& owner, MediaStore& mediaStore)
    : session(owner)
    , media(mediaStore)
{
}

// Defined here because destroying the unique_ptr members needs the complete watcher and timer
// types.
CanvasBridge::~CanvasBridge() = default;

// Returns true only when the editor was started; each refusal tells the user why. The checks run
// before the watch is set up, so a refused asset is not watched.
bool CanvasBridge::editInCanvas(const QString& assetId)
{
    const QString path = imageAssetPath(session.document(), assetId);
    if (path.isEmpty()) {
        session.notify(QStringLiteral("Canvasで編集できるのは画像の素材です"));
        return false;
    }
    if (!canvasImageSuffixes().contains(QFileInfo(path).suffix().toLower())) {
        session.notify(QStringLiteral("PNG・JPEG・WebP・BMP の画像だけ Canvas で編集できます"));
        return false;
    }
    if (!QFileInfo::exists(path)) {
        session.notify(QStringLiteral("素材ファイルが見つかりません"));
        return false;
    }
    const QString program = canvasExecutable();
    if (program.isEmpty()) {
        session.notify(QStringLiteral("Tavimor Canvas が見つかりません。インストールしてください"));
        return false;
    }
    // Watched before the editor starts, and also when it fails to: a later
    // save by any program still reloads the asset.
    watchCanvasFile(path);
    // A detached process is not tied to this one and can outlive it, so saves are noticed through
    // the file and not through the process.
    if (!QProcess::startDetached(program, {QStringLiteral("--link"), QDir::toNativeSeparators(path)})) {
        session.notify(QStringLiteral("Tavimor Canvas を起動できませんでした"));
        return false;
    }
    session.notify(QStringLiteral("Canvas で編集しています。Canvas で保存するとここに反映されます"));
    return true;
}

bool CanvasBridge::canvasAvailable()
{
    return !canvasExecutable().isEmpty();
}

void CanvasBridge::watchCanvasFile(const QString& path)
{
    if (!canvasWatcher) {
        canvasWatcher = std::make_unique<QFileSystemWatcher>();
        canvasTimer = std::make_unique<QTimer>();
        canvasTimer->setSingleShot(true);
        canvasTimer->setInterval(400);
        // A coarse timer may fire up to 5 % early, before the saves have settled.
        canvasTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(canvasWatcher.get(), &QFileSystemWatcher::fileChanged, canvasTimer.get(),
                         [this](const QString& changed) {
                             // Stored in the same absolute form that reloadChangedFiles compares
                             // with; the set folds repeated signals for one file into one entry.
                             canvasChangedFiles.insert(QFileInfo(changed).absoluteFilePath());
                             // Starting a running timer restarts it: changes at 0, 100 and 250 ms
                             // lead to one reload at about 650 ms, after the writing has gone
                             // quiet.
                             canvasTimer->start();
                         });
        // The timer is the context of both connections, so the lambdas, which hold this object,
        // are disconnected when the timer is destroyed.
        QObject::connect(canvasTimer.get(), &QTimer::timeout, canvasTimer.get(), [this] { reloadChangedFiles(); });
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!canvasWatcher->files().contains(absolute))
        canvasWatcher->addPath(absolute);
}

void CanvasBridge::reloadChangedFiles()
{
    // The set is emptied before the work, so a change reported meanwhile waits for the next
    // timeout and is not lost.
    const QSet<QString> changed = std::exchange(canvasChangedFiles, {});
    for (const QString& path : changed) {
        // An editor that saves by replacing the file makes the watcher drop it.
        if (QFileInfo::exists(path) && !canvasWatcher->files().contains(path))
            canvasWatcher->addPath(path);
        // Several assets may use one file. Their ids are collected first because reloadAsset
        // changes the document that is being searched.
        QStringList ids;
        const QJsonArray assets = DocumentView(session.document()).assets();
        for (const QJsonValue& value : assets) {
            const QJsonObject asset = value.toObject();
            if (QFileInfo(AssetView(asset).path()).absoluteFilePath() == path)
                ids.append(AssetView(asset).id());
        }
        for (const QString& id : std::as_const(ids))
            reloadAsset(id);
    }
}

bool CanvasBridge::reloadAsset(const QString& assetId)
{
    QJsonObject asset;
    const QJsonArray assets = DocumentView(session.document()).assets();
    for (const QJsonValue& value : assets) {
        if (value.toObject().value(AssetView::kId).toString() == assetId) {
            asset = value.toObject();
            break;
        }
    }
    // The asset may have been removed since the change was noticed.
    if (asset.isEmpty())
        return false;
    // Probing comes before anything is altered, so a file that cannot be read leaves both the
    // media store and the document as they were.
    const QJsonObject probed = probeMedia(AssetView(asset).path(), nullptr);
    if (probed.isEmpty())
        return false;
    // Done before the session change, so that whoever reacts to it no longer finds the old entry.
    media.invalidate(assetId);

    // The probe's answer is an asset record; its size is taken over as it came.
    const QJsonValue width = probed.value(AssetView::kWidth);
    const QJsonValue height = probed.value(AssetView::kHeight);
    // The JSON values are compared directly, so a size present on one side only also counts as a
    // change.
    const bool resized = width != asset.value(AssetView::kWidth) || height != asset.value(AssetView::kHeight);
    session.change([&] {
        if (resized) {
            // Undo and redo must never bring back the size of the old picture.
            session.rewriteHistory([&](QJsonObject& document) {
                // The list and each entry are copies, so both have to be written back for the
                // document to change.
                QJsonArray list = DocumentView(document).assets();
                bool found = false;
                for (int i = 0; i < list.size(); ++i) {
                    QJsonObject entry = list.at(i).toObject();
                    if (AssetView(entry).id() != assetId)
                        continue;
                    entry.insert(AssetView::kWidth, width);
                    entry.insert(AssetView::kHeight, height);
                    list[i] = entry;
                    found = true;
                    break;
                }
                if (found)
                    DocumentView::setAssets(document, list);
                // False for a document without this asset, such as a state from before it was
                // added, which is left untouched.
                return found;
            });
            // Only a new size alters the project's own data; the pixels live in the image file.
            session.setDirty(true);
        }
        // Needed even when the size is the same: the document then looks unchanged, yet the
        // picture on the current frame may differ.
        session.markRevised();
        session.touch(FrameChanged);
    }, EditSession::Check::Trusted);
    return true;
}

} // namespace Studio
