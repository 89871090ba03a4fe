#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Studio {

// Compiles a Vulkan-style GLSL fragment shader into a serialised Qt shader
// package (standard variant) for every scene-graph back end: SPIR-V 1.0,
// GLSL ES 100, GLSL 120 and 150, HLSL 5.0 and MSL 1.2. False with the baker's
// message (trimmed, at most 600 characters) otherwise.
bool bakeShader(const QByteArray& source, QByteArray* package, QString* error);

// The shaders a serialised package holds, as "<language> <version>" (e.g.
// "spirv 100", "glsl 100es", "hlsl 50", "msl 12"); empty when the bytes are
// not a valid package.
QStringList shaderPackageTargets(const QByteArray& package);

} // namespace Studio
