// The save's progress window on a large archive without attached files: it
// is drawn before the save's work starts, and the save lets it repaint while
// the archive's text is built and written (the data library calls the message
// pump between its steps and every so many items).
//
// Also run under a real X server (tests/x11/run_x11_tests.sh): there the
// window must be mapped before the work starts, and a picture of the screen
// taken in the middle of the save (kept as save-progress-mid-save.png) shows
// the window drawn, not a black box.

#include "RecordDialogsFixture.h"

#include "CFileDialogSeam.h"
#include "CSaveProgressDlg.h"
#include "CommandIds.h"
#include "PlatformMessagePump.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QWindow>

namespace {

bool OnRealDisplay() {
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

// What the save's message pump saw of the progress window.
struct PumpLog {
    int pumps = 0;
    int paintsAtFirstPump = -1;
    bool exposedAtFirstPump = false;
    bool savingAtEveryPump = true;
    int paintsAfterUpdate = -1;
    int paints = 0;
    QImage middle; // the screen at the second pump (real display)
    QRect window;  // the window's place on the screen then
};

PumpLog* g_log = nullptr;
PlatformMessagePump::Hook g_appHook = nullptr;

CSaveProgressDlg* ProgressWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dlg = dynamic_cast<CSaveProgressDlg*>(w); dlg != nullptr && dlg->isVisible()) {
            return dlg;
        }
    }
    return nullptr;
}

void LoggingPump(void* context) {
    PumpLog& log = *g_log;
    CSaveProgressDlg* dlg = ProgressWindow();
    log.savingAtEveryPump = log.savingAtEveryPump && g_pDoc->m_dataLib.saveInProgress;
    if (++log.pumps == 1) {
        log.paintsAtFirstPump = log.paints;
        log.exposedAtFirstPump =
            dlg != nullptr && dlg->windowHandle() != nullptr && dlg->windowHandle()->isExposed();
    }
    if (log.pumps == 2 && dlg != nullptr) {
        // Something to draw again: the pump must let it happen.
        log.paintsAfterUpdate = log.paints;
        dlg->update();
    }
    g_appHook(context);
    if (log.pumps == 2 && dlg != nullptr) {
        log.paintsAfterUpdate = log.paints - log.paintsAfterUpdate;
        if (OnRealDisplay()) {
            log.middle = dlg->screen()->grabWindow(0).toImage();
            log.window = dlg->frameGeometry();
        }
    }
}

class PaintCounter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && g_log != nullptr && watched->isWidgetType() &&
            dynamic_cast<CSaveProgressDlg*>(static_cast<QWidget*>(watched)->window()) != nullptr) {
            ++g_log->paints;
        }
        return QObject::eventFilter(watched, e);
    }
};

class SaveProgressTest : public RecordDialogsTest {};

TEST_F(SaveProgressTest, WindowIsDrawnBeforeTheWorkAndRepaintedThroughTheSave) {
    const int cat = AddCategory(u"Many", 0, 0);
    for (int i = 0; i < 9000; ++i) {
        AddItem(u"item", cat);
    }
    PumpLog log;
    g_log = &log;
    g_appHook = PlatformMessagePump::getHook();
    ASSERT_NE(g_appHook, nullptr) << "the program sets its message pump";
    PlatformMessagePump::setHook(&LoggingPump);
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    CFileDialogSeam::QueueAnswer(TempPath(QStringLiteral("many.arch")));
    Frame().RunCommand(ID_MENU_FILE_SAVEAS);
    qApp->removeEventFilter(&counter);
    PlatformMessagePump::setHook(g_appHook);
    g_log = nullptr;

    EXPECT_FALSE(Lib().isModified()) << "saved";
    EXPECT_GE(log.pumps, 4) << "the save lets the windows repaint between its steps and while it builds";
    EXPECT_TRUE(log.savingAtEveryPump);
    EXPECT_GT(log.paintsAtFirstPump, 0) << "the window is drawn before the save's work starts";
    EXPECT_TRUE(log.exposedAtFirstPump) << "and mapped";
    EXPECT_GT(log.paintsAfterUpdate, 0) << "what changes in the window is drawn during the save";
    if (OnRealDisplay()) {
        ASSERT_FALSE(log.middle.isNull());
        // The window's own area (inside the frame) holds the text and the
        // bar: more than one colour, never a black box.
        const QImage area = log.middle.copy(log.window.adjusted(4, 4, -4, -4));
        QSet<QRgb> colours;
        for (int y = 0; y < area.height(); y += 2) {
            for (int x = 0; x < area.width(); x += 2) {
                colours.insert(area.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 2);
        const QString dir = qEnvironmentVariable("QV_X11_ARTIFACTS", QStringLiteral(QV_ARTIFACT_DIR "/x11"));
        QDir().mkpath(dir);
        EXPECT_TRUE(log.middle.save(dir + QStringLiteral("/save-progress-mid-save.png")));
    }
}

} // namespace
