#include "animation/clipanimation.h"
#include "document/sampler.h"
#include "project/editsession.h"

#include <QJsonArray>
#include <QTest>

using namespace Studio;

namespace {

QJsonObject key(int frame, double value)
{
    return QJsonObject{{"frame", frame}, {"value", value}, {"easing", "linear"}};
}

} // namespace

class TestClipAnimation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sampleOfAnUnparentedClipIsTheClipSample()
    {
        EditSession session;
        ClipAnimation animation(session);
        const QJsonObject clip{{"start", 3}, {"keyframes", QJsonObject{{"x", QJsonArray{key(0, 0), key(10, 10)}}}}};
        QCOMPARE(animation.sample(clip.toVariantMap(), 8), evaluateClip(session.document(), clip.toVariantMap(), 8));
    }

    void parentedClipSaysItsParentingIsMissing()
    {
        EditSession session;
        ClipAnimation animation(session);
        const QJsonObject clip{{"id", "child"}, {"type", "text"}, {"params", QJsonObject{{"x", 5}}},
                               {"parentBinding", QJsonObject{{"clipId", "parent"}}}};
        const QVariantMap sample = animation.sample(clip.toVariantMap(), 0);
        QCOMPARE(sample.value("parentingError").toString(), QString("親レイヤーの変形を計算できません"));
        QCOMPARE(sample.value("x").toDouble(), 5.0);
    }
};

QTEST_GUILESS_MAIN(TestClipAnimation)
#include "tst_clipanimation.moc"
