// Runner of the GUI tests: one QApplication for all of them, on the offscreen
// platform, 96 dpi, a fixed font, UTC.

#include "CResources.h"
#include "CSoundPlayer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QTimer>

#include <cstdlib>

namespace {
// A modal window that stays open this long fails the test and is closed, so a
// forgotten scripted answer does not hang the run until the CTest timeout.
// The time counts from when that window became the active modal one: a test
// that runs one dialog after another, without an idle moment in between, is
// not charged for their sum.
constexpr int kModalLimitMs = 10000;
constexpr int kTickMs = 250;

void WatchModalWindows(QApplication& app) {
    auto* timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, &app, [] {
        static QPointer<QWidget> seen;
        static int ticks = 0;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal != seen) {
            seen = modal;
            ticks = 0;
            return;
        }
        if (++ticks * kTickMs < kModalLimitMs) {
            return;
        }
        ADD_FAILURE() << "A modal window stayed open: " << modal->metaObject()->className() << " \""
                      << modal->windowTitle().toStdString() << "\"";
        if (auto* dlg = qobject_cast<QDialog*>(modal)) {
            dlg->done(0);
        } else {
            modal->close();
        }
        seen = nullptr;
        ticks = 0;
    });
    timer->start(kTickMs);
}
} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 1);
    setenv("QT_FONT_DPI", "96", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    CResources::Init();
    // The sound player's audio module, which the program finds beside itself.
    CSoundPlayer::SetAudioModulePath(QStringLiteral(QV_AUDIO_MODULE));
    WatchModalWindows(app);
    return RUN_ALL_TESTS();
}
