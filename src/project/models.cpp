#include "project/project.h"

namespace Studio {

void Project::syncModels()
{
    // pending: layer and clip rows refreshed by least change from the current composition
}

} // namespace Studio
