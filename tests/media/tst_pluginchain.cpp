// The plugin chain inside real layers: which entries run and in what order,
// the textures it makes, the parameters each pass reads (missing ones 0, all
// held inside the plugin's ranges) and when a newly installed plugin starts
// to run.

#include "common/compositorfixture.h"
#include "media/pluginfixtures.h"

#include "studio/project.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using namespace StudioTest;

namespace {

constexpr int kW = 64;
constexpr int kH = 64;

QJsonArray numbers(std::initializer_list<double> values)
{
    QJsonArray list;
    for (double v : values)
        list.append(v);
    return list;
}

QJsonObject entry(const QString& id, const QJsonArray& params = {})
{
    QJsonObject plugin{{"id", id}};
    if (!params.isEmpty())
        plugin.insert("params", params);
    return plugin;
}

// A shape filling the canvas with the given plugins.
QJsonObject pluginClip(const QJsonArray& plugins, const QString& colour = QStringLiteral("#40c080"))
{
    QJsonObject clip = shapeClip("clip", 0, colour, kW, kH);
    if (!plugins.isEmpty())
        clip.insert("plugins", plugins);
    return clip;
}

QJsonArray rangeOfFour()
{
    QJsonArray params;
    for (int i = 0; i < 4; ++i)
        params.append(QJsonObject{{"min", 0}, {"max", 1}, {"default", 0.5}});
    return params;
}

int countNamed(QQuickItem* root, const QString& name)
{
    int n = root->objectName() == name ? 1 : 0;
    for (QQuickItem* child : root->childItems())
        n += countNamed(child, name);
    return n;
}

} // namespace

class TestPluginChain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noPluginsShowTheGradedPicture();
    void failedPluginIsLeftOut();
    void passesRunInOrder();
    void fourPluginsHoldFourTextures();
    void parameters_data();
    void parameters();
    void lateInstallRunsOnceTheListChanges();

private:
    // The scene over one clip; the clip's layer, or null.
    QQuickItem* show(CompositorFixture& f, const QJsonObject& clip);

    QTemporaryDir cache;
    QTemporaryDir user;
};

void TestPluginChain::initTestCase()
{
    QVERIFY(cache.isValid() && user.isValid());
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    qputenv("STUDIO_PLUGIN_DIR", user.path().toUtf8());
    using PluginFixtures::manifest;
    using PluginFixtures::shader;
    // writes its first three parameters into the colour
    QVERIFY(PluginFixtures::write(user.path(), "probe", manifest("probe", rangeOfFour()),
                                  shader("    fragColor = vec4(params0.xyz, 1.0) * qt_Opacity;")));
    // the fourth to sixth
    QVERIFY(PluginFixtures::write(user.path(), "probe-rest", manifest("probe-rest"),
                                  shader("    fragColor = vec4(params0.w, params1.xy, 1.0) * qt_Opacity;")));
    // red and blue exchanged
    QVERIFY(PluginFixtures::write(user.path(), "swap", manifest("swap"),
                                  shader("    fragColor = texture(source, qt_TexCoord0).bgra * qt_Opacity;")));
    QVERIFY(PluginFixtures::write(user.path(), "broken", manifest("broken"), PluginFixtures::broken()));
}

