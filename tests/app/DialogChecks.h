#pragma once
// Helpers of the dialog tests: the language a dialog is built in, the check
// that no text of a laid-out dialog is cut, and screenshots for a person.

#include "CQuorvaneDoc.h"
#include "CStrConv.h"
#include "LangText.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

// Loads the built-in texts, and the shipped German file when asked, into
// the global table; the table is emptied again at the end of the scope.
class LanguageScope {
public:
    explicit LanguageScope(bool german) {
        DLLang lang;
        lang.loadBuiltIn(DLString(u"LanguageFile"), kBuiltInLanguageId);
        if (german) {
            EXPECT_EQ(
                lang.loadFile(CStrConv::ToDL(QStringLiteral(QV_SOURCE_DIR "/runtime/Language/Deutsch.lng")),
                              DLString(u"Deutsch")),
                0);
        }
        g_Lang() = lang;
    }
    ~LanguageScope() { g_Lang() = DLLang(); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
};

// Every visible label, button and group title of a shown, laid-out window
// has at least the room its text asks for, at its size and when the user
// shrinks it as far as it goes.
inline void ExpectNoCutTextAtThisSize(QWidget* top);
inline void ExpectNoCutText(QWidget* top) {
    ExpectNoCutTextAtThisSize(top);
    const QSize size = top->size();
    top->resize(1, 1);
    QApplication::processEvents();
    ExpectNoCutTextAtThisSize(top);
    top->resize(size);
}
inline void ExpectNoCutTextAtThisSize(QWidget* top) {
    const QString where = top->objectName();
    for (QLabel* l : top->findChildren<QLabel*>()) {
        if (l->isVisible() && !l->wordWrap() && !l->text().isEmpty()) {
            EXPECT_GE(l->width(), l->sizeHint().width())
                << where.toStdString() << ": " << l->text().toStdString();
        }
        if (l->isVisible() && l->wordWrap() && !l->text().isEmpty()) {
            EXPECT_GE(l->height(), l->heightForWidth(l->width()))
                << where.toStdString() << ": " << l->text().toStdString();
        }
    }
    for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && !b->text().isEmpty()) {
            EXPECT_GE(b->width(), b->sizeHint().width())
                << where.toStdString() << ": " << b->text().toStdString();
        }
    }
    for (QGroupBox* g : top->findChildren<QGroupBox*>()) {
        if (g->isVisible()) {
            EXPECT_GE(g->width(), g->minimumSizeHint().width())
                << where.toStdString() << ": " << g->title().toStdString();
        }
    }
}

// Saves a picture of the whole screen (a real display's, window manager's
// frames included) as <name>.png in QV_X11_ARTIFACTS (artifacts/x11).
inline void KeepScreen(QScreen* screen, const QString& name) {
    QString dir = qEnvironmentVariable("QV_X11_ARTIFACTS");
    if (dir.isEmpty()) {
        dir = QStringLiteral(QV_ARTIFACT_DIR "/x11");
    }
    QDir().mkpath(dir);
    EXPECT_TRUE(screen->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Saves a picture of the window as artifacts/<name>.png.
inline void SaveShot(QWidget* w, const QString& name) {
    QDir().mkpath(QStringLiteral(QV_ARTIFACT_DIR));
    EXPECT_TRUE(
        w->grab().toImage().save(QStringLiteral(QV_ARTIFACT_DIR "/") + name + QStringLiteral(".png")));
}

// The tests run on the offscreen platform, or under a real X server with a
// window manager (tests/x11/run_x11_tests.sh).
inline bool OnRealDisplay() {
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

// Counts the size changes and layout requests of every top-level window.
class SizeWatch : public QObject {
public:
    SizeWatch() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            w->installEventFilter(this);
        }
    }
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest) {
            ++m_count;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    int m_count = 0;
};

// Runs the event loop until the windows have been quiet (no resize, no layout
// request) for a quarter of a second; false when they never are. A window
// that came up properly is quiet within milliseconds; the limit only ends a
// window that never settles.
inline bool Settles() {
    constexpr qint64 kQuietMs = 250;
    constexpr qint64 kLimitMs = 5000;
    SizeWatch watch;
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    int seen = 0;
    while (total.elapsed() < kLimitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (watch.Count() != seen) {
            seen = watch.Count();
            quiet.restart();
        } else if (quiet.elapsed() >= kQuietMs) {
            return true;
        }
    }
    return false;
}

// Waits until the window manager has mapped the window.
inline bool Exposed(QWidget* w) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        if (w->windowHandle() != nullptr && w->windowHandle()->isExposed()) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}
