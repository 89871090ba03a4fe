/*
 * A library of colours, text styles and logos is kept in one JSON file plus a folder of PNG
 * pictures, which several programs may use at once. The object holds a filtered copy of that file
 * in content, and the getters answer from it. Each change loads the file again, edits one list and
 * passes it to store(), which writes the whole library back. A watcher and a short timer reload
 * the copy when the files change from outside, and changed() tells the views.
 */
#include "workspace/sharedlibrary.h"

#include "platform/inputfile.h"
#include "project/jsonfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

namespace Vornhelm {
namespace {

constexpr int kMaxEntries = 200;
constexpr int kMaxName = 60;
constexpr int kMaxFont = 120;
constexpr qint64 kMaxFileBytes = 8388608;
constexpr int kMaxLogoSide = 4096;
// The list keys of the library object. remove() and rename() take the kind from their caller and
// check it against these, because content also has a "version" key that is no list.
const QStringList kKinds = {QStringLiteral("colors"), QStringLiteral("textStyles"), QStringLiteral("logos")};

QJsonObject emptyLibrary()
{
    return {{"version", 1}, {"colors", QJsonArray()}, {"textStyles", QJsonArray()}, {"logos", QJsonArray()}};
}

bool isColor(const QJsonValue& value)
{
    return value.isString() && QColor(value.toString()).isValid();
}

// A logo's file name stays inside the logos folder.
bool safeFileName(const QString& file)
{
    // Refuses both kinds of slash on every platform, since the library may be written on another
    // one.
    return !file.isEmpty() && !file.contains(u'/') && !file.contains(u'\\') && !file.contains(QLatin1String(".."));
}

// Accepts a QColor or its text form. Text that names no colour gives an invalid QColor, which the
// caller has to check.
QColor colorOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QColor)
        return value.value<QColor>();
    return QColor(value.toString());
}

} // namespace

SharedLibrary::SharedLibrary(QObject* parent)
    : QObject(parent)
    , content(emptyLibrary())
{
    // A non-empty environment variable replaces the default folder in the user's data location.
    const QString fromEnvironment = qEnvironmentVariable("VORNHELM_LIBRARY_DIR");
    libraryFolder = !fromEnvironment.isEmpty()
                        ? fromEnvironment
                        : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                              + QStringLiteral("/Vornhelm/library");
    QDir().mkpath(libraryFolder);
    QDir().mkpath(logoFolder());
    load();
    // start() restarts a running timer, so a burst of changes ends in one reload: events at 0, 60
    // and 120 ms load the file once, at about 270 ms.
    connect(&watcher, &QFileSystemWatcher::fileChanged, &reloadTimer, qOverload<>(&QTimer::start));
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &reloadTimer, qOverload<>(&QTimer::start));
    reloadTimer.setSingleShot(true);
    reloadTimer.setInterval(150);
    // A coarse timer may fire up to 5 % early, before the burst has settled.
    reloadTimer.setTimerType(Qt::PreciseTimer);
    // A file that is replaced by renaming drops out of the watcher, so the paths are checked again
    // after each reload.
    connect(&reloadTimer, &QTimer::timeout, this, [this] {
        load();
        watch();
    });
    watch();
}

SharedLibrary::~SharedLibrary() = default;

QString SharedLibrary::libraryFile() const
{
    return libraryFolder + QStringLiteral("/library.json");
}

QString SharedLibrary::logoFolder() const
{
    return libraryFolder + QStringLiteral("/logos/");
}