QQuickItem* TestPluginChain::show(CompositorFixture& f, const QJsonObject& clip)
{
    QString error;
    if (!f.setClips({clip}, 2, &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    if (!f.scene() && !f.loadScene({{"exportMode", true}, {"transparentBackground", true}}))
        return nullptr;
    f.harness.render();
    return f.layer("clip");
}

void TestPluginChain::noPluginsShowTheGradedPicture()
{
    CompositorFixture f(kW, kH);
    QQuickItem* layer = show(f, pluginClip({}));
    QVERIFY(layer);
    QQuickItem* chain = findItem(layer, "pluginChain");
    QVERIFY(chain);
    QCOMPARE(chain->property("active").toList().size(), 0);
    QCOMPARE(countNamed(chain, "pluginInput"), 0);
    QCOMPARE(countNamed(chain, "pluginPass"), 0);
    const QImage picture = f.harness.render();
    QCOMPARE(describe(pixelAt(picture, kW / 2, kH / 2)), describe(Rgba{0x40, 0xc0, 0x80, 255}));

    // nor with plugins that are not there at all
    QVERIFY(show(f, pluginClip({entry("not-installed"), entry("broken")})));
    QCOMPARE(countNamed(chain, "pluginInput"), 0);
    QCOMPARE(maxChannelDifference(f.harness.render(), picture), 0);
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// [A, B] with B failed: A alone, as the last pass, drawn directly.
void TestPluginChain::failedPluginIsLeftOut()
{
    CompositorFixture f(kW, kH);
    QQuickItem* layer = show(f, pluginClip({entry("swap"), entry("broken")}));
    QVERIFY(layer);
    QQuickItem* chain = findItem(layer, "pluginChain");
    const QVariantList active = chain->property("active").toList();
    QCOMPARE(active.size(), 1);
    QCOMPARE(active.first().toMap().value("id").toString(), QStringLiteral("swap"));
    QCOMPARE(countNamed(chain, "pluginInput"), 1);
    QCOMPARE(countNamed(chain, "pluginPass"), 1);
    QCOMPARE(countNamed(chain, "pluginOutput"), 0);
    const QImage picture = f.harness.render();
    QCOMPARE(describe(pixelAt(picture, kW / 2, kH / 2)), describe(Rgba{0x80, 0xc0, 0x40, 255}));
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// Each pass reads the one before: [probe, swap] is the probe's colour swapped.
void TestPluginChain::passesRunInOrder()
{
    CompositorFixture f(kW, kH);
    QVERIFY(show(f, pluginClip({entry("probe", numbers({0.2})), entry("swap")})));
    QCOMPARE(describe(pixelAt(f.harness.render(), kW / 2, kH / 2)), describe(Rgba{0, 0, 51, 255}));
    QVERIFY(show(f, pluginClip({entry("swap"), entry("probe", numbers({0.2}))})));
    QCOMPARE(describe(pixelAt(f.harness.render(), kW / 2, kH / 2)), describe(Rgba{51, 0, 0, 255}));
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// Four passes: the input and three intermediate textures; four swaps undo themselves.
void TestPluginChain::fourPluginsHoldFourTextures()
{
    CompositorFixture f(kW, kH);
    QQuickItem* layer = show(f, pluginClip({entry("swap"), entry("swap"), entry("swap"), entry("swap")}));
    QVERIFY(layer);
    QQuickItem* chain = findItem(layer, "pluginChain");
    QCOMPARE(countNamed(chain, "pluginPass"), 4);
    QCOMPARE(countNamed(chain, "pluginInput"), 1);
    QCOMPARE(countNamed(chain, "pluginOutput"), 3);
    QCOMPARE(describe(pixelAt(f.harness.render(), kW / 2, kH / 2)), describe(Rgba{0x40, 0xc0, 0x80, 255}));
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

void TestPluginChain::parameters_data()
{
    QTest::addColumn<QJsonObject>("plugin");
    QTest::addColumn<QString>("colour");

    // the manifest's defaults (0.5) are not used: missing values read 0
    QTest::newRow("[0.2] passes (0.2, 0, 0, 0)") << entry("probe", numbers({0.2})) << describe(Rgba{51, 0, 0, 255});
    QTest::newRow("no params") << entry("probe") << describe(Rgba{0, 0, 0, 255});
    QTest::newRow("held inside the ranges") << entry("probe", numbers({2, -1, 0.6})) << describe(Rgba{255, 0, 153, 255});
    // the fourth and later values: declared by no range, passed as they are
    QTest::newRow("p3 to p5") << entry("probe-rest", numbers({0, 0, 0, 0.4, 0.6, 0.8, 9, 9}))
                              << describe(Rgba{102, 153, 204, 255});
}

void TestPluginChain::parameters()
{
    QFETCH(QJsonObject, plugin);
    QFETCH(QString, colour);
    CompositorFixture f(kW, kH);
    QVERIFY(show(f, pluginClip({plugin})));
    QCOMPARE(describe(pixelAt(f.harness.render(), kW / 2, kH / 2)), colour);
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

// A clip naming a plugin that is installed later shows without it, also after
// a reload, until its plugin list changes.
void TestPluginChain::lateInstallRunsOnceTheListChanges()
{
    CompositorFixture f(kW, kH);
    QQuickItem* layer = show(f, pluginClip({entry("late")}));
    QVERIFY(layer);
    const QImage before = f.harness.render();
    QCOMPARE(describe(pixelAt(before, kW / 2, kH / 2)), describe(Rgba{0x40, 0xc0, 0x80, 255}));

    QVERIFY(PluginFixtures::write(user.path(), "late", PluginFixtures::manifest("late"),
                                  PluginFixtures::shader("    fragColor = vec4(0.0, 0.0, 1.0, 1.0) * qt_Opacity;")));
    f.project->reloadPlugins();
    QCOMPARE(maxChannelDifference(f.harness.render(), before), 0);

    QVERIFY(show(f, pluginClip({entry("late", numbers({0}))})));
    QCOMPARE(f.layer("clip"), layer);
    QCOMPARE(describe(pixelAt(f.harness.render(), kW / 2, kH / 2)), describe(Rgba{0, 0, 255, 255}));
    STUDIO_VERIFY_NO_QML_WARNINGS(f.harness);
}

QTEST_MAIN(TestPluginChain)
#include "tst_pluginchain.moc"
