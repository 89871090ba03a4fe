/*
 * Packs the session's document with its media into an empty folder, lists what changed since a
 * saved version, and checks the document for problems. collectProject works on a copy of the
 * document, sends its file paths through collectMediaFile and writes the project file and a
 * manifest of digests. compareVersion brings a verified version into the same form as the
 * session's document before jsonDiff sees both. preflight only gathers findings and goes on after
 * an error, so one run shows them together.
 */
#include "workspace/projecttools.h"

#include "animation/clipanimation.h"
#include "document/assetview.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/validate.h"
#include "platform/inputfile.h"
#include "project/editsession.h"
#include "project/jsonfile.h"
#include "project/paths.h"
#include "workspace/jsondiff.h"
#include "workspace/projectsafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QMap>
#include <QSet>

namespace Studio {
namespace {

// Project files and saved versions are read only up to this size.
constexpr qint64 kMaxDocumentBytes = 33554432;
// The lists whose records name a file by "path": assets, LUTs and mattes alike.
const QStringList kFileLists = {DocumentView::kAssets, DocumentView::kLuts, DocumentView::kMattes};
const QString kPackageProject = QStringLiteral("Project.vstudio");

// Hidden and system entries count as content. collectProject relies on this: in an empty folder
// its copies, project file and manifest cannot meet files that were there before.
bool isEmptyFolder(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// The sampled animation errors of one clip at its first, middle and last frame,
// by parameter name ("親子付け" for parenting); a later frame's text wins.
QMap<QString, QString> animationErrors(ClipAnimation& animation, const QJsonObject& clip)
{
    QMap<QString, QString> errors;
    const ClipView view(clip);
    // A clip with neither expressions nor a parent binding is skipped, which saves converting and
    // sampling it three times.
    const bool animated = !view.expressions().isEmpty() || view.hasParentBinding();
    if (!animated)
        return errors;
    const int start = view.start();
    // Offset of the last frame, kept at 0 for a zero duration. With start 100 and duration 31 it
    // is 30, and the frames sampled are 100, 115 and 130. For a one-frame clip all three are the
    // same frame, which does no harm because the map keeps one text per key.
    const int last = std::max(0, view.duration() - 1);
    const QVariantMap variant = clip.toVariantMap();
    for (const int frame : {start, start + last / 2, start + last}) {
        const QVariantMap sample = animation.sample(variant, frame);
        const QVariantMap expressionErrors = sample.value(QStringLiteral("expressionErrors")).toMap();
        for (auto it = expressionErrors.cbegin(); it != expressionErrors.cend(); ++it)
            errors.insert(it.key(), it.value().toString());
        if (sample.contains(QStringLiteral("parentingError")))
            errors.insert(QStringLiteral("親子付け"), sample.value(QStringLiteral("parentingError")).toString());
    }
    return errors;
}

} // namespace

ProjectTools::ProjectTools(EditSession& owner, Vornhelm::ProjectSafety& projectSafety, ClipAnimation& clipAnimation)
    : session(owner)
    , safety(projectSafety)
    , animation(clipAnimation)
{
}

// Returns the path relative to the package folder, such as "media/<digest>.png", or the unchanged
// source after setting error. Success leaves error untouched, so the caller must pass a non-null
// string that is empty and test it after the call. The "media" folder must already exist.
QString collectMediaFile(const QString& source, QHash<QString, QString>& copies, QString* error,
                         const QString& folder, QJsonArray& files)
{
    const QFileInfo info(source);
    const QString absolute = info.absoluteFilePath();
    // A source used by several records is copied, checked and listed in the manifest once; later
    // records get the same name from this map.
    const auto known = copies.constFind(absolute);
    if (known != copies.constEnd())
        return *known;

    // A FIFO, a device or a pseudo file would block the reading thread, which is the GUI's.
    QFile probe;
    const bool readable = platform::openInputFile(probe, absolute);
    probe.close();
    // Without a successful probe the digest stays empty, so one test below covers both a refused
    // file and a failed read.
    const QByteArray digest = readable ? Vornhelm::ProjectSafety::fileSha256(absolute, nullptr) : QByteArray();
    if (digest.isEmpty()) {
        *error = QStringLiteral("素材を読めません：") + absolute;
        return source;
    }
    const QString suffix = info.suffix();
    // Naming by content keeps two sources called a.png in different folders apart, while equal
    // content with the same suffix shares one file.
    const QString name = QStringLiteral("media/") + QString::fromLatin1(digest)
                         + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    const QString target = folder + QLatin1Char('/') + name;
    // An existing target has the same digest in its name, so it is not copied again. QFile::copy
    // does not overwrite either.
    if (!QFileInfo::exists(target) && !QFile::copy(absolute, target)) {
        *error = QStringLiteral("素材をコピーできません：") + absolute;
        return source;
    }
    // Reads the target back, whether just copied or already there. This catches an incomplete copy
    // and a source that changed between hashing and copying; only a matching file enters the map
    // and the manifest.
    if (Vornhelm::ProjectSafety::fileSha256(target, nullptr) != digest) {
        *error = QStringLiteral("コピー後の照合に失敗しました：") + absolute;
        return source;
    }
    copies.insert(absolute, name);
    files.append(QJsonObject{
        {"file", name},
        {"sha256", QString::fromLatin1(digest)},
        {"bytes", double(QFileInfo(target).size())},
    });
    return name;
}

// Returns a message for the user in every case, success included. The folder check and the
// validation come before the first write, so a refusal there leaves the destination untouched; a
// later failure leaves the files made so far.
QString ProjectTools::collectProject(const QUrl& destination)
{
    // A destination given as a plain path has no file scheme, so its text is used as the folder.
    const QString folder = destination.isLocalFile() ? destination.toLocalFile() : destination.toString();
    if (!isEmptyFolder(folder))
        return QStringLiteral("コピー先には空のフォルダーを選んでください。");

    // A copy: the path changes below must not reach the document being edited.
    QJsonObject document = session.document();
    QString error;
    if (!validateDocument(document, &error))
        return QStringLiteral("プロジェクトをまとめられません：") + error;
    if (!QDir(folder).mkdir(QStringLiteral("media")))
        return QStringLiteral("素材フォルダーを作成できません。");

    QHash<QString, QString> copies;
    QJsonArray files;
    for (const QString& key : kFileLists) {
        QJsonArray records = document.value(key).toArray();
        for (int i = 0; i < records.size(); ++i) {
            QJsonObject record = records.at(i).toObject();
            const QString path = record.value(AssetView::kPath).toString();
            if (!path.isEmpty()) {
                // Paths become relative to the package folder, so the package can be moved as a
                // whole.
                AssetView::setPath(record, collectMediaFile(path, copies, &error, folder, files));
                if (!error.isEmpty())
                    return error + QStringLiteral("。途中のコピーは保存先に残しています。");
            }
            // Only the main path is copied into the package, so these keys are dropped from the
            // packed record.
            record.remove(AssetView::kSourcePath);
            record.remove(AssetView::kProxyPath);
            record.remove(AssetView::kProxy);
            // toObject() and toArray() return copies, so the record must be put back into its
            // list, and the list into the document below.
            records[i] = record;
        }
        document[key] = records;
    }
    document.remove(QLatin1String("integrity"));

    const QString projectPath = folder + QLatin1Char('/') + kPackageProject;
    if (!writeJsonFile(projectPath, document, &error))
        return QStringLiteral("プロジェクトを保存できません：") + error;
    // Hashed from disk after the write, so the manifest describes the stored file and not the
    // object in memory.
    files.append(QJsonObject{
        {"file", kPackageProject},
        {"sha256", QString::fromLatin1(Vornhelm::ProjectSafety::fileSha256(projectPath, nullptr))},
    });

    // Written last, once the copies and the project file have succeeded, so a package that stopped
    // earlier has no manifest.json.
    const QJsonObject manifest{{"format", "tavimor-project-package/1"}, {"files", files}};
    if (!writeJsonFile(folder + QStringLiteral("/manifest.json"), manifest, &error))
        return QStringLiteral("照合一覧を保存できません：") + error;
    return QStringLiteral("プロジェクトと素材をコピーしてSHA256を照合しました。元のプロジェクトは変更していません。");
}

// The file is verified before it is parsed. One that fails verification, is too large or holds no
// JSON object gives an empty list, the same result as two equal documents.
QVariantList ProjectTools::compareVersion(const QString& file)
{
    if (!safety.verifyVersion(file))
        return {};
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly) || input.size() > kMaxDocumentBytes)
        return {};
    // The read is bounded as well, in case the file grows after the size check.
    QJsonObject saved = QJsonDocument::fromJson(input.read(kMaxDocumentBytes + 1)).object();
    if (saved.isEmpty())
        return {};
    QJsonObject current = session.document();
    // Taken out of both sides, or these keys would be listed as differences beside the real edits.
    for (const char* key : {"integrity", "recoveryOriginalPath", "recoveryUpdated"}) {
        saved.remove(QLatin1String(key));
        current.remove(QLatin1String(key));
    }

