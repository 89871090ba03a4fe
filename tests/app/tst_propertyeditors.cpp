// The clip property editors of the inspector's effects page in the real main
// window: the colour wheels' conversion and gestures, the tone curve points
// and the drawn curve, the effect stack's rows and switches, the plugin list
// and the chroma key controls.
#include "app/startup.h"
#include "app/windowfixture.h"
#include "common/sessionfixture.h"
#include "media/cubelut.h"
#include "project/projectfixtures.h"

#include <QDesktopServices>
#include <QApplication>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// Looks the clip up in the session again on every call, so the tests call it after each edit
// instead of keeping an older object, which would still show the state before the edit.
QJsonObject clipOf(WindowFixture& f, const QString& id)
{
    return fixtures::clipById(f.session(), id);
}

// Reads from clip "c", the id shapeClip gives. A parameter that is not stored reads as 0, because
// an undefined JSON value converts to 0.0, so a result of 0 does not tell an absent parameter from
// a stored zero.
double param(WindowFixture& f, const QString& name)
{
    return clipOf(f, "c")["params"].toObject()[name].toDouble();
}

// Builds the clip "c" on track 1, lasting 60 from 0, and lays the given members over it. "params"
// is merged key by key, so the other parameters from the fixture stay; any other member replaces
// the whole value under its key.
QJsonObject shapeClip(const WindowFixture& f, const QJsonObject& members = {})
{
    QJsonObject clip = f.clip("shape", {{"id", "c"}, {"name", "c"}, {"track", 1}, {"start", 0}, {"duration", 60}});
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (it.key() == "params") {
            QJsonObject params = clip["params"].toObject();
            const QJsonObject extra = it.value().toObject();
            for (auto p = extra.begin(); p != extra.end(); ++p)
                params[p.key()] = p.value();
            clip["params"] = params;
        } else {
            clip[it.key()] = it.value();
        }
    }
    return clip;
}

// Searches below the inspector only, so dialogs have to be reached through the fixture instead.
// effectLabels counts on a null result for a name that is not found.
QQuickItem* control(WindowFixture& f, const QString& name)
{
    return StudioTest::findItem(f.item("inspector"), name);
}

// The effects page over one clip, selected.
bool openEffects(WindowFixture& f, const QJsonObject& clip, const QJsonArray& tracksLocked = {})
{
    if (!f.show())
        return false;
    QJsonObject document = WindowFixture::document({clip});
    // tracksLocked holds indexes into the main composition's tracks. QJson containers are values,
    // so indexing hands out a copy: each level is taken out, changed and put back into its parent,
    // from the track up to the document. Leaving out one of the write-backs would lose the lock.
    if (!tracksLocked.isEmpty()) {
        QJsonObject compositions = document["compositions"].toObject();
        QJsonObject main = compositions["main"].toObject();
        QJsonArray tracks = main["tracks"].toArray();
        for (const QJsonValue& index : tracksLocked) {
            QJsonObject track = tracks[index.toInt()].toObject();
            track["locked"] = true;
            tracks[index.toInt()] = track;
        }
        main["tracks"] = tracks;
        compositions["main"] = main;
        document["compositions"] = compositions;
    }
    if (!f.open(document))
        return false;
    // The selection comes first, so that the inspector has a clip to show when its page is
    // switched; settling then lets the bindings finish before the caller looks up any control.
    f.project().select(clip["id"].toString());
    f.item("inspector")->setProperty("page", 1);
    f.settle();
    return true;
}

// Calls a QML function from C++ and returns the object it gives as a map. The arguments have to be
// spelled out for invokeMethod, so just three (toBalance, toRgb) and four (groupValues) are
// handled. Any other count, or a failed call, logs a warning and returns an empty map, whose
// entries then read as 0.
QVariantMap call(QQuickItem* item, const char* function, const QVariantList& arguments)
{
    QVariant result;
    bool ok = false;
    switch (arguments.size()) {
    case 3:
        ok = QMetaObject::invokeMethod(item, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, arguments[0]),
                                       Q_ARG(QVariant, arguments[1]), Q_ARG(QVariant, arguments[2]));
        break;
    case 4:
        ok = QMetaObject::invokeMethod(item, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, arguments[0]),
                                       Q_ARG(QVariant, arguments[1]), Q_ARG(QVariant, arguments[2]),
                                       Q_ARG(QVariant, arguments[3]));
        break;
    default:
        break;
    }
    if (!ok)
        qWarning() << "could not call" << function;
    // A JavaScript object comes back as a QJSValue inside the QVariant. It has to be unwrapped
    // before toMap(), which would otherwise yield an empty map.
    QVariant plain = result;
    if (plain.canConvert<QJSValue>())
        plain = plain.value<QJSValue>().toVariant();
    return plain.toMap();
}

