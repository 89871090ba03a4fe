/*
 * Holds the object that QML knows as "studio" to a fixed interface, and checks what its calls and
 * properties do. Hand-kept tables list signals, properties and invokables in declaration order,
 * and three tests walk the meta-object beside them, index by index; the invokables are found by
 * counting past the signals, so those must come first. The other tests get a fresh project and QML
 * engine each time, run a short script or a direct call, and look for the effect in the session,
 * the emitted signals, written files or recorded process calls.
 */
#include "common/sessionfixture.h"
#include "document/limits.h"
#include "studio/project.h"
#include "project/projectfixtures.h"
#include "project/workflowfolder.h"
#include "tasks/taskfixtures.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace Studio;

namespace {

// The published interface of "studio", in the order QML sees it.
const char* const kSignals[] = {
    "workflowChanged",  "changed",          "selectionChanged", "frameChanged",
    "playingChanged",   "messageChanged",   "exportChanged",    "gpuChanged",
    "separateAudioChanged", "timelineViewMinutesChanged", "waveformChanged", "audioLevelChanged",
    "textTemplatesChanged", "pluginsChanged",
};

// One expected property. An empty notify means that the property must have no notify signal at
// all, not that the signal is left unchecked.
struct PropertyRow {
    const char* name;
    const char* type;
    const char* access; // "R", "RW" or "R, C"
    const char* notify;
};

// The position in this table is part of the check: row i is compared with the i-th property that
// Project itself declares, so a new property needs its row at the same place. Types are spelled as
// the meta-object reports them, namespace included, as in "Studio::AudioMonitor*". The constant
// properties are the ones without a notify signal.
const PropertyRow kProperties[] = {
    {"safety", "QObject*", "R, C", ""},
    {"preferences", "QObject*", "R, C", ""},
    {"audioDelivery", "QVariantMap", "R", "changed"},
    {"dropFrameTimecode", "bool", "RW", "changed"},
    {"supportsDropFrame", "bool", "R", "changed"},
    {"document", "QVariantMap", "R", "changed"},
    {"assets", "QVariantList", "R", "changed"},
    {"clips", "QVariantList", "R", "changed"},
    {"tracks", "QVariantList", "R", "changed"},
    {"compositions", "QVariantList", "R", "changed"},
    {"renderLayers", "QVariantList", "R", "changed"},
    {"layerModel", "QAbstractItemModel*", "R, C", ""},
    {"clipModel", "QAbstractItemModel*", "R, C", ""},
    {"selected", "QVariantMap", "R", "selectionChanged"},
    {"selectedId", "QString", "RW", "selectionChanged"},
    {"currentComposition", "QString", "R", "changed"},
    {"projectName", "QString", "R", "changed"},
    {"filePath", "QString", "R", "changed"},
    {"dirty", "bool", "R", "changed"},
    {"revision", "int", "R", "changed"},
    {"frame", "int", "RW", "frameChanged"},
    {"duration", "int", "R", "changed"},
    {"fps", "double", "R", "changed"},
    {"canvasWidth", "int", "R", "changed"},
    {"canvasHeight", "int", "R", "changed"},
    {"playing", "bool", "R", "playingChanged"},
    {"playbackRate", "double", "R", "playingChanged"},
    {"audioMonitor", "Studio::AudioMonitor*", "R, C", ""},
    {"canUndo", "bool", "R", "changed"},
    {"canRedo", "bool", "R", "changed"},
    {"message", "QString", "R", "messageChanged"},
    {"gpuName", "QString", "R", "gpuChanged"},
    {"exporting", "bool", "R", "exportChanged"},
    {"exportProgress", "double", "R", "exportChanged"},
    {"exportStatus", "QString", "R", "exportChanged"},
    {"separateAudio", "bool", "RW", "separateAudioChanged"},
    {"timelineViewMinutes", "int", "RW", "timelineViewMinutesChanged"},
    {"selectedIds", "QStringList", "R", "selectionChanged"},
    {"waveformRevision", "int", "R", "waveformChanged"},
    {"audioLevel", "double", "R", "audioLevelChanged"},
    {"markers", "QVariantList", "R", "changed"},
    {"textTemplates", "QVariantList", "R", "textTemplatesChanged"},
    {"motionTemplates", "QVariantList", "R", "textTemplatesChanged"},
    {"effectPlugins", "QVariantList", "R", "pluginsChanged"},
    {"luts", "QVariantList", "R", "changed"},
    {"exportQueue", "QVariantList", "R", "exportChanged"},
    {"linkedEditing", "bool", "RW", "workflowChanged"},
    {"proxyEnabled", "bool", "RW", "workflowChanged"},
    {"mediaBusy", "bool", "R", "workflowChanged"},
    {"mediaStatus", "QString", "RW", "workflowChanged"},
    {"mediaProgress", "double", "RW", "workflowChanged"},
    {"audioPreparing", "bool", "R", "workflowChanged"},
    {"previewLoudnorm", "bool", "RW", "workflowChanged"},
    {"renderHighPrecision", "bool", "R", "workflowChanged"},
    {"linearBlending", "bool", "RW", "changed"},
    {"motionBlur", "QVariantMap", "R", "changed"},
};

// Each invokable with its parameters as QML names them; "= value" marks a default.
const char* const kInvokables[] = {
    "newProject()",
    "select(QString id)",
    "undo()",
    "redo()",
    "openComposition(QString id)",
    "configure(int width, int height, int fpsNum, int fpsDen)",
    "clearMessage()",
    "notify(QString text)",
    "addKeyframe(QString name, QString easing = \"easeInOut\")",
    "removeKeyframe(QString name, int frame)",
    "setKeyframeCurve(QString name, int frame, double x1, double y1, double x2, double y2)",
    "moveKeyframe(QString name, int frame, int toFrame, double value)",
    "updateKeyframe(QString name, int frame, double value, QString easing)",
    "evaluated(QString name) -> double",
    "load(QString file) -> bool",
    "save(QString file = \"\") -> bool",
    "loadDemo()",
    "saveRecovery() -> bool",
    "recoveries() -> QVariantList",
    "restoreRecovery(QString file) -> bool",
    "discardRecovery(QString file)",
    "timecode(int frame) -> QString",
    "revealFile(QString file)",
    "collectProject(QUrl destination) -> QString",
    "compareVersion(QString file) -> QVariantList",
    "preflight() -> QVariantList",
    "importFiles(QVariantList files)",
    "importCloudFile(QString file, QString cloudId, QString sha) -> QString",
    "importAndPlace(QVariantList files, int track, int frame)",
    "importSubtitles(QString file)",
    "audioDiagnostics() -> QString",
    "copyAudioDiagnostics()",
    "setFrame(int value)",
    "togglePlayback()",
    "stop()",
    "pluginShaderUrl(QString id) -> QString",
    "reloadPlugins()",
    "pluginFolder() -> QString",
    "editInCanvas(QString assetId) -> bool",
    "canvasAvailable() -> bool",
    "reloadAsset(QString assetId) -> bool",
    "toggleSelect(QString id)",
    "selectAll()",
    "moveSelectedBy(int frames)",
    "offsetSelected(double dx, double dy)",
    "setTransition(QString id, QString edge, QString type, double seconds) -> bool",
    "textStyle(QString id) -> QVariantMap",
    "applyTextStyle(QVariantMap style, QString scope) -> bool",
    "saveTextTemplate(QString name) -> bool",
    "removeTextTemplate(QString name)",
    "saveMotionTemplate(QString name) -> bool",
    "insertMotionTemplate(QString name) -> bool",
    "removeMotionTemplate(QString name) -> bool",
    "exportMotionTemplate(QString name, QString file) -> bool",
    "importMotionTemplate(QString file) -> bool",
    "setTextAnimation(QString id, QString inType, QString outType, double seconds) -> bool",
    "addAsset(QString assetId, int track = -1, int at = -1)",
    "removeAsset(QString assetId)",
    "addText()",
    "addShape()",
    "addAdjustmentLayer()",
    "createMulticam(QString sync = \"auto\") -> bool",
    "switchAngle(int angle, bool audioToo = false) -> bool",
    "multicamView() -> QVariantMap",
    "addParticles(QString style)",
    "shuttle(int direction)",
    "placeAssetRange(QString id, double inSeconds, double outSeconds, QString mode) -> bool",
    "rippleTrim(QString id, QString edge, int delta) -> bool",
    "rollEdit(QString id, QString edge, int delta) -> bool",
    "slipClip(QString id, int delta) -> bool",
    "slideClip(QString id, int delta) -> bool",
    "trimToPlayhead(QString edge) -> bool",
    "moveClip(QString id, int start, int track)",
    "trimClip(QString id, int start, int duration, double sourceIn)",
    "splitSelected()",
    "removeSelected(bool ripple = false)",
    "duplicateSelected()",
    "setProperty(QString name, QVariant value)",
    "setClipProperty(QString id, QString name, QVariant value)",
    "setParam(QString name, double value)",
    "setParams(QVariantMap values)",
    "applyPreset(QString preset)",
    "setTrackFlag(int track, QString flag, bool enabled)",
    "setTrackMix(int track, double volume, double pan)",
    "addTrack(bool audio = false)",
    "makeComposition()",
    "addComposition(QString id)",
    "detachAudio(QString id)",
    "addMask(QString id, QString kind, QVariantList points = []) -> bool",
    "setMaskPoints(QString id, int index, QVariantList points) -> bool",
    "addMaskKey(QString id, int index) -> bool",
    "removeMask(QString id, int index) -> bool",
    "setMaskMode(QString id, int index, QString mode) -> bool",
    "linkMaskTrack(QString id, QString sourceId, QString trackId) -> bool",
    "sample(QVariantMap clip, double frame) -> QVariantMap",
    "setClipExpression(QString id, QString parameter, QString source) -> bool",
    "bakeClipExpression(QString id, QString parameter) -> bool",
    "expressionPreview(QString id, QString parameter, QString source) -> QVariantMap",
    "previewTransformEditable(QString mode) -> bool",
    "parentCandidates(QString id) -> QVariantList",
    "setClipParent(QString id, QString parent) -> bool",
    "addTransformController() -> QString",
    "sourceTime(QVariantMap clip, double frame) -> double",
    "timeRemapInfo(QString id) -> QVariantMap",
    "previewTimeRemap(QString id, QVariantList points) -> QVariantMap",
    "setTimeRemap(QString id, QVariantList points) -> bool",
    "seekTimecode(QString text) -> bool",
    "setAudioDelivery(QVariantMap settings) -> bool",
    "setTrackBus(int index, QString bus) -> bool",
    "queueStems(QUrl folder) -> bool",
    "saveLoudnessReport(QVariantMap report, QString destination) -> bool",
    "retryExport(int index, QString destination = \"\") -> bool",
    "exportSubtitles(QString file, int start = -1, int end = -1) -> bool",
    "importLut(QString file) -> QString",
    "colorMatch(QString targetId, QString referenceId) -> bool",
    "clearColorMatch(QString id)",
    "shortPlan(QVariantMap options) -> QVariantMap",
    "createShort(QVariantMap options) -> bool",
    "queueExport(QVariantMap options) -> bool",
    "removeQueuedExport(int index)",
    "clearFinishedExports()",
    "queueShortExport(QVariantMap options, QString name) -> bool",
    "clearMatte(QString id)",
    "setMotionBlur(QVariantMap settings) -> bool",
    "clearRemoval(QString id)",
    "exportInterchange(QString file) -> bool",
    "importInterchange(QString file) -> bool",
    "exportVideo(QString file, QString encoder = \"auto\")",
    "cancelExport()",
    "missingAssets() -> QVariantList",
    "replaceAssetFile(QString id, QString file) -> bool",
    "addAssetRange(QString id, double inSeconds, double outSeconds, int track = -1) -> bool",
    "assetSourceUrl(QString id) -> QUrl",
    "createProxy(QString id) -> bool",
    "cancelMediaTask()",
    "retimeMedia(QString id, QString mode, double from = 1.0, double to = 1.0) -> bool",
    "freezeFrame(QString id) -> bool",
    "stabilizeClip(QString id, int smoothness = 30, QString crop = \"auto\", QString mode = \"smooth\") -> bool",
    "detectScenes(QString id, double threshold = 10.0, QString action = \"split\") -> bool",
    "sceneFrames() -> QVariantList",
    "convertHdr(QString assetId) -> bool",
    "retimeCurve(QString id, QVariantList points) -> bool",
    "searchMedia(QString text) -> QVariantList",
    "analyzeAssetContent(QString assetId) -> bool",
    "analyzeAllAssets() -> int",
    "requestMatte(QString id) -> QString",
    "trackingSource(QString id) -> QVariantMap",
    "motionTracks() -> QVariantList",
    "followMotion(QString target, QString source, QString track, double offsetX, double offsetY, double anchor, "
    "int smoothing, bool hold) -> bool",
    "detachMotion(QString target)",
    "privacyRegions(QVariantMap clip, double frame) -> QVariantList",
    "setPrivacy(QString id, QVariantList regions) -> bool",
    "captionRows(QString language) -> QVariantList",
    "updateCaption(QString id, QString language, QString text, QString speaker, int start, int duration) -> bool",
    "setCaptionLanguage(QString language) -> bool",
    "styleCaptions(QVariantMap style) -> bool",
    "exportCaptionLanguage(QUrl file, QString language, QString format) -> bool",
    "silencePreview(QString id, double thresholdDb, double minSilence, double padding) -> QVariantMap",
    "removeSilence(QString id, double thresholdDb, double minSilence, double padding, bool rippleAll) -> bool",
    "cutRanges(QString id, QVariantList ranges, bool rippleAll) -> bool",
    "setTranscript(QString assetId, QVariantList segments) -> bool",
    "transcriptView() -> QVariantMap",
    "cutTranscriptRows(QVariantList rows) -> bool",
    "moveTranscriptRow(int row, int direction) -> bool",
    "importTranscriptSrt(QString file)",
    "captionsFromTranscript(QString style = \"normal\") -> int",
    "addMarker(int frame, QString label = \"\")",
    "removeMarkers(QString kind)",
    "detectBeats(QString id) -> int",
    "setTrackRole(int track, QString role)",
    "trimSourceRange(QVariantMap clip, double wantedStart) -> QVariantMap",
    "sourceRange(QVariantMap clip) -> QVariantList",
    "dialogFolder(QString kind, QUrl preferred = QUrl()) -> QUrl",
    "rememberDialogFolder(QString kind, QUrl choice, bool isFolder = false)",
    "layerTime(QVariantMap layer, double frame) -> QVariantMap",
    "timeRemapSeconds(QVariantList points, double frame) -> double",
};

// Records the project's signals in the order they arrive.
class SignalLog : public QObject
{
public:
    // Connects to seven of the fourteen signals. An empty log therefore says nothing about the
    // others, such as exportChanged or waveformChanged.
    explicit SignalLog(Project& project)
    {
        // One pointer type fits each entry because the signals take no parameters, which
        // signalsInOrder() checks.
        const std::pair<void (Project::*)(), const char*> all[] = {
            {&Project::workflowChanged, "workflowChanged"},
            {&Project::changed, "changed"},
            {&Project::selectionChanged, "selectionChanged"},
            {&Project::frameChanged, "frameChanged"},
            {&Project::playingChanged, "playingChanged"},
            {&Project::messageChanged, "messageChanged"},
            {&Project::pluginsChanged, "pluginsChanged"},
        };
        for (const auto& [signal, name] : all) {
            const QString label = QString::fromLatin1(name);
            // The log is the context object of the connection, so Qt drops the connection when the
            // log goes out of scope before the project does. label is captured by value because it
            // ends with the loop pass.
            connect(&project, signal, this, [this, label] { names.append(label); });
        }
    }
    QStringList names;
};

// Catches what would go to the desktop's file manager.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices finds this by the name "open" given to setUrlHandler(), so it has to stay a
    // slot with a single QUrl parameter in a class with Q_OBJECT.
    void open(const QUrl& url) { urls.append(url); }
};