    // Saved files keep paths relative to their folder; the edit keeps them absolute.
    const QDir base(QFileInfo(session.filePath()).absolutePath());
    for (const QString& key : kFileLists) {
        // Skipping an absent list matters: storing it back would add an empty array to saved, and
        // jsonDiff could report a change nobody made.
        if (!saved.contains(key))
            continue;
        QJsonArray records = saved.value(key).toArray();
        for (int i = 0; i < records.size(); ++i) {
            QJsonObject record = records.at(i).toObject();
            const QString path = record.value(AssetView::kPath).toString();
            // Resolved against the folder of the session's project file, not the folder the
            // version lies in. With the project in /work/film, "../clips/a.mov" becomes
            // "/work/clips/a.mov". An empty path is left alone, since it would resolve to the
            // folder itself.
            if (!path.isEmpty() && QDir::isRelativePath(path)) {
                AssetView::setPath(record, QDir::cleanPath(base.absoluteFilePath(path)));
                records[i] = record;
            }
        }
        saved[key] = records;
    }
    // The saved version is the before side, so "added" means added since that version.
    return Vornhelm::jsonDiff(saved, current);
}

void preflightItem(QVariantList& findings, const QString& severity, const QString& message)
{
    findings.append(QVariantMap{{"severity", severity}, {"message", message}});
}

