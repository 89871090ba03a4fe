#include "document/keyframevalue.h"

#include "document/clipview.h"
#include "document/easing.h"
#include "document/keyframeview.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QVariantList>

namespace Studio {
namespace {

// One key stored as JSON, kept alive beside its view; missing members read as 0 or empty.
class JsonKey
{
public:
    explicit JsonKey(QJsonObject key)
        : object(std::move(key))
    {
    }
    double frame() const { return KeyframeView(object).frame(); }
    double value() const { return KeyframeView(object).value(); }
    QString easing() const { return KeyframeView(object).easing(); }
    QJsonArray curve() const { return KeyframeView(object).curve(); }

private:
    QJsonObject object;
};

class JsonKeys
{
public:
    explicit JsonKeys(QJsonArray keys)
        : list(std::move(keys))
    {
    }
    qsizetype size() const { return list.size(); }
    JsonKey key(qsizetype i) const { return JsonKey(list.at(i).toObject()); }

private:
    QJsonArray list;
};

// One key in variant form, each member read exactly as QJsonObject::fromVariantMap
// would convert it.
class VariantKey
{
public:
    explicit VariantKey(const QVariant& key)
    {
        if (key.typeId() == QMetaType::QVariantMap)
            map = *static_cast<const QVariantMap*>(key.constData());
        else
            map = QJsonValue::fromVariant(key).toObject().toVariantMap();
    }
    double frame() const { return member(QStringLiteral("frame")).toDouble(0); }
    double value() const { return member(QStringLiteral("value")).toDouble(0); }
    QString easing() const { return member(QStringLiteral("easing")).toString(); }
    QJsonArray curve() const { return member(QStringLiteral("curve")).toArray(); }

private:
    QJsonValue member(const QString& name) const { return QJsonValue::fromVariant(map.value(name)); }
    QVariantMap map;
};

class VariantKeys
{
public:
    explicit VariantKeys(QVariantList keys)
        : list(std::move(keys))
    {
    }
    qsizetype size() const { return list.size(); }
    VariantKey key(qsizetype i) const { return VariantKey(list.at(i)); }

private:
    QVariantList list;
};

template <typename Keys>
double sampleKeys(const Keys& keys, double f)
{
    const qsizetype count = keys.size();
    const auto first = keys.key(0);
    if (f <= first.frame())
        return first.value();
    const auto last = keys.key(count - 1);
    if (f >= last.frame())
        return last.value();

    qsizetype lo = 1;
    qsizetype hi = count - 1;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (f > keys.key(mid).frame())
            lo = mid + 1;
        else
            hi = mid;
    }
    // On a key's own frame its value holds, even after a "hold" key, whose curve
    // would otherwise keep the previous value for that one frame.
    const auto k1 = keys.key(lo);
    const double f1 = k1.frame();
    const double v1 = k1.value();
    if (f >= f1)
        return v1;
    const auto k0 = keys.key(lo - 1);
    const double f0 = k0.frame();
    const double v0 = k0.value();
    return v0 + (v1 - v0) * ease(k0.easing(), k0.curve(), (f - f0) / (f1 - f0));
}

// One member of an object in variant form, without converting its siblings.
QVariant member(const QVariant& object, const QString& name)
{
    if (object.typeId() == QMetaType::QVariantMap)
        return static_cast<const QVariantMap*>(object.constData())->value(name);
    if (!object.isValid())
        return {};
    return QVariant::fromValue(QJsonValue::fromVariant(object).toObject().value(name));
}

// An object held in a variant as JSON (or anything but a variant map) read once
// into JSON; a variant map stays as it is.
QVariant objectMember(const QVariantMap& clip, const QString& name)
{
    const QVariant value = clip.value(name);
    if (value.typeId() == QMetaType::QVariantMap || !value.isValid())
        return value;
    return QVariant::fromValue(QJsonValue::fromVariant(value).toObject());
}

} // namespace

ClipParameters::ClipParameters(const QJsonObject& clip)
    : keyframes(clip.value(ClipView::kKeyframes).toObject())
    , params(clip.value(ClipView::kParams).toObject())
{
}

ClipParameters::ClipParameters(const QVariantMap& clip)
    : variantForm(true)
    , variantKeyframes(objectMember(clip, QStringLiteral("keyframes")))
    , variantParams(objectMember(clip, QStringLiteral("params")))
{
}

double ClipParameters::valueAt(const QString& name, double localFrame, double fallback) const
{
    if (!variantForm) {
        const QJsonArray keys = keyframes.value(name).toArray();
        if (!keys.isEmpty())
            return sampleKeys(JsonKeys(keys), localFrame);
        const QJsonValue base = params.value(name);
        return base.isDouble() ? base.toDouble() : fallback;
    }

    const QVariant keys = member(variantKeyframes, name);
    if (keys.typeId() == QMetaType::QVariantList) {
        const QVariantList& list = *static_cast<const QVariantList*>(keys.constData());
        if (!list.isEmpty())
            return sampleKeys(VariantKeys(list), localFrame);
    } else {
        // A list held as JSON, or anything else, reads through the JSON rules.
        const QJsonArray list = QJsonValue::fromVariant(keys).toArray();
        if (!list.isEmpty())
            return sampleKeys(JsonKeys(list), localFrame);
    }
    const QJsonValue base = QJsonValue::fromVariant(member(variantParams, name));
    return base.isDouble() ? base.toDouble() : fallback;
}

double paramValueAt(const QJsonObject& clip, const QString& name, double localFrame, double fallback)
{
    return ClipParameters(clip).valueAt(name, localFrame, fallback);
}

double paramValueAt(const QVariantMap& clip, const QString& name, double localFrame, double fallback)
{
    return ClipParameters(clip).valueAt(name, localFrame, fallback);
}

} // namespace Studio