// The tolerance is absolute, not relative, and the limit itself still passes. A NaN on either side
// fails, since comparisons with NaN are false.
bool near(double a, double b, double tolerance = 1e-9)
{
    return std::abs(a - b) <= tolerance;
}

// The wheel's balance of the stored parameters of a group, by the Rec. 709 weights.
QList<double> balanceOf(WindowFixture& f, const QString& group)
{
    const double r = param(f, group + "R");
    const double g = param(f, group + "G");
    const double b = param(f, group + "B");
    // The three weights add up to 1, so a grey of 0.3 in each channel has the level 0.3 and no
    // cast.
    const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // Returned in the order u, v, level. The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126),
    // which scale the blue and red differences to at most half: pure blue gives u = 0.9278 /
    // 1.8556 = 0.5, pure red v = 0.7874 / 1.5748 = 0.5.
    return {(b - l) / 1.8556, (r - l) / 1.5748, l};
}

// Reads the rows from the top and stops at the first index without one, so a missing row shows up
// as a shorter list in the comparison.
QStringList effectLabels(WindowFixture& f)
{
    QStringList labels;
    for (int i = 0; i < 7; ++i) {
        QQuickItem* row = control(f, QStringLiteral("effectRow_%1").arg(i));
        if (!row)
            break;
        // The label is taken to be the first child of the row; putting another item before it in
        // the QML would change what is read here.
        const QList<QQuickItem*> children = row->childItems();
        labels << children.first()->property("text").toString();
    }
    return labels;
}

// Receives the URLs the view asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept as a list rather than the last URL, so that a test can also check that just one request
    // came.
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices calls this by the name given to setUrlHandler, so it has to remain a slot
    // called "open" that takes a single QUrl.
    void open(const QUrl& url) { urls << url; }
};

} // namespace

// Qt Test runs the private slots as tests and feeds those with a matching _data function one row
// at a time. Each test builds its own WindowFixture, so no document or undo history passes from
// one to the next.
class PropertyEditorsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void wheelConversion_data();
    void wheelConversion();
    void wheelClamps_data();
    void wheelClamps();
    void wheelRim_data();
    void wheelRim();
    void wheelDoubleClickKeepsLevel();
    void wheelLevelSlider();
    void curvePoints();
    void curveIsTheRenderersOwn();
    void effectStackRows();
    void effectStackSwitchesAndOrder();
    void pluginLimitAndMissingPlugin();
    void pluginParametersAndFolder();
    void chromaKeyControls();
};

// Runs before each test function and again before each data row. What outlives a window is cleared
// here, or settings stored by one test could change how the next window starts.
void PropertyEditorsTest::init()
{
    QSettings settings;
    settings.clear();
    settings.sync();
    windowtest::removeRecoveries();
}

void PropertyEditorsTest::wheelConversion_data()
{
    QTest::addColumn<double>("r");
    QTest::addColumn<double>("g");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("u");
    QTest::addColumn<double>("v");
    QTest::addColumn<double>("l");

    QTest::newRow("no change") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("grey") << 0.3 << 0.3 << 0.3 << 0.0 << 0.0 << 0.3;
    // With red alone the level is its weight, 0.2126. Blue minus level is then -0.2126 and red
    // minus level 0.7874, each divided by its own scale.
    QTest::newRow("red") << 1.0 << 0.0 << 0.0 << -0.2126 / 1.8556 << 0.7874 / 1.5748 << 0.2126;
    QTest::newRow("green") << 0.0 << 1.0 << 0.0 << -0.7152 / 1.8556 << -0.7152 / 1.5748 << 0.7152;
    QTest::newRow("blue") << 0.0 << 0.0 << 1.0 << 0.9278 / 1.8556 << -0.0722 / 1.5748 << 0.0722;
    // The level is 0.2 * 0.2126 - 0.1 * 0.7152 + 0.4 * 0.0722 = -0.00012, so this row has a clear
    // cast, u about 0.2156 and v about 0.1271, at a level just below zero.
    QTest::newRow("mixed") << 0.2 << -0.1 << 0.4 << (0.4 - (0.04252 - 0.07152 + 0.02888)) / 1.8556
                           << (0.2 - (0.04252 - 0.07152 + 0.02888)) / 1.5748 << 0.04252 - 0.07152 + 0.02888;
}

