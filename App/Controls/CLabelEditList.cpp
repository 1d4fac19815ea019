#include "CLabelEditList.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

// First column: a line edit whose text is handed to the owner instead of being written at once. Other
// columns: no editor.
class CLabelDelegate : public QStyledItemDelegate {
public:
    CLabelDelegate(CLabelEditList* owner, QObject* parent) : QStyledItemDelegate(parent), m_owner(owner) {
        connect(this, &QAbstractItemDelegate::closeEditor, this,
                [this](QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
                    auto* edit = qobject_cast<QLineEdit*>(editor);
                    const bool cancelled = hint == QAbstractItemDelegate::RevertModelCache || !m_bCommitted;
                    m_owner->EditorClosed(editor, cancelled, edit != nullptr ? edit->text() : QString());
                    m_bCommitted = false;
                });
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() != 0) {
            return nullptr;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        m_bCommitted = false;
        m_owner->EditorOpened(editor, index);
        return editor;
    }

    // The owner decides later whether the text is taken.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {
        m_bCommitted = true;
    }

private:
    CLabelEditList* m_owner;
    mutable bool m_bCommitted = false;
};

CLabelEditList::CLabelEditList(QTreeWidget* list, QObject* parent)
    : QObject(parent), m_list(list), m_delegate(new CLabelDelegate(this, this)) {
    m_list->setItemDelegate(m_delegate);
    m_list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}

void CLabelEditList::StartEdit(int row) {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (item == nullptr) {
        return;
    }
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_list->scrollToItem(item);
    m_list->editItem(item, 0);
}

bool CLabelEditList::IsEditing() const {
    return m_editor != nullptr;
}

QWidget* CLabelEditList::Editor() const {
    return m_editor;
}

bool CLabelEditList::Commit() {
    const bool open = m_editor != nullptr;
    if (open) {
        QWidget* editor = m_editor;
        emit m_delegate->commitData(editor);
        emit m_delegate->closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
    }
    // Also an edit that has closed but whose end has not run yet.
    RunPending();
    return open;
}

void CLabelEditList::EditorOpened(QWidget* editor, const QModelIndex& index) {
    m_editor = editor;
    m_index = index;
    if (onBeginEdit) {
        onBeginEdit(editor);
    }
}

void CLabelEditList::EditorClosed(QWidget* editor, bool cancelled, const QString& text) {
    if (editor != m_editor) {
        return;
    }
    m_editor = nullptr;
    m_bPending = true;
    m_bPendingCancelled = cancelled;
    m_strPending = text;
    m_pendingIndex = m_index;
    // After the view has finished closing the editor.
    QPointer<CLabelEditList> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->RunPending();
        }
    });
}

void CLabelEditList::RunPending() {
    if (!m_bPending) {
        return;
    }
    m_bPending = false;
    if (!m_pendingIndex.isValid()) {
        return;
    }
    const int row = m_pendingIndex.row();
    const QString text = m_strPending;
    const bool accepted = onEndEdit ? onEndEdit(row, m_bPendingCancelled ? nullptr : &text) : true;
    // An owner that moved or removed the row has placed it itself.
    if (accepted && !m_bPendingCancelled && m_pendingIndex.isValid()) {
        if (QTreeWidgetItem* item = m_list->topLevelItem(m_pendingIndex.row())) {
            item->setText(0, text);
        }
    }
}
