#pragma once

#include <QAbstractListModel>
#include <QVariantList>

namespace Studio {

// A list model over variant rows, read by QML through the role "modelData".
class VariantListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QVariantList& rows() const { return items; }

private:
    QVariantList items;
};

} // namespace Studio
