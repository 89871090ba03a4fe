/*
 * Holds a flat list of variants and gives each one whole to the view through a single role.
 * setRows compares old and new lists position by position and does not look for moved rows, so
 * inserting at the front makes the following rows count as changed wherever their values differ.
 */
#include "project/variantlistmodel.h"

#include <algorithm>

namespace Studio {
namespace {

constexpr int kRowRole = Qt::UserRole + 1;

} // namespace

int VariantListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(items.size());
}

QVariant VariantListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= items.size() || role != kRowRole)
        return {};
    return items.at(index.row());
}

QHash<int, QByteArray> VariantListModel::roleNames() const
{
    return {{kRowRole, "modelData"}};
}

void VariantListModel::setRows(const QVariantList& rows)
{
    const int oldCount = int(items.size());
    const int newCount = int(rows.size());
    const int common = std::min(oldCount, newCount);
    for (int i = 0; i < common; ++i) {
        if (items.at(i) == rows.at(i))
            continue;
        items[i] = rows.at(i);
        const QModelIndex changed = index(i, 0);
        Q_EMIT dataChanged(changed, changed, {kRowRole});
    }
    if (newCount < oldCount) {
        // The stored list changes only between the begin and end calls, whose row numbers are
        // inclusive: going from 5 rows to 3 announces rows 3 to 4.
        beginRemoveRows({}, newCount, oldCount - 1);
        items.erase(items.begin() + newCount, items.end());
        endRemoveRows();
    } else if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        items.append(rows.mid(oldCount));
        endInsertRows();
    }
}

} // namespace Studio
