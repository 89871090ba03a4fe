#include "document/xmeml.h"
#include "document/assetview.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/trackview.h"

#include "document/cliptime.h"
#include "document/jsonread.h"
#include "document/limits.h"
#include "document/lookups.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace Studio {
namespace {

using json::readInt;
using json::readNumber;
using json::readText;

// Text as XML 1.0 may hold it: the characters it forbids (control characters
// other than tab and line ends, lone surrogates, U+FFFE and U+FFFF) become
// blanks, so every reader can parse the file.
QString xmlText(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair) {
            ++i;
            continue;
        }
        const bool allowed = c == u'\t' || c == u'\n' || c == u'\r'
                             || (c >= 0x20 && !QChar::isSurrogate(c) && c != 0xfffe && c != 0xffff);
        if (!allowed)
            text[i] = QLatin1Char(' ');
    }
    return text;
}

class XmemlWriter
{
public:
    XmemlWriter(const QJsonObject& document, QByteArray* out)
        : document(document)
        , xml(out)
        , fps(documentFps(document))
        , timebase(interchangeTimebase(fps))
        , ntsc(isFractionalRate(fps))
    {
        for (const QJsonValue& value : DocumentView(document).assets()) {
            const QJsonObject asset = value.toObject();
            assets.insert(AssetView(asset).id(), asset);
        }
        xml.setAutoFormatting(true);
        xml.setAutoFormattingIndent(4);
    }

    void write(const QJsonObject& composition, const QList<QJsonObject>& clips)
    {
        xml.writeStartDocument();
        xml.writeDTD(QStringLiteral("<!DOCTYPE xmeml>"));
        xml.writeStartElement(QStringLiteral("xmeml"));
        xml.writeAttribute(QStringLiteral("version"), QStringLiteral("4"));
        xml.writeStartElement(QStringLiteral("sequence"));
        xml.writeAttribute(QStringLiteral("id"), QStringLiteral("sequence-1"));
        const DocumentView root(document);
        const CompositionView sequence(composition);
        element("name", root.name());
        element("duration", sequence.durationValue().toInt(360));
        rate();
        xml.writeStartElement(QStringLiteral("media"));

        const QJsonArray tracks = sequence.tracks();
        xml.writeStartElement(QStringLiteral("video"));
        xml.writeStartElement(QStringLiteral("format"));
        xml.writeStartElement(QStringLiteral("samplecharacteristics"));
        rate();
        element("width", root.width(1920));
        element("height", root.height(1080));
        xml.writeEndElement(); // samplecharacteristics
        xml.writeEndElement(); // format
        for (int i = 0; i < tracks.size(); ++i) {
            if (!isAudioTrack(tracks.at(i)))
                track(i, clips, false);
        }
        xml.writeEndElement(); // video
        xml.writeStartElement(QStringLiteral("audio"));
        for (int i = 0; i < tracks.size(); ++i) {
            if (isAudioTrack(tracks.at(i)))
                track(i, clips, true);
        }
        xml.writeEndElement(); // audio

        xml.writeEndElement(); // media
        xml.writeEndElement(); // sequence
        xml.writeEndElement(); // xmeml
        xml.writeEndDocument();
    }

private:
    static bool isAudioTrack(const QJsonValue& track)
    {
        const QJsonObject record = track.toObject();
        return TrackView(record).isAudio();
    }

    void element(const char* name, const QString& text)
    {
        xml.writeTextElement(QString::fromLatin1(name), xmlText(text));
    }
    void element(const char* name, qint64 number) { element(name, QString::number(number)); }