// The two directions are checked apart from each other: toRgb is given the expected balance of the
// row, not the one toBalance returned, so errors that cancel out in a round trip still show.
void PropertyEditorsTest::wheelConversion()
{
    QFETCH(double, r);
    QFETCH(double, g);
    QFETCH(double, b);
    QFETCH(double, u);
    QFETCH(double, v);
    QFETCH(double, l);

    WindowFixture f;
    QVERIFY(openEffects(f, shapeClip(f)));
    QQuickItem* wheels = control(f, "colorWheels");
    const QVariantMap balance = call(wheels, "toBalance", {r, g, b});
    QVERIFY2(near(balance["u"].toDouble(), u, 1e-12), qPrintable(balance["u"].toString()));
    QVERIFY2(near(balance["v"].toDouble(), v, 1e-12), qPrintable(balance["v"].toString()));
    QVERIFY2(near(balance["l"].toDouble(), l, 1e-12), qPrintable(balance["l"].toString()));
    // And back, to the precision of the weights.
    const QVariantMap rgb = call(wheels, "toRgb", {u, v, l});
    QVERIFY2(near(rgb["r"].toDouble(), r, 1e-3), qPrintable(rgb["r"].toString()));
    QVERIFY2(near(rgb["g"].toDouble(), g, 1e-3), qPrintable(rgb["g"].toString()));
    QVERIFY2(near(rgb["b"].toDouble(), b, 1e-3), qPrintable(rgb["b"].toString()));
    VERIFY_NO_QML_WARNINGS(f);
}

void PropertyEditorsTest::wheelClamps_data()
{
    // "group" is the index in the wheels' own list and "name" the prefix of its parameters.
    // "balance" is given as u, v, level, and "written" lists the expected R, G, B.
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<double>>("balance");
    QTest::addColumn<QList<double>>("written");

    // A level beyond the range of each group lands on its limits.
    QTest::newRow("lift up") << 0 << "lift" << QList<double>{0, 0, 3} << QList<double>{1, 1, 1};
    QTest::newRow("lift down") << 0 << "lift" << QList<double>{0, 0, -3} << QList<double>{-1, -1, -1};
    QTest::newRow("gamma up") << 1 << "gamma" << QList<double>{0, 0, 3} << QList<double>{2, 2, 2};
    QTest::newRow("gamma down") << 1 << "gamma" << QList<double>{0, 0, -3} << QList<double>{-2, -2, -2};
    QTest::newRow("gain up") << 2 << "gain" << QList<double>{0, 0, 3} << QList<double>{2, 2, 2};
    QTest::newRow("gain down") << 2 << "gain" << QList<double>{0, 0, -3} << QList<double>{-1, -1, -1};
    // Red would be 1.9 + 1.5748 = 3.4748 and is cut to 2. Green comes from the balance before that
    // cut, 1.9 - 0.4681 = 1.4319, and blue stays at the level since u is 0. So the channels are
    // limited one by one, and cutting red does not shift the others.
    QTest::newRow("gain, red cast") << 2 << "gain" << QList<double>{0, 1, 1.9} << QList<double>{2, 1.9 - 0.4681, 1.9};
}

void PropertyEditorsTest::wheelClamps()
{
    QFETCH(int, group);
    QFETCH(QString, name);
    QFETCH(QList<double>, balance);
    QFETCH(QList<double>, written);

    WindowFixture f;
    QVERIFY(openEffects(f, shapeClip(f)));
    QQuickItem* wheels = control(f, "colorWheels");
    const QVariant groups = wheels->property("groups");
    // The groups are a JavaScript array, which is why the entry is fetched through QJSValue. The
    // cast to quint32 selects the overload that takes an array index rather than a property name.
    const QVariant info = groups.value<QJSValue>().property(quint32(group)).toVariant();
    // groupValues only computes here: its returned map is checked, keyed by the full parameter
    // names such as "gainR", and the clip is not looked at.
    const QVariantMap values = call(wheels, "groupValues", {info, balance[0], balance[1], balance[2]});
    QVERIFY2(near(values[name + "R"].toDouble(), written[0], 1e-9), qPrintable(values[name + "R"].toString()));
    QVERIFY2(near(values[name + "G"].toDouble(), written[1], 1e-9), qPrintable(values[name + "G"].toString()));
    QVERIFY2(near(values[name + "B"].toDouble(), written[2], 1e-9), qPrintable(values[name + "B"].toString()));
    VERIFY_NO_QML_WARNINGS(f);
}

void PropertyEditorsTest::wheelRim_data()
{
    QTest::addColumn<QString>("group");
    // The v expected when the wheel is pushed straight up to its edge. The lift's is half the
    // gain's, so the same gesture has a finer effect there.
    QTest::addColumn<double>("rim");

    // The rim stands for a quarter of the group's span.
    QTest::newRow("gain") << "gain" << 0.25;
    QTest::newRow("lift") << "lift" << 0.125;
}