QVariantList ProjectTools::preflight()
{
    QVariantList findings;
    const QJsonObject& document = session.document();
    QString error;
    // A structural error does not end the checks. The JSON readers used directly below give empty
    // values for a wrong type, so the later loops can still run.
    if (!validateDocument(document, &error))
        preflightItem(findings, QStringLiteral("error"), QStringLiteral("プロジェクト構造：") + error);

    const QJsonArray assets = DocumentView(document).assets();
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = value.toObject();
        const QString name = AssetView(asset).name();
        const QString path = AssetView(asset).path();
        // isFile() is also false for an empty path and for a folder, so both are reported as not
        // found.
        if (!QFileInfo(path).isFile()) {
            preflightItem(findings, QStringLiteral("error"),
                          QStringLiteral("素材が見つかりません：") + name + QStringLiteral(" · ") + path);
        }
        if (!AssetView(asset).hdr().isEmpty()) {
            preflightItem(findings, QStringLiteral("warning"),
                          QStringLiteral("HDR素材：") + name
                              + QStringLiteral("。現在のSDR処理での色・階調を確認してください。"));
        }
    }
    // These records are reported by the key of their list and their path, as no name is read for
    // them.
    for (const QLatin1String key : {DocumentView::kLuts, DocumentView::kMattes}) {
        const QJsonArray records = document.value(key).toArray();
        for (const QJsonValue& value : records) {
            const QString path = value.toObject().value(AssetView::kPath).toString();
            if (!QFileInfo(path).isFile()) {
                preflightItem(findings, QStringLiteral("error"),
                              key + QStringLiteral(" の参照ファイルがありません：") + path);
            }
        }
    }

    QSet<QString> installedFonts;
    const QStringList families = QFontDatabase::families();
    // Case is folded here and in the lookup below, so a clip asking for "arial" matches an
    // installed "Arial".
    for (const QString& family : families)
        installedFonts.insert(family.toCaseFolded());
    // Holds the fonts already reported, so a missing font used by fifty clips gives one finding.
    QSet<QString> reportedFonts;

    const QJsonObject compositions = DocumentView(document).compositions();
    for (auto it = compositions.constBegin(); it != compositions.constEnd(); ++it) {
        const QJsonObject composition = it.value().toObject();
        const QJsonArray clips = CompositionView(composition).clips();
        if (clips.isEmpty())
            preflightItem(findings, QStringLiteral("warning"), QStringLiteral("空のコンポジション：") + it.key());
        for (const QJsonValue& value : clips) {
            const QJsonObject clip = value.toObject();
            const ClipView view(clip);
            const QString name = view.name().toString();
            const QMap<QString, QString> errors = animationErrors(animation, clip);
            for (auto e = errors.cbegin(); e != errors.cend(); ++e) {
                preflightItem(findings, QStringLiteral("warning"),
                              QStringLiteral("アニメーションの計算エラー：") + name + QStringLiteral(" / ") + e.key()
                                  + QStringLiteral(" · ") + e.value());
            }
            // The animation check above applies to every clip; the font and text checks below
            // apply to text clips alone.
            if (view.type() != QLatin1String("text"))
                continue;
            const QString font = clip.value(ClipView::kFont).toString();
            if (!font.isEmpty() && !installedFonts.contains(font.toCaseFolded()) && !reportedFonts.contains(font)) {
                reportedFonts.insert(font);
                preflightItem(findings, QStringLiteral("error"),
                              QStringLiteral("フォントがありません：") + font + QStringLiteral("（代替フォントで表示されます）"));
            }
            // Trimming first makes a caption of spaces or line breaks count as empty.
            if (clip.value(ClipView::kText).toString().trimmed().isEmpty())
                preflightItem(findings, QStringLiteral("warning"), QStringLiteral("文字のないテロップ：") + name);
        }
    }

    if (session.isDirty()) {
        preflightItem(findings, QStringLiteral("warning"),
                      QStringLiteral("未保存の編集があります。まとめて保存する場合は現在の編集状態をコピーします。"));
    }
    if (!safety.currentPath().isEmpty() && !safety.writable()) {
        preflightItem(findings, QStringLiteral("warning"),
                      QStringLiteral("元ファイルは他の編集者が使用中です。別名で保存してください。"));
    }
    // Must come before the closing note, which would make the list non-empty. A document with no
    // findings therefore returns two info entries, and other results end with the note alone.
    if (findings.isEmpty()) {
        preflightItem(findings, QStringLiteral("info"),
                      QStringLiteral("プロジェクト構造、素材参照、使用フォントの検査で問題は見つかりませんでした。"));
    }
    preflightItem(findings, QStringLiteral("info"),
                  QStringLiteral("数式・親子付けの検査は各クリップの先頭・中央・末尾です。音量の実測、映像の黒コマ、色・字幕の見た目は書き出し後にも確認してください。"));
    return findings;
}

} // namespace Studio
