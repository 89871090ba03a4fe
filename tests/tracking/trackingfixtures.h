#pragma once

// Shared by the tracking controller's tests: engine folders around the
// stand-in worker (or the shipped one), a project holding one video clip, and
// the controller wired to it as start-up wires it.

#include "common/sessionfixture.h"
#include "common/testfiles.h"
#include "document/params.h"
#include "media/mediafixtures.h"
#include "media/mediastore.h"
#include "platform/childprocess.h"
#include "platform/diagnostics.h"
#include "studio/project.h"
#include "studio/trackingservices.h"
#include "tracking/trackingcontroller.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointF>
#include <QProcess>
#include <QRectF>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace trackingtest {

inline QString standInWorker()
{
    return qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + QStringLiteral("/tracking/standins/worker.py");
}

// The engine folder the build installs: Debian's interpreter linked as
// "bin/python3" and the shipped "worker.py".
inline QString shippedEngine()
{
    return qEnvironmentVariable("STUDIO_TEST_BINARY_DIR") + QStringLiteral("/tracking");
}

// The controller's set-up that names the shipped engine.
inline Studio::TrackingSetup shippedSetup()
{
    Studio::TrackingSetup setup;
    setup.engineFolder = shippedEngine();
    return setup;
}

// An engine folder in folder: the interpreter link, the stand-in worker and
// empty model files of these names.
inline QString makeEngine(const QTemporaryDir& folder, const QStringList& models = {})
{
    const QString root = folder.filePath(QStringLiteral("engine"));
    QDir().mkpath(root + QStringLiteral("/bin"));
    QFile::link(QStringLiteral("/usr/bin/python3"), root + QStringLiteral("/bin/python3"));
    QFile::link(standInWorker(), root + QStringLiteral("/worker.py"));
    for (const QString& model : models)
        fixtures::writeAll(root + u'/' + model, QByteArray());
    return root;
}

// Every model file the engine folder may hold.
inline QStringList everyModel()
{
    return {"lama-directml.onnx", "yolo26m-seg.onnx", "rfdetr-seg-nano.onnx", "rfdetr-seg-medium.onnx",
            "rfdetr-seg-large.onnx"};
}

// A stand-in engine folder of its own holding these model files, and the
// controller's set-up that names it.
struct StandInEngine {
    explicit StandInEngine(const QStringList& models = {}) { setup.engineFolder = makeEngine(folder, models); }
    QString path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    Studio::TrackingSetup setup;
};

// While it lives, the stand-in follows this plan. It always records what it
// saw into "record.json" of the plan's folder; "grandchild" and "gate", given
// as true, become files of that folder too.
class Plan
{
public:
    explicit Plan(QJsonObject plan = {})
    {
        plan["record"] = file(QStringLiteral("record.json"));
        for (const char* key : {"grandchild", "gate"}) {
            if (plan.contains(QLatin1String(key)))
                plan[QLatin1String(key)] = file(QLatin1String(key));
        }
        fixtures::writeAll(folder.filePath(QStringLiteral("plan.json")), QJsonDocument(plan).toJson());
        qputenv("STUDIO_TRACKING_PLAN", folder.filePath(QStringLiteral("plan.json")).toLocal8Bit());
    }
    ~Plan() { qunsetenv("STUDIO_TRACKING_PLAN"); }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    QString file(const QString& name) const { return folder.filePath(name); }
    // What the stand-in recorded: "argv", "cwd", "isolated", "path", "request", "requestText".
    QJsonObject record() const
    {
        return QJsonDocument::fromJson(fixtures::readAll(file(QStringLiteral("record.json")))).object();
    }
    QJsonObject request() const { return record().value(QStringLiteral("request")).toObject(); }

private:
    QTemporaryDir folder;
};

// Diagnostics records reported while an instance lives, as "code|detail".
class Diagnostics
{
public:
    Diagnostics()
    {
        lines().clear();
        Studio::platform::setDiagnosticsSink(&Diagnostics::record);
    }
    ~Diagnostics() { Studio::platform::setDiagnosticsSink(nullptr); }
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;

    static QStringList& lines()
    {
        static QStringList list;
        return list;
    }

private:
    static void record(const QString& stage, const QString& kind, const QString& code, const QString& detail, int)
    {
        lines() << stage + u'|' + kind + u'|' + code + u'|' + detail;
    }
};

// While it lives, the model library is a folder of its own; add() registers
// a model with a good digest unless told otherwise.
class ModelLibrary
{
public:
    ModelLibrary() { qputenv("VORNHELM_MODEL_LIBRARY", folder.path().toLocal8Bit()); }
    ~ModelLibrary() { qunsetenv("VORNHELM_MODEL_LIBRARY"); }
    ModelLibrary(const ModelLibrary&) = delete;
    ModelLibrary& operator=(const ModelLibrary&) = delete;

    // The model's reference, "custom:" and its id.
    QString add(const QString& id, const QString& architecture, const QStringList& labels, bool goodDigest = true,
                const QByteArray& network = QByteArrayLiteral("a network"))
    {
        const QString dir = folder.filePath(id);
        QDir().mkpath(dir);
        fixtures::writeAll(dir + QStringLiteral("/model.onnx"), network);
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(network, QCryptographicHash::Sha256).toHex());
        const QJsonObject manifest{{"format", "vornhelm-model/1"},
                                   {"architecture", architecture},
                                   {"file", "model.onnx"},
                                   {"labels", QJsonArray::fromStringList(labels)},
                                   {"input_size", 640},
                                   {"sha256", goodDigest ? digest : digest.toUpper()},
                                   {"name", "ロゴ"}};
        fixtures::writeAll(dir + QStringLiteral("/model.json"), QJsonDocument(manifest).toJson());
        return QStringLiteral("custom:") + id;
    }