void PropertyEditorsTest::wheelRim()
{
    QFETCH(QString, group);
    QFETCH(double, rim);

    WindowFixture f;
    QVERIFY(openEffects(f, shapeClip(f)));
    QQuickItem* wheel = StudioTest::findItem(control(f, "wheelGroup_" + group), "wheel");
    f.reveal(wheel);
    // Taken after the reveal, so that the point matches where the wheel then stands in the window.
    const QPoint centre = f.centreOf(wheel);
    // Dragged to the top, beyond the rim: pulled back onto it.
    f.drag(centre, centre - QPoint(0, 70));
    const QList<double> balance = balanceOf(f, group);
    // A drag straight up has no sideways part, so u stays 0 and the whole movement goes into v.
    // The level must stay 0 too, as the wheel changes the cast alone.
    QVERIFY2(near(balance[0], 0, 1e-3), qPrintable(QString::number(balance[0])));
    QVERIFY2(near(balance[1], rim, 1e-3), qPrintable(QString::number(balance[1])));
    QVERIFY2(near(balance[2], 0, 1e-3), qPrintable(QString::number(balance[2])));
    // Red leans up.
    QVERIFY(param(f, group + "R") > 0 && param(f, group + "G") < 0);
    // The whole drag has to be one undo step, however many mouse moves it took: a single undo
    // empties the history. This also shows that opening the document and selecting the clip left
    // nothing to undo.
    QVERIFY(f.project().canUndo());
    f.project().undo();
    QVERIFY(!f.project().canUndo());
    VERIFY_NO_QML_WARNINGS(f);
}

void PropertyEditorsTest::wheelDoubleClickKeepsLevel()
{
    WindowFixture f;
    QVERIFY(openEffects(f, shapeClip(f, {{"params", QJsonObject{{"gammaR", 0.3}, {"gammaG", 0.1}, {"gammaB", -0.2}}}})));
    // 0.06378 + 0.07152 - 0.01444 = 0.12086, the value all three channels must share once the cast
    // is gone.
    const double level = 0.2126 * 0.3 + 0.7152 * 0.1 + 0.0722 * -0.2;
    QQuickItem* wheel = StudioTest::findItem(control(f, "wheelGroup_gamma"), "wheel");
    f.reveal(wheel);
    // Off the centre on purpose: a click in the very middle would set no cast, and the test could
    // not tell whether the second click removed one.
    QTest::mouseDClick(f.window, Qt::LeftButton, {}, f.centreOf(wheel) + QPoint(20, -10));
    // The first click of the two sets a cast at the pointer, keeping the
    // level; the double click takes the cast away again.
    QTRY_VERIFY(param(f, "gammaR") == param(f, "gammaG"));
    // Compared exactly, since without a cast the three channels are the same number. Only the
    // level itself gets a tolerance, below.
    QCOMPARE(param(f, "gammaB"), param(f, "gammaR"));
    QVERIFY2(near(param(f, "gammaR"), level, 1e-4), qPrintable(QString::number(param(f, "gammaR"))));
    VERIFY_NO_QML_WARNINGS(f);
}

void PropertyEditorsTest::wheelLevelSlider()
{
    WindowFixture f;
    QVERIFY(openEffects(f, shapeClip(f, {{"params", QJsonObject{{"liftR", 0.05}, {"liftG", 0}, {"liftB", 0}}}})));
    // The starting cast is about u = -0.0057 and v = 0.025. Both are larger than the 2e-3 allowed
    // below, so a slider that dropped the cast would be caught.
    const QList<double> before = balanceOf(f, "lift");
    QQuickItem* slider = StudioTest::findItem(control(f, "wheelGroup_lift"), "wheelLevel");
    f.reveal(slider);
    const QPoint from = f.centreOf(slider);
    f.drag(from, from + QPoint(int(slider->width() / 4), 0));
    const QList<double> after = balanceOf(f, "lift");
    // The cast stays; the level moves.
    QVERIFY2(near(after[0], before[0], 2e-3) && near(after[1], before[1], 2e-3),
             qPrintable(QString("%1 %2").arg(after[0]).arg(after[1])));
    QVERIFY2(after[2] > before[2] + 0.02, qPrintable(QString::number(after[2])));
    VERIFY_NO_QML_WARNINGS(f);
}

