/*
 * Lists, edits, styles, exports and creates captions, which are the clips of type text. Methods
 * that alter clips work on copies of the composition and hand the finished copy to
 * speech::storeChecked, so an early return leaves the project as it was. New captions come from
 * the transcript or from segments timed in a clip's source; both paths end in placeCaptions, which
 * expects timeline frames. Export gathers cues, formats them and writes a new file.
 */
#include "speech/transcriptediting.h"

#include "document/captiontext.h"
#include "document/clipnames.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/languagetag.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "document/params.h"
#include "document/refusals.h"
#include "document/sourcerange.h"
#include "document/trackview.h"
#include "project/editsession.h"
#include "speech/captionlayout.h"
#include "speech/speechclips.h"
#include "speech/subtitles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using json::readText;

// These three limits match those that clip validation sets for translations and speakers. Keep
// them equal, or an edit accepted here could fail validation.
constexpr qsizetype kMaxCaptionText = 16384;
constexpr qsizetype kMaxSpeaker = 100;
constexpr int kMaxCaptionLanguages = 64;

bool isText(const QJsonObject& clip)
{
    return ClipView(clip).type() == QLatin1String("text");
}

// The highest open visual track named for captions, else the highest open
// visual track; -1 when every visual track is locked.
int captionTrack(const QJsonObject& composition)
{
    const QJsonArray tracks = CompositionView(composition).tracks();
    int fallback = -1;
    for (int i = int(tracks.size()) - 1; i >= 0; --i) {
        const QJsonObject record = tracks.at(i).toObject();
        const TrackView track(record);
        // Locked and audio tracks are passed over before the name is looked at, so a locked
        // caption track is never chosen, even if it is the only one with the name.
        if (track.isAudio() || track.locked())
            continue;
        if (track.name().contains(QStringLiteral("テロップ")))
            return i;
        if (fallback < 0)
            fallback = i;
    }
    return fallback;
}

// Starts from the full default set and replaces three entries, so a new caption has a value for
// the other parameters too.
QJsonObject captionParams(double y, double fontSize, double outline)
{
    QJsonObject params = defaultParams();
    params["y"] = y;
    params["fontSize"] = fontSize;
    params["outline"] = outline;
    return params;
}

int frameValue(const QVariant& value)
{
    return int(std::lround(value.toDouble()));
}

} // namespace

TranscriptEditing::TranscriptEditing(EditSession& owner)
    : session(owner)
{
}

// An unusable language tag gives an empty list, the same as a composition without captions.
// "translated" tells whether the clip has its own entry for this tag, whatever text the row shows.
QVariantList TranscriptEditing::captionRows(const QString& language)
{
    const QString tag = normalizeLanguageTag(language);
    if (tag.isEmpty())
        return {};
    const QJsonObject composition = session.composition();
    QList<QVariantMap> rows;
    for (const QJsonValue& value : CompositionView(composition).clips()) {
        const QJsonObject clip = value.toObject();
        if (!isText(clip))
            continue;
        const ClipView view(clip);
        rows.append({{"id", view.id()},
                     {"text", captionText(clip, tag)},
                     {"speaker", captionSpeaker(clip, tag)},
                     {"start", view.start()},
                     {"duration", view.duration()},
                     {"translated", view.translations().contains(tag)},
                     {"locked", trackLocked(composition, view.track())}});
    }
    // Clips are stored in no guaranteed time order, so the rows are sorted by start. The stable
    // sort keeps captions with equal starts in document order.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value("start").toInt() < b.value("start").toInt();
    });
    QVariantList list;
    for (const QVariantMap& row : std::as_const(rows))
        list.append(row);
    return list;
}

