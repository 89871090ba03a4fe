/*
 * Checks how expression sources become programs and what these yield. compileExpression turns a
 * text into a shared, constant program that holds either nodes in post-order or an error, and
 * evaluate runs it on a context, giving the context's value back on a fault. The tables cover
 * results, messages and the limits on length, nesting and items. The other tests look at the node
 * layout and at the cache, where equal pointers mean a hit; programs to be compared are held
 * meanwhile, so that an address cannot be reused.
 */
#include "document/expression.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <cmath>

using namespace Studio;

namespace {

// The fields are set by position: value, time, frame, timeline, fps. The numbers differ from each
// other, so a mix-up of two fields shows in the results.
const ExpressionContext kContext{10, 2, 60, 3, 30};

// "%1（%2文字目）" as the compiler formats a fault with its position.
QString at(const char* message, int position)
{
    return QString::fromUtf8(message) + QStringLiteral("（") + QString::number(position) + QStringLiteral("文字目）");
}

// For faults without a position: those found at run time and the one for a source that is too
// long.
QString text(const char* message)
{
    return QString::fromUtf8(message);
}

// The separator stands only between the parts: 128 ones joined by plus signs make 255 characters,
// and also 255 items.
QString repeated(const QString& part, int count, const QString& separator = {})
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts.append(part);
    return parts.join(separator);
}

QString nested(int depth)
{
    return QString(depth, QLatin1Char('(')) + QStringLiteral("1") + QString(depth, QLatin1Char(')'));
}

} // namespace

class ExpressionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void evaluate_data();
    void evaluate();
    void programShape();
    void cacheReturnsTheSameProgram();
    void cacheDropsLeastRecentlyUsed();
    void heldProgramOutlivesEviction();
    void cacheIsPerThread();
    void overLongSourceIsOneSharedProgram();
    void pathologicalSourcesEndQuickly_data();
    void pathologicalSourcesEndQuickly();
};

