#include "project/variantlistmodel.h"

namespace Studio {

int VariantListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(items.size());
}

QVariant VariantListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= items.size() || role != Qt::UserRole + 1)
        return {};
    return items.at(index.row());
}

QHash<int, QByteArray> VariantListModel::roleNames() const
{
    return {{Qt::UserRole + 1, "modelData"}};
}

} // namespace Studio
