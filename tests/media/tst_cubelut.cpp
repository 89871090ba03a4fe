/*
 * Checks the route of a .cube colour table from text to graded colour, and the similar route of
 * tone curves. Table text is written to a temporary folder, read by readCubeLut() into a CubeLut,
 * packed into an image by lutToImage() and sampled by sampleLutImage(); the stages are checked
 * singly, and the whole chain against the exact arithmetic of lookUp() and against FFmpeg. Curves
 * go from text through parseCurvePoints() and evaluateCurve() to curveImage() and
 * sampleCurveImage(). The tests share only the temporary folder and write the files they read
 * themselves, so their order does not matter.
 */
#include "common/texturereference.h"
#include "media/cubelut.h"
#include "common/testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

using namespace Studio;

namespace {

// The eight entries of a size-2 identity table, red fastest.
const QByteArray identity2 = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// A table of f over the grid; `domain` lines (an input range) follow the size line.
QByteArray cubeText(int size, const std::function<std::array<double, 3>(double, double, double)>& f,
                    const QByteArray& domain = {})
{
    // The domain lines go after the size line because FFmpeg, which reads the same files in one
    // test, accepts them only there.
    QByteArray text = "TITLE \"generated\"\nLUT_3D_SIZE " + QByteArray::number(size) + "\n" + domain;
    // Red is the innermost loop because the format stores red fastest. The size must be at least
    // 2, as each coordinate is divided by size - 1.
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                const auto v = f(double(r) / (size - 1), double(g) / (size - 1), double(b) / (size - 1));
                // Six decimals put each number within 0.0000005 of its true value, which is why
                // tests that read such text back allow 1e-6.
                text += QByteArray::number(v[0], 'f', 6) + ' ' + QByteArray::number(v[1], 'f', 6) + ' '
                    + QByteArray::number(v[2], 'f', 6) + '\n';
            }
    return text;
}

// A gamma, channel swap and partial inversion: nothing a nearly linear mapping
// could pass by accident.
std::array<double, 3> look(double r, double g, double b)
{
    // Each output depends on one different input, so swapped channels show up at once. The results
    // stay within 0 to 1 (green from 0.05 to 0.95, blue from 0.3 to 1), so the 8-bit image clips
    // none of them.
    return {std::pow(g, 0.8), 0.05 + 0.9 * std::pow(b, 1.6), 1.0 - 0.7 * r * r};
}

// The table's own trilinear interpolation at a colour mapped from its input
// range, straight from the stored numbers.
std::array<double, 3> lookUp(const CubeLut& lut, const std::array<double, 3>& colour)
{
    const int n = lut.size;
    double index[3];
    for (size_t c = 0; c < 3; ++c) {
        const double range = lut.domainMax[c] - lut.domainMin[c];
        // The colour is clamped first and mapped afterwards. With a range of 0.1 to 0.8 and 17
        // entries, 0.45 maps to 0.5 and lands on grid index 8.
        const double mapped = (std::clamp(colour[c], 0.0, 1.0) - lut.domainMin[c]) / range;
        index[c] = std::clamp(mapped, 0.0, 1.0) * (n - 1);
    }
    const auto entry = [&](int r, int g, int b, size_t c) {
        // Three numbers per entry with blue slowest: one step in red moves 3 numbers on, one in
        // green 3n and one in blue 3n².
        return double(lut.values[(size_t(b) * n * n + size_t(g) * n + size_t(r)) * 3 + c]);
    };
    // Caps the lower corner at n - 2, so full intensity uses the last cell with a fraction of 1.
    // Without the cap the corner one step further would lie outside the table.
    const int r0 = std::min(int(index[0]), n - 2);
    const int g0 = std::min(int(index[1]), n - 2);
    const int b0 = std::min(int(index[2]), n - 2);
    const double fr = index[0] - r0, fg = index[1] - g0, fb = index[2] - b0;
    std::array<double, 3> out{};
    for (size_t c = 0; c < 3; ++c) {
        double v = 0;
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of corner choose the lower or upper neighbour on each axis: corner 5
            // is binary 101, upper in red and blue, lower in green.
            const int dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
            // The eight weights add up to 1, so the result stays between the smallest and largest
            // corner value.
            v += entry(r0 + dr, g0 + dg, b0 + db, c) * (dr ? fr : 1 - fr) * (dg ? fg : 1 - fg) * (db ? fb : 1 - fb);
        }
        out[c] = v;
    }
    return out;
}

QString runFfmpeg(const QString& folder, const QStringList& arguments)
{
    // Returns an empty string on success and the error text otherwise. Callers compare with an
    // empty string, so a failing test prints what FFmpeg said.
    QProcess process;
    process.setWorkingDirectory(folder);
    // The program is found through PATH. The -y flag lets later data rows overwrite the pictures
    // of earlier ones instead of stopping with a question.
    process.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments);
    // Covers a program that could not be started, one still running after 60 seconds, a crash and
    // a non-zero exit code.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromUtf8(process.readAllStandardError()) + process.errorString();
    return {};
}

} // namespace

class TestCubeLut : public QObject
{
    Q_OBJECT

private:
    // Shared by all the tests and deleted with its contents when the test object goes.
    QTemporaryDir dir;

private Q_SLOTS:
    // Qt Test runs this first and skips all the tests if it fails; without a valid folder every
    // path below would be useless.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // An empty error marks a row that must be read. Failing rows give a size of 0 and no head
    // values, which read() never looks at.
    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QList<float>>("head"); // the first values of the table