// Changes the wording for one language together with the caption's timing, which all languages
// share. An id that matches no text clip returns false without a notice; the other early refusals
// tell the user why.
bool TranscriptEditing::updateCaption(const QString& id, const QString& language, const QString& text,
                                      const QString& speaker, int start, int duration)
{
    const QString tag = normalizeLanguageTag(language);
    // The end is summed in 64 bits because start and duration can each be close to the int
    // maximum. The speaker's length is tested before trimming, so surrounding spaces count towards
    // the 100.
    if (tag.isEmpty() || text.size() > kMaxCaptionText || speaker.size() > kMaxSpeaker || start < 0 || duration < 1
        || qint64(start) + duration > kMaxFrames) {
        session.notify(QStringLiteral("言語・文章の長さ・字幕の開始と長さを確認してください。"));
        return false;
    }
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    qsizetype index = 0;
    while (index < clips.size()
           && !(readText(clips.at(index)[ClipView::kId]) == id && isText(clips.at(index).toObject())))
        ++index;
    if (index == clips.size())
        return false;
    QJsonObject clip = clips.at(index).toObject();
    if (trackLocked(composition, ClipView(clip).track())) {
        session.notify(QStringLiteral("字幕のトラックがロックされています。"));
        return false;
    }
    QJsonObject translations = ClipView(clip).translations();
    // A caption that already has 64 languages can still have one of them rewritten; only a further
    // language is refused.
    if (!translations.contains(tag) && translations.size() >= kMaxCaptionLanguages) {
        session.notify(QStringLiteral("1つの字幕に登録できる言語は64件までです。"));
        return false;
    }
    // The edit goes into the entry for this language and leaves the clip's own text field alone.
    translations[tag] = text;
    QJsonObject speakers = ClipView(clip).speakers();
    speakers[tag] = speaker.trimmed();
    ClipView::setTranslations(clip, translations);
    ClipView::setSpeakers(clip, speakers);
    ClipView::setStart(clip, start);
    ClipView::setDuration(clip, duration);
    // The JSON values are copies, so the clip must be put back into the array and the array into
    // the composition before storing.
    clips[index] = clip;
    CompositionView::setClips(composition, clips);
    return speech::storeChecked(session, composition);
}

bool TranscriptEditing::setCaptionLanguage(const QString& language)
{
    const QString tag = normalizeLanguageTag(language);
    if (tag.isEmpty()) {
        session.notify(QStringLiteral("ja、en、zh-hant などの言語コードを指定してください。"));
        return false;
    }
    // The key itself must be present too. A document without it gets the tag written even if the
    // getter already reports the same language.
    if (DocumentView(session.document()).captionLanguage() == tag
        && session.document().contains(DocumentView::kCaptionLanguage))
        return true;
    // A normalised tag is what the validator asks for, so the store is unchecked.
    session.change([&] {
        // pushUndo runs while the document still holds the old language, and markChanged follows
        // the edit.
        session.pushUndo();
        DocumentView::setCaptionLanguage(session.editDocument(), tag);
        session.markChanged();
    }, EditSession::Check::Trusted);
    return true;
}

// Applies to every text clip of the current composition or to none: one caption on a locked track
// ends the call before anything is stored. An empty font leaves the fonts as they are.
bool TranscriptEditing::styleCaptions(const QVariantMap& style)
{
    const QString font = style.value("font").toString().trimmed();
    const QVariant sizeValue = style.value("fontSize");
    bool numeric = false;
    const double size = sizeValue.toDouble(&numeric);
    // A QVariant holding the string "24" converts to a number without complaint, so strings are
    // refused by type. NaN and infinity are excluded explicitly, and the accepted size runs from 8
    // to 400.
    if (!sizeValue.isValid() || !numeric || sizeValue.typeId() == QMetaType::QString || !std::isfinite(size)
        || size < 8 || size > 400 || font.size() > 256)
        return false;
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    bool any = false;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        QJsonObject clip = clips.at(i).toObject();
        if (!isText(clip))
            continue;
        if (trackLocked(composition, ClipView(clip).track())) {
            session.notify(QStringLiteral("ロックされた字幕があるため、一括変更は行っていません。"));
            return false;
        }
        any = true;
        if (!font.isEmpty())
            ClipView::setFont(clip, font);
        QJsonObject params = ClipView(clip).params();
        params["fontSize"] = size;
        ClipView::setParams(clip, params);
        QJsonObject keyframes = ClipView(clip).keyframes();
        // Keyframes for the size are dropped, and an expression for it below, so that the new
        // fixed size isn't left beside an animation of the same parameter.
        keyframes.remove("fontSize");
        ClipView::setKeyframes(clip, keyframes);
        if (clip.contains(ClipView::kExpressions)) {
            QJsonObject expressions = ClipView(clip).expressions();
            expressions.remove("fontSize");
            // When the size was the only expression, the whole field is removed instead of being
            // stored as an empty object.
            if (expressions.isEmpty())
                clip.remove(ClipView::kExpressions);
            else
                ClipView::setExpressions(clip, expressions);
        }
        clips[i] = clip;
    }
    // Without a single text clip there is nothing to store, and the call reports false.
    if (!any)
        return false;
    CompositionView::setClips(composition, clips);
    return speech::storeChecked(session, composition);
}

