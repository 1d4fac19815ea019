#pragma once
// The rows of CModeListCtrl. A row is one item, in column 0 (its text, icon,
// id and flags, as QStandardItemModel keeps them); the texts of the other
// columns ride on that item as one list (kColumnTextsRole) and this model
// answers for those cells: their text, the column's alignment and the row's
// flags. A row of seven items cost about 2.4 KB, which a list of thousands of
// rows feels; one item with its texts costs well under half of it.

#include <QStandardItemModel>

#include <vector>

class CListModel : public QStandardItemModel {
public:
    // Texts of columns 1 and up, as a QStringList.
    static constexpr int kColumnTextsRole = Qt::UserRole + 100;

    explicit CListModel(QObject* parent = nullptr);

    // Which columns show their texts right-aligned (the others left).
    void SetRightAligned(const std::vector<bool>& right) { m_rightAligned = right; }
    bool IsRightAligned(int column) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The row's item when index is a cell this model answers for.
    const QStandardItem* RowItem(const QModelIndex& index) const;

    std::vector<bool> m_rightAligned;
};