void PropertyEditorsTest::curvePoints()
{
    WindowFixture f;
    QVERIFY(openEffects(f, shapeClip(f)));
    QQuickItem* area = control(f, "curveArea");
    QQuickItem* reset = control(f, "curveReset");
    f.reveal(area);
    QVERIFY(!reset->isEnabled());
    // The graph is inset by 6 pixels on each side of the area.
    const double inner = area->width() - 12;
    // Turns curve coordinates, 0 to 1 with y pointing up, into window pixels, where y points down.
    // With an inner size of 200, (0.5, 0.8) lies at (106, 46) in the area. The same size serves
    // both axes, so the graph is taken to be square.
    const auto at = [&](double x, double y) { return area->mapToScene(QPointF(6 + x * inner, 6 + (1 - y) * inner)).toPoint(); };
    // Reads the stored curve anew on each call. A channel that is not stored gives an empty array.
    const auto master = [&] { return clipOf(f, "c")["curves"].toObject()["master"].toArray(); };

    // A click on the graph adds a point there.
    QTest::mouseClick(f.window, Qt::LeftButton, {}, at(0.5, 0.8));
    // The two end points of the identity are stored along with the new one, which sits between
    // them at index 1. The tolerance of 0.01 covers the rounding to whole pixels.
    QCOMPARE(master().size(), 3);
    QVERIFY(near(master()[1].toArray()[0].toDouble(), 0.5, 0.01));
    QVERIFY(near(master()[1].toArray()[1].toDouble(), 0.8, 0.01));
    QVERIFY(reset->isEnabled());

    // Within 0.01 in x of a point (but away from its dot) nothing is added.
    const double x = master()[1].toArray()[0].toDouble();
    // Aimed from the stored x, because pixel rounding may have put the point slightly beside 0.5.
    QTest::mouseClick(f.window, Qt::LeftButton, {}, at(x + 0.005, 0.3));
    QCOMPARE(master().size(), 3);

    // Up to sixteen points; the seventeenth is refused.
    for (int i = 0; i < 13; ++i)
        QTest::mouseClick(f.window, Qt::LeftButton, {}, at(0.03 + i * 0.035, 0.1 + i * 0.02));
    // Three points plus thirteen. The new ones run from x = 0.03 to 0.45 in steps of 0.035, left
    // of the point near 0.5 and further apart than the 0.01 within which a click adds nothing.
    QCOMPARE(master().size(), 16);
    // No point lies near x = 0.9, so only the limit can be what refuses this one.
    QTest::mouseClick(f.window, Qt::LeftButton, {}, at(0.9, 0.5));
    QCOMPARE(master().size(), 16);
    // The points must be stored with x strictly rising, although the one near 0.5 was added before
    // those to its left.
    for (int i = 1; i < master().size(); ++i)
        QVERIFY(master()[i].toArray()[0].toDouble() > master()[i - 1].toArray()[0].toDouble());

    // Reset saves the identity, which removes the channel.
    f.click(reset);
    QVERIFY(!clipOf(f, "c")["curves"].toObject().contains("master"));
    QVERIFY(!reset->isEnabled());

    // A point dragged, then double-clicked away: back to the identity again.
    QTest::mouseClick(f.window, Qt::LeftButton, {}, at(0.4, 0.4));
    QCOMPARE(master().size(), 3);
    f.drag(at(0.4, 0.4), at(0.4, 0.7));
    QVERIFY(near(master()[1].toArray()[1].toDouble(), 0.7, 0.01));
    // Uses the stored position, since the drag ended on a whole pixel and the double click has to
    // hit the dot where it is now.
    QTest::mouseDClick(f.window, Qt::LeftButton, {}, at(master()[1].toArray()[0].toDouble(), master()[1].toArray()[1].toDouble()));
    QTRY_VERIFY(!clipOf(f, "c")["curves"].toObject().contains("master"));
    QVERIFY(!reset->isEnabled());

    // Each channel is its own.
    f.click(control(f, "curveChannel_red"));
    // The same gesture as on the master curve, now stored under "red". The master channel, removed
    // above, must not come back through it.
    QTest::mouseClick(f.window, Qt::LeftButton, {}, at(0.5, 0.2));
    QCOMPARE(clipOf(f, "c")["curves"].toObject()["red"].toArray().size(), 3);
    QVERIFY(!clipOf(f, "c")["curves"].toObject().contains("master"));
    VERIFY_NO_QML_WARNINGS(f);
}

