#include "CAltLetterFilter.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

bool CAltLetterFilter::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(e);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods != Qt::AltModifier || key->text().isEmpty() || !key->text().at(0).isPrint()) {
        return false;
    }
    // Only edits take text; every other widget keeps its own Alt keys.
    return qobject_cast<QLineEdit*>(watched) != nullptr ||
           qobject_cast<QPlainTextEdit*>(watched) != nullptr ||
           qobject_cast<QTextEdit*>(watched) != nullptr ||
           qobject_cast<QAbstractSpinBox*>(watched) != nullptr;
}
