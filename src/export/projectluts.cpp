#include "export/lutpath.h"
#include "project/project.h"

namespace Studio {

QString Project::lutPath(const QString& id) const
{
    return lutPathIn(document.value("luts").toArray(), id);
}

} // namespace Studio