// One line of kInvokables taken apart. types and names run in parallel, and defaults says how many
// parameters at the end may be left out.
struct Invokable {
    QByteArray name;
    QByteArray returnType;
    QList<QByteArray> types;
    QList<QByteArray> names;
    int defaults = 0;
};

// Turns a table line into expected meta-object data. "save(QString file = "") -> bool" gives the
// name save, return type bool, types {QString}, names {file} and one default. The text after " = "
// is counted but not kept, so the values of the defaults have to be tested by their effect. A line
// that does not fit the pattern comes back with an empty name, which the caller reports.
Invokable parseInvokable(const QString& line)
{
    // The parameter group is greedy and runs to the last closing bracket, so a default such as
    // QUrl() stays whole inside it. The return type is a single word: a pointer or template type
    // would not match.
    static const QRegularExpression pattern(QStringLiteral("^(\\w+)\\((.*)\\)(?: -> (\\w+))?$"));
    const QRegularExpressionMatch match = pattern.match(line);
    Invokable result;
    if (!match.hasMatch())
        return result;
    result.name = match.captured(1).toLatin1();
    // A line without an arrow stands for a function returning void, which is also what the
    // meta-object reports as type name.
    result.returnType = match.captured(3).isEmpty() ? QByteArray("void") : match.captured(3).toLatin1();
    const QString params = match.captured(2);
    // Splitting an empty string gives one empty entry, which would be taken for a parameter
    // without type or name.
    if (params.isEmpty())
        return result;
    // The separator is a comma and a space, so a default value in the table must not contain that
    // pair.
    for (const QString& param : params.split(QStringLiteral(", "))) {
        const QString declaration = param.section(QStringLiteral(" = "), 0, 0);
        if (param.contains(QStringLiteral(" = ")))
            ++result.defaults;
        result.types.append(declaration.section(QLatin1Char(' '), 0, 0).toLatin1());
        result.names.append(declaration.section(QLatin1Char(' '), 1, 1).toLatin1());
    }
    return result;
}

} // namespace