        // The first three entries, black, red and green. Red coming second shows that the order of
        // the file is kept.
        const QList<float> plain = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const QString ok;
        QTest::newRow("size 2") << "LUT_3D_SIZE 2\n" + identity2 << 2 << ok << plain;
        QTest::newRow("as grading tools write it")
            << QByteArray("# Created by a grading tool\nTITLE \"Film look 01\"\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0.0 1.0\n\n"
               "0.000000 0.000000 0.000000\n1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n"
               "1.000000 1.000000 0.000000\n0.000000 0.000000 1.000000\n1.000000 0.000000 1.000000\n"
               "0.000000 1.000000 1.000000\n1.000000 1.000000 1.000000\n")
            << 2 << ok << plain;
        QTest::newRow("domain lines of 0 and 1")
            << "TITLE \"x\"\nDOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\nLUT_3D_SIZE 2\n" + identity2 << 2 << ok
            << plain;
        QTest::newRow("comments and blank lines among the entries")
            << QByteArray("LUT_3D_SIZE 2\n# first\n0 0 0\n\n   \n1 0 0\n\t# indented comment\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n"
                          "0 1 1\n1 1 1\n# end\n\n")
            << 2 << ok << plain;
        // The replacement runs over the finished text, so all its lines end in CRLF, the size line
        // included.
        QTest::newRow("CRLF line ends") << QByteArray("TITLE \"w\"\nLUT_3D_SIZE 2\n" + identity2).replace("\n", "\r\n")
                                        << 2 << ok << plain;
        // Cuts off only the final newline, so the last entry ends with the file.
        QTest::newRow("no line end after the last entry") << "LUT_3D_SIZE 2\n" + identity2.chopped(1) << 2 << ok << plain;
        QTest::newRow("tabs and runs of spaces")
            << QByteArray("LUT_3D_SIZE\t 2\n" + identity2).replace(" ", " \t  ") << 2 << ok << plain;
        // The range of 2 is read, yet the expected values do not change: a domain says how colours
        // are looked up and does not rescale the table.
        QTest::newRow("keywords in lower case")
            << "title \"x\"\nlut_3d_size 2\ndomain_max 2 2 2\n" + identity2 << 2 << ok << plain;
        // The byte order mark must be skipped or the first keyword would not be recognised. The
        // hex escape ends before the L because that is not a hex digit.
        QTest::newRow("byte order mark") << "\xEF\xBB\xBFLUT_3D_SIZE 2\n" + identity2 << 2 << ok << plain;
        // Such values stay in the table; clamping happens only when it is turned into an image, as
        // lutImageRoundsAndClamps() shows.
        QTest::newRow("values outside 0..1 are kept")
            << QByteArray("LUT_3D_SIZE 2\n-0.1 0 1.25\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n") << 2 << ok
            << QList<float>{-0.1f, 0, 1.25f, 1, 0, 0};
        // Rows with too few or too many numbers, or with text in them, are skipped without being
        // counted. If they counted, there would be 12 entries instead of 8.
        QTest::newRow("malformed rows are ignored")
            << "LUT_3D_SIZE 2\n0 0\n1 2 3 4\na b c\n0 0 x\n" + identity2 << 2 << ok << plain;
        // The largest size accepted, with 274,625 entries. The second entry has a red of 1/64, one
        // grid step.
        QTest::newRow("size 65") << cubeText(65, [](double r, double g, double b) { return std::array{r, g, b}; })
                                 << 65 << ok << QList<float>{0, 0, 0, 1.0f / 64, 0, 0};