private:
    QTemporaryDir folder;
};

// The top-level keys of an indented request file, in their written order.
inline QStringList writtenKeys(const QString& text)
{
    QStringList keys;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(QLatin1String("    \"")))
            keys << line.mid(5, line.indexOf(u'"', 5) - 5);
    }
    return keys;
}

inline QJsonObject videoAsset(const QString& path, double seconds, int width = 640, int height = 360)
{
    return QJsonObject{{"id", "asset-1"}, {"type", "video"}, {"name", "source.mp4"}, {"path", path},
                       {"width", width},   {"height", height}, {"duration", seconds}, {"fps", 30},
                       {"hasAudio", false}};
}

// A project on the default document at fpsNumerator / fpsDenominator holding
// one video clip "v1" of the asset, and the controller as start-up makes it.
struct Rig {
    explicit Rig(const Studio::TrackingSetup& setup, const QJsonObject& asset = videoAsset({}, 20), int start = 0,
                 int duration = 300, int fpsNumerator = 30, int fpsDenominator = 1)
        : project(std::make_shared<Studio::MediaStore>())
        , controller(&project.editSession(), setup)
    {
        controller.setServices(Studio::trackingServices(project));
        QJsonObject document = Studio::defaultDocument();
        document["fpsNumerator"] = fpsNumerator;
        document["fpsDenominator"] = fpsDenominator;
        QJsonObject clip = project.editSession().newClip(QStringLiteral("video"));
        clip["id"] = "v1";
        clip["name"] = "v1";
        clip["assetId"] = asset.value("id");
        clip["track"] = 0;
        clip["start"] = start;
        clip["duration"] = duration;
        QJsonObject compositions = document.value("compositions").toObject();
        QJsonObject main = compositions.value("main").toObject();
        main["clips"] = QJsonArray{clip};
        main["duration"] = start + duration;
        compositions["main"] = main;
        document["compositions"] = compositions;
        document["assets"] = QJsonArray{asset};
        fixtures::setDocument(project.editSession(), document);
    }

    Studio::EditSession& session() { return project.editSession(); }
    QString message() const { return project.editSession().message(); }

    // Waits for the run to end; false when it did not within ms.
    bool waitIdle(int ms = 20000)
    {
        return QTest::qWaitFor([this] { return !controller.busy(); }, ms);
    }

    Studio::Project project;
    Studio::TrackingController controller;
};

inline QVariantList wholePicture()
{
    return {0, 0, 1, 1};
}

// A photograph with one face (opencv-doc's sample: 548 × 342, the face 37
// pixels wide with its top-left corner at 227, 94).
inline QString facePhoto()
{
    return QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");
}
constexpr double kFaceLeft = 227;
constexpr double kFaceTop = 94;
constexpr double kFaceSide = 37;
constexpr double kPhotoWidth = 548;

// Where the photograph's top-left corner is at second t of a moving face video.
inline QPointF photoAt(double t)
{
    return {20 + 80 * t, 40 + 20 * t};
}

// A grey width × height video at 30 frames/s: the photograph moving right
// and down (photoAt), gone from second hiddenFrom to hiddenTo when given; or
// with two faces two copies of it side by side, still, at 20, 10.
inline bool makeFaceVideo(const QString& path, double seconds, int width, int height, bool twoFaces = false,
                          double hiddenFrom = -1, double hiddenTo = -1)
{
    const QString overlay =
        twoFaces ? QStringLiteral("[1]split[a][b];[a][b]hstack[p];[0][p]overlay=x=20:y=10:shortest=1")
                 : QStringLiteral("[0][1]overlay=x='20+t*80':y='40+t*20':shortest=1:enable='not(between(t,%1,%2))'")
                       .arg(hiddenFrom)
                       .arg(hiddenTo);
    return MediaFixtures::run({"-f", "lavfi", "-i",
                               QStringLiteral("color=c=0x404850:s=%1x%2:r=30:d=%3").arg(width).arg(height).arg(seconds),
                               "-loop", "1", "-framerate", "30", "-i", facePhoto(), "-filter_complex", overlay,
                               "-c:v", "libx264", "-pix_fmt", "yuv420p", path})
        .isEmpty();
}

// A tiny ONNX detection network (built with python3-onnx) that always finds
// one box, centre and size in its 640-pixel input, sure of class 1 of two,
// written in the layout "channels" ([1, 6, N]), "rows" ([1, N, 7]) or
// "corners" ([1, N, 6]).
inline QByteArray fixedDetector(const QString& folder, const QString& layout, const QRectF& box)
{
    const QString path = folder + QStringLiteral("/detector.onnx");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + QStringLiteral("/tracking/models/fixeddetector.py"),
                  path, layout, "640", "2", QString::number(box.center().x()), QString::number(box.center().y()),
                  QString::number(box.width()), QString::number(box.height()), "1"});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return fixtures::readAll(path);
}

} // namespace trackingtest
