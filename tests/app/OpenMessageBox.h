#pragma once
// Lets the next message box come up for real (the seam is scripted otherwise)
// and runs a check while it is open, with the windows behind it as the user
// sees them then; the box is then answered with its default button.
//
//     OpenMessageBox open([&](QMessageBox* box) { EXPECT_...; });
//     ... the code that shows the box ...
//     EXPECT_TRUE(open.Seen());

#include "CMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

class OpenMessageBox {
public:
    explicit OpenMessageBox(std::function<void(QMessageBox*)> check) : m_check(std::move(check)) {
        CMessageBox::SetScripted(false);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            m_timer.stop();
            m_bSeen = true;
            m_check(box);
            box->defaultButton()->click();
        });
        m_timer.start();
    }
    ~OpenMessageBox() { CMessageBox::SetScripted(true); }
    OpenMessageBox(const OpenMessageBox&) = delete;
    OpenMessageBox& operator=(const OpenMessageBox&) = delete;

    bool Seen() const { return m_bSeen; }

private:
    std::function<void(QMessageBox*)> m_check;
    QTimer m_timer;
    bool m_bSeen = false;
};