// Needs a range that isn't empty and lies within the sequence; an end equal to the duration is
// allowed. Cues are collected and formatted before the file is opened, so a range without captions
// creates no file.
bool writeCaptions(EditSession& session, const QString& file, const QString& language, const QString& format,
                   int startFrame, int endFrame)
{
    if (file.isEmpty() || startFrame < 0 || endFrame <= startFrame || endFrame > session.duration())
        return false;
    QString path = file;
    // The suffix test ignores case: for srt, "talk.SRT" stays as it is and "talk.txt" becomes
    // "talk.txt.srt".
    if (!path.endsWith(u'.' + format, Qt::CaseInsensitive))
        path += u'.' + format;
    const double fps = session.fps();
    // The range is handed over in seconds: at 30 fps frame 45 becomes 1.5.
    const QList<CaptionCue> cues = captionCues(session.document(), session.currentComposition(), language, fps,
                                               startFrame / fps, endFrame / fps);
    if (cues.isEmpty()) {
        session.notify(QStringLiteral("指定範囲に字幕がありません。"));
        return false;
    }
    const QByteArray content = subtitleFile(cues, format);
    // A file the user names is never written over.
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        session.notify(QStringLiteral("字幕の保存先に書き込めません。同名のファイルがある場合は別名を指定してください。"));
        return false;
    }
    // QFile buffers writes, so a full disk may show only at the flush. On failure the partial file
    // is removed, which also lets a retry under the same name pass the new-file test.
    if (out.write(content) != content.size() || !out.flush()) {
        out.close();
        out.remove();
        session.notify(QStringLiteral("字幕を書き込めません。"));
        return false;
    }
    out.close();
    session.notify(QStringLiteral("字幕を%1で保存しました。").arg(format.toUpper()));
    return true;
}

// Accepts exactly "srt" and "vtt" in lower case and exports the whole sequence. An empty sequence
// is refused in writeCaptions, where the end must lie after the start.
bool TranscriptEditing::exportCaptionLanguage(const QUrl& file, const QString& language, const QString& format)
{
    const QString tag = normalizeLanguageTag(language);
    if (tag.isEmpty() || (format != QLatin1String("srt") && format != QLatin1String("vtt")))
        return false;
    // A plain absolute path without a scheme isn't a local-file URL but keeps its form in
    // toString, so it is accepted as well.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    // A URL that names no local file must not land beside the working folder.
    if (!QDir::isAbsolutePath(path))
        return false;
    return writeCaptions(session, path, tag, format, 0, session.duration());
}

// Transcript rows go on unconverted, as their times are already timeline frames. The result is the
// number of captions placed, and 0 means none were stored.
int TranscriptEditing::captionsFromTranscript(const QString& style)
{
    const QVariantList rows = transcriptView().value("rows").toList();
    if (rows.isEmpty()) {
        session.notify(QStringLiteral("台本がありません"));
        return 0;
    }
    return placeCaptions(rows, style);
}

// Segment times are seconds in the clip's source. They are cut to the part the clip uses and
// converted to timeline frames, giving rows of the shape that placeCaptions reads.
int TranscriptEditing::captionsFromSegments(const QString& clipId, const QVariantList& segments, const QString& style)
{
    const QJsonObject clip = clipIn(session.composition(), clipId);
    if (clip.isEmpty()) {
        session.notify(QStringLiteral("字幕を付けるクリップが見つかりません"));
        return 0;
    }
    if (ClipView(clip).hasTimeRemap()) {
        session.notify(QString::fromUtf8(refusals::kRemoveTimeRemapFirst));
        return 0;
    }
    const double fps = session.fps();
    const auto [in, out] = clipSourceRange(clip, fps);
    const auto frameOf = [&](double t) { return int(sourceTimeToFrame(clip, t, fps)); };
    QVariantList rows;
    for (const QVariant& value : segments) {
        const QVariantMap segment = value.toMap();
        const double from = segment.value("start").toDouble();
        const double to = segment.value("end").toDouble();
        // Keeps segments that truly overlap the used range. With a range of 10 to 20 seconds, 8 to
        // 12 is kept and cut to start at 10, while 4 to 10 only touches the edge and is dropped.
        // NaN times fail the comparison and are skipped.
        if (!(to > in && from < out))
            continue;
        QVariantMap row{{"start", frameOf(std::max(in, from))},
                        {"end", frameOf(std::min(to, out))},
                        {"text", segment.value("text").toString()}};
        QVariantList words;
        for (const QVariant& wordValue : segment.value("words").toList()) {
            const QVariantMap word = wordValue.toMap();
            const double wordFrom = word.value("start").toDouble();
            const double wordTo = word.value("end").toDouble();
            // Unlike sentences, words that merely touch the range are kept: with a range starting
            // at 10, a word from 9 to 10 shrinks to zero length but keeps its text.
            if (wordTo >= in && wordFrom <= out)
                words.append(QVariantMap{{"start", frameOf(std::max(in, wordFrom))},
                                         {"end", frameOf(std::min(wordTo, out))},
                                         {"text", word.value("text").toString()}});
        }
        // Without this key the row becomes a plain sentence caption, even in the word or karaoke
        // style.
        if (!words.isEmpty())
            row.insert("words", words);
        rows.append(row);
    }
    if (rows.isEmpty()) {
        session.notify(QStringLiteral("字幕にする文がありませんでした"));
        return 0;
    }
    return placeCaptions(rows, style);
}