        // The expected texts come from the reader's own constants, so rewording a message does not
        // break these rows.
        const QString oneD = cubeOneDimensionalError.toString();
        const QString badSize = cubeSizeError.toString();
        const QString noSize = cubeMissingSizeError.toString();
        const QString count = cubeCountError.toString();
        QTest::newRow("1D LUT") << QByteArray("TITLE \"1d\"\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n") << 0 << oneD << QList<float>();
        // A 1D size line makes the file unusable even after a valid 3D size and with a complete
        // table following.
        QTest::newRow("1D size after a 3D size") << "LUT_3D_SIZE 2\nLUT_1D_SIZE 2\n" + identity2 << 0 << oneD
                                                 << QList<float>();
        QTest::newRow("size 66") << "LUT_3D_SIZE 66\n" + identity2 << 0 << badSize << QList<float>();
        // One entry per axis leaves nothing to interpolate between, so 2 is the smallest size.
        QTest::newRow("size 1") << QByteArray("LUT_3D_SIZE 1\n0 0 0\n") << 0 << badSize << QList<float>();
        QTest::newRow("size not a number") << "LUT_3D_SIZE two\n" + identity2 << 0 << badSize << QList<float>();
        // The size has to be written as a whole number; 2.0 is refused although its value is
        // whole.
        QTest::newRow("size not whole") << "LUT_3D_SIZE 2.0\n" + identity2 << 0 << badSize << QList<float>();
        QTest::newRow("size line without a size") << "LUT_3D_SIZE\n" + identity2 << 0 << badSize << QList<float>();
        // The number of rows is right here, but they come before the size is known, so the error
        // is the missing size and not the count.
        QTest::newRow("data row before the size") << identity2 + "LUT_3D_SIZE 2\n" << 0 << noSize << QList<float>();
        QTest::newRow("no size and no data") << QByteArray("TITLE \"x\"\n# nothing here\n") << 0 << noSize
                                             << QList<float>();
        // Cuts the text before its last row, which leaves seven entries.
        QTest::newRow("7 entries for size 2") << "LUT_3D_SIZE 2\n" + identity2.left(identity2.lastIndexOf("1 1 1"))
                                              << 0 << count << QList<float>();
        QTest::newRow("9 entries for size 2") << "LUT_3D_SIZE 2\n" + identity2 + "0.5 0.5 0.5\n" << 0 << count
                                              << QList<float>();
        // Only the last row contains "1 1 1". With nan in it the row is dropped, seven entries
        // remain and the count is wrong.
        QTest::newRow("a non-finite entry does not count")
            << QByteArray("LUT_3D_SIZE 2\n" + identity2).replace("1 1 1", "nan 1 1") << 0 << count << QList<float>();
        // A file with no content at all reports the count error, unlike one that holds only a
        // title and comments.
        QTest::newRow("empty file") << QByteArray() << 0 << count << QList<float>();
        // A colour is looked up at (c - min) / (max - min): these ranges would send it to infinity.
        const QString domain = cubeDomainError.toString();
        // Red runs from 1 to 1, so the divisor would be zero. One bad axis is enough to refuse the
        // file.
        QTest::newRow("an empty range") << "DOMAIN_MIN 1 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 2\n" + identity2 << 0 << domain
                                        << QList<float>();
        // Red falls from 0.5 to 0.2 while the other two axes are in order.
        QTest::newRow("a falling range") << "DOMAIN_MIN 0.5 0.2 0\nDOMAIN_MAX 0.2 0.8 1\nLUT_3D_SIZE 2\n" + identity2
                                         << 0 << domain << QList<float>();
        // Blue gets no number and reads as 0. Its minimum is 0 by default, so that axis ends up
        // with an empty range.
        QTest::newRow("a missing number reads as 0") << "DOMAIN_MAX 2 4\nLUT_3D_SIZE 2\n" + identity2 << 0 << domain
                                                     << QList<float>();
        // This range is wider than zero, but dividing by it can give 1e300, far beyond what a
        // float can hold.
        QTest::newRow("a tiny range") << "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1e-300 1 1\nLUT_3D_SIZE 2\n" + identity2 << 0
                                      << domain << QList<float>();
        QTest::newRow("an infinite bound") << "DOMAIN_MAX inf 1 1\nLUT_3D_SIZE 2\n" + identity2 << 0 << domain
                                           << QList<float>();
        // 1e7 is refused for its magnitude alone, while readDomain() shows that 10000 is still
        // accepted.
        QTest::newRow("a bound beyond a million") << "DOMAIN_MAX 1e7 1 1\nLUT_3D_SIZE 2\n" + identity2 << 0 << domain
                                                  << QList<float>();
    }
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, size);
        QFETCH(QString, error);
        QFETCH(QList<float>, head);

        const QString path = dir.filePath(QStringLiteral("read.cube"));
        QVERIFY(fixtures::writeAll(path, content));
        CubeLut lut;
        // Seven is a size that no row uses, so any write to the table by a failed read becomes
        // visible.
        lut.size = 7; // untouched on failure
        // The message must change on failure and stay as it is on success, so it starts with a
        // text of its own.
        QString message = QStringLiteral("unchanged");
        const bool ok = readCubeLut(path, lut, &message);
        QCOMPARE(ok, error.isEmpty());
        if (!ok) {
            QCOMPARE(message, error);
            QCOMPARE(lut.size, 7);
            QVERIFY(lut.values.empty());
            // The error argument is optional; leaving it out must give the same answer without
            // touching a null pointer.
            QCOMPARE(readCubeLut(path, lut), false); // no error text asked for
            return;
        }
        QCOMPARE(message, QStringLiteral("unchanged"));
        QCOMPARE(lut.size, size);
        QCOMPARE(lut.values.size(), size_t(size) * size * size * 3);
        // Only as many values as the row lists are compared; the check above has already settled
        // the total.
        for (int i = 0; i < head.size(); ++i)
            QVERIFY2(std::abs(lut.values[size_t(i)] - head[i]) < 1e-6f, qPrintable(QString::number(i)));
    }

    // The input range is kept beside the table, whose values stay as written.
    void readDomain_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<double>>("domain"); // DOMAIN_MIN, then DOMAIN_MAX

        const QList<double> unit = {0, 0, 0, 1, 1, 1};
        QTest::newRow("no domain lines") << "LUT_3D_SIZE 2\n" + identity2 << unit;
        QTest::newRow("DOMAIN_MAX 2 keeps the values") << "LUT_3D_SIZE 2\nDOMAIN_MAX 2 2 2\n" + identity2
                                                       << QList<double>{0, 0, 0, 2, 2, 2};
        // The axes are independent and may lie above or below 0, and the lines are accepted before
        // the size as well as after it.
        QTest::newRow("per axis, before the size line")
            << "DOMAIN_MIN 0 -1 0.5\nDOMAIN_MAX 1 1 2.5\nLUT_3D_SIZE 2\n" + identity2
            << QList<double>{0, -1, 0.5, 1, 1, 2.5};
        QTest::newRow("keywords in lower case")
            << "lut_3d_size 2\ndomain_min 0.1 0.1 0.1\ndomain_max 2 3 4\n" + identity2
            << QList<double>{0.1, 0.1, 0.1, 2, 3, 4};
        // The narrowest range here, 0.000002, is still accepted, in contrast to the 1e-300 refused
        // in read_data().
        QTest::newRow("wide and negative ranges")
            << "DOMAIN_MIN -1000 -0.0125 0\nDOMAIN_MAX 10000 1.1 0.000002\nLUT_3D_SIZE 2\n" + identity2
            << QList<double>{-1000, -0.0125, 0, 10000, 1.1, 0.000002};
    }
    void readDomain()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<double>, domain);
        const QString path = dir.filePath(QStringLiteral("domain.cube"));
        QVERIFY(fixtures::writeAll(path, content));
        CubeLut lut;
        QVERIFY(readCubeLut(path, lut));
        // The extra parentheses keep the preprocessor from splitting the braces at their commas
        // into separate macro arguments.
        QCOMPARE((QList<double>{lut.domainMin[0], lut.domainMin[1], lut.domainMin[2], lut.domainMax[0],
                                lut.domainMax[1], lut.domainMax[2]}),
                 domain);
        // Must be true only for the row without domain lines; each of the others moves at least
        // one bound.
        QCOMPARE(hasUnitDomain(lut), domain == (QList<double>{0, 0, 0, 1, 1, 1}));
        const CubeLut identity = identityLut(2);
        // Whatever the range, the stored values have to equal the identity table exactly.
        QCOMPARE(lut.values, identity.values);
    }

    // A table with an input range carries it below its tiles, where the shader
    // and the sampler read it back.
    void lutImageCarriesDomain_data()
    {
        // The six domain numbers take one texel each below the tiles, which are size x size wide.
        // Size 3 has 9 columns and needs one extra row; size 2 has only 4 columns and needs two.
        QTest::addColumn<int>("size");
        QTest::addColumn<QSize>("imageSize");
        QTest::newRow("size 3: one row") << 3 << QSize(9, 4);
        QTest::newRow("size 2: two rows") << 2 << QSize(4, 4);
        QTest::newRow("size 17") << 17 << QSize(289, 18);
    }
    void lutImageCarriesDomain()
    {
        QFETCH(int, size);
        QFETCH(QSize, imageSize);
        CubeLut lut = identityLut(size);
        // An input range of 0 to 1 adds no rows, and reading the domain from such an image has to
        // return 0 and 1.
        const QImage tiles = lutToImage(lut);
        QCOMPARE(tiles.size(), QSize(size * size, size));
        std::array<double, 3> low;
        std::array<double, 3> high;
        lutImageDomain(tiles, low, high);
        QCOMPARE(low, (std::array<double, 3>{0, 0, 0}));
        QCOMPARE(high, (std::array<double, 3>{1, 1, 1}));

        // The numbers are negative, fractional, zero and large, so sign, exponent and the special
        // code for zero all come into play.
        lut.domainMin = {-0.25, 0.1, 0.0};
        lut.domainMax = {1.25, 0.9, 1000.5};
        const QImage image = lutToImage(lut);
        QCOMPARE(image.size(), imageSize);
        QCOMPARE(image.format(), QImage::Format_RGBA8888);
        // The range must not alter the tiles; it is applied to the colour at lookup.
        QCOMPARE(image.copy(0, 0, size * size, size), tiles);
        // With the extra rows the height no longer equals the table size: for size 2 the image is
        // 4 x 4, yet 2 must come back.
        QCOMPARE(lutImageSize(image), size);
        // -0.25 is minus 1.0 x 2^-2, 1.25 is 1.25 x 2^0, 0 is all zeros
        const auto texel = [&](int k) { return image.pixel(k % (size * size), size + k / (size * size)); };
        // Red holds the sign as 128 and the exponent offset by 64, so -0.25 gives 128 + 64 - 2 =
        // 190. The fraction after the leading 1 is zero, which leaves green and blue empty.
        QCOMPARE(texel(0), qRgba(128 + 64 - 2, 0, 0, 255));
        QCOMPARE(texel(2), qRgba(0, 0, 0, 255));
        // An exponent of 0 gives a red of 64, and the fraction 0.25 gives 0.25 x 256 = 64 in
        // green.
        QCOMPARE(texel(3), qRgba(64, 64, 0, 255));
        lutImageDomain(image, low, high);
        const std::array<double, 6> got{low[0], low[1], low[2], high[0], high[1], high[2]};
        const std::array<double, 6> want{-0.25, 0.1, 0.0, 1.25, 0.9, 1000.5};
        // The tolerance is relative because the precision follows the exponent. For the value 0.0
        // it shrinks to nothing, so zero must come back exactly.
        for (size_t k = 0; k < 6; ++k)
            QVERIFY2(std::abs(got[k] - want[k]) <= std::abs(want[k]) * 1e-5,
                     qPrintable(QString::number(got[k], 'g', 10)));
    }

    // The sampler maps a colour from the input range before the lookup:
    // c' = (c - min) / (max - min), clamped to 0..1, per channel.
    void domainSamplesFollowTheFormula()
    {
        const QString path = dir.filePath(QStringLiteral("ranged.cube"));
        // Red's range extends past 0 to 1 on both sides, green's lies inside it, and blue's begins
        // at 0.25 and ends at 2. Colours from 0 to 1 therefore meet both the mapping and the
        // clamping.
        QVERIFY(fixtures::writeAll(path, cubeText(17, look, "DOMAIN_MIN -0.2 0.1 0.25\nDOMAIN_MAX 1.3 0.8 2\n")));
        CubeLut lut;
        QVERIFY(readCubeLut(path, lut));
        const QImage image = lutToImage(lut);
        double worst = 0;
        for (int i = 0; i < 1000; ++i) {
            // The decimal digits of i walk a 10 x 10 x 10 grid: 345 gives red 5/9, green 0.4433
            // and blue 3/9. Green is stretched to run from -0.01 to 1.01, so a little of it falls
            // outside the valid range.
            const std::array<double, 3> colour{(i % 10) / 9.0, ((i / 10) % 10) / 9.0 * 1.02 - 0.01, (i / 100) / 9.0};
            const auto sampled = sampleLutImage(image, colour);
            const auto expected = lookUp(lut, colour);
            for (size_t c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(sampled[c] - expected[c]));
        }
        // the image stores each entry to the nearest of 256 levels
        QVERIFY2(worst <= 0.5 / 255 + 1e-9, qPrintable(QString::number(worst * 255)));
        // below the range is the table's first entry, above it the last
        const auto low = sampleLutImage(image, {0.0, 0.0, 0.0});
        const auto high = sampleLutImage(image, {1.0, 1.0, 1.0});
        // The red output of look() depends on green alone. An input green of 0 lies below the
        // minimum of 0.1 and is clamped to the first grid value, where the result is 0.
        QVERIFY(std::abs(low[0] - lookUp(lut, {-0.2, 0.1, 0.25})[0]) <= 0.5 / 255 + 1e-9);
        QVERIFY(std::abs(high[2] - lookUp(lut, {1.0, 0.8, 1.0})[2]) <= 0.5 / 255 + 1e-9);
    }

    void identityFileMatchesIdentityLut()
    {
        const QString path = dir.filePath(QStringLiteral("identity.cube"));
        // Steps of 1/32 have at most five decimals, so writing six loses nothing and the two
        // images below can be compared for equality.
        QVERIFY(fixtures::writeAll(path, cubeText(33, [](double r, double g, double b) { return std::array{r, g, b}; })));
        CubeLut lut;
        QVERIFY(readCubeLut(path, lut));
        const CubeLut identity = identityLut(33);
        QCOMPARE(identity.size, 33);
        QCOMPARE(lut.values.size(), identity.values.size());
        for (size_t i = 0; i < lut.values.size(); ++i)
            QVERIFY(std::abs(lut.values[i] - identity.values[i]) < 1e-6f);
        QCOMPARE(lutToImage(lut), lutToImage(identity));
    }

    void filesThatCannotBeRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("bytes"); // -1: no file, -2: a folder
        QTest::addColumn<bool>("ok");
        QTest::newRow("missing") << QString("missing.cube") << qint64(-1) << false;
        QTest::newRow("folder") << QString("folder.cube") << qint64(-2) << false;
        // The limit itself is still accepted; the next row shows that one more byte is not.
        QTest::newRow("exactly 64 MiB") << QString("limit.cube") << cubeMaxFileBytes << true;
        QTest::newRow("one byte over 64 MiB") << QString("over.cube") << cubeMaxFileBytes + 1 << false;
    }
    void filesThatCannotBeRead()
    {
        QFETCH(QString, name);
        QFETCH(qint64, bytes);
        QFETCH(bool, ok);
        const QString path = dir.filePath(name);
        if (bytes == -2) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (bytes >= 0) {
            // A valid table padded with comment lines to the wanted size.
            QByteArray content = "LUT_3D_SIZE 2\n" + identity2;
            // One hash, 62 letters and a newline make a line of 64 bytes.
            const QByteArray comment = "#" + QByteArray(62, 'x') + "\n";
            QByteArray padding;
            // Reserving once avoids copying the padding again and again while it grows to 64 MiB.
            padding.reserve(bytes - content.size());
            while (content.size() + padding.size() + comment.size() <= bytes)
                padding += comment;
            // Fills what is left with a shorter comment. The table text takes 62 bytes, so at
            // exactly 64 MiB two bytes remain and the line is "#x"; one byte more gives "#xx".
            padding += "#" + QByteArray(bytes - content.size() - padding.size() - 1, 'x');
            content += padding;
            // The limit is tested to the byte, so the padding arithmetic is confirmed before the
            // file is written.
            QCOMPARE(content.size(), bytes);
            QVERIFY(fixtures::writeAll(path, content));
        }
        CubeLut lut;
        QString error;
        QCOMPARE(readCubeLut(path, lut, &error), ok);
        // A missing file, a folder and a file that is too large all report the same error.
        QCOMPARE(error, ok ? QString() : cubeOpenError.toString());
        // Removes the large files as soon as they have been read. The folder is not a file and
        // stays until the temporary folder is deleted.
        QFile::remove(path);
    }

    void lutImageLayout()
    {
        // Every entry distinct: entry (r, g, b) = (r, g, b) / 4 + (0.01, 0.02, 0.03).
        CubeLut lut;
        lut.size = 3;
        // Appends the entries with red fastest, the order CubeLut expects.
        for (int b = 0; b < 3; ++b)
            for (int g = 0; g < 3; ++g)
                for (int r = 0; r < 3; ++r)
                    lut.values.insert(lut.values.end(), {r / 4.0f + 0.01f, g / 4.0f + 0.02f, b / 4.0f + 0.03f});
        const QImage image = lutToImage(lut);
        QCOMPARE(image.size(), QSize(9, 3));
        QCOMPARE(image.format(), QImage::Format_RGBA8888);
        for (int b = 0; b < 3; ++b)
            for (int g = 0; g < 3; ++g)
                for (int r = 0; r < 3; ++r) {
                    // The blue slices stand side by side, with red running to the right and green
                    // down. Entry (2, 1, 1) is found at column 1 x 3 + 2 = 5, row 1.
                    const QRgb pixel = image.pixel(b * 3 + r, g);
                    // The table holds floats and this formula uses doubles. None of the products
                    // lies close to a half (130.05 or 68.85, for example), so both round to the
                    // same level.
                    QCOMPARE(qRed(pixel), int(std::lround((r / 4.0 + 0.01) * 255)));
                    QCOMPARE(qGreen(pixel), int(std::lround((g / 4.0 + 0.02) * 255)));
                    QCOMPARE(qBlue(pixel), int(std::lround((b / 4.0 + 0.03) * 255)));
                    QCOMPARE(qAlpha(pixel), 255);
                }
    }

    void lutImageRoundsAndClamps()
    {
        CubeLut lut = identityLut(2);
        // 0.5 x 255 = 127.5 exactly: half rounds away from zero.
        lut.values[0] = 0.5f;
        // The first entry covers three cases at once: a half in red, a negative green that becomes
        // 0 and a blue above 1 that becomes 255.
        lut.values[1] = -0.2f;
        lut.values[2] = 1.3f;
        // Converting NaN to an integer is undefined in C++, so it has to be caught before
        // rounding; it is stored as 0. Index 3 is the red of the second entry, at pixel (1, 0).
        lut.values[3] = std::nanf("");
        const QImage image = lutToImage(lut);
        QCOMPARE(image.pixel(0, 0), qRgba(128, 0, 255, 255));
        QCOMPARE(qRed(image.pixel(1, 0)), 0);
    }

    void identityImage()
    {
        const QImage image = lutToImage(identityLut(2));
        QCOMPARE(image.size(), QSize(4, 2));
        for (int b = 0; b < 2; ++b)
            for (int g = 0; g < 2; ++g)
                for (int r = 0; r < 2; ++r)
                    QCOMPARE(image.pixel(b * 2 + r, g), qRgba(r * 255, g * 255, b * 255, 255));
        // Sizes outside 2 to 65 are moved to the nearest limit, the same limits the reader
        // enforces.
        QCOMPARE(identityLut(1).size, 2);
        QCOMPARE(identityLut(80).size, 65);
        CubeLut broken;
        broken.size = 3;
        // A table of size 3 needs 81 values. With only 5, lutToImage() returns the identity image
        // of size 2 instead of reading past the end.
        broken.values.resize(5);
        QCOMPARE(lutToImage(broken), image);
    }

    void identitySamplesAreIdentity()
    {
        // Size 2 holds only 0 and 255, which bytes store exactly, so its samples must match to
        // 1e-9. Size 17 has steps such as 1/16, or 15.94 levels, rounded to 16, so half a level is
        // allowed there.
        const QImage small = lutToImage(identityLut(2));
        const QImage large = lutToImage(identityLut(17));
        for (const std::array<double, 3>& c :
             {std::array{0.0, 0.0, 0.0}, std::array{1.0, 1.0, 1.0}, std::array{0.3, 0.71, 0.05},
              std::array{0.999, 0.5, 0.25}, std::array{0.125, 0.875, 0.6}}) {
            const auto a = sampleLutImage(small, c);
            const auto b = sampleLutImage(large, c);
            for (int k = 0; k < 3; ++k) {
                QVERIFY(std::abs(a[size_t(k)] - c[size_t(k)]) < 1e-9);
                QVERIFY(std::abs(b[size_t(k)] - c[size_t(k)]) <= 0.5 / 255 + 1e-9);
            }
        }
        // Colours outside 0..1 are clamped before the lookup.
        const auto clamped = sampleLutImage(small, {-0.5, 1.5, 0.5});
        QCOMPARE(clamped, (std::array{0.0, 1.0, 0.5}));
    }

    void matchesFfmpegLut3d_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("domain");
        QTest::addColumn<int>("tolerance"); // levels of 255
        const QString testsrc = QStringLiteral("testsrc2=size=64x48:rate=1");
        // Red climbs by 4 per column from 2 to 254 and green by 4 per row from 1 to 253, while
        // blue jumps about. This covers far more combinations than a test card, most of them
        // between grid points.
        const QString ramps =
            QStringLiteral("nullsrc=size=64x64:rate=1,format=gbrp,geq=r='4*X+2':g='4*Y+1':b='mod(37*X+11*Y,256)'");
        QTest::newRow("17, testsrc2") << 17 << testsrc << QByteArray() << 2;
        QTest::newRow("17, ramps") << 17 << ramps << QByteArray() << 2;
        QTest::newRow("33, ramps") << 33 << ramps << QByteArray() << 2;
        // FFmpeg 5.1 reads a domain only after the size line and ignores DOMAIN_MIN
        // (it scales the input by 1 / DOMAIN_MAX): compared with a minimum of 0 only.
        const QByteArray range = "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1.5 2 4\n";
        QTest::newRow("17, ramps, DOMAIN_MAX above 1") << 17 << ramps << range << 1;
        QTest::newRow("33, testsrc2, DOMAIN_MAX above 1") << 33 << testsrc << range << 1;
    }
    void matchesFfmpegLut3d()
    {
        QFETCH(int, size);
        QFETCH(QString, source);
        QFETCH(QByteArray, domain);
        QFETCH(int, tolerance);
        const QString folder = dir.path();
        QVERIFY(fixtures::writeAll(dir.filePath(QStringLiteral("look.cube")), cubeText(size, look, domain)));
        // The source is saved as a PNG first, so FFmpeg and the sampler start from the same 8-bit
        // pixels.
        QCOMPARE(runFfmpeg(folder, {"-f", "lavfi", "-i", source, "-frames:v", "1", "-pix_fmt", "rgb24", "in.png"}),
                 QString());
        // Trilinear has to be asked for, because FFmpeg's filter interpolates tetrahedrally by
        // default and would give other values between grid points.
        QCOMPARE(runFfmpeg(folder, {"-i", "in.png", "-vf", "lut3d=file=look.cube:interp=trilinear", "-pix_fmt",
                                    "rgb24", "out.png"}),
                 QString());

        CubeLut lut;
        QVERIFY(readCubeLut(dir.filePath(QStringLiteral("look.cube")), lut));
        const QImage table = lutToImage(lut);
        // RGB888 gives three bytes per pixel in red, green, blue order, which the pointer
        // arithmetic below relies on.
        const QImage input = QImage(dir.filePath(QStringLiteral("in.png"))).convertToFormat(QImage::Format_RGB888);
        const QImage expected = QImage(dir.filePath(QStringLiteral("out.png"))).convertToFormat(QImage::Format_RGB888);
        QVERIFY(!input.isNull());
        QCOMPARE(expected.size(), input.size());

        int worst = 0;
        int changed = 0;
        for (int y = 0; y < input.height(); ++y) {
            // Rows are fetched one at a time because QImage pads each line to a multiple of four
            // bytes.
            const uchar* in = input.constScanLine(y);
            const uchar* out = expected.constScanLine(y);
            for (int x = 0; x < input.width(); ++x) {
                const std::array<double, 3> colour = {in[x * 3] / 255.0, in[x * 3 + 1] / 255.0, in[x * 3 + 2] / 255.0};
                const auto graded = sampleLutImage(table, colour);
                for (int c = 0; c < 3; ++c) {
                    const int ours = int(std::lround(std::clamp(graded[size_t(c)], 0.0, 1.0) * 255));
                    worst = std::max(worst, std::abs(ours - int(out[x * 3 + c])));
                    // Counts channels, not pixels. The final check asks for more than one per
                    // pixel on average, over a third of all channel values, to have moved by more
                    // than 8 levels.
                    changed += std::abs(int(in[x * 3 + c]) - int(out[x * 3 + c])) > 8;
                }
            }
        }
        QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("largest difference %1/255").arg(worst)));
        QVERIFY(changed > input.width() * input.height()); // the look really changes the picture
    }

    void parseCurve_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<CurvePoints>("points");
        // The identity curve is an empty list of points, and this is what unusable text falls back
        // to as a whole; no valid part of it is kept.
        const CurvePoints identity;
        QTest::newRow("two points") << QString("0.0000,0.0000,1.0000,0.5000") << CurvePoints{{0, 0}, {1, 0.5}};
        QTest::newRow("three points") << QString("0,0.1,0.5,0.6,1,0.9") << CurvePoints{{0, 0.1}, {0.5, 0.6}, {1, 0.9}};
        QTest::newRow("empty parts are dropped") << QString(",0,0,,1,1,") << CurvePoints{{0, 0}, {1, 1}};
        QString sixteen;
        CurvePoints sixteenPoints;
        for (int i = 0; i < 16; ++i) {
            // Only the first point goes without a leading comma. With four decimals 1/15 is
            // written as 0.0667, so the expected points below go through the same rounding.
            sixteen += QStringLiteral("%1%2,0.5").arg(i ? "," : "").arg(i / 15.0, 0, 'f', 4);
            sixteenPoints.append({QString::number(i / 15.0, 'f', 4).toDouble(), 0.5});
        }
        // The largest number of points accepted.
        QTest::newRow("16 points") << sixteen << sixteenPoints;
        QTest::newRow("17 points") << sixteen + ",0.9999,0.5" << identity;
        QTest::newRow("empty") << QString("") << identity;
        QTest::newRow("identity") << QString("identity") << identity;
        QTest::newRow("three numbers") << QString("0,0,1") << identity;
        QTest::newRow("one point") << QString("0.5,0.5") << identity;
        QTest::newRow("x above 1") << QString("0,0,1.2,1") << identity;
        QTest::newRow("y below 0") << QString("0,-0.1,1,1") << identity;
        // The x values must rise strictly; two equal ones would make a segment of width zero, with
        // no defined slope.
        QTest::newRow("equal x") << QString("0,0,0.5,0.2,0.5,0.8,1,1") << identity;
        QTest::newRow("falling x") << QString("0.5,0,0.2,1") << identity;
        QTest::newRow("not a number") << QString("0,0,one,1") << identity;
        // Qt's number parser accepts nan and inf as valid doubles, so they need a check of their
        // own.
        QTest::newRow("nan") << QString("0,0,nan,1") << identity;
        QTest::newRow("infinite") << QString("0,0,1,inf") << identity;
    }
    void parseCurve()
    {
        QFETCH(QString, text);
        QFETCH(CurvePoints, points);
        QCOMPARE(parseCurvePoints(text), points);
    }

    void evaluate_data()
    {
        QTest::addColumn<CurvePoints>("curve");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("value");
        const CurvePoints line = {{0, 0}, {1, 1}};
        const CurvePoints bend = {{0, 0}, {0.5, 0.8}, {1, 1}};
        // A steep rise into a plateau: unlimited tangents would overshoot 1.
        const CurvePoints steep = {{0, 0}, {0.1, 0.9}, {0.2, 1}, {1, 1}};
        const CurvePoints inner = {{0.2, 0.3}, {0.8, 0.6}};
        QTest::newRow("identity keeps x") << CurvePoints() << 0.37 << 0.37;
        // Without points the input is returned as it is, not even clamped to 0 to 1.
        QTest::newRow("identity outside 0..1") << CurvePoints() << 1.5 << 1.5;
        QTest::newRow("straight line 0.25") << line << 0.25 << 0.25;
        QTest::newRow("straight line 0.9") << line << 0.9 << 0.9;
        QTest::newRow("at a point") << bend << 0.5 << 0.8;
        // The segments have slopes 1.6 and 0.4, so the tangent is 1.6 at the start and 1.0 in the
        // middle. Half way along, the cubic gives 0.4 + 0.5 x (1.6 - 1.0) / 8 = 0.4375.
        QTest::newRow("inside the first segment") << bend << 0.25 << 0.4375;
        // The slopes 9 and 1 average to a tangent of 5 at x 0.1, limited to three times the
        // smaller slope, 3. That gives 0.95 + 0.1 x 3 / 8 = 0.9875; with 5 it would be 1.0125,
        // above the plateau.
        QTest::newRow("limited tangent") << steep << 0.15 << 0.9875;
        QTest::newRow("flat segment") << steep << 0.6 << 1.0;
        // Outside its points the curve keeps the value of the nearest one instead of continuing
        // the slope.
        QTest::newRow("before the first point") << inner << 0.1 << 0.3;
        QTest::newRow("after the last point") << inner << 0.95 << 0.6;
    }
    void evaluate()
    {
        QFETCH(CurvePoints, curve);
        QFETCH(double, x);
        QFETCH(double, value);
        QVERIFY2(std::abs(evaluateCurve(curve, x) - value) < 1e-12, qPrintable(QString::number(evaluateCurve(curve, x), 'g', 17)));
    }

    void monotonePointsGiveAMonotoneCurve()
    {
        // A steep rise into a plateau, a flat start followed by a jump, and a falling curve:
        // shapes on which an ordinary cubic would swing past its points.
        const CurvePoints curves[] = {
            {{0, 0}, {0.1, 0.9}, {0.2, 1}, {1, 1}},
            {{0, 0.1}, {0.3, 0.1}, {0.35, 0.7}, {0.9, 0.75}, {1, 1}},
            {{0, 1}, {0.4, 0.95}, {0.5, 0.2}, {1, 0}},
        };
        for (const CurvePoints& curve : curves) {
            const bool rising = curve.last().y() >= curve.first().y();
            double previous = evaluateCurve(curve, 0);
            for (int i = 1; i <= 1000; ++i) {
                const double v = evaluateCurve(curve, i / 1000.0);
                // The margin of 1e-12 allows for rounding on flat stretches, where neighbouring
                // values should be equal.
                QVERIFY(rising ? v >= previous - 1e-12 : v <= previous + 1e-12);
                QVERIFY(v >= -1e-12 && v <= 1 + 1e-12);
                previous = v;
            }
            // Limiting the tangents may change the shape between the points, but the curve must
            // still pass through each of them.
            for (const QPointF& p : curve)
                QVERIFY(std::abs(evaluateCurve(curve, p.x()) - p.y()) < 1e-12);
        }
    }

    void curveImages()
    {
        // Row 0 holds the master curve, repeated in all three channels; row 1 holds the curves for
        // red, green and blue.
        const QImage identity = curveImage(u"identity");
        QCOMPARE(identity.size(), QSize(256, 2));
        QCOMPARE(identity.format(), QImage::Format_RGBA8888);
        for (int i = 0; i < 256; ++i) {
            QCOMPARE(identity.pixel(i, 0), qRgba(i, i, i, 255));
            QCOMPARE(identity.pixel(i, 1), qRgba(i, i, i, 255));
        }
        QCOMPARE(curveImage(u""), identity);
        QCOMPARE(curveImage(u"///"), identity);
        // The parts between slashes are master, red, green and blue. Here the master is a straight
        // line, red cannot be read, green has an x above 1 and blue is absent; each falls back to
        // identity separately.
        QCOMPARE(curveImage(u"0,0,1,1/x/0,0,1.2,1"), identity);

        // The master curve halves, the others stay identity.
        const QImage half = curveImage(u"0.0000,0.0000,1.0000,0.5000///");
        for (int i = 0; i < 256; ++i) {
            const QRgb master = half.pixel(i, 0);
            // Odd columns end on a half, such as 1.5 for column 3, so either neighbouring level is
            // accepted.
            QVERIFY(std::abs(qRed(master) - i / 2.0) <= 0.5);
            QCOMPARE(qGreen(master), qRed(master));
            QCOMPARE(qBlue(master), qRed(master));
            QCOMPARE(half.pixel(i, 1), qRgba(i, i, i, 255));
        }

        // One curve per channel, each in its own channel of row 1.
        const QImage channels = curveImage(u"/0,1,1,0/0,0,1,0.2/0,0.4,1,0.4");
        for (int i = 0; i < 256; ++i) {
            QCOMPARE(channels.pixel(i, 0), qRgba(i, i, i, 255));
            // Red falls from 255 to 0, green climbs to a fifth and blue is constant at 0.4 x 255 =
            // 102. The product i x 0.2 never ends on a half, so green can be compared exactly.
            QCOMPARE(channels.pixel(i, 1), qRgba(255 - i, int(std::lround(i * 0.2)), 102, 255));
        }
    }

    void curveSampler()
    {
        const QImage image = curveImage(u"0,0,1,0.5/0,1,1,0//0,0.2,0.5,0.9,1,1");
        const CurvePoints blue = parseCurvePoints(u"0,0.2,0.5,0.9,1,1");
        // Reading the same text as the fourth part above gives exact values to hold the sampled
        // blue curve against.
        for (double x : {0.0, 0.1, 0.25, 0.5, 0.77, 1.0}) {
            // Channel 0 is the master and 1 to 3 are red, green and blue. On a straight line
            // interpolation between columns adds no error, so half a level of byte rounding is the
            // whole allowance.
            QVERIFY(std::abs(sampleCurveImage(image, 0, x) - x / 2) <= 0.5 / 255 + 1e-9);
            QVERIFY(std::abs(sampleCurveImage(image, 1, x) - (1 - x)) <= 0.5 / 255 + 1e-9);
            QVERIFY(std::abs(sampleCurveImage(image, 2, x) - x) <= 0.5 / 255 + 1e-9);
            // Between columns the sampler interpolates the stored bytes.
            QVERIFY(std::abs(sampleCurveImage(image, 3, x) - evaluateCurve(blue, x)) <= 1.5 / 255);
        }
        // Positions outside 0 to 1 give the first or last column.
        QCOMPARE(sampleCurveImage(image, 2, -1), 0.0);
        QCOMPARE(sampleCurveImage(image, 2, 2), 1.0);
    }
};

// QImage needs no GUI application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestCubeLut)
#include "tst_cubelut.moc"
