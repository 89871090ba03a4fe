#pragma once

// Text styles: the look of a title (colours, font, weight, alignment,
// outlines, shadow, plate, size and letter spacing) read from a clip, checked
// and written onto clips, and the built-in templates. Pure: no project header.

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

namespace Studio {

// The six built-in templates, each with "name" and "builtin" true, in the
// order the views list them.
QJsonArray builtinTextStyles();

// All 18 style keys of a clip: its own text keys and the static values of its
// number parameters, each with its default when missing.
QVariantMap textStyleOf(const QJsonObject& clip);

// Whether every key of the style is a style key (or "name", "builtin") with a
// value it may take.
bool isValidTextStyle(const QVariantMap& style);

// Writes the style's keys onto a clip; "name" and "builtin" are not written.
// The style must have passed isValidTextStyle.
void applyTextStyleTo(QJsonObject& clip, const QVariantMap& style);

} // namespace Studio