// The "word" style makes one clip per word group and "karaoke" adds highlighting to a sentence
// clip; any other style name gives plain sentences. Rows without words fall back to a sentence
// clip. The new clips go to the store as one change.
int TranscriptEditing::placeCaptions(const QVariantList& rows, const QString& style)
{
    QJsonObject composition = session.composition();
    const int track = captionTrack(composition);
    if (track < 0) {
        session.notify(QStringLiteral("テロップを置ける映像トラックがありません"));
        return 0;
    }
    QJsonArray clips = CompositionView(composition).clips();
    if (clips.size() >= kMaxClipsPerComposition) {
        session.notify(QString::fromUtf8(refusals::kClipLimit));
        return 0;
    }
    const double fps = session.fps();
    const double height = canvasHeight(session.document());
    // About 0.15 seconds, but at least 2 frames: 24 fps gives round(3.6) = 4, and 8 fps gives 1,
    // which is raised to 2.
    const int popFrames = std::max(2, int(std::round(fps * 0.15)));
    const auto caption = [&](const QString& text, int start, int end) {
        QJsonObject clip = session.newClip(QStringLiteral("text"));
        ClipView::setText(clip, text);
        ClipView::setName(clip, nameFromText(text));
        ClipView::setStart(clip, start);
        // A row whose start and end round to the same frame still gets one frame, since validation
        // refuses a duration below 1.
        ClipView::setDuration(clip, std::max(1, end - start));
        ClipView::setTrack(clip, track);
        return clip;
    };
    int placed = 0;
    for (const QVariant& value : rows) {
        // At the limit the remaining rows are left out, and the captions made so far still go on
        // to be stored.
        if (clips.size() >= kMaxClipsPerComposition)
            break;
        const QVariantMap row = value.toMap();
        const QVariantList words = row.value("words").toList();
        if (style == QLatin1String("word") && !words.isEmpty()) {
            for (const WordGroup& group : wordGroups(words, fps)) {
                QJsonObject clip = caption(group.text, group.start, group.end);
                ClipView::setParams(clip, captionParams(0.3 * height, 72, 5));
                ClipView::setTextAnimation(clip, QJsonObject{{"in", "pop"}, {"out", "none"}, {"frames", popFrames}});
                clips.append(clip);
                ++placed;
            }
            continue;
        }
        const QString text = row.value("text").toString();
        const int start = frameValue(row.value("start"));
        QJsonObject clip = caption(text, start, frameValue(row.value("end")));
        // On a canvas 1080 high, y is 388.8 here and 324 for word groups, which also use larger
        // text and a thicker outline.
        ClipView::setParams(clip, captionParams(0.36 * height, 52, 4));
        if (style == QLatin1String("karaoke") && !words.isEmpty()) {
            // Uses the same rounded start as the clip, so the highlight times count from the
            // clip's first frame. If no word has text the list is empty and the caption stays
            // plain.
            const QJsonArray karaoke = karaokeWords(text, words, start);
            if (!karaoke.isEmpty())
                ClipView::setKaraoke(clip, QJsonObject{{"color", "#ffd84a"}, {"words", karaoke}});
        }
        clips.append(clip);
        ++placed;
    }
    CompositionView::setClips(composition, clips);
    // The notice and the count come after the store has succeeded, so a refused change isn't
    // reported as created captions.
    if (!speech::storeChecked(session, composition))
        return 0;
    session.notify(QStringLiteral("台本から%1件のテロップを作成しました").arg(placed));
    return placed;
}

} // namespace Studio
