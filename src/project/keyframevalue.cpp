#include "project/keyframevalue.h"

#include "project/easing.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QVariantList>

namespace Studio {
namespace {

// Key lists stored as JSON.
class JsonKeys
{
public:
    explicit JsonKeys(QJsonArray keys)
        : list(std::move(keys))
    {
    }
    qsizetype size() const { return list.size(); }
    double frame(qsizetype i) const { return key(i).value("frame").toDouble(0); }
    double value(qsizetype i) const { return key(i).value("value").toDouble(0); }
    QString easing(qsizetype i) const { return key(i).value("easing").toString(); }
    QJsonArray curve(qsizetype i) const { return key(i).value("curve").toArray(); }

private:
    QJsonObject key(qsizetype i) const { return list.at(i).toObject(); }
    QJsonArray list;
};

// A scalar read exactly as QJsonObject::fromVariantMap would convert it.
double variantNumber(const QVariant& v)
{
    return QJsonValue::fromVariant(v).toDouble(0);
}

// Key lists in variant form: each key the search visits is read on its own.
class VariantKeys
{
public:
    explicit VariantKeys(QVariantList keys)
        : list(std::move(keys))
    {
    }
    qsizetype size() const { return list.size(); }
    double frame(qsizetype i) const { return variantNumber(field(i, "frame")); }
    double value(qsizetype i) const { return variantNumber(field(i, "value")); }
    QString easing(qsizetype i) const { return QJsonValue::fromVariant(field(i, "easing")).toString(); }
    QJsonArray curve(qsizetype i) const { return QJsonValue::fromVariant(field(i, "curve")).toArray(); }

private:
    QVariant field(qsizetype i, const char* name) const
    {
        const QVariant& entry = list.at(i);
        if (entry.typeId() == QMetaType::QVariantMap)
            return static_cast<const QVariantMap*>(entry.constData())->value(QLatin1String(name));
        return QJsonValue::fromVariant(entry).toObject().value(QLatin1String(name)).toVariant();
    }
    QVariantList list;
};

template <typename Keys>
double sampleKeys(const Keys& keys, double f)
{
    const qsizetype count = keys.size();
    if (f <= keys.frame(0))
        return keys.value(0);
    if (f >= keys.frame(count - 1))
        return keys.value(count - 1);

    qsizetype lo = 1;
    qsizetype hi = count - 1;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (f > keys.frame(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    // On a key's own frame its value holds, even after a "hold" key, whose curve
    // would otherwise keep the previous value for that one frame.
    if (f >= keys.frame(lo))
        return keys.value(lo);
    const qsizetype k0 = lo - 1;
    const double f0 = keys.frame(k0);
    const double v0 = keys.value(k0);
    const double u = (f - f0) / (keys.frame(lo) - f0);
    return v0 + (keys.value(lo) - v0) * ease(keys.easing(k0), keys.curve(k0), u);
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

} // namespace

double paramValueAt(const QJsonObject& clip, const QString& name, double localFrame, double fallback)
{
    const QJsonArray keys = clip.value("keyframes").toObject().value(name).toArray();
    if (keys.isEmpty()) {
        const QJsonValue base = clip.value("params").toObject().value(name);
        return base.isDouble() ? base.toDouble() : fallback;
    }
    return sampleKeys(JsonKeys(keys), localFrame);
}

double paramValueAt(const QVariantMap& clip, const QString& name, double localFrame, double fallback)
{
    const QVariant keys = member(clip.value(QStringLiteral("keyframes")), name);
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
    const QJsonValue base = QJsonValue::fromVariant(member(clip.value(QStringLiteral("params")), name));
    return base.isDouble() ? base.toDouble() : fallback;
}

} // namespace Studio
