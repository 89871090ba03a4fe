#pragma once

// User effect plugins written by the tests: a folder with "plugin.json" and
// "effect.frag" under the user plugin folder, and shaders that follow the
// plugin contract with a main of the test's choice.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace PluginFixtures {

// A plugin shader whose main body is given.
inline QByteArray shader(const QByteArray& body)
{
    return QByteArrayLiteral("#version 440\n"
                             "layout(location = 0) in vec2 qt_TexCoord0;\n"
                             "layout(location = 0) out vec4 fragColor;\n"
                             "layout(std140, binding = 0) uniform buf {\n"
                             "    mat4 qt_Matrix;\n"
                             "    float qt_Opacity;\n"
                             "    vec4 params0;\n"
                             "    vec4 params1;\n"
                             "    vec4 info;\n"
                             "};\n"
                             "layout(binding = 1) uniform sampler2D source;\n"
                             "void main()\n"
                             "{\n")
           + body + QByteArrayLiteral("\n}\n");
}

// Passes its picture through unchanged.
inline QByteArray passThrough()
{
    return shader("    fragColor = texture(source, qt_TexCoord0) * qt_Opacity;");
}

// A shader that does not compile.
inline QByteArray broken()
{
    return shader("    fragColor = undefinedThing * qt_Opacity;");
}

// A manifest of an id, a name and parameters with the given ranges.
inline QByteArray manifest(const QString& id, const QJsonArray& params = {}, const QString& name = QStringLiteral("Test"))
{
    QJsonObject object{{"id", id}, {"name", name}};
    if (!params.isEmpty())
        object.insert("params", params);
    return QJsonDocument(object).toJson();
}

// "plugin.json" and "effect.frag" (either left out when null) in folder/name.
inline bool write(const QString& folder, const QString& name, const QByteArray& manifestBytes,
                  const QByteArray& shaderBytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    if (!QDir().mkpath(path))
        return false;
    const auto put = [&](const QString& file, const QByteArray& bytes) {
        if (bytes.isNull())
            return true;
        QFile out(path + QLatin1Char('/') + file);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
    };
    return put(QStringLiteral("plugin.json"), manifestBytes) && put(QStringLiteral("effect.frag"), shaderBytes);
}

// Empties the folder, keeping it.
inline void clear(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

} // namespace PluginFixtures
