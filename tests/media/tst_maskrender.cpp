// A Bezier mask added through the project cuts the picture that the real scene
// draws: inside the mask the clip shows, outside it the background does.

#include "common/compositorfixture.h"

#include "studio/project.h"

#include <QColor>
#include <QTest>

using namespace StudioTest;

class TestMaskRender : public QObject
{
    Q_OBJECT

private slots:
    void addedMaskCutsThePicture()
    {
        CompositorFixture f;
        QVERIFY(f.harness.isValid());
        QString error;
        QVERIFY2(f.setClips({shapeClip("s", 0, "#ff8040", f.canvasWidth(), f.canvasHeight())}, 4, &error),
                 qPrintable(error));
        QVERIFY(f.loadScene({{"exportMode", true}, {"transparentBackground", true}}));
        const QImage whole = f.harness.renderSettled();
        QCOMPARE(QColor(whole.pixel(4, 4)).red(), 255);
        QCOMPARE(qAlpha(whole.pixel(4, 4)), 255);

        QVERIFY(f.project->addMask("s", "rect"));
        const QImage cut = f.harness.renderSettled();
        // The rectangle spans 0.2 .. 0.8 of the clip.
        const QRgb inside = cut.pixel(f.canvasWidth() / 2, f.canvasHeight() / 2);
        QCOMPARE(qAlpha(inside), 255);
        QCOMPARE(qRed(inside), 255);
        QCOMPARE(qAlpha(cut.pixel(4, 4)), 0);
        QCOMPARE(qAlpha(cut.pixel(f.canvasWidth() - 4, f.canvasHeight() - 4)), 0);
        QVERIFY(f.harness.warnings().isEmpty());
    }
};

QTEST_MAIN(TestMaskRender)
#include "tst_maskrender.moc"
