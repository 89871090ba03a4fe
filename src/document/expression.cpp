/*
 * Compiles arithmetic formulas into flat programs and evaluates them against a context of numbers.
 * The parser appends each node after its operands, so evaluation is one pass from front to back
 * without recursion. A fault does not throw: its text travels in the program, and evaluate() then
 * returns the context's value unchanged together with that text. Compiled programs are reused in
 * two ways: compileExpression() keeps a bounded cache per thread, while ExpressionPrograms stamps
 * its entries with a frame number and drops the ones a frame did not use.
 */
#include "document/expression.h"

#include "document/expressionparameters.h"

#include <QCache>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

// What a function name stands for: its operation and the exact number of arguments name() reads.
// The arity must not exceed 3, the operands a node can hold.
struct FunctionInfo {
    ExpressionOp code;
    int arity;
};

// Built once per process; read-only afterwards.
const QHash<QString, FunctionInfo>& functionTable()
{
    static const QHash<QString, FunctionInfo> table{
        {QStringLiteral("sin"), {ExpressionOp::Sin, 1}},
        {QStringLiteral("cos"), {ExpressionOp::Cos, 1}},
        {QStringLiteral("tan"), {ExpressionOp::Tan, 1}},
        {QStringLiteral("abs"), {ExpressionOp::Abs, 1}},
        {QStringLiteral("floor"), {ExpressionOp::Floor, 1}},
        {QStringLiteral("ceil"), {ExpressionOp::Ceil, 1}},
        {QStringLiteral("round"), {ExpressionOp::Round, 1}},
        {QStringLiteral("sqrt"), {ExpressionOp::Sqrt, 1}},
        {QStringLiteral("exp"), {ExpressionOp::Exp, 1}},
        {QStringLiteral("log"), {ExpressionOp::Log, 1}},
        {QStringLiteral("min"), {ExpressionOp::Min, 2}},
        {QStringLiteral("max"), {ExpressionOp::Max, 2}},
        {QStringLiteral("pow"), {ExpressionOp::Pow, 2}},
        {QStringLiteral("clamp"), {ExpressionOp::Clamp, 3}},
        {QStringLiteral("lerp"), {ExpressionOp::Lerp, 3}},
        {QStringLiteral("smoothstep"), {ExpressionOp::Smoothstep, 3}},
    };
    return table;
}

// The text kept in a node beside its code. Evaluation goes by the code alone.
QString opName(ExpressionOp code)
{
    switch (code) {
    case ExpressionOp::Number: return QStringLiteral("number");
    case ExpressionOp::Value: return QStringLiteral("value");
    case ExpressionOp::Time: return QStringLiteral("time");
    case ExpressionOp::Frame: return QStringLiteral("frame");
    case ExpressionOp::Timeline: return QStringLiteral("timeline");
    case ExpressionOp::Fps: return QStringLiteral("fps");
    case ExpressionOp::Pi: return QStringLiteral("pi");
    case ExpressionOp::E: return QStringLiteral("e");
    case ExpressionOp::Add: return QStringLiteral("+");
    case ExpressionOp::Subtract: return QStringLiteral("-");
    case ExpressionOp::Multiply: return QStringLiteral("*");
    case ExpressionOp::Divide: return QStringLiteral("/");
    case ExpressionOp::Remainder: return QStringLiteral("%");
    case ExpressionOp::Negate: return QStringLiteral("neg");
    case ExpressionOp::Pow: return QStringLiteral("pow");
    case ExpressionOp::Sin: return QStringLiteral("sin");
    case ExpressionOp::Cos: return QStringLiteral("cos");
    case ExpressionOp::Tan: return QStringLiteral("tan");
    case ExpressionOp::Abs: return QStringLiteral("abs");
    case ExpressionOp::Floor: return QStringLiteral("floor");
    case ExpressionOp::Ceil: return QStringLiteral("ceil");
    case ExpressionOp::Sqrt: return QStringLiteral("sqrt");
    case ExpressionOp::Exp: return QStringLiteral("exp");
    case ExpressionOp::Round: return QStringLiteral("round");
    case ExpressionOp::Log: return QStringLiteral("log");
    case ExpressionOp::Min: return QStringLiteral("min");
    case ExpressionOp::Max: return QStringLiteral("max");
    case ExpressionOp::Clamp: return QStringLiteral("clamp");
    case ExpressionOp::Lerp: return QStringLiteral("lerp");
    case ExpressionOp::Smoothstep: return QStringLiteral("smoothstep");
    }
    return {};
}

