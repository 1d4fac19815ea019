#pragma once
// Fixture of the GUI tests. Each test gets:
//  - a fresh temporary folder (TempPath) holding the options file and an empty
//    program folder (CAppFolders points at it);
//  - every seam in scripted mode with empty queues: message boxes, modal
//    dialogs, file dialogs, shell opener, sound player; timer minutes of 10 ms;
//  - at the end: every top-level window closed and deleted, deferred deletions
//    run, the application style sheet cleared, the seams reset. A derived
//    fixture that owns windows frees them in its TearDown before calling
//    GuiTest::TearDown (never hold a window by value in a fixture).
// The test runner (AppTestMain.cpp) makes the QApplication on the offscreen
// platform at 96 dpi with a fixed font and TZ=UTC, and fails a test whose
// modal dialog stays open instead of hanging until the CTest timeout.

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

class QTreeWidget;
class QTreeWidgetItem;

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString TempPath(const QString& name) const;
    // Runs posted events and deferred deletions.
    static void Flush();
    // Stores the default options, as a returning user who kept them has
    // them: the program then starts without the first-run options sheet.
    static void StoreReturningUserOptions();
    // Opens the tree's context menu on node with the right button and closes
    // it with Escape: the node is then selected for the moment (a temporary
    // selection) while the right pane still shows the node before it.
    static void DismissContextMenuOn(QTreeWidget& tree, QTreeWidgetItem* node);

    QTemporaryDir m_tmp;
};
