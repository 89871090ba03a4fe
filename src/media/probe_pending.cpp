#include "media/probe_pending.h"

#include <QFileInfo>

namespace Studio {

// pending: FFmpeg and image probing; every call fails until it exists
QJsonObject probeMedia(const QString& path, QString* error)
{
    if (error) {
        *error = QFileInfo(path).isFile() ? QStringLiteral("素材を解析できません")
                                          : QStringLiteral("素材ファイルが見つかりません: ") + path;
    }
    return {};
}

} // namespace Studio