void PropertyEditorsTest::curveIsTheRenderersOwn()
{
    WindowFixture f;
    // Steep rises and falls, and ends away from 0 and 1: a drawing that interpolated in another
    // way, or assumed the identity's ends, would differ clearly from evaluateCurve.
    const QJsonArray points{QJsonArray{0, 0.1}, QJsonArray{0.3, 0.9}, QJsonArray{0.6, 0.2}, QJsonArray{1, 0.95}};
    QVERIFY(openEffects(f, shapeClip(f, {{"curves", QJsonObject{{"master", points}}}})));
    QQuickItem* area = control(f, "curveArea");
    QQuickItem* plot = nullptr;
    // The canvas is recognised by its Qt class name; inherits() compares names, so no private Qt
    // header is needed.
    for (QQuickItem* child : area->childItems()) {
        if (child->inherits("QQuickCanvasItem"))
            plot = child;
    }
    QVERIFY(plot);
    const QVariantList samples = plot->property("samples").toList();
    // Steps of 0.01 from 0 to 1 with both ends included, hence 101 and the loop up to 100 below.
    QCOMPARE(samples.size(), 101);
    CurvePoints curve;
    for (const QJsonValue& p : points)
        curve << QPointF(p.toArray()[0].toDouble(), p.toArray()[1].toDouble());
    for (int i = 0; i <= 100; ++i)
        QVERIFY2(near(samples[i].toDouble(), evaluateCurve(curve, i / 100.0), 1e-12), qPrintable(QString::number(i)));
    VERIFY_NO_QML_WARNINGS(f);
}

void PropertyEditorsTest::effectStackRows()
{
    WindowFixture f;
    QVERIFY(openEffects(f, shapeClip(f, {{"effectOrder", QJsonArray{"grade"}}})));
    // The stored stage comes first and the others follow in their default order, so seven rows
    // show although one is stored.
    QCOMPARE(effectLabels(f), QStringList({"1. 基本補正（露出・コントラスト・彩度・色温度）", "2. 色合わせ", "3. LUT",
                                           "4. カラーホイール", "5. トーンカーブ", "6. 色反転", "7. 周辺減光"}));
    // The blur stands outside the numbered rows. Its box is checked even though the stored order
    // does not name it.
    QCOMPARE(control(f, "effect_blur")->property("text").toString(), QString("ぼかし（常に最初）"));
    QVERIFY(control(f, "effect_blur")->property("checked").toBool());
    // Only the stored stage runs: the others show unchecked.
    QVERIFY(control(f, "effect_grade")->property("checked").toBool());
    for (const char* name : {"match", "lut", "wheels", "curves", "invert", "vignette"})
        QVERIFY2(!control(f, QStringLiteral("effect_") + name)->property("checked").toBool(), name);

    // Checking one stores the whole shown order, so that it runs.
    QQuickItem* curves = control(f, "effect_curves");
    f.reveal(curves);
    f.click(curves);
    // Since the whole order is stored, the other stages that were missing from it start to run as
    // well, which is why all seven boxes are checked afterwards. The switched-off list plays no
    // part in this.
    QCOMPARE(clipOf(f, "c")["effectOrder"].toArray(),
             QJsonArray({"grade", "match", "lut", "wheels", "curves", "invert", "vignette"}));
    QVERIFY(!clipOf(f, "c").contains("effectsOff"));
    for (const char* name : {"grade", "match", "lut", "wheels", "curves", "invert", "vignette"})
        QVERIFY2(control(f, QStringLiteral("effect_") + name)->property("checked").toBool(), name);
    VERIFY_NO_QML_WARNINGS(f);
}

void PropertyEditorsTest::effectStackSwitchesAndOrder()
{
    WindowFixture f;
    QVERIFY(openEffects(f, shapeClip(f)));
    QQuickItem* reset = control(f, "effectsReset");
    QVERIFY(!reset->isEnabled());

    // One click, one membership of the switched-off list.
    QQuickItem* lut = control(f, "effect_lut");
    f.reveal(lut);
    f.click(lut);
    QCOMPARE(clipOf(f, "c")["effectsOff"].toArray(), QJsonArray({"lut"}));
    // Here no order is stored, so a stage is switched through "effectsOff" alone, unlike in
    // effectStackRows, where the stages were missing from a stored order.
    QVERIFY(!clipOf(f, "c").contains("effectOrder"));
    QVERIFY(!lut->property("checked").toBool());
    f.reveal(control(f, "effect_glow"));
    f.click(control(f, "effect_glow"));
    // New entries go to the end. Switching the LUT on again below takes out its own entry and
    // leaves the glow off.
    QCOMPARE(clipOf(f, "c")["effectsOff"].toArray(), QJsonArray({"lut", "glow"}));
    f.reveal(lut);
    f.click(lut);
    QCOMPARE(clipOf(f, "c")["effectsOff"].toArray(), QJsonArray({"glow"}));

    // "↓" on the first row swaps it with the second and stores the order.
    QQuickItem* down = StudioTest::findItem(control(f, "effectRow_0"), "effectDown");
    // The ends of the stack cannot move further: the first row has no way up, the last no way
    // down.
    QVERIFY(!StudioTest::findItem(control(f, "effectRow_0"), "effectUp")->isEnabled());
    QVERIFY(!StudioTest::findItem(control(f, "effectRow_6"), "effectDown")->isEnabled());
    f.reveal(down);
    f.click(down);
    // Only the first two stages changed places, compared with the default order that the reset
    // restores below.
    QCOMPARE(clipOf(f, "c")["effectOrder"].toArray(),
             QJsonArray({"lut", "match", "grade", "wheels", "curves", "invert", "vignette"}));

    // Back to the start: the default order and nothing off, in two edits.
    f.reveal(reset);
    QVERIFY(reset->isEnabled());
    f.click(reset);
    // The reset writes the default order out in full rather than removing the member.
    QCOMPARE(clipOf(f, "c")["effectOrder"].toArray(),
             QJsonArray({"match", "lut", "grade", "wheels", "curves", "invert", "vignette"}));
    QCOMPARE(clipOf(f, "c")["effectsOff"].toArray(), QJsonArray());
    // One undo brings the switched-off list back, so that list is the later of the two edits.
    f.project().undo();
    QCOMPARE(clipOf(f, "c")["effectsOff"].toArray(), QJsonArray({"glow"}));
    VERIFY_NO_QML_WARNINGS(f);
}

