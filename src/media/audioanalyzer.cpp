#include "media/audioanalyzer.h"

namespace Studio {

AudioAnalyzer* AudioAnalyzer::instance()
{
    // Never destroyed: background tasks may still report after main returns.
    static AudioAnalyzer* analyzer = new AudioAnalyzer;
    return analyzer;
}

} // namespace Studio