// Recursive descent over the source. Recursion is bounded: every nested level
// raises the depth, and depth 33 is a fault, so the stack stays shallow for any
// input. After the first fault every level returns at once.
class ExpressionParser
{
public:
    explicit ExpressionParser(const QString& source) : text(source) {}

    // Either the error or the nodes and steps are filled in, not both. sum() stops at the first
    // character it cannot use, so "2 3" leaves the cursor at the 3 and is a fault here instead of
    // evaluating to 2.
    ExpressionProgram parse()
    {
        if (text.trimmed().isEmpty()) {
            fail(QStringLiteral("式が空です"));
        } else {
            sum(0);
            skipSpace();
            if (!failed() && cursor < text.size())
                fail(QStringLiteral("式の末尾に使用できない文字があります"));
        }
        ExpressionProgram program;
        if (failed()) {
            program.error = error;
        } else {
            // Packing reads the member list, so it has to come before the list is moved away.
            pack(program);
            program.nodes = std::move(nodes);
        }
        return program;
    }

private:
    bool failed() const { return !error.isEmpty(); }

    // Turns node indexes into value slots, shifted by one because slot 0 holds the constant zero.
    // For "1+2" the nodes are 1, 2 and Add(0, 1); the Add step gets slots 1 and 2, and its own
    // result goes to slot 3.
    void pack(ExpressionProgram& program) const
    {
        program.steps.reserve(nodes.size());
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            const ExpressionNode& node = nodes.at(i);
            // An operand that is not an earlier node reads as zero.
            auto slot = [i](int index) { return std::uint16_t(index >= 0 && index < i ? index + 1 : 0); };
            ExpressionProgram::Step step{node.code, slot(node.a), slot(node.b), slot(node.c)};
            // A number has no operands, so its first field carries an index into the constants
            // instead. That index is at most i, so evaluate(), which loads the slot before looking
            // at the code, still reads one already written.
            if (node.code == ExpressionOp::Number) {
                step.a = std::uint16_t(program.constants.size());
                program.constants.append(node.number);
            }
            program.steps.append(step);
        }
    }

    // Keeps the first fault only, since later ones follow from it. The position is the cursor's,
    // counted from 1: "1+" fails at character 3, and a malformed number is reported at the
    // character after it.
    void fail(const QString& message)
    {
        if (!failed())
            error = message + QStringLiteral("（") + QString::number(cursor + 1) + QStringLiteral("文字目）");
    }

    bool atEnd() const { return cursor >= text.size(); }

    void skipSpace()
    {
        while (cursor < text.size() && text.at(cursor).isSpace())
            ++cursor;
    }

    // Skips blanks (they stay consumed either way), then takes the character
    // only when it is the expected one.
    bool match(char16_t expected)
    {
        skipSpace();
        if (cursor < text.size() && text.at(cursor) == QChar(expected)) {
            ++cursor;
            return true;
        }
        return false;
    }

    // Adds a node and returns its index, or -1 once anything has failed; callers can therefore
    // pass on the -1 of a failed operand without checking it. The size limit matches the value
    // array in evaluate().
    int append(ExpressionOp code, int a = -1, int b = -1, int c = -1, double number = 0)
    {
        if (failed())
            return -1;
        if (nodes.size() >= kExpressionMaxNodes) {
            fail(QStringLiteral("式が複雑すぎます（256項目まで）"));
            return -1;
        }
        nodes.append(ExpressionNode{opName(code), number, a, b, c, code});
        return int(nodes.size()) - 1;
    }

    // Additions and subtractions, grouped from the left by the loop: 8-3-2 is (8-3)-2 = 3. The
    // depth is passed on unchanged, so a long chain costs nodes but no nesting.
    int sum(int depth)
    {
        int left = product(depth);
        while (!failed()) {
            ExpressionOp code;
            if (match(u'+'))
                code = ExpressionOp::Add;
            else if (match(u'-'))
                code = ExpressionOp::Subtract;
            else
                break;
            const int right = product(depth);
            left = append(code, left, right);
        }
        return failed() ? -1 : left;
    }

    // Binds tighter than sum(), which calls it for each of its terms: 1+2*3 gives 7. It also
    // groups from the left, so 8/4/2 is 1.
    int product(int depth)
    {
        int left = unary(depth);
        while (!failed()) {
            ExpressionOp code;
            if (match(u'*'))
                code = ExpressionOp::Multiply;
            else if (match(u'/'))
                code = ExpressionOp::Divide;
            else if (match(u'%'))
                code = ExpressionOp::Remainder;
            else
                break;
            const int right = unary(depth);
            left = append(code, left, right);
        }
        return failed() ? -1 : left;
    }

    // Signs and powers. A sign takes the whole power after it, so -2^2 is -4. The exponent is read
    // by unary() again, which allows 2^-1 and groups powers from the right: 2^3^2 is 2^9 = 512.
    int unary(int depth)
    {
        if (failed())
            return -1;
        // Parentheses, arguments, signs and exponents all come back through here one level deeper,
        // so this one check bounds the recursion.
        if (depth > kExpressionMaxDepth) {
            fail(QStringLiteral("括弧や演算子の入れ子は32段までです"));
            return -1;
        }
        // A plus sign adds no node but still counts as a level.
        if (match(u'+'))
            return unary(depth + 1);
        if (match(u'-')) {
            const int operand = unary(depth + 1);
            return append(ExpressionOp::Negate, operand);
        }
        const int base = primary(depth);
        if (failed())
            return -1;
        if (match(u'^')) {
            const int exponent = unary(depth + 1);
            return append(ExpressionOp::Pow, base, exponent);
        }
        return base;
    }

    // A parenthesised sum, a number or a name. Parentheses leave no node of their own; the index
    // of the inner result is passed up.
    int primary(int depth)
    {
        skipSpace();
        if (match(u'(')) {
            const int inner = sum(depth + 1);
            if (failed())
                return -1;
            if (!match(u')')) {
                fail(QStringLiteral("閉じ括弧がありません"));
                return -1;
            }
            return inner;
        }
        if (atEnd()) {
            fail(QStringLiteral("数値または変数が必要です"));
            return -1;
        }
        const QChar first = text.at(cursor);
        if (first.isDigit() || first == QLatin1Char('.'))
            return numberToken();
        if (first.isLetter() || first == QLatin1Char('_'))
            return name(depth);
        fail(QStringLiteral("使用できない記号です"));
        return -1;
    }

    // May consume nothing. The scan in numberToken() is therefore loose, and texts such as "." or
    // "1e" are refused only by the conversion at its end.
    void digits()
    {
        while (cursor < text.size() && text.at(cursor).isDigit())
            ++cursor;
    }

    int numberToken()
    {
        const qsizetype begin = cursor;
        digits();
        if (cursor < text.size() && text.at(cursor) == QLatin1Char('.')) {
            ++cursor;
            digits();
        }
        // An e directly after the digits is taken as an exponent, not as the constant e.
        if (cursor < text.size() && (text.at(cursor) == QLatin1Char('e') || text.at(cursor) == QLatin1Char('E'))) {
            ++cursor;
            if (cursor < text.size() && (text.at(cursor) == QLatin1Char('+') || text.at(cursor) == QLatin1Char('-')))
                ++cursor;
            digits();
        }
        bool ok = false;
        const double value = QStringView(text).mid(begin, cursor - begin).toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            fail(QStringLiteral("数値が不正です"));
            return -1;
        }
        return append(ExpressionOp::Number, -1, -1, -1, value);
    }

    // Reads a word and looks it up among the constants first, then the functions. The argument
    // count is exact: min(1) fails for lack of a comma, and max(1,2,3) fails because a closing
    // parenthesis is expected after the second argument.
    int name(int depth)
    {
        const qsizetype begin = cursor;
        while (cursor < text.size()
               && (text.at(cursor).isLetterOrNumber() || text.at(cursor) == QLatin1Char('_')))
            ++cursor;
        const QString word = text.mid(begin, cursor - begin);

        static const QHash<QString, ExpressionOp> constants{
            {QStringLiteral("value"), ExpressionOp::Value},   {QStringLiteral("time"), ExpressionOp::Time},
            {QStringLiteral("frame"), ExpressionOp::Frame},   {QStringLiteral("timeline"), ExpressionOp::Timeline},
            {QStringLiteral("fps"), ExpressionOp::Fps},       {QStringLiteral("pi"), ExpressionOp::Pi},
            {QStringLiteral("e"), ExpressionOp::E},
        };
        const auto constant = constants.constFind(word);
        if (constant != constants.cend())
            return append(constant.value());

        const auto function = functionTable().constFind(word);
        if (function == functionTable().cend()) {
            fail(QStringLiteral("未対応の変数・関数：") + word);
            return -1;
        }
        if (!match(u'(')) {
            fail(QStringLiteral("関数の引数を括弧で指定してください"));
            return -1;
        }
        // Arguments a function does not take stay -1, which pack() turns into the zero slot.
        int args[3] = {-1, -1, -1};
        for (int i = 0; i < function->arity; ++i) {
            if (i > 0 && !match(u',')) {
                fail(QStringLiteral("引数をコンマで区切ってください"));
                return -1;
            }
            args[i] = sum(depth + 1);
            if (failed())
                return -1;
        }
        if (!match(u')')) {
            fail(QStringLiteral("引数の数、または閉じ括弧を確認してください"));
            return -1;
        }
        return append(function->code, args[0], args[1], args[2]);
    }

    // Refers to the caller's string, which must outlive the parser.
    const QString& text;
    qsizetype cursor = 0;
    QList<ExpressionNode> nodes;
    // Doubles as the failure flag: empty means no fault so far, so a fault's message must not be
    // empty.
    QString error;
};

