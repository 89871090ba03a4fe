#include "workspace/sharedlibrary.h"

#include <QStandardPaths>

namespace Vornhelm {

SharedLibrary::SharedLibrary(QObject* parent)
    : QObject(parent)
{
    const QString fromEnvironment = qEnvironmentVariable("VORNHELM_LIBRARY_DIR");
    libraryFolder = !fromEnvironment.isEmpty()
                        ? fromEnvironment
                        : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                              + QStringLiteral("/Vornhelm/library");
}

SharedLibrary::~SharedLibrary() = default;

} // namespace Vornhelm
