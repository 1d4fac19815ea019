#pragma once
// Ends the open label editor of a list as the user does: the text typed and
// taken, or Escape (nullptr). The caller then lets the events run.

#include "CLabelEditList.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QString>
#include <QTest>

inline void EndLabelEdit(CLabelEditList* labels, const QString* text) {
    auto* edit = qobject_cast<QLineEdit*>(labels->Editor());
    ASSERT_NE(edit, nullptr);
    if (text == nullptr) {
        QTest::keyClick(edit, Qt::Key_Escape);
    } else {
        edit->setText(*text);
        labels->Commit();
    }
}
