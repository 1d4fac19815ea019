#include "GuiTest.h"

#include "CAppFolders.h"
#include "CFileDialogSeam.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "COptions.h"
#include "CSettingsStore.h"
#include "CShellOpener.h"
#include "CSoundPlayer.h"
#include "CTimerScale.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

namespace {
void ResetSeams() {
    CMessageBox::SetScripted(true);
    CMessageBox::Reset();
    CModalRunner::SetScripted(true);
    CModalRunner::Reset();
    CFileDialogSeam::SetScripted(true);
    CFileDialogSeam::Reset();
    CShellOpener::SetScripted(true);
    CShellOpener::Reset();
    CSoundPlayer::SetScripted(true);
    CSoundPlayer::ResetLog();
    CTimerScale::SetMsPerMinute(10);
}
} // namespace

void GuiTest::SetUp() {
    ASSERT_TRUE(m_tmp.isValid());
    ResetSeams();
    CSettingsStore::SetPathOverride(TempPath(QStringLiteral("config/Quorvane.ini")));
    QDir().mkpath(TempPath(QStringLiteral("app")));
    CAppFolders::SetAppDir(TempPath(QStringLiteral("app")));
}

void GuiTest::StoreReturningUserOptions() {
    COptions o;
    o.SetDefaultSettings(CAppFolders::AppDir());
    CSettingsStore store;
    o.SaveSettings(store, o.m_nViewTreeSize, o.m_rcWindow);
    store.Sync();
}

void GuiTest::TearDown() {
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        w->close();
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Only windows without a parent object are ours to delete.
        if (w->parent() == nullptr && !w->testAttribute(Qt::WA_DeleteOnClose)) {
            w->deleteLater();
        }
    }
    Flush();
    qApp->setStyleSheet(QString());
    ResetSeams();
    CSettingsStore::SetPathOverride(QString());
}

QString GuiTest::TempPath(const QString& name) const {
    return m_tmp.filePath(name);
}

void GuiTest::Flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void GuiTest::DismissContextMenuOn(QTreeWidget& tree, QTreeWidgetItem* node) {
    ASSERT_NE(node, nullptr);
    QTest::mousePress(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(node).center());
    Flush();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    Flush();
}