// One shared program for every source over the length limit. Such sources are neither parsed nor
// stored, so they push nothing out of the caches.
const std::shared_ptr<const ExpressionProgram>& overLongProgram()
{
    static const std::shared_ptr<const ExpressionProgram> program = [] {
        auto made = std::make_shared<ExpressionProgram>();
        made->error = QStringLiteral("式は1024文字までです");
        return std::shared_ptr<const ExpressionProgram>(std::move(made));
    }();
    return program;
}

using ProgramCache = QCache<QString, std::shared_ptr<const ExpressionProgram>>;

// One cache per thread, so lookups need no lock; the price is that each thread compiles a formula
// for itself.
ProgramCache& threadCache()
{
    thread_local ProgramCache cache(kExpressionCacheSize);
    return cache;
}

} // namespace

// Programs with an error are cached too, so a faulty formula is not parsed again while it stays in
// the cache.
std::shared_ptr<const ExpressionProgram> compileExpression(const QString& source)
{
    if (source.size() > kExpressionMaxSource)
        return overLongProgram();

    ProgramCache& cache = threadCache();
    // The cache owns the object pointed to and may delete it on a later insert. Returning a copy
    // of the shared pointer keeps the program alive for the caller.
    if (const auto* hit = cache.object(source))
        return *hit;

    auto program = std::make_shared<const ExpressionProgram>(ExpressionParser(source).parse());
    // The cache takes ownership of the new pointer. With a cost of 1 each, its capacity is a
    // number of programs.
    cache.insert(source, new std::shared_ptr<const ExpressionProgram>(program), 1);
    return program;
}