// Rebuilds content from the file, keeping only entries that pass the checks and at most 200 of
// each kind. Indexes used elsewhere count the kept entries, not those in the file. A file that
// does not exist gives an empty library.
void SharedLibrary::load()
{
    QJsonObject file;
    // Whoever may write the shared folder may leave a FIFO or a device there;
    // the constructor and the watcher's reload read it on the GUI thread.
    QByteArray bytes;
    if (Studio::platform::readInputFile(libraryFile(), kMaxFileBytes - 1, &bytes))
        file = QJsonDocument::fromJson(bytes).object();

    QJsonArray colors;
    const QJsonArray fileColors = file.value("colors").toArray();
    for (const QJsonValue& value : fileColors) {
        const QJsonObject entry = value.toObject();
        if (colors.size() >= kMaxEntries || !isColor(entry.value("color")))
            continue;
        // A colour is rebuilt from its two known fields, whereas text styles and logos below keep
        // every field they came with.
        colors.append(QJsonObject{{"name", entry.value("name").toString().left(kMaxName)},
                                  {"color", entry.value("color").toString()}});
    }
    QJsonArray styles;
    const QJsonArray fileStyles = file.value("textStyles").toArray();
    for (const QJsonValue& value : fileStyles) {
        const QJsonObject entry = value.toObject();
        if (styles.size() >= kMaxEntries || entry.value("font").toString().isEmpty() || !isColor(entry.value("color")))
            continue;
        styles.append(entry);
    }
    QJsonArray logos;
    const QJsonArray fileLogos = file.value("logos").toArray();
    for (const QJsonValue& value : fileLogos) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value("file").toString();
        // A logo is shown only while its picture exists, so an entry whose file has been deleted
        // disappears from the list.
        if (logos.size() >= kMaxEntries || !safeFileName(name) || !QFileInfo(logoFolder() + name).isFile())
            continue;
        logos.append(entry);
    }

    QJsonObject next = emptyLibrary();
    next["colors"] = colors;
    next["textStyles"] = styles;
    next["logos"] = logos;
    // A file that was touched but holds the same entries causes no signal, so views are not
    // rebuilt for nothing.
    if (next == content)
        return;
    content = next;
    Q_EMIT changed();
}

void SharedLibrary::watch()
{
    const QString file = libraryFile();
    // A file that does not exist cannot be watched. The folder is watched as well, so that its
    // later creation is noticed.
    if (QFileInfo::exists(file) && !watcher.files().contains(file))
        watcher.addPath(file);
    if (!watcher.directories().contains(libraryFolder))
        watcher.addPath(libraryFolder);
}

// Replaces one list and writes the library. Callers load() first, so the other lists go back as
// last read and not as they were when the program started.
bool SharedLibrary::store(const QString& kind, const QJsonArray& list)
{
    content[kind] = list;
    QDir().mkpath(libraryFolder);
    if (!Studio::writeJsonFile(libraryFile(), content, nullptr)) {
        // The list in memory already holds the change that could not be written, so it is replaced
        // by what the disk has.
        load();
        return false;
    }
    Q_EMIT changed();
    watch();
    return true;
}

bool SharedLibrary::addColor(QString name, QColor color)
{
    if (!color.isValid())
        return false;
    load();
    QJsonArray colors = content.value("colors").toArray();
    if (colors.size() >= kMaxEntries)
        return false;
    // Colours are stored with their alpha first: opaque red is "#ffff0000". Duplicates are found
    // by comparing this text, and without a name the label becomes "#FFFF0000".
    const QString text = color.name(QColor::HexArgb);
    for (const QJsonValue& value : std::as_const(colors)) {
        if (value.toObject().value("color").toString() == text)
            return false;
    }
    QString label = name.trimmed().left(kMaxName);
    if (label.isEmpty())
        label = text.toUpper();
    colors.append(QJsonObject{{"name", label}, {"color", text}});
    return store(QStringLiteral("colors"), colors);
}

bool SharedLibrary::addTextStyle(QVariantMap style)
{
    const QString font = style.value("font").toString().trimmed().left(kMaxFont);
    const QColor color = colorOf(style.value("color"));
    // fromVariant() keeps the type, so a size given as the text "24" is refused; a number from 4
    // to 2000 is needed.
    const QJsonValue size = QJsonValue::fromVariant(style.value("size"));
    if (font.isEmpty() || !color.isValid() || !size.isDouble() || !(size.toDouble() >= 4 && size.toDouble() <= 2000))
        return false;
    load();
    QJsonArray styles = content.value("textStyles").toArray();
    if (styles.size() >= kMaxEntries)
        return false;
    QString name = style.value("name").toString().trimmed().left(kMaxName);
    // Font "Arial" at size 23.6 is named "Arial 24".
    if (name.isEmpty())
        name = font + u' ' + QString::number(qRound(size.toDouble()));
    styles.append(QJsonObject{
        {"name", name},
        {"font", font},
        {"size", size.toDouble()},
        {"color", color.name(QColor::HexArgb)},
        {"bold", style.value("bold").toBool()},
        {"italic", style.value("italic").toBool()},
    });
    return store(QStringLiteral("textStyles"), styles);
}