void PropertyEditorsTest::pluginLimitAndMissingPlugin()
{
    WindowFixture f;
    QVERIFY(openEffects(f, shapeClip(f, {{"plugins", QJsonArray{QJsonObject{{"id", "gone"}, {"params", QJsonArray{0.5}}}}}})));
    QQuickItem* row = control(f, "pluginRow_0");
    QVERIFY(row);
    QQuickItem* name = StudioTest::findItem(row, "pluginName");
    QCOMPARE(name->property("text").toString(), QString("1. gone（見つかりません）"));
    // A plugin that cannot be found is marked by this colour as well as by the text.
    QCOMPARE(name->property("color").value<QColor>(), QColor("#d48a8a"));
    // The id comes from the document, so it must be shown literally and not be read as rich text.
    QCOMPARE(name->property("textFormat").toInt(), 0); // Text.PlainText

    QQuickItem* add = control(f, "pluginAdd");
    // Needs at least one installed effect plugin; first() must not be called on an empty list.
    const QVariantMap first = f.project().effectPlugins().first().toMap();
    // Starts at 2 because the missing plugin already takes up one place, and it counts towards the
    // limit of four as well.
    for (int count = 2; count <= 4; ++count) {
        f.reveal(add);
        QVERIFY(add->isEnabled());
        f.click(add);
        QCOMPARE(clipOf(f, "c")["plugins"].toArray().size(), count);
    }
    QVERIFY(!add->isEnabled());
    // Index 1 is the first plugin added by the button. It has to be the first one on offer, with
    // as many values as it declares parameters and the first of them at its default.
    const QJsonObject added = clipOf(f, "c")["plugins"].toArray()[1].toObject();
    QCOMPARE(added["id"].toString(), first.value("id").toString());
    QCOMPARE(added["params"].toArray().size(), first.value("params").toList().size());
    QCOMPARE(added["params"].toArray()[0].toDouble(), first.value("params").toList()[0].toMap().value("default").toDouble());
    // The missing plugin stays where it was.
    QCOMPARE(clipOf(f, "c")["plugins"].toArray()[0].toObject()["id"].toString(), QString("gone"));

    // Order and removal write the whole list.
    QQuickItem* remove = StudioTest::findItem(control(f, "pluginRow_0"), "pluginRemove");
    f.reveal(remove);
    f.click(remove);
    QCOMPARE(clipOf(f, "c")["plugins"].toArray().size(), 3);
    // With three left there is room again, so the button has to come back on.
    QVERIFY(add->isEnabled());
    VERIFY_NO_QML_WARNINGS(f);
}

