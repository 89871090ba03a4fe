#pragma once

namespace Studio {

// Hands the compositor's tables to QML as the singleton "Tables" of the module
// "Studio.Compositor": blendCodes (mode name to code), gradeStageCodes (stage
// name to code), gradeStageOrder (the default order), particleStyleCodes
// (style name to code) and maxFrames (the longest composition's frames), the
// title functions as the singleton "Titles" (studio/titlefunctions.h) and the
// tone curve as "Curves" (studio/curvefunctions.h). Safe to call more than
// once; must run before a
// compositor scene loads.
void registerCompositorTables();

} // namespace Studio