class TestInterface : public QObject
{
    Q_OBJECT

    std::unique_ptr<Project> project;
    // The engine's root context holds a plain pointer to the project. Declared after it, the
    // engine is also destroyed before it when cleanup() has not run.
    std::unique_ptr<QQmlEngine> engine;

    // Evaluates a snippet of QML script against "studio" and returns its value.
    QVariant evaluate(const QString& script)
    {
        // The snippet is a single expression. Several calls can be joined with the comma operator,
        // and then the value of the last one is returned.
        QQmlExpression expression(engine->rootContext(), nullptr, script);
        const QVariant result = expression.evaluate();
        // QVERIFY2 leaves the enclosing function with a plain return, which does not compile in a
        // function that returns a QVariant. The lambda gives it a void function to leave: the
        // failure is recorded and evaluate() still returns its result.
        [&] { QVERIFY2(!expression.hasError(), qPrintable(expression.error().toString())); }();
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixtures::setIdentity();
    }
    void init()
    {
        // A new project for each test and each data row keeps the revision, undo entries and
        // switches of one from reaching the next. Checks such as revision 1 after one edit depend
        // on this.
        project = fixtures::newProject();
        engine = std::make_unique<QQmlEngine>();
        engine->rootContext()->setContextProperty(QStringLiteral("studio"), project.get());
    }
    void cleanup()
    {
        // The engine goes first because its context still refers to the project.
        engine.reset();
        project.reset();
    }