// Marks the source as used in the current frame, which keeps it through the next call of
// nextFrame().
std::shared_ptr<const ExpressionProgram> ExpressionPrograms::program(const QString& source)
{
    if (source.size() > kExpressionMaxSource)
        return overLongProgram();
    // A missing source gets an empty entry here, so a null program means not compiled yet.
    Entry& entry = entries[source];
    if (!entry.program)
        entry.program = std::make_shared<const ExpressionProgram>(ExpressionParser(source).parse());
    entry.frame = frame;
    return entry.program;
}

// The programs of a clip's expressions, rebuilt only when the expressions differ from those last
// seen for that id. The reference leads into the table: nextFrame() can erase the entry, and a
// call with changed expressions refills it.
const ClipPrograms& ExpressionPrograms::clipPrograms(const QString& clipId, const QVariant& expressions)
{
    ClipEntry& entry = clips[clipId];
    entry.frame = frame;
    // A hit does not call program(), so the entries of the single sources are not marked for this
    // frame and may be dropped while the clip's entry stays.
    if (entry.expressions == expressions && entry.expressions.isValid())
        return entry.programs;
    entry.expressions = expressions;
    entry.programs.clear();
    const QVariantMap map = expressions.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!isExpressionParameter(it.key()))
            continue;
        // A value that is not a string becomes an empty source. Its parameter still gets a
        // program, one that carries the error for an empty formula.
        const QString source = it->typeId() == QMetaType::QString ? it->toString() : QString();
        entry.programs.append({it.key(), program(source)});
    }
    return entry.programs;
}

// Ends a frame, so it belongs after the frame's lookups. Entries are swept before the counter
// moves: in frame 7, those stamped 7 stay and those stamped 6 go. Counting up first would erase
// everything.
void ExpressionPrograms::nextFrame()
{
    const auto sweep = [this](auto& table) {
        for (auto it = table.begin(); it != table.end();) {
            if (it->frame != frame)
                it = table.erase(it);
            else
                ++it;
        }
    };
    sweep(entries);
    sweep(clips);
    ++frame;
}

