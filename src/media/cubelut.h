#pragma once

// ".cube" 3D LUTs, tone curves and the images the grade shader samples them
// from. Pure: no project header, safe to call from any thread.

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

namespace Studio {

// A parsed 3D LUT: size^3 entries of red, green, blue in file order (red index
// changes fastest, then green, then blue), as the file gives them, and the
// input range of each channel (DOMAIN_MIN and DOMAIN_MAX): a colour c is
// looked up at (c - min) / (max - min), clamped to 0..1.
struct CubeLut
{
    int size = 0; // 2..65
    std::vector<float> values;
    std::array<double, 3> domainMin{0, 0, 0};
    std::array<double, 3> domainMax{1, 1, 1}; // above domainMin in every channel
};

// Whether the table's input range is 0..1 in every channel.
bool hasUnitDomain(const CubeLut& lut);

// Reader messages, shown to the user by the LUT import.
inline constexpr QStringView cubeOpenError = u"LUTファイルを開けません";
inline constexpr QStringView cubeOneDimensionalError =
    u"1D LUTには対応していません（3D LUTの .cube を選んでください）";
inline constexpr QStringView cubeSizeError = u"LUTのサイズが不正です（2〜65）";
inline constexpr QStringView cubeMissingSizeError = u"LUT_3D_SIZE がありません";
inline constexpr QStringView cubeCountError = u"LUTのデータ数が不正です";
inline constexpr QStringView cubeDomainError = u"LUTの入力範囲（DOMAIN_MIN／DOMAIN_MAX）が不正です";

// The input range each channel must have: bounds within ±cubeMaxDomain and at
// least cubeMinDomainRange apart.
inline constexpr double cubeMaxDomain = 1e6;
inline constexpr double cubeMinDomainRange = 1e-6;

// Files above this many bytes are not read at all.
inline constexpr qint64 cubeMaxFileBytes = 64 * 1024 * 1024;

// Reads a 3D ".cube" file. On success fills lut and returns true; otherwise
// leaves lut alone, returns false and, when error is given, writes one of the
// messages above into it. Only a regular file of a real file system is read
// (platform::openInputFile). A channel whose range is empty, falling, tiny or
// not finite refuses the file.
bool readCubeLut(const QString& path, CubeLut& lut, QString* error = nullptr);

// The identity table of the given size (clamped to 2..65): entry (r, g, b) is
// (r, g, b) / (size - 1).
CubeLut identityLut(int size);

// The LUT image: size² x size RGBA pixels, one size x size tile per blue index
// from left to right; inside a tile red runs across and green down. Channels
// are stored rounded and clamped to 0..255, alpha 255.
//
// A table whose input range is not 0..1 carries it in rows below the tiles
// (one row, two for size 2), where the grade shader reads it: six texels,
// DOMAIN_MIN red, green, blue, then DOMAIN_MAX, each number in red, green and
// blue as a sign bit and an exponent biased by 64 in red and the fraction
// after the leading 1 in 16 bits across green and blue (zero is all zeros);
// alpha 255, the rest of the rows zero.
QImage lutToImage(const CubeLut& lut);

// The LUT size of a LUT image, from its width.
int lutImageSize(const QImage& image);

// The input range a LUT image carries below its tiles; 0..1 when it has none.
void lutImageDomain(const QImage& image, std::array<double, 3>& minimum, std::array<double, 3>& maximum);

// A tone curve: 0 or 2..16 points in 0..1 with x strictly rising. Fewer than
// two points is the identity curve.
using CurvePoints = QList<QPointF>;

// One channel of a curve request: x,y pairs joined by ",". Anything malformed
// (odd count, more than 16 points, a non-number, a value outside 0..1, x not
// rising) is the identity curve.
CurvePoints parseCurvePoints(QStringView text);

// The curve's value at x: monotone cubic interpolation (Fritsch and Carlson),
// flat beyond the first and last points; x itself for the identity curve.
double evaluateCurve(const CurvePoints& curve, double x);

// The 256 x 2 curve image for the text after "curve:": master, red, green and
// blue channel texts joined by "/"; a missing channel is the identity. Row 0
// holds the master curve as grey, row 1 the red, green and blue curves in
// their own channels, column i at x = i / 255.
QImage curveImage(QStringView channels);

} // namespace Studio
