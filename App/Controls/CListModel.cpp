#include "CListModel.h"

CListModel::CListModel(QObject* parent) : QStandardItemModel(parent) {}

bool CListModel::IsRightAligned(int column) const {
    return column >= 0 && column < static_cast<int>(m_rightAligned.size()) &&
           m_rightAligned[static_cast<size_t>(column)];
}

const QStandardItem* CListModel::RowItem(const QModelIndex& index) const {
    if (!index.isValid() || index.column() == 0 || index.parent().isValid() ||
        item(index.row(), index.column()) != nullptr) {
        return nullptr;
    }
    return item(index.row(), 0);
}

QVariant CListModel::data(const QModelIndex& index, int role) const {
    const QStandardItem* row = RowItem(index);
    if (row == nullptr) {
        return QStandardItemModel::data(index, role);
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const QStringList texts = row->data(kColumnTextsRole).toStringList();
        const qsizetype at = index.column() - 1;
        return at < texts.size() ? QVariant(texts[at]) : QVariant(QString());
    }
    case Qt::TextAlignmentRole:
        return IsRightAligned(index.column()) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags CListModel::flags(const QModelIndex& index) const {
    const QStandardItem* row = RowItem(index);
    return row != nullptr ? row->flags() : QStandardItemModel::flags(index);
}
