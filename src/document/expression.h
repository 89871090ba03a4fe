#pragma once

// The expression language of clip parameters: a small arithmetic language
// compiled to a flat post-order program and evaluated in one forward pass.
// Pure: no project header. Nothing here throws; faults travel as texts.

#include <QHash>
#include <QList>
#include <QVariant>
#include <QString>

#include <cstdint>
#include <memory>

namespace Studio {

// What a node computes; the evaluator switches on this, `op` carries the same
// kind as the node's text name.
enum class ExpressionOp : std::uint8_t {
    Number,
    Value,
    Time,
    Frame,
    Timeline,
    Fps,
    Pi,
    E,
    Add,
    Subtract,
    Multiply,
    Divide,
    Remainder,
    Negate,
    Pow,
    Sin,
    Cos,
    Tan,
    Abs,
    Floor,
    Ceil,
    Sqrt,
    Exp,
    Round,
    Log,
    Min,
    Max,
    Clamp,
    Lerp,
    Smoothstep,
};

// One operation of a compiled program. Operands are indices of earlier nodes,
// -1 where the kind has none.
struct ExpressionNode {
    QString op;
    double number = 0;
    int a = -1;
    int b = -1;
    int c = -1;
    ExpressionOp code = ExpressionOp::Number;
};

// The inputs of one evaluation.
struct ExpressionContext {
    double value = 0;    // the parameter's keyframed value at the frame
    double time = 0;     // clip-local seconds
    double frame = 0;    // clip-local frame
    double timeline = 0; // timeline seconds
    double fps = 0;      // project frame rate
};

struct ExpressionResult {
    double value = 0;
    QString error; // empty on success
};

// The compiled form of one source text, immutable once built. A faulty source
// yields a program without nodes whose error holds the first fault and its
// 1-based position; evaluating it gives the context value back with that error.
struct ExpressionProgram {
    QList<ExpressionNode> nodes; // post-order; the last node is the result
    QString error;

    ExpressionResult evaluate(const ExpressionContext& context) const;

    // The nodes packed for evaluation, eight bytes a step, made by the compiler
    // beside `nodes`. A frame of many clips evaluates tens of thousands of
    // programs, and the full nodes (a name each) no longer fit any cache: the
    // evaluation then waits on memory rather than computing. Operands are
    // slots: 0 holds zero, node i writes slot i + 1.
    struct Step {
        ExpressionOp code = ExpressionOp::Number;
        // For Number, the constant's index: never more than the step's own
        // index, so reading it as a slot reads one already written.
        std::uint16_t a = 0;
        std::uint16_t b = 0;
        std::uint16_t c = 0;
    };
    QList<Step> steps;
    QList<double> constants;
};

// Limits of the language.
constexpr int kExpressionMaxSource = 1024; // UTF-16 code units
constexpr int kExpressionMaxNodes = 256;
constexpr int kExpressionMaxDepth = 32;
// Compiled programs kept per thread, least recently used dropped first.
constexpr int kExpressionCacheSize = 128;

// Compiles a source through the calling thread's cache; never null. The cache
// may drop the program on a later compile, so the result is shared: hold the
// returned pointer, never a raw pointer into it, for as long as it is used.
std::shared_ptr<const ExpressionProgram> compileExpression(const QString& source);

// The compiled expressions of one clip: parameter and program, in the key
// order of its "expressions", expression parameters only.
using ClipPrograms = QList<std::pair<QString, std::shared_ptr<const ExpressionProgram>>>;

// Compiled programs that one sampling client keeps from frame to frame, as
// many as its frames use: a frame compiles nothing that the frame before it
// compiled, however many expressions the document holds (the per-thread cache
// keeps 128, and 700 clips of 44 expressions each would compile every one of
// them on every frame). A program that a whole frame did not use is dropped.
class ExpressionPrograms
{
public:
    // The program of a source, compiled on its first use.
    std::shared_ptr<const ExpressionProgram> program(const QString& source);
    // A clip's programs, from its "expressions" in variant form; compiled anew
    // only when that value changes (an unchanged row hands over the same map,
    // which compares without reading its texts).
    const ClipPrograms& clipPrograms(const QString& clipId, const QVariant& expressions);
    // The frame being drawn changes: programs the frame before did not use go.
    void nextFrame();
    qsizetype size() const { return entries.size() + clips.size(); }

private:
    struct Entry {
        std::shared_ptr<const ExpressionProgram> program;
        quint64 frame = 0;
    };
    struct ClipEntry {
        QVariant expressions;
        ClipPrograms programs;
        quint64 frame = 0;
    };
    QHash<QString, Entry> entries;
    QHash<QString, ClipEntry> clips;
    quint64 frame = 0;
};

} // namespace Studio
