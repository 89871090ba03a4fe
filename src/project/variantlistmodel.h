#pragma once

#include <QAbstractListModel>
#include <QVariantList>

namespace Studio {

// A list model over variant rows, read by QML through the role "modelData".
// setRows replaces the rows by the least change and never resets, so delegates
// of unchanged rows survive an edit.
class VariantListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Changed rows first (one dataChanged each), then the rows beyond the
    // shorter list removed or appended at the end.
    void setRows(const QVariantList& rows);
    const QVariantList& rows() const { return items; }

private:
    QVariantList items;
};

} // namespace Studio
