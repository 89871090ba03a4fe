/*
 * Reads and applies text styles and keeps the user's named templates. Styles travel as maps:
 * textStyle takes one from a clip, applyTextStyle writes one to a choice of clips, and
 * saveTextTemplate stores the selected clip's style with a name. Saved templates live in the
 * application's settings as one JSON array, which is read anew for each operation and written back
 * whole, while the built-in ones come from the document code and are only listed.
 */
#include "edit/timeline.h"

#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/lookups.h"
#include "document/textstyles.h"
#include "edit/cliplist.h"
#include "edit/compositionstep.h"
#include "edit/timelinemessages.h"
#include "project/editsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

namespace Studio {
namespace {


constexpr char kTemplatesKey[] = "text/templates";
constexpr int kMaxTemplateName = 40;
// The refusal message in saveTextTemplate spells this number out, so the two have to change
// together.
constexpr int kMaxSavedTemplates = 100;

QJsonArray savedTemplates()
{
    // A missing or unreadable setting gives a null JSON document, whose array is empty, so it
    // counts as no saved templates.
    return QJsonDocument::fromJson(QSettings().value(QLatin1String(kTemplatesKey)).toByteArray()).array();
}

void storeTemplates(const QJsonArray& templates)
{
    QSettings().setValue(QLatin1String(kTemplatesKey), QJsonDocument(templates).toJson(QJsonDocument::Compact));
}

// Names are compared exactly, including case. Saving uses this to replace a template of the same
// name, and removing uses it to drop one.
QJsonArray withoutName(const QJsonArray& templates, const QString& name)
{
    QJsonArray kept;
    for (const QJsonValue& entry : templates) {
        if (entry.toObject().value("name").toString() != name)
            kept.append(entry);
    }
    return kept;
}

bool isText(const QJsonObject& clip)
{
    return ClipView(clip).type() == QLatin1String("text");
}

} // namespace

QVariantMap Timeline::textStyle(const QString& id)
{
    const QJsonObject composition = session.composition();
    const QJsonArray clips = CompositionView(composition).clips();
    const qsizetype index = cliplist::indexOf(clips, id);
    // An empty map stands for an unknown id or a clip that is not text; saveTextTemplate relies on
    // this to detect an unsuitable selection.
    if (index < 0 || !isText(clips.at(index).toObject()))
        return {};
    return textStyleOf(clips.at(index).toObject());
}

bool Timeline::applyTextStyle(const QVariantMap& style, const QString& scope)
{
    if (!isValidTextStyle(style)) {
        session.notify(QStringLiteral("テロップのスタイルが不正です"));
        return false;
    }
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    const QStringList selected = session.selectedIds();
    const QJsonObject primary = session.selectedClip();
    const bool all = scope == QLatin1String("all");
    // The track scope means the primary clip's track, so without a primary clip it matches
    // nothing. An unknown scope matches nothing either, and both end in the message about missing
    // targets.
    const bool track = scope == QLatin1String("track") && !primary.isEmpty();
    const bool selection = scope == QLatin1String("selected");

    int targets = 0;
    int changed = 0;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        QJsonObject clip = clips.at(i).toObject();
        if (!isText(clip) || trackLocked(composition, cliplist::trackOf(clip)))
            continue;
        // Targets and changes are counted apart: no target at all is a refusal, while targets that
        // already have the style are a success without a commit.
        const bool target = all || (track && cliplist::trackOf(clip) == cliplist::trackOf(primary))
                            || (selection && selected.contains(ClipView(clip).id()));
        if (!target)
            continue;
        ++targets;
        const QJsonObject before = clip;
        applyTextStyleTo(clip, style);
        if (clip == before)
            continue;
        ++changed;
        clips[i] = clip;
    }
    if (targets == 0) {
        session.notify(QStringLiteral("スタイルを適用するテロップがありません"));
        return false;
    }
    if (changed == 0)
        return true;
    CompositionView::setClips(composition, clips);
    // The style check above is the whole of what this edit can break.
    commitComposition(session, composition, {}, EditSession::Check::Trusted);
    session.notify(QStringLiteral("%1件のテロップにスタイルを適用しました").arg(changed));
    return true;
}

bool Timeline::saveTextTemplate(const QString& name)
{
    const QString trimmed = name.trimmed();
    // The length is counted in UTF-16 units after trimming, so a character outside the basic
    // plane, such as most emoji, takes two of the 40.
    if (trimmed.isEmpty() || trimmed.size() > kMaxTemplateName) {
        session.notify(QString::fromUtf8(timelinemessages::kTemplateNameLength));
        return false;
    }
    const QVariantMap style = textStyle(session.selectedId());
    if (style.isEmpty()) {
        session.notify(QStringLiteral("テロップを選択してください"));
        return false;
    }
    // The old template of this name goes before the count, so a full list of 100 still allows a
    // replacement. The new entry is added at the end and so changes its place in the list.
    QJsonArray templates = withoutName(savedTemplates(), trimmed);
    if (templates.size() >= kMaxSavedTemplates) {
        session.notify(QStringLiteral("テンプレートは100件までです"));
        return false;
    }
    QJsonObject entry = QJsonObject::fromVariantMap(style);
    // Written after the style's own members, so the template's name wins over a name the style may
    // carry.
    entry["name"] = trimmed;
    templates.append(entry);
    storeTemplates(templates);
    templatesChanged();
    session.notify(QStringLiteral("テンプレート「%1」を保存しました").arg(trimmed));
    return true;
}

void Timeline::removeTextTemplate(const QString& name)
{
    storeTemplates(withoutName(savedTemplates(), name));
    templatesChanged();
}

QVariantList Timeline::textTemplates() const
{
    QVariantList list;
    const QJsonArray builtins = builtinTextStyles();
    for (const QJsonValue& entry : builtins)
        list.append(entry.toObject().toVariantMap());
    const QJsonArray saved = savedTemplates();
    for (const QJsonValue& entry : saved) {
        QVariantMap map = entry.toObject().toVariantMap();
        // Set on the way out and over a stored value, so a saved entry never passes for a built-in
        // one.
        map.insert(QStringLiteral("builtin"), false);
        list.append(map);
    }
    return list;
}

} // namespace Studio
