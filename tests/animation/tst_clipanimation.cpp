/*
 * Checks how ClipAnimation samples a clip and when it lets a transform be dragged in the preview.
 * The sampling tests hand a clip map straight to sample, while the guard test stores two clips,
 * selects them and asks previewTransformEditable. Each test builds its own EditSession with a
 * ClipAnimation on it, so nothing carries over between rows. The guard must answer through its
 * result and the session message alone, leaving document and undo stack as they were.
 */
#include "animation/clipanimation.h"
#include "common/sessionfixture.h"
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

// Compared with the session message character for character, so a change of wording in the program
// has to be made here too.
const QString kParentedMessage = QStringLiteral("親子付け中のレイヤーはインスペクターで元の変形を編集してください。");
const QString kExpressionMessage =
    QStringLiteral("数式で制御している項目は、数式またはインスペクターの元の値を編集してください。");

// A shape clip with optional expressions (parameter names) and a parent binding.
QJsonObject guardClip(const QString& id, const QStringList& expressions, bool parented)
{
    QJsonObject clip{{"id", id}, {"type", "shape"}, {"track", 0}, {"start", 0}, {"duration", 30}};
    QJsonObject sources;
    for (const QString& name : expressions)
        sources[name] = "value";
    // Both entries are left out when not asked for, so a plain clip has neither key instead of an
    // empty one.
    if (!sources.isEmpty())
        clip["expressions"] = sources;
    // No clip called "other" is placed by the guard test; the binding alone is enough for a
    // refusal.
    if (parented)
        clip["parentBinding"] = QJsonObject{{"clipId", "other"}};
    return clip;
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
        // The maps are compared whole, so an additional entry such as "parentingError" on an
        // unparented clip would fail here as well.
        QCOMPARE(animation.sample(clip.toVariantMap(), 8), evaluateClip(session.document(), clip.toVariantMap(), 8));
    }

    void parentedClipWithoutItsParentKeepsItsTransform()
    {
        EditSession session;
        ClipAnimation animation(session);
        // The session is never given a clip with the id "parent", so the binding leads nowhere.
        const QJsonObject clip{{"id", "child"}, {"type", "text"}, {"params", QJsonObject{{"x", 5}}},
                               {"parentBinding", QJsonObject{{"clipId", "parent"}}}};
        const QVariantMap sample = animation.sample(clip.toVariantMap(), 0);
        // A broken reference is reported inside the sample, and the clip still gets its own x of 5
        // instead of losing its transform.
        QCOMPARE(sample.value("parentingError").toString(), QString("親レイヤーの参照が不正です"));
        QCOMPARE(sample.value("x").toDouble(), 5.0);
    }

    void previewTransformGuard_data()
    {
        // "primary" is the clip selected first, "further" the second one. The message column also
        // carries the verdict: an empty text expects true, any other expects false.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("primaryExpressions");
        QTest::addColumn<bool>("primaryParented");
        QTest::addColumn<QStringList>("furtherExpressions");
        QTest::addColumn<bool>("furtherParented");
        QTest::addColumn<bool>("furtherSelected");
        QTest::addColumn<QString>("message"); // empty: allowed

        const QStringList none;
        QTest::newRow("plain clip moves") << "move" << none << false << none << false << true << QString();
        QTest::newRow("expression on x refuses move") << "move" << QStringList{"x"} << false << none << false << true
                                                     << kExpressionMessage;
        // Moving changes both coordinates, so an expression on either one blocks it. The next row
        // shows that the same kind of expression leaves scaling alone.
        QTest::newRow("expression on y refuses move") << "move" << QStringList{"y"} << false << none << false << true
                                                     << kExpressionMessage;
        QTest::newRow("expression on x allows scale") << "scale" << QStringList{"x"} << false << none << false << true
                                                     << QString();
        QTest::newRow("expression on scale refuses scale")
            << "scale" << QStringList{"scale"} << false << none << false << true << kExpressionMessage;
        QTest::newRow("expression on rotation refuses rotate")
            << "rotate" << QStringList{"rotation"} << false << none << false << true << kExpressionMessage;
        // "turn" is not one of the modes used in the other rows; it is treated like "rotate", so
        // an unfamiliar mode is still guarded.
        QTest::newRow("any other mode concerns rotation")
            << "turn" << QStringList{"rotation"} << false << none << false << true << kExpressionMessage;
        QTest::newRow("expression on opacity allows rotate")
            << "rotate" << QStringList{"opacity"} << false << none << false << true << QString();
        QTest::newRow("parented clip refuses every mode")
            << "scale" << none << true << none << false << true << kParentedMessage;
        // Both reasons apply to this one clip, and the parenting message wins.
        QTest::newRow("parenting is named before an expression")
            << "move" << QStringList{"x"} << true << none << false << true << kParentedMessage;
        QTest::newRow("a further selected clip counts")
            << "move" << none << false << QStringList{"y"} << false << true << kExpressionMessage;
        // The further clip is parented and the primary one has an expression on x. The further
        // clip is met first, so its reason is given although it is not the primary selection.
        QTest::newRow("the first clip in composition order names the refusal")
            << "move" << QStringList{"x"} << false << none << true << true << kParentedMessage;
        // The further clip would be refused on both counts, yet it is outside the selection.
        QTest::newRow("an unselected clip does not count")
            << "move" << none << false << QStringList{"x"} << true << false << QString();
    }

    // The second clip lies first in the composition, so it is met first.
    void previewTransformGuard()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, primaryExpressions);
        QFETCH(bool, primaryParented);
        QFETCH(QStringList, furtherExpressions);
        QFETCH(bool, furtherParented);
        QFETCH(bool, furtherSelected);
        QFETCH(QString, message);

        EditSession session;
        ClipAnimation animation(session);
        QJsonObject comp = session.composition();
        comp["clips"] = QJsonArray{guardClip("further", furtherExpressions, furtherParented),
                                   guardClip("primary", primaryExpressions, primaryParented)};
        fixtures::storeComposition(session, comp);
        // The primary clip is selected in every row; only the further one depends on the column.
        session.change([&] { session.setSelection("primary", furtherSelected ? QStringList{"further"} : QStringList{}); },
                       EditSession::Check::Trusted);
        // Taken after the clips and the selection are in place, so the comparisons below measure
        // the guard alone.
        const QJsonObject before = session.document();
        const int undo = session.undoStack().size();

        QCOMPARE(animation.previewTransformEditable(mode), message.isEmpty());
        // For allowed rows this also demands that no message appears.
        QCOMPARE(session.message(), message);
        QCOMPARE(session.document(), before);
        QCOMPARE(session.undoStack().size(), undo);
    }
};

// Runs on QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestClipAnimation)
#include "tst_clipanimation.moc"