// Every source is evaluated with value 10, time 2, frame 60, timeline 3, fps 30;
// a fault gives the context value 10 back with its message.
void ExpressionTest::evaluate_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("error");

    auto ok = [](const char* name, const QString& source, double value) {
        QTest::newRow(name) << source << value << QString();
    };
    // The expected value is the context's own 10, not 0, so a faulty expression leaves the value
    // as it was.
    auto bad = [](const char* name, const QString& source, const QString& error) {
        QTest::newRow(name) << source << 10.0 << error;
    };

    // operators, precedence and associativity
    ok("sum and product", "1 + 2 * 3", 7);
    ok("parentheses", "(1 + 2) * 3", 9);
    ok("minus is left-associative", "10 - 4 - 3", 3);
    ok("division is left-associative", "64 / 4 / 2", 8);
    ok("remainder", "7 % 3", 1);
    // The remainder takes the sign of the left operand, as std::fmod does: -7 % 3 is -1 and not 2.
    ok("remainder keeps the sign of a", "-7 % 3", -1);
    ok("remainder of a negative divisor", "7 % -3", 1);
    ok("fractional remainder", "5.5 % 2", 1.5);
    ok("unary minus below ^", "-2^2", -4);
    ok("^ is right-associative", "2^3^2", 512);
    ok("signed exponent", "2^-1", 0.5);
    ok("^ binds tighter than *", "2 * 3 ^ 2", 18);
    ok("double negation", "-(-3)", 3);
    ok("unary plus", "+ + 1", 1);
    ok("minus minus", "1 - -1", 2);
    // context fields and constants
    ok("value", "value", 10);
    ok("time", "time", 2);
    ok("frame", "frame", 60);
    ok("timeline", "timeline", 3);
    ok("fps", "fps", 30);
    ok("pi", "pi", 3.141592653589793);
    ok("e", "e", 2.718281828459045);
    // sin(4 pi) is not exactly 0 in floating point; QCOMPARE compares doubles with a relative
    // tolerance, so 10 still matches.
    ok("typical", "value + sin(time * 2 * pi) * 100", 10);
    // functions
    ok("sin", "sin(pi / 2)", 1);
    ok("cos", "cos(0)", 1);
    ok("tan", "tan(pi / 4)", 1);
    ok("abs", "abs(-3)", 3);
    ok("floor", "floor(-1.5)", -2);
    ok("ceil", "ceil(1.2)", 2);
    ok("round half up", "round(2.5)", 3);
    ok("round half away from zero", "round(-2.5)", -3);
    ok("sqrt", "sqrt(16)", 4);
    ok("exp", "exp(0)", 1);
    ok("log", "log(e)", 1);
    ok("min", "min(3, 2)", 2);
    ok("max", "max(3, 2)", 3);
    ok("pow", "pow(2, 10)", 1024);
    ok("clamp above", "clamp(5, 0, 1)", 1);
    ok("clamp below", "clamp(-5, 0, 1)", 0);
    ok("clamp inside", "clamp(0.5, 0, 1)", 0.5);
    ok("lerp", "lerp(0, 10, 0.25)", 2.5);
    ok("smoothstep middle", "smoothstep(0, 1, 0.5)", 0.5);
    ok("smoothstep beyond", "smoothstep(0, 1, 2)", 1);
    // With t = 0.25, t * t * (3 - 2 * t) is 0.0625 * 2.5 = 0.15625.
    ok("smoothstep quarter", "smoothstep(0, 1, 0.25)", 0.15625);
    ok("blank before the parenthesis", "sin (1)", std::sin(1.0));
    ok("nested calls", "max(min(1, 2), clamp(3, 0, 2))", 2);
    // numbers and blanks
    ok("leading point", ".5", 0.5);
    ok("exponent", "5e-1", 0.5);
    ok("capital exponent", "1E+2", 100);
    ok("trailing point", "5.", 5);
    ok("full-width space", QStringLiteral("1\u3000+\u30002"), 3);
    ok("tabs and line breaks", "\t1\n+\r\n2 ", 3);
    ok("32 nested parentheses", nested(32), 1);
    ok("128 ones", repeated("1", 128, "+"), 128);
    ok("1024 code units", QStringLiteral("1") + QString(1023, QLatin1Char(' ')), 1);
    // compile faults with their positions
    bad("empty", "", at("式が空です", 1));
    // Positions count from 1 and mostly name the place after what was read: "1e" fails at 3, just
    // past its end. An empty source is reported at 1, with or without blanks.
    bad("blanks only", "   ", at("式が空です", 1));
    bad("exponent without digits", "1e", at("数値が不正です", 3));
    bad("lone point", ".", at("数値が不正です", 2));
    bad("full-width digit", QStringLiteral("\uFF11"), at("数値が不正です", 2));
    bad("overflowing literal", "1e999", at("数値が不正です", 6));
    bad("too few arguments", "min(1)", at("引数をコンマで区切ってください", 6));
    bad("too many arguments", "sin(1,2)", at("引数の数、または閉じ括弧を確認してください", 6));
    bad("function without parentheses", "sin 1", at("関数の引数を括弧で指定してください", 5));
    bad("names are case-sensitive", "Value", at("未対応の変数・関数：Value", 6));
    bad("PI is no constant", "PI", at("未対応の変数・関数：PI", 3));
    bad("unknown name", "foo", at("未対応の変数・関数：foo", 4));
    bad("a variable is no function", "value(1)", at("式の末尾に使用できない文字があります", 6));
    bad("two numbers", "2 3", at("式の末尾に使用できない文字があります", 3));
    bad("nothing after plus", "1 +", at("数値または変数が必要です", 4));
    bad("missing closing parenthesis", "(1", at("閉じ括弧がありません", 3));
    bad("symbol", "$", at("使用できない記号です", 1));
    bad("empty argument", "min(, 1)", at("使用できない記号です", 5));
    bad("33 nested parentheses", nested(33), at("括弧や演算子の入れ子は32段までです", 34));
    bad("33 unary signs", repeated("-", 33) + "1", at("括弧や演算子の入れ子は32段までです", 34));
    // 129 numbers and 128 additions are 257 items, one more than allowed. The last addition breaks
    // the limit after 257 characters have been read, hence position 258.
    bad("129 ones", repeated("1", 129, "+"), at("式が複雑すぎます（256項目まで）", 258));
    bad("1025 code units", QStringLiteral("1") + QString(1024, QLatin1Char(' ')), text("式は1024文字までです"));
    // runtime faults
    bad("division by zero", "1/0", text("ゼロで割ることはできません"));
    bad("remainder by zero", "1 % 0", text("ゼロで割ることはできません"));
    // The divisor is negative zero, which compares equal to 0, so this is the division fault and
    // not an infinite result.
    bad("division by negative zero", "1/-0", text("ゼロで割ることはできません"));
    bad("clamp bounds crossed", "clamp(5, 1, 0)", text("clampの下限が上限を超えています"));
    bad("smoothstep edges equal", "smoothstep(1, 1, 0)", text("smoothstepの開始値は終了値より小さくしてください"));
    bad("square root of a negative", "sqrt(-1)", text("計算結果が有限の数値になりません"));
    bad("logarithm of zero", "log(0)", text("計算結果が有限の数値になりません"));
    bad("exp overflow", "exp(1000)", text("計算結果が有限の数値になりません"));
    bad("zero to a negative power", "0^-1", text("計算結果が有限の数値になりません"));
    bad("overflowing product", "1e300 * 1e300", text("計算結果が有限の数値になりません"));
    // Both factors are evaluated even though the first is 0, so the fault of the second counts.
    bad("fault inside an unused branch", "0 * sqrt(-1)", text("計算結果が有限の数値になりません"));
}

