#pragma once
// In-place editing of the first column's labels of a list (a QTreeWidget in
// report style), with the owner deciding at the end whether the new text is
// taken:
//
//     m_forms = new CLabelEditList(listWidget, this);
//     m_forms->onEndEdit = [this](int row, const QString* text) { ... return accepted; };
//     m_forms->StartEdit(row);
//
// onEndEdit gets nullptr when the user cancelled (Escape). It runs after the
// editor has closed (never inside the editor's own focus handling, so it may
// show message boxes and start editing again); an accepted text is written to
// the row (unless the owner moved the row meanwhile: it then writes the text
// itself). Commit() ends an open edit at once, as if the user had pressed
// Enter, and runs onEndEdit before it returns: tool buttons do not take the
// focus, so their handlers call it first. Only the first column is edited.

#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

#include <functional>

class QTreeWidget;
class QWidget;
class CLabelDelegate;

class CLabelEditList : public QObject {
public:
    CLabelEditList(QTreeWidget* list, QObject* parent);

    std::function<bool(int row, const QString* text)> onEndEdit;
    std::function<void(QWidget* editor)> onBeginEdit;

    void StartEdit(int row);
    // Ends an open edit with its text (and runs the end of one that has just closed); false when no edit
    // was open.
    bool Commit();
    bool IsEditing() const;
    QWidget* Editor() const;

    // From the delegate.
    void EditorOpened(QWidget* editor, const QModelIndex& index);
    void EditorClosed(QWidget* editor, bool cancelled, const QString& text);

private:
    void RunPending();

    QTreeWidget* m_list;
    CLabelDelegate* m_delegate;
    QWidget* m_editor = nullptr;
    QPersistentModelIndex m_index;
    bool m_bPending = false;
    bool m_bPendingCancelled = false;
    QString m_strPending;
    QPersistentModelIndex m_pendingIndex;
};