// Takes a file URL or a plain path. A picture that cannot be read comes out as a null image, which
// addLogo() refuses.
bool SharedLibrary::addLogoFile(QString name, QString file)
{
    const QUrl url(file);
    const QString path = url.isLocalFile() ? url.toLocalFile() : file;
    QImageReader reader(path);
    // Applies the orientation stored in a photo's metadata, so that the saved PNG has its pixels
    // upright.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (name.isEmpty())
        name = QFileInfo(path).completeBaseName();
    return addLogo(name, picture);
}

bool SharedLibrary::addLogo(QString name, QImage image)
{
    if (image.isNull())
        return false;
    load();
    QJsonArray logos = content.value("logos").toArray();
    if (logos.size() >= kMaxEntries)
        return false;
    QImage picture = image.convertToFormat(QImage::Format_ARGB32);
    // Only larger pictures are scaled, with their proportions kept: 8000 x 2000 becomes 4096 x
    // 1024.
    if (picture.width() > kMaxLogoSide || picture.height() > kMaxLogoSide)
        picture = picture.scaled(kMaxLogoSide, kMaxLogoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString file = id + QStringLiteral(".png");
    QDir().mkpath(logoFolder());
    // The picture is saved before the list names it, because load() drops a logo without its file,
    // here or in another program.
    if (!picture.save(logoFolder() + file, "PNG"))
        return false;
    QString label = name.trimmed().left(kMaxName);
    if (label.isEmpty())
        label = QStringLiteral("ロゴ");
    logos.append(QJsonObject{{"id", id}, {"name", label}, {"file", file}});
    return store(QStringLiteral("logos"), logos);
}

// Loads the library again and confirms that index still means the entry the caller saw. If entry 0
// was removed elsewhere, index 2 now holds another entry or none, and the result is false. The
// caller must not use the list then.
bool SharedLibrary::currentList(const QString& kind, int index, QJsonArray* list)
{
    const QJsonArray seen = content.value(kind).toArray();
    if (index < 0 || index >= seen.size())
        return false;
    load();
    *list = content.value(kind).toArray();
    // The other program may have changed the list since it was shown.
    return index < list->size() && list->at(index) == seen.at(index);
}

bool SharedLibrary::remove(QString kind, int index)
{
    QJsonArray list;
    if (!kKinds.contains(kind) || !currentList(kind, index, &list))
        return false;
    if (kind == QLatin1String("logos")) {
        // The picture goes first. If writing the list then fails, the load() in store() leaves the
        // entry out, since its file is gone.
        const QString file = list.at(index).toObject().value("file").toString();
        if (safeFileName(file))
            QFile::remove(logoFolder() + file);
    }
    list.removeAt(index);
    return store(kind, list);
}

bool SharedLibrary::rename(QString kind, int index, QString name)
{
    const QString label = name.trimmed().left(kMaxName);
    QJsonArray list;
    if (!kKinds.contains(kind) || label.isEmpty() || !currentList(kind, index, &list))
        return false;
    // The array hands out a copy of the entry, so the changed copy is put back; its other fields
    // stay as they were.
    QJsonObject entry = list.at(index).toObject();
    entry["name"] = label;
    list[index] = entry;
    return store(kind, list);
}

QVariantList SharedLibrary::colors() const
{
    // Positions in this list are the indexes that remove() and rename() expect.
    return content.value("colors").toArray().toVariantList();
}

QVariantList SharedLibrary::textStyles() const
{
    return content.value("textStyles").toArray().toVariantList();
}

QVariantList SharedLibrary::logos() const
{
    QVariantList list;
    const QJsonArray logos = content.value("logos").toArray();
    for (const QJsonValue& value : logos) {
        QVariantMap entry = value.toObject().toVariantMap();
        const QString path = logoFolder() + value.toObject().value("file").toString();
        // Path and URL are worked out on each call and not stored, so the library folder can be
        // moved without changing the file.
        entry.insert(QStringLiteral("path"), path);
        entry.insert(QStringLiteral("url"), QUrl::fromLocalFile(path).toString());
        list.append(entry);
    }
    return list;
}

} // namespace Vornhelm
