/*
 * Shows message boxes described by MB_ flag words, or answers them from a queue in scripted mode,
 * and keeps a process-wide log of every box and beep. Masks split the type word: the button bits
 * pick a set of Qt standard buttons with their ID results, the default-button bits pick an index
 * into that set, and the icon bits pick the icon. Show answers in either mode and logs both, and
 * AfxMessageBox calls it with the active window and the application title.
 */
#include "CMessageBox.h"

#include "CDialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include <deque>

namespace {
struct State {
    bool scripted = false;
    std::deque<int> answers;
    int unexpected = 0;
    std::vector<CMessageBox::Record> log;
    // The type of every MessageBeep, recorded in scripted mode too.
    std::vector<unsigned> beeps;
};

State& S() {
    static State s;
    return s;
}

struct ButtonDef {
    int id;
    QMessageBox::StandardButton button;
};

// Qt's standard buttons: their texts follow Qt's translations of the chosen
// language (LangText loads them with the language table).
std::vector<ButtonDef> ButtonsOf(unsigned type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, QMessageBox::Ok}, {IDCANCEL, QMessageBox::Cancel}};
    case MB_ABORTRETRYIGNORE:
        return {
            {IDABORT, QMessageBox::Abort}, {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}};
    case MB_YESNOCANCEL:
        return {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}, {IDCANCEL, QMessageBox::Cancel}};
    case MB_YESNO:
        return {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, QMessageBox::Retry}, {IDCANCEL, QMessageBox::Cancel}};
    default:
        // A button type without a case of its own gets a single OK button.
        return {{IDOK, QMessageBox::Ok}};
    }
}

size_t DefaultIndex(unsigned type, size_t count) {
    size_t i = 0;
    // DEFBUTTON3 is tested first, so it wins when both bits test set, and an index past the button
    // count falls back to the first button. Example: MB_YESNO | MB_DEFBUTTON3 asks for index 2 of
    // two buttons and gets 0, Yes.
    if (type & MB_DEFBUTTON3) {
        i = 2;
    } else if (type & MB_DEFBUTTON2) {
        i = 1;
    }
    return i < count ? i : 0;
}

// Qt sizes a box for its text: a short text leaves the title bar too narrow for the caption beside the
// frame's buttons, and the window manager cuts the caption. A spacer across the box as wide as the
// caption needs keeps it whole.
void FitCaption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    const QMargins m = grid->contentsMargins();
    // The spacer sits inside the grid's margins, so they are taken off the caption width. It goes
    // in a new bottom row spanning every column and asks for zero height, so it widens the box
    // without making it taller.
    const int width = CDialog::CaptionWidthFor(box.font(), box.windowTitle()) - m.left() - m.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                  1, grid->columnCount());
}

QMessageBox::Icon IconOf(unsigned type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}
} // namespace

QString CMessageBox::AppTitle() {
    return QStringLiteral("Quorvane");
}

int CMessageBox::DefaultAnswer(unsigned type) {
    const std::vector<ButtonDef> b = ButtonsOf(type);
    // Example: MB_YESNOCANCEL | MB_DEFBUTTON2 gives Yes, No, Cancel with index 1, so the answer is
    // IDNO.
    return b[DefaultIndex(type, b.size())].id;
}

int CMessageBox::Show(QWidget* parent, const QString& text, const QString& caption, unsigned type) {
    State& s = S();
    int answer = 0;
    if (s.scripted) {
        if (s.answers.empty()) {
            // With no answer queued the default button answers, as Enter would, and the box counts
            // as unexpected.
            ++s.unexpected;
            answer = DefaultAnswer(type);
        } else {
            answer = s.answers.front();
            s.answers.pop_front();
        }
    } else {
        QMessageBox box(IconOf(type), caption, text, QMessageBox::NoButton, parent);
        const std::vector<ButtonDef> defs = ButtonsOf(type);
        std::vector<QPushButton*> buttons;
        for (const ButtonDef& d : defs) {
            buttons.push_back(box.addButton(d.button));
        }
        box.setDefaultButton(buttons[DefaultIndex(type, defs.size())]);
        // Escape answers Cancel where the box has it, else the only button.
        for (size_t i = 0; i < defs.size(); ++i) {
            // A one-button box gets that button for Escape; of several buttons only the one
            // answering IDCANCEL does, so a Yes/No or Abort/Retry/Ignore box sets no escape button
            // here.
            if (defs[i].id == IDCANCEL || defs.size() == 1) {
                box.setEscapeButton(buttons[i]);
            }
        }
        FitCaption(box);
        box.exec();
        // IDCANCEL is the result when clickedButton matches none of the added buttons.
        answer = IDCANCEL;
        for (size_t i = 0; i < defs.size(); ++i) {
            if (box.clickedButton() == buttons[i]) {
                answer = defs[i].id;
            }
        }
    }
    // Logged in both modes once the answer is known, so a test can check the text, caption, type
    // and answer of each box.
    s.log.push_back({text, caption, type, answer});
    return answer;
}

int CMessageBox::AfxMessageBox(const QString& text, unsigned type) {
    // The owner is whichever window is active at the moment of the call, which may be none.
    return Show(QApplication::activeWindow(), text, AppTitle(), type);
}

void CMessageBox::MessageBeep(unsigned type) {
    S().beeps.push_back(type);
    // In scripted mode the beep is recorded but makes no sound.
    if (!S().scripted) {
        QApplication::beep();
    }
}

void CMessageBox::SetScripted(bool scripted) {
    S().scripted = scripted;
}
bool CMessageBox::IsScripted() {
    return S().scripted;
}
void CMessageBox::QueueAnswer(int answer) {
    S().answers.push_back(answer);
}
int CMessageBox::PendingAnswers() {
    return static_cast<int>(S().answers.size());
}
int CMessageBox::UnexpectedCount() {
    return S().unexpected;
}
const std::vector<CMessageBox::Record>& CMessageBox::Log() {
    return S().log;
}
const std::vector<unsigned>& CMessageBox::Beeps() {
    return S().beeps;
}

void CMessageBox::Reset() {
    State& s = S();
    s.answers.clear();
    s.unexpected = 0;
    s.log.clear();
    s.beeps.clear();
}