void ExpressionTest::evaluate()
{
    QFETCH(QString, source);
    QFETCH(double, value);
    QFETCH(QString, error);

    const auto program = compileExpression(source);
    QVERIFY(program);
    // A program with a compile fault can be evaluated too: its error comes back in the result.
    const ExpressionResult result = program->evaluate(kContext);
    QCOMPARE(result.error, error);
    QCOMPARE(result.value, value);
    // A compile fault lives in the program; a runtime fault only in the result.
    if (program->error.isEmpty())
        QVERIFY(!program->nodes.isEmpty());
    else
        QCOMPARE(program->error, error);
}

void ExpressionTest::programShape()
{
    const auto program = compileExpression("1 + 2 * -x0");
    QCOMPARE(program->error, at("未対応の変数・関数：x0", 12));
    // A fault clears the nodes, even though the numbers 1 and 2 had been read before the unknown
    // name.
    QVERIFY(program->nodes.isEmpty());

    const auto sum = compileExpression("1 + 2 * -value ^ 2");
    QVERIFY(sum->error.isEmpty());
    QStringList ops;
    for (const ExpressionNode& node : sum->nodes)
        ops.append(node.op);
    // The sign applies to the whole power and the product takes its result, so "neg" follows "pow"
    // and precedes "*". The operator ^ gives the same "pow" node as the function.
    QCOMPARE(ops, (QStringList{"number", "number", "value", "number", "pow", "neg", "*", "+"}));
    // Post-order: operands stand before the node that uses them.
    const ExpressionNode& root = sum->nodes.constLast();
    // The operands are indexes into nodes: the sum takes the number 1 at index 0 and the product
    // at 6. -1 marks an operand that is not there.
    QCOMPARE(root.a, 0);
    QCOMPARE(root.b, 6);
    QCOMPARE(root.c, -1);
    QCOMPARE(sum->nodes.at(1).number, 2.0);
    QCOMPARE(sum->nodes.at(4).a, 2);
    QCOMPARE(sum->nodes.at(4).b, 3);

    const auto call = compileExpression("clamp(1, 2, 3)");
    QCOMPARE(call->nodes.constLast().op, QStringLiteral("clamp"));
    QCOMPARE(call->nodes.constLast().c, 2);
    QCOMPARE(compileExpression("pow(2, 3)")->nodes.constLast().op, QStringLiteral("pow"));
}

void ExpressionTest::cacheReturnsTheSameProgram()
{
    const auto first = compileExpression("value * 2");
    QCOMPARE(compileExpression("value * 2").get(), first.get());
    // The key is the exact text: blanks count.
    QVERIFY(compileExpression("value *2").get() != first.get());
    // Faulty programs are cached too.
    QCOMPARE(compileExpression("1 +").get(), compileExpression("1 +").get());
}

