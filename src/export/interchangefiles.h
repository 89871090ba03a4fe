#pragma once

#include <QString>
#include <QVariantList>

#include <functional>

namespace Studio {

class EditSession;
struct InterchangeRead;

// Files other programs read and write: subtitles of the timeline, and the
// current composition as an EDL or an xmeml file, out and in.
class InterchangeFiles
{
public:
    // An empty entry is never called.
    struct Services {
        // The files of an interchange import as assets, a file already in the
        // project skipped; whether any was added, and so whether the import
        // made its own undo step. Empty: no media comes in, nothing is placed.
        std::function<bool(const QVariantList& files)> importFiles;
    };

    explicit InterchangeFiles(EditSession& session);
    InterchangeFiles(const InterchangeFiles&) = delete;
    InterchangeFiles& operator=(const InterchangeFiles&) = delete;

    void setServices(Services services);

    bool exportSubtitles(const QString& file, int start, int end);
    bool exportInterchange(const QString& file);
    bool importInterchange(const QString& file);

private:
    // The events' media imported and their clips placed in the current
    // composition, with the imported assets as one undo step; the closing
    // message counts what the reader and the placement left out.
    bool placeInterchangeEvents(const InterchangeRead& read);

    EditSession& session;
    Services services;
};

} // namespace Studio
