#pragma once

// A clip's parent binding read and written by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace Studio {

/// @brief The binding of a clip to its parent layer: the parent's id and the
/// parent's transform at the moment of binding, which the child's own
/// transform is measured against.
///
/// Reads follow the document's reading rules; a write sets only the member it
/// names (see `ClipView`).
class ParentBindingView
{
public:
    /// @brief The binding's member names, each spelled here once.
    static constexpr QLatin1String kClipId{"clipId"};
    static constexpr QLatin1String kReference{"reference"};

    /// @brief A view of binding, which must outlive it (a temporary cannot be viewed).
    explicit ParentBindingView(const QJsonObject& binding) : record(binding) {}
    explicit ParentBindingView(QJsonObject&&) = delete;

    /// @brief The parent clip's id ("" when missing).
    QString clipId() const { return json::readText(record.value(kClipId)); }
    /// @brief The parent's transform when bound (x, y, scale, rotation).
    QJsonObject reference() const { return json::readObject(record.value(kReference)); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

    /// @brief Writes the parent clip's id into binding.
    static void setClipId(QJsonObject& binding, const QString& id) { binding.insert(kClipId, id); }

private:
    const QJsonObject& record;
};

} // namespace Studio