    void signalsInOrder()
    {
        const QMetaObject& meta = Project::staticMetaObject;
        QStringList seen;
        int firstOther = -1;
        // Starting at methodOffset() skips what QObject contributes, so just the methods declared
        // by Project itself are compared.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() == QMetaMethod::Signal) {
                QCOMPARE(method.parameterCount(), 0);
                seen.append(QString::fromLatin1(method.name()));
            } else if (firstOther < 0) {
                firstOther = i;
            }
        }
        QStringList expected;
        for (const char* name : kSignals)
            expected.append(QString::fromLatin1(name));
        QCOMPARE(seen, expected);
        // The names alone would not show a signal placed among the other methods. With 14 signals
        // the first other method must sit exactly 14 places after the offset, the index from which
        // invokablesInOrderWithEveryDefaultForm() starts reading.
        QCOMPARE(firstOther, meta.methodOffset() + int(std::size(kSignals)));
    }

    void propertiesInOrder()
    {
        const QMetaObject& meta = Project::staticMetaObject;
        // Checked before the loop, so that each index below is in range and a property added at
        // the end is noticed too.
        QCOMPARE(meta.propertyCount() - meta.propertyOffset(), int(std::size(kProperties)));
        for (int i = 0; i < int(std::size(kProperties)); ++i) {
            const PropertyRow& row = kProperties[i];
            const QMetaProperty property = meta.property(meta.propertyOffset() + i);
            // Qt's failure text would show just the condition, so the index and name are passed
            // along to tell which row broke.
            const QByteArray where = QByteArray::number(i) + " " + row.name;
            QVERIFY2(qstrcmp(property.name(), row.name) == 0, where.constData());
            QVERIFY2(qstrcmp(property.typeName(), row.type) == 0, (where + ": " + property.typeName()).constData());
            // An invalid meta type would mean that Qt does not know the property's type and could
            // not carry its value in a QVariant.
            QVERIFY2(property.metaType().isValid(), where.constData());
            const QByteArray access(row.access);
            QVERIFY2(property.isReadable(), where.constData());
            // Both read forms, "R" and "R, C", must refuse writing; the constant flag is then
            // checked on its own by looking for the C.
            QVERIFY2(property.isWritable() == (access == "RW"), where.constData());
            QVERIFY2(property.isConstant() == access.contains('C'), where.constData());
            // Tests the first character: for an empty string that is the terminating zero.
            if (*row.notify) {
                QVERIFY2(property.hasNotifySignal(), where.constData());
                QVERIFY2(property.notifySignal().name() == row.notify, where.constData());
            } else {
                QVERIFY2(!property.hasNotifySignal(), where.constData());
            }
        }
    }

    void invokablesInOrderWithEveryDefaultForm()
    {
        const QMetaObject& meta = Project::staticMetaObject;
        // index runs through the meta-object by itself and is not looked up by name. One missing
        // or extra method therefore shows at the first line where the two orders part.
        int index = meta.methodOffset() + int(std::size(kSignals));
        int forms = 0;
        for (const char* line : kInvokables) {
            const Invokable expected = parseInvokable(QString::fromUtf8(line));
            QVERIFY2(!expected.name.isEmpty(), line);
            // The full form first, then one form less for each default.
            for (int dropped = 0; dropped <= expected.defaults; ++dropped) {
                QVERIFY2(index < meta.methodCount(), line);
                const QMetaMethod method = meta.method(index++);
                ++forms;
                const int count = int(expected.types.size()) - dropped;
                const QByteArray where = QByteArray(line) + " with " + QByteArray::number(count) + " arguments, got "
                                         + method.methodSignature();
                QVERIFY2(method.methodType() == QMetaMethod::Method, where.constData());
                QVERIFY2(method.access() == QMetaMethod::Public, where.constData());
                QVERIFY2(method.name() == expected.name, where.constData());
                QVERIFY2(qstrcmp(method.typeName(), expected.returnType.constData()) == 0, where.constData());
                // Dropping arguments from the end leaves the first count types and names, so each
                // shorter form must be a prefix of the full one.
                QVERIFY2(method.parameterTypes() == expected.types.mid(0, count), where.constData());
                QVERIFY2(method.parameterNames() == expected.names.mid(0, count), where.constData());
                // Qt marks the shorter forms as cloned and leaves the full form unmarked. This
                // tells a default argument from a separately written overload with the same
                // parameters.
                QVERIFY2(bool(method.attributes() & QMetaMethod::Cloned) == (dropped > 0), where.constData());
            }
        }
        // The totals guard the table itself. 176 functions with 25 default arguments between them
        // give 176 + 25 = 201 forms; adding a function or a default means changing these numbers
        // as well.
        QCOMPARE(int(std::size(kInvokables)), 176);
        QCOMPARE(forms, 201);
        // Nothing may be left after the last line, so a new invokable without a table entry fails
        // here.
        QCOMPARE(index, meta.methodCount());
    }

    // What the operations QML calls with fewer arguments do with the
    // defaults: the subtitle range, the caption style and the marker label.
    void qmlGetsTheDefaults_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("seen");
        // The caption writer gets 0 and the composition's length for -1 and -1.
        QTest::newRow("exportSubtitles, both") << "studio.exportSubtitles('DIR/x.srt')"
                                               << "00:00:00,000 --> 00:00:10,000";
        // Cue times count from the start of the range. Leaving out frames 0 to 4 of 300 keeps 295
        // frames, and 295 / 30 is 9.833 s.
        QTest::newRow("exportSubtitles, end") << "studio.exportSubtitles('DIR/x.srt', 5)"
                                              << "00:00:00,000 --> 00:00:09,833";
        QTest::newRow("captionsFromTranscript") << "studio.captionsFromTranscript()"
                                                << "1 caption, karaoke false, animated false";
        QTest::newRow("addMarker") << "studio.addMarker(12)" << "12 marker \"\"";
    }
    void qmlGetsTheDefaults()
    {
        QFETCH(QString, script);
        QFETCH(QString, seen);
        QTemporaryDir folder;
        EditSession& session = project->editSession();
        fixtures::setDocumentKey(session, "assets",
                                 QJsonArray{QJsonObject{{"id", "a1"}, {"type", "audio"}, {"name", "talk.wav"},
                                                        {"path", folder.filePath("talk.wav")}, {"duration", 10},
                                                        {"hasAudio", false}}});
        QJsonObject sound = session.newClip("audio");
        sound["id"] = "c1";
        sound["assetId"] = "a1";
        sound["start"] = 0;
        sound["duration"] = 300;
        sound["track"] = 3;
        QJsonObject composition = session.composition();
        composition["clips"] = QJsonArray{sound};
        fixtures::storeComposition(session, composition);
        session.select("c1");
        // The sentence carries words, the material for a karaoke caption. That the caption still
        // comes out without the karaoke key shows that the default style was used.
        QVERIFY(project->setTranscript(
            "a1", {QVariantMap{{"start", 0.0}, {"end", 2.0}, {"text", QStringLiteral("一文です")},
                               {"words", QVariantList{QVariantMap{{"start", 0.0}, {"end", 1.0}, {"text", "一文"}},
                                                      QVariantMap{{"start", 1.0}, {"end", 2.0}, {"text", "です"}}}}}}));
        // This clip is the subtitle export's cue: 300 frames at 30 frames a second give the 10
        // seconds that the first row expects.
        QVERIFY(fixtures::addClips(*project, {fixtures::textClip(*project, "title", 0, 300)}));
        // Counted after the title has been added, so the later difference contains just the
        // captions made by the script.
        const int before = int(session.composition().value("clips").toArray().size());

        // The folder goes in as a file URL in text form, while the result is read back through the
        // plain path. The export therefore has to accept a URL where its parameter is a QString.
        // Rows without DIR are left as they are.
        evaluate(QString(script).replace("DIR", QUrl::fromLocalFile(folder.path()).toString()));
        QString shown;
        if (script.contains("exportSubtitles")) {
            QFile file(folder.filePath("x.srt"));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(project->messageText()));
            // In an SRT file the cue's number is on the first line and its times are on the
            // second, which is index 1.
            shown = QString::fromUtf8(file.readAll()).section(u'\n', 1, 1);
        } else if (script.contains("captions")) {
            const QJsonArray clips = session.composition().value("clips").toArray();
            // The caption is expected at the end of the clip list, behind the audio clip and the
            // title.
            const QJsonObject last = clips.last().toObject();
            shown = QStringLiteral("%1 caption, karaoke %2, animated %3")
                        .arg(clips.size() - before)
                        .arg(last.contains("karaoke") ? "true" : "false", last.contains("textAnimation") ? "true" : "false");
        } else {
            // value(0) on an empty list gives an invalid variant, so a missing marker shows as a
            // wrong text in the comparison and not as a crash.
            const QVariantMap marker = project->markers().value(0).toMap();
            shown = QStringLiteral("%1 %2 \"%3\"")
                        .arg(marker.value("frame").toInt())
                        .arg(marker.value("kind").toString(), marker.value("label").toString());
        }
        QCOMPARE(shown, seen);
    }

    // The media tasks QML calls with fewer arguments, seen by what they start:
    // the ramp's output length (from its speeds) and the stabilisation request.
    void qmlMediaTasksGetTheDefaults_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("seen");
        // The clip is 60 frames long, which is 2 s. From speed 1 to 1 the length stays 2 s. From 2
        // to the default 1 the mean speed is 1.5, and 2 / 1.5 is 1.333333333 s.
        QTest::newRow("retimeMedia, both") << "studio.retimeMedia('c1', 'ramp')" << "ramp to 2.000000000 s";
        QTest::newRow("retimeMedia, to") << "studio.retimeMedia('c1', 'ramp', 2)" << "ramp to 1.333333333 s";
        QTest::newRow("stabilizeClip, all") << "studio.stabilizeClip('c1')" << "stabilise 30 auto smooth";
        // Giving two of the three optional values shows that these are passed on and that the last
        // one alone falls back to "smooth".
        QTest::newRow("stabilizeClip, mode") << "studio.stabilizeClip('c1', 10, 'none')" << "stabilise 10 none smooth";
    }
    void qmlMediaTasksGetTheDefaults()
    {
        QFETCH(QString, script);
        QFETCH(QString, seen);
        QTemporaryDir folder;
        const QString source = folder.filePath("source.mp4");
        // The source has to exist as a file, but its content does not matter here, because the
        // test checks the command or request that is recorded and not a converted result.
        QVERIFY(fixtures::writeAll(source, "not media"));
        EditSession& session = project->editSession();
        fixtures::setDocumentKey(session, "assets",
                                 QJsonArray{QJsonObject{{"id", "a1"}, {"type", "video"}, {"name", "source.mp4"},
                                                        {"path", source}, {"duration", 10}, {"fps", 30},
                                                        {"hasAudio", false}}});
        QJsonObject clip = session.newClip("video");
        clip["id"] = "c1";
        clip["assetId"] = "a1";
        clip["start"] = 0;
        clip["duration"] = 60;
        QJsonObject composition = session.composition();
        composition["clips"] = QJsonArray{clip};
        fixtures::storeComposition(session, composition);

        const QString runs = folder.filePath("runs");
        // The search path and the variables must be in place before the script runs, since a child
        // process takes its environment when it starts. Both record variables name the same file,
        // which is read below in the form that fits the task.
        taskfixtures::SearchPath path(taskfixtures::standInBin());
        taskfixtures::Variable ffmpeg("FFMPEG_STANDIN_RECORD", runs);
        taskfixtures::Variable runtime("STUDIO_TRACKING_RUNTIME", taskfixtures::standInRuntime());
        taskfixtures::Variable requests("RUNTIME_STANDIN_RECORD", runs);
        taskfixtures::Variable play("RUNTIME_STANDIN_PLAY", "fail");
        evaluate(script);
        // The media task finishes through the event loop, so the test has to keep it running while
        // waiting. Reading the record earlier could find it empty.
        QTRY_VERIFY_WITH_TIMEOUT(!project->mediaBusy(), 30000);
        QString shown;
        if (script.contains("retime")) {
            const QList<QStringList> passes = taskfixtures::recorded(runs);
            // Exactly one pass is expected. It also makes first() valid in the next step, because
            // a failed comparison leaves the test here.
            QCOMPARE(passes.size(), 1);
            // The ramp's output length is the second argument from the end of the recorded
            // command, written with nine decimals.
            shown = "ramp to " + passes.first().at(passes.first().size() - 2) + " s";
        } else {
            // The request is what counts, not the outcome: the values QML left out must already be
            // filled in when it is recorded. Without a record, value(0) yields an empty object and
            // the comparison fails.
            const QJsonObject request = fixtures::jsonLines(runs).value(0).value("request").toObject();
            shown = QStringLiteral("stabilise %1 %2 %3")
                        .arg(request.value("smoothness").toInt())
                        .arg(request.value("crop").toString(), request.value("mode").toString());
        }
        QCOMPARE(shown, seen);
    }

    void qmlExportVideoUsesTheAutomaticEncoder()
    {
        // The job fails at once (the worker says nothing); its request stays.
        QTemporaryDir folder;
        project->exportJobs().setWorkerProgram(QStringLiteral("/bin/true"));
        // The file name has no extension. The queue entry checked below shows that .mp4 is added
        // to it.
        evaluate(QStringLiteral("studio.exportVideo('%1')").arg(folder.filePath("out")));
        QTRY_VERIFY(!project->exporting());
        const QVariantList queue = project->exportQueue();
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.at(0).toMap().value("output").toString(), folder.filePath("out.mp4"));
        // Sorting by time puts the newest folder first, so first() is this export's job even if
        // the jobs folder holds older ones.
        const QFileInfoList jobs =
            QDir(workflowFolder() + "/jobs").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
        QVERIFY(!jobs.isEmpty());
        QFile request(jobs.first().filePath() + "/request.json");
        QVERIFY(request.open(QIODevice::ReadOnly));
        // The stored request shows the encoder as it was asked for, before a worker could settle
        // on a particular one.
        QCOMPARE(QJsonDocument::fromJson(request.readAll()).object().value("encoder").toString(), QString("auto"));
    }

    // The timeline commands QML calls with fewer arguments, seen by what they do.
    void qmlTimelineCommandsGetTheDefaults()
    {
        EditSession& session = project->editSession();
        fixtures::setDocumentKey(session, "assets",
                                 QJsonArray{QJsonObject{{"id", "a1"}, {"type", "image"}, {"name", "a1.png"}}});
        // A playhead away from 0 is needed to see the default position: -1 must mean the current
        // frame, here 12, and not the start of the timeline. The default track of -1 ends up as
        // track 0.
        session.setFrame(12);
        evaluate("studio.addAsset('a1')");
        QJsonObject placed = session.selectedClip();
        QCOMPARE(placed.value("track").toInt(), 0);
        QCOMPARE(placed.value("start").toInt(), 12);
        // Giving the track alone must leave the position at its default, so the start is again the
        // playhead's frame.
        evaluate("studio.addAsset('a1', 2)");
        placed = session.selectedClip();
        QCOMPARE(placed.value("track").toInt(), 2);
        QCOMPARE(placed.value("start").toInt(), 12);

        // The parameter left out is audio = false, so the new last track has to be a video track.
        evaluate("studio.addTrack()");
        QCOMPARE(session.composition().value("tracks").toArray().last().toObject().value("type").toString(),
                 QString("video"));

        // Without ripple the later clip on the track keeps its place.
        QJsonObject later = placed;
        later["id"] = "later";
        later["start"] = 400;
        QJsonObject comp = session.composition();
        QJsonArray clips = comp.value("clips").toArray();
        clips.append(later);
        comp["clips"] = clips;
        fixtures::storeComposition(session, comp);
        // The selection has to change first, because removeSelected() takes no id and works on
        // whatever is selected.
        evaluate("studio.select('" + placed.value("id").toString() + "'), studio.removeSelected()");
        QCOMPARE(fixtures::clipById(session, "later").value("start").toInt(), 400);

        evaluate("studio.select('later'), studio.setProperty('color', '#ff0000')");
        QCOMPARE(fixtures::clipById(session, "later").value("color").toString(), QString("#ff0000"));

        // Moves the playhead behind the clip at frame 400 before the next placement.
        session.setFrame(600);
        QVERIFY(evaluate("studio.addAssetRange('a1', 1.5, 3)").toBool());
        placed = session.selectedClip();
        QCOMPARE(placed.value("track").toInt(), 0);
        // The range from 1.5 to 3 s is 1.5 s long, which makes 45 frames at 30 frames a second.
        QCOMPARE(placed.value("duration").toInt(), 45);
    }

    // Multicam from QML: by sound with placement to fall back on, and a
    // switch of the picture alone.
    void qmlMulticamGetsTheDefaults()
    {
        EditSession& session = project->editSession();
        fixtures::setDocumentKey(session, "assets",
                                 QJsonArray{QJsonObject{{"id", "v1"}, {"type", "video"}, {"name", "v1.mp4"},
                                                        {"path", "/nowhere/v1.mp4"}, {"duration", 10}}});
        QJsonObject comp = session.composition();
        QJsonArray clips;
        // Two angles of the same asset on tracks 0 and 1, starting at frames 0 and 30. Their
        // asset's file does not exist, so there is no sound to line them up by.
        for (int i = 0; i < 2; ++i) {
            QJsonObject angle = session.newClip("video");
            angle["id"] = QString("c%1").arg(i);
            angle["assetId"] = "v1";
            angle["track"] = i;
            angle["start"] = 30 * i;
            clips.append(angle);
        }
        comp["clips"] = clips;
        fixtures::storeComposition(session, comp);
        // select() starts a new selection and toggleSelect() adds to it. createMulticam() takes no
        // ids, so both clips have to be selected before it is called.
        evaluate("studio.select('c0'), studio.toggleSelect('c1')");
        QVERIFY(evaluate("studio.createMulticam()").toBool());
        // The message has to name the placement as what the angles were lined up by. Success alone
        // would not show that the default sync mode fell back to it.
        QVERIFY(session.message().contains(QStringLiteral("配置位置")));
        session.setFrame(0);
        QVERIFY(evaluate("studio.switchAngle(1)").toBool());
        // Just the picture moves to angle 1. The audio stays on angle 0 because audioToo was left
        // out and is false.
        QCOMPARE(session.selectedClip().value("multicam").toObject(), (QJsonObject{{"angle", 1}, {"audio", 0}}));
    }

    void qmlAddKeyframeUsesTheDefaultEasing()
    {
        QJsonObject comp = project->editSession().composition();
        QJsonObject shape = project->editSession().newClip("shape");
        shape["id"] = "s1";
        comp["clips"] = QJsonArray{shape};
        fixtures::storeComposition(project->editSession(), comp);
        // addKeyframe() names a property but no clip, so the shape has to be selected first. The
        // key is then found in the clip's keyframes under the property's name.
        project->select("s1");
        evaluate("studio.addKeyframe('opacity')");
        const QJsonArray keys = project->editSession().selectedClip().value("keyframes").toObject().value("opacity").toArray();
        QCOMPARE(keys.size(), 1);
        QCOMPARE(keys.at(0).toObject().value("easing").toString(), QString("easeInOut"));
    }

    void deliveryReadersShowDefaults_data()
    {
        QTest::addColumn<QJsonObject>("root");
        QTest::addColumn<QVariantMap>("delivery");
        QTest::addColumn<QVariantMap>("blur");
        // These are the values QML reads when the document says nothing. The other rows are built
        // from copies, so a change of a default is made here once.
        const QVariantMap delivery{{"integrated", -14.0}, {"truePeak", -1.5}, {"range", 11.0},
                                   {"sampleRate", 48000}, {"bits", 16}};
        const QVariantMap blur{{"enabled", false}, {"samples", 8}, {"shutterAngle", 180.0}};
        // The document has neither key, yet both readers must return complete maps.
        QTest::newRow("missing") << QJsonObject{} << delivery << blur;
        QVariantMap loud = delivery;
        loud["integrated"] = -23.0;
        QVariantMap on = blur;
        on["enabled"] = true;
        on["samples"] = 16;
        // Stored settings are laid over the defaults key by key. Just integrated is stored for the
        // sound, so the other four values must still appear, and the shutter angle is filled in
        // the same way.
        QTest::newRow("stored") << QJsonObject{{"audioDelivery", QJsonObject{{"integrated", -23}}},
                                               {"motionBlur", QJsonObject{{"enabled", true}, {"samples", 16}}}}
                                << loud << on;
        // Settings that are not accepted are ignored as a whole: with 99 samples the reader
        // returns the defaults and does not clamp the number.
        QTest::newRow("unparsable blur") << QJsonObject{{"motionBlur", QJsonObject{{"samples", 99}}}} << delivery
                                         << blur;
    }
    void deliveryReadersShowDefaults()
    {
        QFETCH(QJsonObject, root);
        QFETCH(QVariantMap, delivery);
        QFETCH(QVariantMap, blur);
        // Both readers run for each row, even when it stores just one of the two keys, so a row
        // also shows that one setting leaves the other alone.
        for (auto it = root.begin(); it != root.end(); ++it)
            fixtures::setDocumentKey(project->editSession(), it.key(), it.value());
        const QVariantMap gotDelivery = project->property("audioDelivery").toMap();
        const QVariantMap gotBlur = project->property("motionBlur").toMap();
        // The key lists are compared first, because the loop below looks up the expected keys and
        // would miss an extra one.
        QCOMPARE(gotDelivery.keys(), delivery.keys());
        for (auto it = delivery.begin(); it != delivery.end(); ++it)
            QCOMPARE(gotDelivery.value(it.key()).toDouble(), it.value().toDouble());
        QCOMPARE(gotBlur.keys(), blur.keys());
        for (auto it = blur.begin(); it != blur.end(); ++it)
            QCOMPARE(gotBlur.value(it.key()).toDouble(), it.value().toDouble());
    }

    void qmlUsesThePublishedTypes()
    {
        // Reaching a member through "studio" works only if the script engine can use the object
        // type behind the property, which a matching type name in the table does not prove.
        QCOMPARE(evaluate("studio.audioMonitor.volume").toDouble(), 1.0);
        QCOMPARE(evaluate("studio.layerModel.rowCount()").toInt(), 0);
        QCOMPARE(evaluate("studio.clipModel.rowCount()").toInt(), 0);
        QCOMPARE(evaluate("studio.safety.writable").toBool(), true);
        QCOMPARE(evaluate("studio.preferences.revision").toInt(), 0);
        // These calls have nothing to work on in a fresh project. They must still hand QML a value
        // of the declared type: a text, false and 0.
        QCOMPARE(evaluate("studio.requestMatte('c1')").toString(), QString("解析エンジンを利用できません"));
        QCOMPARE(evaluate("studio.detectScenes('c1')").toBool(), false);
        QCOMPARE(evaluate("studio.analyzeAllAssets()").toInt(), 0);
    }

    // Each row sets before, then writes value, and expects after to be stored and the property's
    // notify signal to be emitted as often as emits says.
    void simpleWriters_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("after");
        QTest::addColumn<int>("emits");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("minutes 0") << QByteArray("timelineViewMinutes") << QVariant(10) << QVariant(0)
            << QVariant(1) << 1;
        QTest::newRow("minutes negative") << QByteArray("timelineViewMinutes") << QVariant(10) << QVariant(-4)
            << QVariant(1) << 1;
        QTest::newRow("minutes 500") << QByteArray("timelineViewMinutes") << QVariant(10) << QVariant(500)
            << QVariant(120) << 1;
        QTest::newRow("minutes 120") << QByteArray("timelineViewMinutes") << QVariant(10) << QVariant(120)
            << QVariant(120) << 1;
        QTest::newRow("minutes same") << QByteArray("timelineViewMinutes") << QVariant(10) << QVariant(10)
            << QVariant(10) << 0;
        // The limit is applied before the comparison with the present value. 0 becomes 1, which is
        // already stored, so no signal is sent.
        QTest::newRow("minutes clamped to same") << QByteArray("timelineViewMinutes") << QVariant(1)
            << QVariant(0) << QVariant(1) << 0;
        QTest::newRow("separate audio same") << QByteArray("separateAudio") << QVariant(true) << QVariant(true)
            << QVariant(true) << 0;
        QTest::newRow("separate audio off") << QByteArray("separateAudio") << QVariant(true) << QVariant(false)
            << QVariant(false) << 1;
        QTest::newRow("linked editing same") << QByteArray("linkedEditing") << QVariant(true) << QVariant(true)
            << QVariant(true) << 0;
        QTest::newRow("linked editing off") << QByteArray("linkedEditing") << QVariant(true) << QVariant(false)
            << QVariant(false) << 1;
        QTest::newRow("status same") << QByteArray("mediaStatus") << QVariant("a") << QVariant("a")
            << QVariant("a") << 0;
        QTest::newRow("status new") << QByteArray("mediaStatus") << QVariant("") << QVariant("処理中")
            << QVariant("処理中") << 1;
        QTest::newRow("progress same") << QByteArray("mediaProgress") << QVariant(0.5) << QVariant(0.5)
            << QVariant(0.5) << 0;
        QTest::newRow("progress new") << QByteArray("mediaProgress") << QVariant(0.0) << QVariant(0.5)
            << QVariant(0.5) << 1;
        QTest::newRow("progress to NaN") << QByteArray("mediaProgress") << QVariant(0.0) << QVariant(nan)
            << QVariant(nan) << 1;
        // NaN does not equal itself, so a plain comparison finds a change each time and the signal
        // is sent even though both values are NaN.
        QTest::newRow("progress NaN to NaN") << QByteArray("mediaProgress") << QVariant(nan) << QVariant(nan)
            << QVariant(nan) << 1;
        QTest::newRow("progress from NaN") << QByteArray("mediaProgress") << QVariant(nan) << QVariant(0.25)
            << QVariant(0.25) << 1;
        QTest::newRow("frame below 0") << QByteArray("frame") << QVariant(100) << QVariant(-5) << QVariant(0) << 1;
        // Frames are limited at both ends: -5 becomes 0, and 20000000 becomes kLastFrame.
        QTest::newRow("frame beyond the end") << QByteArray("frame") << QVariant(100) << QVariant(20000000)
            << QVariant(kLastFrame) << 1;
        QTest::newRow("frame same") << QByteArray("frame") << QVariant(100) << QVariant(100) << QVariant(100) << 0;
    }
    void simpleWriters()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, before);
        QFETCH(QVariant, value);
        QFETCH(QVariant, after);
        QFETCH(int, emits);

        // The starting value is written before the spy exists, so a signal caused by this write is
        // not counted.
        QVERIFY(project->setProperty(property.constData(), before));
        const QMetaObject& meta = Project::staticMetaObject;
        const QMetaProperty metaProperty = meta.property(meta.indexOfProperty(property.constData()));
        // The signal is taken from the property's own declaration, so the count belongs to the
        // signal that QML bindings on this property wait for.
        QSignalSpy spy(project.get(), metaProperty.notifySignal());
        QVERIFY(project->setProperty(property.constData(), value));
        const QVariant stored = project->property(property.constData());
        // A comparison with NaN on both sides would fail, so that case is checked with isnan().
        if (after.typeId() == QMetaType::Double && std::isnan(after.toDouble()))
            QVERIFY(std::isnan(stored.toDouble()));
        else
            QCOMPARE(stored, after);
        QCOMPARE(spy.size(), emits);
    }

    void revealFileOpensFolders_data()
    {
        QTest::addColumn<QString>("argument"); // "@" stands for the test folder
        QTest::addColumn<bool>("asUrl");
        QTest::addColumn<QString>("opened"); // empty: nothing opened
        QTest::newRow("file URL of a file") << "@/media/clip.mov" << true << "@/media";
        QTest::newRow("file path") << "@/media/clip.mov" << false << "@/media";
        QTest::newRow("folder path") << "@/folder" << false << "@/folder";
        QTest::newRow("folder URL") << "@/folder" << true << "@/folder";
        // A path that is not a folder leads to the folder containing it, whether or not the file
        // itself is there. The two rows after it open nothing, because there the containing path
        // is a file or does not exist.
        QTest::newRow("missing file in a folder") << "@/media/gone.mov" << false << "@/media";
        QTest::newRow("containing folder is a file") << "@/media/clip.mov/inner" << false << "";
        QTest::newRow("missing folder") << "@/nowhere/x.mov" << false << "";
    }
    void revealFileOpensFolders()
    {
        QFETCH(QString, argument);
        QFETCH(bool, asUrl);
        QFETCH(QString, opened);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath("media"));
        QVERIFY(QDir(dir.path()).mkpath("folder"));
        QFile media(dir.filePath("media/clip.mov"));
        QVERIFY(media.open(QIODevice::WriteOnly));
        // Closing the file leaves an empty clip.mov behind, which serves both as an existing file
        // and, in one row, as a parent that is no folder.
        media.close();

        UrlCatcher catcher;
        // From here on Qt hands file URLs to the catcher and the desktop opens nothing.
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        // replace() changes the string it is called on, so it works on a copy of the fetched
        // value.
        const QString path = QString(argument).replace('@', dir.path());
        project->revealFile(asUrl ? QUrl::fromLocalFile(path).toString() : path);
        // The handler is registered for the whole process, while the catcher lives on this stack
        // frame. It is removed before the checks because a failed check returns at once and would
        // leave it registered.
        QDesktopServices::unsetUrlHandler("file");

        if (opened.isEmpty()) {
            QVERIFY(catcher.urls.isEmpty());
        } else {
            QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(QString(opened).replace('@', dir.path()))});
        }
    }

    void requestMatteUsesTheHook()
    {
        // Without a hook the call answers with a fixed message. Once a hook is set, its text is
        // returned as it is, even the text "failed", and the clip's id reaches it unchanged.
        QCOMPARE(project->requestMatte("c1"), QString("解析エンジンを利用できません"));
        QStringList asked;
        ProjectHooks hooks;
        hooks.matteRequestHook = [&](const QString& id) {
            asked.append(id);
            return QStringLiteral("failed");
        };
        project->setHooks(hooks);
        QCOMPARE(project->requestMatte("c1"), QString("failed"));
        QCOMPARE(asked, QStringList{"c1"});
    }

    void pluginForwarders()
    {
        // The log is created after the project, so signals from setting the project up are not in
        // it and the whole list can be compared, order included.
        SignalLog log(*project);
        project->reloadPlugins();
        QCOMPARE(log.names, (QStringList{"pluginsChanged", "changed"}));
        // the built-in plugins, with no user folder here
        const QVariantList plugins = project->effectPlugins();
        // The count and the first id depend on the set of built-in plugins and its order, so
        // adding one means changing the number here.
        QCOMPARE(plugins.size(), 25);
        QCOMPARE(plugins.first().toMap().value("id").toString(), QString("bulge"));
        QVERIFY(plugins.first().toMap().value("builtin").toBool());
        // An id without a plugin gives an empty string, while a known one gives a file URL.
        QCOMPARE(project->pluginShaderUrl("blur-2"), QString());
        QVERIFY(project->pluginShaderUrl("bulge").startsWith("file://"));

        // The folder follows the variable at the time of the call, without a reload. The variable
        // has to be unset again, both for the next check and because it would otherwise reach the
        // tests that run later in this process.
        qputenv("STUDIO_PLUGIN_DIR", "/somewhere/plugins");
        QCOMPARE(project->pluginFolder(), QString("/somewhere/plugins"));
        qunsetenv("STUDIO_PLUGIN_DIR");
        QCOMPARE(project->pluginFolder(),
                 QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/plugins");
    }

    void readersFollowTheDocument()
    {
        Project& p = *project;
        QCOMPARE(p.property("projectName").toString(), QString("新規プロジェクト"));
        QCOMPARE(p.property("document").toMap(), p.editSession().document().toVariantMap());
        QCOMPARE(p.property("currentComposition").toString(), QString("main"));
        QCOMPARE(p.property("linearBlending").toBool(), false);
        QCOMPARE(p.property("renderHighPrecision").toBool(), false);
        // An undefined value takes the key out of the document. The reader then returns an empty
        // name, so the initial name comes from the document itself and is not a fallback.
        fixtures::setDocumentKey(p.editSession(), "name", QJsonValue(QJsonValue::Undefined));
        fixtures::setDocumentKey(p.editSession(), "width", QJsonValue(QJsonValue::Undefined));
        QCOMPARE(p.property("projectName").toString(), QString());
        // A missing width, unlike a missing name, does have a fallback. The height was not removed
        // and reads 1080 as well.
        QCOMPARE(p.property("canvasWidth").toInt(), 1920);
        QCOMPARE(p.property("canvasHeight").toInt(), 1080);
    }

    void undoStateIsReadOnChange()
    {
        Project& p = *project;
        QVERIFY(!p.property("canUndo").toBool());
        SignalLog log(p);
        QVERIFY(p.setProperty("linearBlending", true));
        QVERIFY(log.names.contains("changed"));
        QVERIFY(p.property("canUndo").toBool());
        // Turning the switch on stores true in the document and counts as one edit, seen in the
        // undo state, the dirty flag and revision 1.
        QCOMPARE(p.editSession().document().value("linearBlending"), QJsonValue(true));
        QCOMPARE(p.property("dirty").toBool(), true);
        QCOMPARE(p.property("revision").toInt(), 1);

        QVERIFY(p.setProperty("linearBlending", false));
        // Turning it off removes the key and does not store false, so a document with the default
        // setting has no entry for it.
        QVERIFY(!p.editSession().document().contains("linearBlending"));
        const int entries = int(p.editSession().undoStack().size());
        QVERIFY(p.setProperty("linearBlending", false)); // unchanged: no undo entry
        QCOMPARE(int(p.editSession().undoStack().size()), entries);

        // There are two edits behind this point, on and off. One undo takes back the second, so
        // the switch reads true again and a redo becomes possible.
        p.undo();
        QVERIFY(p.property("linearBlending").toBool());
        QVERIFY(p.property("canRedo").toBool());
    }

    void dropFrameSetting()
    {
        Project& p = *project;
        QVERIFY(!p.property("supportsDropFrame").toBool());
        // The write itself succeeds as far as Qt is concerned, even though the setting is refused.
        // The refusal shows in the message and in the missing undo step.
        QVERIFY(p.setProperty("dropFrameTimecode", true));
        QCOMPARE(p.messageText(), QString("ドロップフレーム表示は29.97または59.94 fpsで使用できます。"));
        QVERIFY(!p.canUndo());

        // 30000 / 1001 is 29.97 frames a second, one of the two rates the message names.
        // configure() may add an undo step of its own, so the entries are counted after it.
        p.configure(1920, 1080, 30000, 1001);
        QVERIFY(p.property("supportsDropFrame").toBool());
        const int entries = int(p.editSession().undoStack().size());
        QVERIFY(p.setProperty("dropFrameTimecode", true));
        QVERIFY(p.property("dropFrameTimecode").toBool());
        QCOMPARE(int(p.editSession().undoStack().size()), entries + 1);
        // Writing the value that is already set must not add a second entry.
        QVERIFY(p.setProperty("dropFrameTimecode", true));
        QCOMPARE(int(p.editSession().undoStack().size()), entries + 1);

        // A stored true at another rate reads false.
        fixtures::setDocumentKey(p.editSession(), "fpsNumerator", 25);
        fixtures::setDocumentKey(p.editSession(), "fpsDenominator", 1);
        QVERIFY(!p.property("dropFrameTimecode").toBool());
    }

    void proxySwitchRefreshes()
    {
        SignalLog log(*project);
        // Writing the present value sends none of the logged signals. This also shows that the
        // switch is off in a fresh project.
        QVERIFY(project->setProperty("proxyEnabled", false));
        QVERIFY(log.names.isEmpty());
        QVERIFY(project->setProperty("proxyEnabled", true));
        // The order is part of the check: the workflow state is announced first, then the
        // document's readers and last the frame.
        QCOMPARE(log.names, (QStringList{"workflowChanged", "changed", "frameChanged"}));
        QVERIFY(project->property("proxyEnabled").toBool());
    }

    void loudnormSwitchDropsThePreview()
    {
        SignalLog log(*project);
        QVERIFY(project->setProperty("previewLoudnorm", false));
        QVERIFY(log.names.isEmpty());
        QVERIFY(project->setProperty("previewLoudnorm", true));
        QVERIFY(project->property("previewLoudnorm").toBool());
        // The end of the log is compared and not its whole length, so the stop of playback may
        // send signals of its own before workflowChanged.
        QCOMPARE(log.names.last(), QString("workflowChanged"));
        QVERIFY(log.names.contains("playingChanged")); // playback was stopped
    }

    // Nothing runs in a fresh project: the three process states read false.
    void processStatesStartIdle_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::newRow("exporting") << QByteArray("exporting");
        QTest::newRow("mediaBusy") << QByteArray("mediaBusy");
        QTest::newRow("audioPreparing") << QByteArray("audioPreparing");
    }
    void processStatesStartIdle()
    {
        QFETCH(QByteArray, property);
        QVERIFY(!project->property(property.constData()).toBool());
    }
};

QTEST_MAIN(TestInterface)
#include "tst_interface.moc"