    void rate()
    {
        xml.writeStartElement(QStringLiteral("rate"));
        element("timebase", timebase);
        element("ntsc", ntsc ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        xml.writeEndElement();
    }

    qint64 assetFrames(const QJsonObject& asset) const
    {
        return std::llround(AssetView(asset).duration() * fps);
    }

    void track(int index, const QList<QJsonObject>& clips, bool audio)
    {
        xml.writeStartElement(QStringLiteral("track"));
        for (const QJsonObject& clip : clips) {
            const ClipView view(clip);
            const auto asset = assets.constFind(view.assetId());
            if (view.track() == index && asset != assets.constEnd())
                clipItem(clip, *asset, audio);
        }
        xml.writeEndElement();
    }

    void clipItem(const QJsonObject& clip, const QJsonObject& asset, bool audio)
    {
        const ClipView view(clip);
        const AssetView media(asset);
        const qint64 start = view.start();
        const qint64 duration = view.duration();
        const qint64 in = media.type() == QLatin1String("image") ? 0 : std::llround(view.sourceIn() * fps);
        xml.writeStartElement(QStringLiteral("clipitem"));
        xml.writeAttribute(QStringLiteral("id"), xmlText(QStringLiteral("clipitem-") + view.id()));
        const QJsonValue name = view.name();
        element("name", name.isString() ? name.toString() : media.name());
        element("enabled", QStringLiteral("TRUE"));
        element("duration", std::max(duration, assetFrames(asset)));
        rate();
        element("start", start);
        element("end", start + duration);
        element("in", in);
        element("out", in + duration);
        file(asset);
        if (audio) {
            xml.writeStartElement(QStringLiteral("sourcetrack"));
            element("mediatype", QStringLiteral("audio"));
            element("trackindex", 1);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }

    void file(const QJsonObject& record)
    {
        const AssetView asset(record);
        const QString id = asset.id();
        const QString attribute = xmlText(QStringLiteral("file-") + id);
        if (written.contains(id)) {
            xml.writeEmptyElement(QStringLiteral("file"));
            xml.writeAttribute(QStringLiteral("id"), attribute);
            return;
        }
        written.insert(id);
        const QString type = asset.type();
        xml.writeStartElement(QStringLiteral("file"));
        xml.writeAttribute(QStringLiteral("id"), attribute);
        element("name", asset.name());
        element("pathurl", fileUrlFromLocalPath(asset.path()));
        rate();
        element("duration", std::max<qint64>(1, assetFrames(record)));
        xml.writeStartElement(QStringLiteral("media"));
        if (type != QLatin1String("audio")) {
            xml.writeStartElement(QStringLiteral("video"));
            xml.writeStartElement(QStringLiteral("samplecharacteristics"));
            element("width", record.contains(AssetView::kWidth) ? asset.width() : canvasWidth(document));
            element("height", record.contains(AssetView::kHeight) ? asset.height() : canvasHeight(document));
            xml.writeEndElement();
            xml.writeEndElement();
        }
        if (asset.hasAudio() || type == QLatin1String("audio")) {
            xml.writeStartElement(QStringLiteral("audio"));
            element("channelcount", 2);
            xml.writeEndElement();
        }
        xml.writeEndElement(); // media
        xml.writeEndElement(); // file
    }

    const QJsonObject& document;
    QXmlStreamWriter xml;
    const double fps;
    const int timebase;
    const bool ntsc;
    QHash<QString, QJsonObject> assets;
    QSet<QString> written; // assets whose full file element is out
};

// --------------------------------------------------------------- reading

// The element after the first "sequence", "media" pair: the kind of track the
// reader is in ("video" or "audio" in a well-formed file).
QString kindOf(const QStringList& stack)
{
    for (qsizetype i = 0; i + 2 < stack.size(); ++i) {
        if (stack.at(i) == QLatin1String("sequence") && stack.at(i + 1) == QLatin1String("media"))
            return stack.at(i + 2);
    }
    return {};
}

bool endsWith(const QStringList& stack, QLatin1String a, QLatin1String b)
{
    return stack.size() >= 2 && stack.at(stack.size() - 2) == a && stack.last() == b;
}

bool isTrue(const QString& text)
{
    return text.trimmed().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

// A frame number or timebase as other programs write it, also with a decimal
// point ("24.0"); 0 when it is no finite number.
double numberOf(const QString& text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

// A clip item as the file gives it, in the file's own frames and rate, until
// the edges it leaves to its transitions are known.
struct PendingClip {
    InterchangeEvent event;
    double start = 0;
    double end = 0;
    double in = 0;
    double clipRate = 0;
    int channel = 0; // the source channel it plays, from 1; 0 when not given
};

class XmemlReader
{
public:
    XmemlReader(const QByteArray& bytes, double fps)
        : xml(bytes)
        , fps(fps)
        , sequenceTimebase(interchangeTimebase(fps))
        , sequenceNtsc(isFractionalRate(fps))
    {
    }

    InterchangeRead read()
    {
        while (!xml.atEnd() && result.ok()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::StartElement)
                startElement();
            else if (token == QXmlStreamReader::EndElement)
                endElement();
        }
        if (result.ok() && xml.hasError()) {
            result.error = QStringLiteral("XMLを読み込めません：") + xml.errorString();
            result.events.clear();
        }
        if (result.ok())
            finish();
        return result;
    }

private:
    void startElement()
    {
        const QString name = xml.name().toString();
        const qsizetype clipDepth = stack.count(QStringLiteral("clipitem"));
        const bool inFile = stack.contains(QStringLiteral("file"));
        // Only the outermost clip item's own children give its rate and times:
        // those of filters and nested clip items inside it are not the clip's.
        const bool ownChild = clipDepth == 1 && stack.last() == QLatin1String("clipitem");
        const bool ownRate = clipDepth == 1 && endsWith(stack, QLatin1String("clipitem"), QLatin1String("rate"));
        const bool transitionChild = clipDepth == 0 && transitionOpen && stack.last() == QLatin1String("transitionitem");
        const bool trackChild = clipDepth == 0 && !stack.isEmpty() && stack.last() == QLatin1String("track");

        if (clipDepth == 0 && endsWith(stack, QLatin1String("sequence"), QLatin1String("rate"))
            && (name == QLatin1String("timebase") || name == QLatin1String("ntsc"))) {
            const QString text = xml.readElementText();
            if (name == QLatin1String("timebase"))
                sequenceTimebase = std::max(1, int(std::min(std::round(numberOf(text)), 1e6)));
            else
                sequenceNtsc = isTrue(text);
        } else if (ownRate && name == QLatin1String("timebase")) {
            clipTimebase = int(std::clamp(std::round(numberOf(xml.readElementText())), -1e6, 1e6));
        } else if (ownRate && name == QLatin1String("ntsc")) {
            clipNtsc = isTrue(xml.readElementText());
            clipNtscGiven = true;
        } else if (ownChild && name == QLatin1String("start")) {
            clip.start = numberOf(xml.readElementText());
        } else if (ownChild && name == QLatin1String("end")) {
            clip.end = numberOf(xml.readElementText());
        } else if (ownChild && name == QLatin1String("in")) {
            clip.in = numberOf(xml.readElementText());
        } else if (ownChild && name == QLatin1String("enabled")) {
            clipEnabled = isTrue(xml.readElementText());
        } else if (clipDepth == 1 && endsWith(stack, QLatin1String("clipitem"), QLatin1String("sourcetrack"))
                   && name == QLatin1String("trackindex")) {
            clip.channel = int(std::clamp(std::round(numberOf(xml.readElementText())), 0.0, 1e6));
        } else if (transitionChild && name == QLatin1String("start")) {
            transitionStart = numberOf(xml.readElementText());
        } else if (transitionChild && name == QLatin1String("end")) {
            transitionEnd = numberOf(xml.readElementText());
        } else if (transitionChild && name == QLatin1String("alignment")) {
            transitionAlignment = xml.readElementText().trimmed().toLower();
        } else if (trackChild && name == QLatin1String("enabled")) {
            // Tracks write it after their items.
            if (!isTrue(xml.readElementText()))
                disabledTracks.insert({kindOf(stack), trackCounts.value(kindOf(stack)) - 1});
        } else if (clipDepth > 0 && name == QLatin1String("pathurl")) {
            const QString text = xml.readElementText().trimmed();
            QString path = localPathFromFileUrl(text);
            // A refused URL keeps its text, which names no local file: it counts as missing.
            if (path.isEmpty())
                path = text;
            if (!fileId.isEmpty())
                files.insert(fileId, path);
            clip.event.path = path;
        } else {
            enter(name, clipDepth, inFile);
        }
    }

    void enter(const QString& name, qsizetype clipDepth, bool inFile)
    {
        const QString kind = kindOf(stack);
        const bool media = kind == QLatin1String("video") || kind == QLatin1String("audio");
        const bool inTrack = stack.contains(QStringLiteral("track"));
        // Tracks of sequences nested in a clip item are not tracks of this sequence.
        if (name == QLatin1String("track") && clipDepth == 0 && media && stack.size() >= 3
            && (stack.last() == QLatin1String("video") || stack.last() == QLatin1String("audio"))) {
            ++trackCounts[kind];
        } else if (name == QLatin1String("clipitem") && clipDepth == 0) {
            clip = PendingClip{};
            clipTimebase = 0;
            clipNtsc = clipNtscGiven = false;
            clipEnabled = true;
            fileId.clear();
            // A clip item outside every track (in a bin) is no clip of the sequence.
            placed = inTrack;
            const bool audio = kind == QLatin1String("audio");
            clip.event.kind = audio ? QStringLiteral("audio") : QStringLiteral("video");
            clip.event.trackIndex = std::max(0, trackCounts.value(clip.event.kind) - 1);
        } else if (name == QLatin1String("file") && clipDepth > 0 && !inFile) {
            fileId = xml.attributes().value(QLatin1String("id")).toString();
        } else if (name == QLatin1String("transitionitem") && clipDepth == 0 && inTrack) {
            transitionOpen = true;
            transitionStart = transitionEnd = -1;
            transitionAlignment.clear();
        }
        stack.append(name);
    }

    void endElement()
    {
        const qsizetype clipDepth = stack.count(QStringLiteral("clipitem"));
        const bool inTrack = stack.contains(QStringLiteral("track"));
        if (xml.name() == QLatin1String("clipitem") && clipDepth == 1 && placed) {
            closeClip();
        } else if (clipDepth == 0 && inTrack && xml.name() == QLatin1String("transitionitem") && transitionOpen) {
            closeTransition();
        } else if (clipDepth == 0 && inTrack && xml.name() == QLatin1String("generatoritem")) {
            // Titles, colour mattes and bars have no media file to bring in.
            dropPending();
            ++result.notes.generated;
        } else if (clipDepth == 0 && xml.name() == QLatin1String("track")) {
            dropPending();
        }
        if (!stack.isEmpty())
            stack.removeLast();
    }

    // A clip joined to its neighbour by a transition leaves that edge (start or
    // end -1) to the transition item beside it: the clip runs to or from the
    // transition's edit point.
    void closeClip()
    {
        placed = false;
        const std::optional<double> lastCut = cutBefore;
        dropPending();
        if (clip.event.path.isEmpty() && files.contains(fileId))
            clip.event.path = files.value(fileId);
        if (!clipEnabled) {
            ++result.notes.disabled;
            return;
        }
        if (clip.start < 0 && lastCut)
            clip.start = *lastCut;
        const double ntscFactor = 1000.0 / 1001.0;
        const bool ntsc = clipNtscGiven ? clipNtsc : sequenceNtsc;
        clip.clipRate = clipTimebase < 1 ? sequenceRate() : clipTimebase * (ntsc ? ntscFactor : 1.0);
        if (clip.end < 0 && clip.start >= 0) {
            pending = clip; // its end comes with the transition after it
            return;
        }
        place(clip);
    }

    void closeTransition()
    {
        transitionOpen = false;
        if (transitionStart < 0 || transitionEnd < transitionStart) {
            dropPending();
            return;
        }
        ++result.notes.transitions;
        // The edit point: where the transition begins or ends as its alignment
        // says, the middle for a centred one; from and to black keep the clip's
        // own side of it.
        double cut = std::floor((transitionStart + transitionEnd) / 2);
        if (transitionAlignment == QLatin1String("start") || transitionAlignment == QLatin1String("start-black"))
            cut = transitionStart;
        else if (transitionAlignment == QLatin1String("end") || transitionAlignment == QLatin1String("end-black"))
            cut = transitionEnd;
        if (pending) {
            pending->end = cut;
            const PendingClip joined = *std::exchange(pending, std::nullopt);
            place(joined);
        }
        cutBefore = cut;
    }

    // Another item or the track's end: a clip whose end was left to a
    // transition that never came cannot be placed, and the edit point read
    // last joins nothing more.
    void dropPending()
    {
        if (pending) {
            pending.reset();
            ++result.notes.unreadable;
        }
        cutBefore.reset();
    }

    double sequenceRate() const { return sequenceTimebase * (sequenceNtsc ? 1000.0 / 1001.0 : 1.0); }

    void place(const PendingClip& item)
    {
        if (!result.ok())
            return;
        if (item.start < 0 || item.end <= item.start) {
            ++result.notes.unreadable;
            return;
        }
        const double sequence = sequenceRate();
        if (sequence < 1 || sequence > 120 || item.clipRate < 1 || item.clipRate > 120) {
            result.error = QStringLiteral("XMLのフレームレートが不正です。");
            result.events.clear();
            return;
        }
        const double scale = fps / sequence;
        if (item.end * scale > double(kMaxFrames) || item.in < 0 || item.in * fps / item.clipRate > 1036800000.0) {
            result.error = QStringLiteral("XMLのクリップの時間が範囲外です。");
            result.events.clear();
            return;
        }
        InterchangeEvent event = item.event;
        event.start = std::llround(item.start * scale);
        event.end = std::llround(item.end * scale);
        event.sourceIn = std::llround(item.in * fps / item.clipRate);
        result.events.append(event);
        channels.append(item.channel);
    }

    // Which items read are the other channels of a stereo file whose first
    // channel's item covers the same range of the same file.
    QList<bool> otherChannels() const
    {
        QHash<QString, qsizetype> firstOfRange;
        QList<bool> dropped(result.events.size(), false);
        for (qsizetype i = 0; i < result.events.size(); ++i) {
            const InterchangeEvent& event = result.events.at(i);
            if (event.kind != QLatin1String("audio") || channels.at(i) < 1)
                continue;
            const QString key = QStringLiteral("%1\n%2\n%3\n%4").arg(event.path).arg(event.start).arg(event.end).arg(event.sourceIn);
            const auto found = firstOfRange.constFind(key);
            if (found == firstOfRange.constEnd()) {
                firstOfRange.insert(key, i);
            } else if (channels.at(*found) != channels.at(i)) {
                // The same channel twice is a sound doubled on purpose.
                const bool earlier = channels.at(i) < channels.at(*found);
                dropped[earlier ? *found : i] = true;
                if (earlier)
                    firstOfRange.insert(key, i);
            }
        }
        return dropped;
    }

    // After the last item: a stereo file comes as one item per channel on
    // tracks of their own; one clip plays both, so the first channel's item
    // stays and a track left with nothing but other channels goes. Switched-off
    // tracks are marked on their clips.
    void finish()
    {
        const QList<bool> dropped = otherChannels();
        QHash<int, int> kept;  // audio track -> items that stay on it
        QHash<int, int> total; // audio track -> items read on it
        for (qsizetype i = 0; i < result.events.size(); ++i) {
            InterchangeEvent& event = result.events[i];
            event.trackEnabled = !disabledTracks.contains({event.kind, event.trackIndex});
            if (event.kind == QLatin1String("audio")) {
                ++total[event.trackIndex];
                kept[event.trackIndex] += dropped.at(i) ? 0 : 1;
            }
        }
        QList<InterchangeEvent> events;
        for (qsizetype i = 0; i < result.events.size(); ++i) {
            if (dropped.at(i))
                continue;
            InterchangeEvent event = result.events.at(i);
            if (event.kind == QLatin1String("audio")) {
                const int index = event.trackIndex;
                for (auto it = total.constBegin(); it != total.constEnd(); ++it) {
                    if (it.key() < index && kept.value(it.key()) == 0)
                        --event.trackIndex;
                }
            }
            events.append(event);
        }
        result.events = events;
    }

    QXmlStreamReader xml;
    const double fps;
    InterchangeRead result;
    QStringList stack; // the open elements the reader entered
    int sequenceTimebase;
    bool sequenceNtsc;
    int clipTimebase = 0;
    bool clipNtsc = false;
    bool clipNtscGiven = false;
    bool clipEnabled = true;
    bool placed = false; // the outermost clip item open lies in a track
    PendingClip clip;    // the clip item being read
    std::optional<PendingClip> pending; // a clip item waiting for its end
    std::optional<double> cutBefore;    // the edit point of the transition just read in this track
    bool transitionOpen = false;
    double transitionStart = -1;
    double transitionEnd = -1;
    QString transitionAlignment;
    QString fileId;
    QHash<QString, QString> files;   // file id -> local path
    QHash<QString, int> trackCounts; // "video" / "audio" -> tracks seen
    QSet<QPair<QString, int>> disabledTracks;
    QList<int> channels; // per event: the source channel of its item
};

} // namespace

QByteArray writeXmeml(const QJsonObject& document, const QJsonObject& composition, const QList<QJsonObject>& clips)
{
    QByteArray out;
    XmemlWriter(document, &out).write(composition, clips);
    return out;
}

InterchangeRead readXmeml(const QByteArray& bytes, double fps)
{
    return XmemlReader(bytes, fps).read();
}

} // namespace Studio