void ExpressionTest::cacheDropsLeastRecentlyUsed()
{
    const auto kept = compileExpression("frame + 1");
    for (int i = 0; i < kExpressionCacheSize - 1; ++i)
        compileExpression(QStringLiteral("frame + %1").arg(i + 1000));
    // 127 others: still cached; the hit refreshes its recency.
    QCOMPARE(compileExpression("frame + 1").get(), kept.get());
    // With the 127 older entries the cache is full. Without the refresh by the lookup above,
    // "frame + 1" would be the oldest and the first of these new sources would push it out.
    for (int i = 0; i < kExpressionCacheSize - 1; ++i)
        compileExpression(QStringLiteral("time + %1").arg(i));
    QCOMPARE(compileExpression("frame + 1").get(), kept.get());

    const auto dropped = compileExpression("frame + 2");
    // A full cache of other sources comes after "frame + 2" with no lookup in between, so it is
    // evicted. dropped still holds the old program, so the new one must have another address.
    for (int i = 0; i < kExpressionCacheSize; ++i)
        compileExpression(QStringLiteral("fps + %1").arg(i));
    const auto again = compileExpression("frame + 2");
    QVERIFY(again.get() != dropped.get());
    QCOMPARE(again->evaluate(kContext).value, 62.0);
}

void ExpressionTest::heldProgramOutlivesEviction()
{
    const auto held = compileExpression("value + frame");
    // Three times the cache size evicts the entry for certain; the held pointer alone then keeps
    // the program alive.
    for (int i = 0; i < 3 * kExpressionCacheSize; ++i)
        compileExpression(QStringLiteral("value - %1").arg(i));
    const ExpressionResult result = held->evaluate(kContext);
    QCOMPARE(result.value, 70.0);
    QVERIFY(result.error.isEmpty());
}

void ExpressionTest::cacheIsPerThread()
{
    const auto here = compileExpression("timeline * 3");
    const ExpressionProgram* there = nullptr;
    // Keeps the program of the other thread alive after that thread and its cache are gone.
    std::shared_ptr<const ExpressionProgram> keep;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        keep = compileExpression("timeline * 3");
        there = keep.get();
    }));
    thread->start();
    // Waiting for the thread to end makes it right to read keep and there without a lock.
    QVERIFY(thread->wait(10000));
    QVERIFY(there != nullptr);
    QVERIFY(there != here.get());
    QCOMPARE(keep->evaluate(kContext).value, 9.0);
}

void ExpressionTest::overLongSourceIsOneSharedProgram()
{
    // Two different texts give one program because the length is checked before parsing and the
    // result does not depend on the text.
    const auto a = compileExpression(QString(1025, QLatin1Char('1')));
    const auto b = compileExpression(QString(5000, QLatin1Char('(')));
    QCOMPARE(a.get(), b.get());
    QCOMPARE(a->error, QStringLiteral("式は1024文字までです"));
    QVERIFY(a->nodes.isEmpty());
    QCOMPARE(a->evaluate(kContext).value, 10.0);
}

void ExpressionTest::pathologicalSourcesEndQuickly_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("error");
    QTest::newRow("1000 open parentheses") << QString(1000, QLatin1Char('('))
                                           << at("括弧や演算子の入れ子は32段までです", 34);
    QTest::newRow("500 nested parentheses") << nested(500).left(1024)
                                            << at("括弧や演算子の入れ子は32段までです", 34);
    QTest::newRow("1000 signs") << QString(1000, QLatin1Char('-')) + "1"
                                << at("括弧や演算子の入れ子は32段までです", 34);
    // Each ^ opens a level for its right side. The 33rd is refused after 33 pairs of "2^", 66
    // characters, hence position 67.
    QTest::newRow("power tower") << repeated("2", 400, "^") << at("括弧や演算子の入れ子は32段までです", 67);
    // 33 calls of four characters are 132, so the fault stands at 133.
    QTest::newRow("nested calls") << repeated("sin(", 200) << at("括弧や演算子の入れ子は32段までです", 133);
    // These are 1023 characters, just within the length limit, so it is the limit on items that
    // stops them.
    QTest::newRow("512 ones") << repeated("1", 512, "+") << at("式が複雑すぎます（256項目まで）", 258);
    QTest::newRow("5000 ones") << repeated("1", 5000, "*") << text("式は1024文字までです");
}

void ExpressionTest::pathologicalSourcesEndQuickly()
{
    QFETCH(QString, source);
    QFETCH(QString, error);
    QElapsedTimer clock;
    clock.start();
    const auto program = compileExpression(source);
    QCOMPARE(program->error, error);
    QCOMPARE(program->evaluate(kContext).error, error);
    // The limits end the work early; a second leaves plenty of room for a slow machine.
    QVERIFY(clock.elapsed() < 1000);
}

QTEST_APPLESS_MAIN(ExpressionTest)
#include "tst_expression.moc"
