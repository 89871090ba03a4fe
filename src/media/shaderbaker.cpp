/*
 * Compiles fragment shaders with Qt's shader baker and reads back what a compiled package holds.
 * bakeShader produces the serialised bytes and shaderPackageTargets parses such bytes again, so
 * the two meet only in QShader's serialised form and share no state.
 */
#include "media/shaderbaker.h"

// Qt 6.4 keeps the shader baker and the shader package private: only this file
// includes them.
#include <QtGui/private/qshader_p.h>
#include <QtShaderTools/private/qshaderbaker_p.h>

namespace Studio {

bool bakeShader(const QByteArray& source, QByteArray* package, QString* error)
{
    QShaderBaker baker;
    baker.setSourceString(source, QShader::FragmentStage);
    baker.setGeneratedShaderVariants({QShader::StandardShader});
    baker.setGeneratedShaders({
        {QShader::SpirvShader, QShaderVersion(100)},
        {QShader::GlslShader, QShaderVersion(100, QShaderVersion::GlslEs)},
        {QShader::GlslShader, QShaderVersion(120)},
        {QShader::GlslShader, QShaderVersion(150)},
        {QShader::HlslShader, QShaderVersion(50)},
        {QShader::MslShader, QShaderVersion(12)},
    });
    const QShader shader = baker.bake();
    // A failed bake leaves *package untouched; both output pointers may be null.
    if (!shader.isValid()) {
        if (error)
            *error = baker.errorMessage().trimmed().left(600);
        return false;
    }
    if (package)
        *package = shader.serialized();
    return true;
}

QStringList shaderPackageTargets(const QByteArray& package)
{
    const QShader shader = QShader::fromSerialized(package);
    if (!shader.isValid())
        return {};
    QStringList targets;
    for (const QShaderKey& key : shader.availableShaders()) {
        // Keys also differ by variant, so without this filter one language and version could be
        // listed more than once.
        if (key.sourceVariant() != QShader::StandardShader)
            continue;
        QString language;
        switch (key.source()) {
        case QShader::SpirvShader:
            language = QStringLiteral("spirv");
            break;
        case QShader::GlslShader:
            language = QStringLiteral("glsl");
            break;
        case QShader::HlslShader:
            language = QStringLiteral("hlsl");
            break;
        case QShader::MslShader:
            language = QStringLiteral("msl");
            break;
        default:
            language = QStringLiteral("other");
            break;
        }
        const QShaderVersion version = key.sourceVersion();
        const bool es = version.flags().testFlag(QShaderVersion::GlslEs);
        targets.append(QStringLiteral("%1 %2%3").arg(language).arg(version.version()).arg(es ? "es" : ""));
    }
    // Sorting as text makes the result independent of the order of the keys: "glsl 100es", "glsl
    // 120", "glsl 150", "hlsl 50", "msl 12", "spirv 100".
    targets.sort();
    return targets;
}

} // namespace Studio
