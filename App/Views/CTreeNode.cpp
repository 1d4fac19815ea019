#include "CTreeNode.h"

#include "CViewTree.h"

CTreeNode::CTreeNode(const QString& text, const QIcon& icon, bool hasIcon, int id)
    : QTreeWidgetItem(UserType), m_text(text), m_icon(icon), m_id(id), m_bHasIcon(hasIcon) {}

QVariant CTreeNode::data(int column, int role) const {
    if (column == 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return m_text;
        case Qt::DecorationRole:
            return m_bHasIcon ? QVariant(m_icon) : QVariant();
        case CViewTree::kIdRole:
            return m_id;
        default:
            break;
        }
    }
    return QTreeWidgetItem::data(column, role);
}

void CTreeNode::setData(int column, int role, const QVariant& value) {
    if (column == 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            const QString text = value.toString();
            if (text == m_text) {
                return;
            }
            m_text = text;
            emitDataChanged();
            return;
        }
        case Qt::DecorationRole: {
            const QIcon icon = value.value<QIcon>();
            if (m_bHasIcon == value.isValid() && icon.cacheKey() == m_icon.cacheKey()) {
                return;
            }
            m_icon = icon;
            m_bHasIcon = value.isValid();
            emitDataChanged();
            return;
        }
        case CViewTree::kIdRole:
            if (value.toInt() != m_id) {
                m_id = value.toInt();
                emitDataChanged();
            }
            return;
        default:
            break;
        }
    }
    QTreeWidgetItem::setData(column, role, value);
}

void CTreeNode::SetItemsPending(bool pending) {
    if (pending == m_bItemsPending) {
        return;
    }
    m_bItemsPending = pending;
    setChildIndicatorPolicy(pending ? ShowIndicator : DontShowIndicatorWhenChildless);
}