// Runs the steps in order, each result going to the slot after its index. A fault stops the run
// and gives back the context's value with a message, so the caller has a number to use either way.
ExpressionResult ExpressionProgram::evaluate(const ExpressionContext& context) const
{
    if (!error.isEmpty() || steps.isEmpty())
        return {context.value, error};

    // One slot per node and the zero slot, on the stack: no allocation per
    // evaluation.
    double values[kExpressionMaxNodes + 1];
    values[0] = 0;
    // The cap keeps the writes inside the array even if a program had more steps than the parser
    // permits.
    const qsizetype count = std::min<qsizetype>(steps.size(), kExpressionMaxNodes);
    const Step* step = steps.constData();
    const double* numbers = constants.constData();
    auto fault = [&context](const char* message) {
        return ExpressionResult{context.value, QString::fromUtf8(message)};
    };

    for (qsizetype i = 0; i < count; ++i, ++step) {
        const double a = values[step->a];
        const double b = values[step->b];
        const double c = values[step->c];
        double v = 0;
        switch (step->code) {
        case ExpressionOp::Number: v = numbers[step->a]; break;
        case ExpressionOp::Value: v = context.value; break;
        case ExpressionOp::Time: v = context.time; break;
        case ExpressionOp::Frame: v = context.frame; break;
        case ExpressionOp::Timeline: v = context.timeline; break;
        case ExpressionOp::Fps: v = context.fps; break;
        case ExpressionOp::Pi: v = 3.141592653589793; break;
        case ExpressionOp::E: v = 2.718281828459045; break;
        case ExpressionOp::Add: v = a + b; break;
        case ExpressionOp::Subtract: v = a - b; break;
        case ExpressionOp::Multiply: v = a * b; break;
        case ExpressionOp::Divide:
            if (b == 0)
                return fault("ゼロで割ることはできません");
            v = a / b;
            break;
        case ExpressionOp::Remainder:
            if (b == 0)
                return fault("ゼロで割ることはできません");
            // The result takes the sign of the dividend: -7 % 3 is -1.
            v = std::fmod(a, b);
            break;
        case ExpressionOp::Negate: v = -a; break;
        case ExpressionOp::Pow: v = std::pow(a, b); break;
        case ExpressionOp::Sin: v = std::sin(a); break;
        case ExpressionOp::Cos: v = std::cos(a); break;
        case ExpressionOp::Tan: v = std::tan(a); break;
        case ExpressionOp::Abs: v = std::fabs(a); break;
        case ExpressionOp::Floor: v = std::floor(a); break;
        case ExpressionOp::Ceil: v = std::ceil(a); break;
        case ExpressionOp::Sqrt: v = std::sqrt(a); break;
        case ExpressionOp::Exp: v = std::exp(a); break;
        // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
        case ExpressionOp::Round: v = std::round(a); break;
        case ExpressionOp::Log: v = std::log(a); break;
        case ExpressionOp::Min: v = b < a ? b : a; break;
        case ExpressionOp::Max: v = b > a ? b : a; break;
        // The operands are the value, the lower and the upper limit: clamp(12, 0, 10) is 10.
        case ExpressionOp::Clamp:
            if (b > c)
                return fault("clampの下限が上限を超えています");
            v = a > c ? c : (b > a ? b : a);
            break;
        // The third operand is not limited, so lerp(10, 20, 1.5) goes past the end to 25.
        case ExpressionOp::Lerp: v = a + (b - a) * c; break;
        // The operands are the start, the end and then the value. smoothstep(0, 10, 5) has t = 0.5
        // and gives 0.25 * 2 = 0.5. Refusing a start at or above the end also keeps the divisor
        // from being zero.
        case ExpressionOp::Smoothstep: {
            if (a >= b)
                return fault("smoothstepの開始値は終了値より小さくしてください");
            double t = (c - a) / (b - a);
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            v = t * t * (3 - 2 * t);
            break;
        }
        }
        // Tested at each step, because a later one could hide the problem: dividing 1 by an
        // infinite exp(1000) would give a plausible 0. It also catches the square root of a
        // negative number, and lets the comparisons above rely on finite operands.
        if (!std::isfinite(v))
            return fault("計算結果が有限の数値になりません");
        values[i + 1] = v;
    }
    // The root of the formula is appended last, so the last slot written holds the result.
    return {values[count], QString()};
}

} // namespace Studio