void PropertyEditorsTest::pluginParametersAndFolder()
{
    QTemporaryDir plugins;
    // The name holds a space, characters outside ASCII and a "#", which would begin the fragment
    // if the path were parsed as a URL string.
    const QString folder = plugins.filePath("自作 #1");
    QVERIFY(QDir().mkpath(folder));
    // Set before the fixture is built, so that anything reading the variable while the application
    // starts already gets this folder.
    qputenv("STUDIO_PLUGIN_DIR", folder.toUtf8());

    WindowFixture f;
    const QVariantMap first = f.project().effectPlugins().first().toMap();
    QVERIFY(openEffects(f, shapeClip(f, {{"plugins", QJsonArray{QJsonObject{{"id", first.value("id").toString()},
                                                                              {"params", QJsonArray{}}}}}})));
    QQuickItem* row = control(f, "pluginRow_0");
    QQuickItem* slider = StudioTest::findItem(row, "pluginSlider");
    QVERIFY(slider);
    const QVariantMap declared = first.value("params").toList().first().toMap();
    // An empty list shows the defaults.
    QCOMPARE(slider->property("value").toDouble(), declared.value("default").toDouble());
    // Revealed before its centre is read, so that the drag begins on the slider.
    f.reveal(slider);
    const QPoint from = f.centreOf(slider);
    f.drag(from, from + QPoint(int(slider->width() / 4), 0));
    const QJsonArray params = clipOf(f, "c")["plugins"].toArray()[0].toObject()["params"].toArray();
    // The first edit turns the empty list into one with the value of the dragged parameter, which
    // is larger because the drag went to the right.
    QCOMPARE(params.size(), 1);
    QVERIFY(params[0].toDouble() > declared.value("default").toDouble());

    // The folder opens as a local file, whatever its name holds.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    QQuickItem* button = control(f, "pluginFolderButton");
    f.reveal(button);
    f.click(button);
    // The handler refers to a local object, so it is taken out right after the click, before the
    // catcher goes out of scope.
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first(), QUrl::fromLocalFile(folder));
    // Turned back into a path, the URL must give the full folder name. Cut off at the "#", it
    // would lack the "#1" at the end.
    QCOMPARE(catcher.urls.first().toLocalFile(), folder);
    qunsetenv("STUDIO_PLUGIN_DIR");
    VERIFY_NO_QML_WARNINGS(f);
}

void PropertyEditorsTest::chromaKeyControls()
{
    WindowFixture f;
    QVERIFY(openEffects(f, shapeClip(f)));
    QQuickItem* off = control(f, "chromaOff");
    QQuickItem* state = control(f, "keyState");
    QCOMPARE(state->property("text").toString(), QString("OFF"));
    QVERIFY(!off->isEnabled());
    QVERIFY(!control(f, "param_chromaSpill")->isVisible());

    f.reveal(control(f, "chromaBlue"));
    f.click(control(f, "chromaBlue"));
    // One click on the blue button writes both the key colour and the amount of 0.35; the state
    // text and the spill control follow from that.
    QCOMPARE(clipOf(f, "c")["keyColor"].toString(), QString("#0000ff"));
    QCOMPARE(param(f, "chroma"), 0.35);
    QCOMPARE(state->property("text").toString(), QString("ON"));
    QVERIFY(control(f, "param_chromaSpill")->isVisible());
    QVERIFY(off->isEnabled());

    // The key colour dialog writes to the clip it opened for, opaque.
    QQuickItem* pick = control(f, "keyColorButton");
    f.reveal(pick);
    f.click(pick);
    QObject* dialog = f.object("keyColorDialog");
    QTRY_VERIFY(dialog->property("visible").toBool());
    // The dialog has to open with the clip's present key colour.
    QCOMPARE(dialog->property("selectedColor").value<QColor>(), QColor("#0000ff"));
    // Half transparent on purpose, to show that the alpha is not carried over to the clip.
    dialog->setProperty("selectedColor", QColor::fromRgbF(0.2f, 0.8f, 0.4f, 0.5f));
    QMetaObject::invokeMethod(dialog, "accept");
    // A colour stored with its alpha, as "#aarrggbb", would read back as about 0.5 here. The old
    // blue is opaque too, so the green compared next, 204 against 0 before, is what proves that
    // the new colour arrived.
    QTRY_COMPARE(QColor(clipOf(f, "c")["keyColor"].toString()).alphaF(), 1.0f);
    QCOMPARE(QColor(clipOf(f, "c")["keyColor"].toString()).green(), QColor::fromRgbF(0.2f, 0.8f, 0.4f).green());

    f.reveal(off);
    f.click(off);
    // Switching off sets the amount to 0, and the state text has to follow it.
    QCOMPARE(param(f, "chroma"), 0.0);
    QCOMPARE(state->property("text").toString(), QString("OFF"));
    VERIFY_NO_QML_WARNINGS(f);

    // On a locked track the controls are off.
    WindowFixture locked;
    // Track 1 is where shapeClip puts its clip, so the lock applies to the clip being shown.
    QVERIFY(openEffects(locked, shapeClip(locked), {1}));
    QVERIFY(!control(locked, "chromaKeyControls")->isEnabled());
    VERIFY_NO_QML_WARNINGS(locked);
}

// The generated .moc file is included after the classes because both Q_OBJECT classes are defined
// in this source file and not in a header.
int main(int argc, char* argv[])
{
    return windowtest::runWindowTest<PropertyEditorsTest>(argc, argv);
}

#include "tst_propertyeditors.moc"
