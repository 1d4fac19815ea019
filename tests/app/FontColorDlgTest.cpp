// The font and colour dialog: size rules, face matching, styles, the colour
// popup's effect on the chosen colour, and what OK and Cancel write.

#include "GuiTest.h"

#include "CColorPopupWnd.h"
#include "CFontColorDlg.h"
#include "CFontSample.h"
#include "CMessageBox.h"
#include "DialogChecks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {
// Same compares the FontChoice fields that the dialog can change, and is used to show that Cancel
// leaves the record untouched.
bool Same(const FontChoice& a, const FontChoice& b) {
    return a.size == b.size && a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.strikeout == b.strikeout && a.face == b.face && a.colour == b.colour &&
           a.background == b.background;
}

// The fixture owns the choice record and the dialog that writes into it.
class FontColorDlgTest : public GuiTest {
protected:
    void TearDown() override {
        // The dialog is destroyed before the base teardown runs.
        m_dlg.reset();
        GuiTest::TearDown();
    }
    // m_choice must outlive the dialog, because OK writes the result back into it. Calling Open
    // again destroys the previous dialog when m_dlg is reassigned.
    CFontColorDlg& Open(const FontChoice& start) {
        m_choice = start;
        m_dlg = std::make_unique<CFontColorDlg>(m_choice, QString(), nullptr);
        m_dlg->Create();
        return *m_dlg;
    }
    // This finds a child control by its object name and returns null when there is none.
    template <class T> T* Ctl(const char* name) { return m_dlg->findChild<T*>(QString::fromLatin1(name)); }
    QComboBox* Size() { return Ctl<QComboBox>("combo1126"); }
    QListWidget* Faces() { return Ctl<QListWidget>("list1130"); }
    // OnOK is called directly. When the size is refused, the result is not IDOK and the dialog
    // stays open.
    bool Ok() {
        m_dlg->OnOK();
        return m_dlg->result() == IDOK;
    }
    // The face is the first entry of FaceNames over the installed families, or an empty string if
    // the list is empty.
    static FontChoice Start() {
        FontChoice fc;
        fc.size = 12;
        fc.face = CFontColorDlg::FaceNames(QFontDatabase::families()).value(0);
        fc.colour = RGBColor(10, 20, 30);
        fc.background = RGBColor(250, 250, 240);
        return fc;
    }

    FontChoice m_choice;
    std::unique_ptr<CFontColorDlg> m_dlg;
};

// Only sizes from 8 to 50 are accepted. Any other input shows one "Font" message with an
// exclamation icon and keeps the size at 12.
TEST_F(FontColorDlgTest, SizeRules) {
    struct Case {
        const char* typed;
        bool accepted;
        int size;
    } const cases[] = {
        {"7", false, 12}, {"8", true, 8},    {"50", true, 50}, {"51", false, 12},
        {"", false, 12},  {"ab", false, 12}, {"13", true, 13}, {"999", false, 12}, // 999 is cut to "99"
    };
    for (const Case& c : cases) {
        // The message log is cleared for each case, so the count below covers only that case.
        CMessageBox::Reset();
        Open(Start());
        // Clearing the edit first makes the typed text replace the starting "12" instead of being
        // added to it.
        Size()->lineEdit()->clear();
        QTest::keyClicks(Size()->lineEdit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(Ok(), c.accepted) << c.typed;
        EXPECT_EQ(m_choice.size, c.size) << c.typed;
        ASSERT_EQ(CMessageBox::Log().size(), c.accepted ? 0u : 1u) << c.typed;
        if (!c.accepted) {
            EXPECT_EQ(CMessageBox::Log()[0].caption, QStringLiteral("Font"));
            EXPECT_EQ(CMessageBox::Log()[0].type, unsigned(MB_OK | MB_ICONEXCLAMATION));
            EXPECT_TRUE(m_dlg->isVisible()) << "the dialog stays open";
        }
    }
}

// The preview follows a typed size only while it is valid, and typing alone never shows a message.
TEST_F(FontColorDlgTest, TypingSkipsThePreviewUntilTheSizeIsValid) {
    Open(Start());
    EXPECT_EQ(m_dlg->GetPreviewFont().pixelSize(), 12);
    QLineEdit* edit = Size()->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("7"));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("72"));
    EXPECT_TRUE(CMessageBox::Log().empty()) << "typing shows no message";
    // Both "7" and "72" are out of range, so the preview keeps its last valid size of 12.
    EXPECT_EQ(m_dlg->GetPreviewFont().pixelSize(), 12);
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("20"));
    EXPECT_EQ(m_dlg->GetPreviewFont().pixelSize(), 20);

    // A style clicked with a bad size: the message, and the box springs back.
    edit->clear();
    // With the invalid size 72, clicking bold shows the message and the check box returns to
    // unchecked. After a valid 9, the click stays and no second message appears.
    QTest::keyClicks(edit, QStringLiteral("72"));
    QCheckBox* bold = Ctl<QCheckBox>("chk1127");
    bold->click();
    EXPECT_FALSE(bold->isChecked());
    EXPECT_EQ(CMessageBox::Log().size(), 1u);
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("9"));
    bold->click();
    EXPECT_TRUE(bold->isChecked());
    EXPECT_TRUE(m_dlg->GetPreviewFont().bold());
    EXPECT_EQ(CMessageBox::Log().size(), 1u);
}

TEST_F(FontColorDlgTest, SizeOutsideTheListShowsInTheEdit) {
    FontChoice fc = Start();
    fc.size = 13;
    Open(fc);
    // A size that is not in the list selects no entry (index -1) and shows as text in the edit.
    EXPECT_EQ(Size()->currentIndex(), -1);
    EXPECT_EQ(Size()->currentText(), QStringLiteral("13"));
    // Some list entry begins with "1", yet the edit must show exactly "1" rather than take that
    // entry.
    fc.size = 1; // no entry that merely begins with "1" is taken
    Open(fc);
    EXPECT_EQ(Size()->currentText(), QStringLiteral("1"));
    fc.size = 14;
    Open(fc);
    // A size that is in the list selects the matching entry.
    EXPECT_EQ(Size()->currentIndex(), CFontColorDlg::SizeList().indexOf(QStringLiteral("14")));
}

// Matching ignores case and prefers an exact name; otherwise it takes the first entry that begins
// with the text. "dejavu" gives 3 and "Arial" against blackFirst gives 0. Unknown or empty text
// gives -1.
TEST_F(FontColorDlgTest, FaceMatching) {
    const QStringList faces = {QStringLiteral("Arial"), QStringLiteral("Arial Black"),
                               QStringLiteral("Courier"), QStringLiteral("DejaVu Sans"),
                               QStringLiteral("DejaVu Sans Mono")};
    const QStringList blackFirst = {QStringLiteral("Arial Black"), QStringLiteral("Arial Narrow")};
    struct Case {
        const QStringList* list;
        const char* face;
        int index;
    } const cases[] = {
        {&faces, "Arial", 0},      {&faces, "arial black", 1},       {&faces, "DejaVu Sans Mono", 4},
        {&faces, "dejavu", 3},     {&faces, "Tahoma", -1},           {&faces, "", -1},
        {&blackFirst, "Arial", 0}, {&blackFirst, "arial narrow", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFontColorDlg::FindFace(*c.list, QString::fromLatin1(c.face)), c.index) << c.face;
    }

    const QStringList installed = QFontDatabase::families();
    ASSERT_GE(installed.size(), 1);
    QStringList listed;
    Open(Start());
    for (int i = 0; i < Faces()->count(); ++i) {
        listed << Faces()->item(i)->text();
    }
    // Putting the list into a set removes duplicates, so equal sizes mean each face appears only
    // once.
    EXPECT_EQ(listed.size(), QSet<QString>(listed.begin(), listed.end()).size()) << "each face once";
    ASSERT_NE(Faces()->currentItem(), nullptr);
    EXPECT_EQ(Faces()->currentItem()->text(), Start().face);

    // A face this system lacks survives OK, unless the user picks another.
    FontChoice missing = Start();
    // The name begins like an installed face but matches none of them.
    missing.face = Start().face.left(3) + QStringLiteral("NoSuchFace");
    Open(missing);
    // The focus event gives the list a current row without a user choice, so OK still keeps the
    // face that is missing from the system.
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason); // gives the list a current row, not a choice
    QApplication::sendEvent(Faces(), &focus);
    ASSERT_TRUE(Ok());
    EXPECT_EQ(m_choice.face, missing.face);
    Open(missing);
    // Actually choosing a row replaces the missing face with that entry.
    Faces()->setCurrentRow(Faces()->count() - 1);
    ASSERT_TRUE(Ok());
    EXPECT_EQ(m_choice.face, Faces()->item(Faces()->count() - 1)->text());
}

TEST_F(FontColorDlgTest, OneEntryPerFamilyWithoutFoundries) {
    const QStringList families = {QStringLiteral("C059 [UKWN]"), QStringLiteral("Nimbus Sans [urw]"),
                                  QStringLiteral("C059 [urw]"),  QStringLiteral("arial"),
                                  QStringLiteral("Z [x] Y"),     QStringLiteral("C059")};
    // A trailing " [foundry]" is removed, duplicates are merged, and the names are sorted without
    // regard to case. A bracket that is not at the end, as in "Z [x] Y", stays.
    EXPECT_EQ(CFontColorDlg::FaceNames(families), QStringList({"arial", "C059", "Nimbus Sans", "Z [x] Y"}));
    Open(Start());
    for (int i = 0; i < Faces()->count(); ++i) {
        EXPECT_FALSE(Faces()->item(i)->text().endsWith(QLatin1Char(']')))
            << Faces()->item(i)->text().toStdString();
    }
}

// The dialog keeps its size (and OK its place) from the smallest size to the largest, bold; the sample
// is drawn whole inside its frame in the chosen size's font.
TEST_F(FontColorDlgTest, TheSampleFitsAndTheDialogKeepsItsSize) {
    // Starting at size 8, bold, with a fixed face makes every size in the loop a change from the
    // one before.
    FontChoice start = Start();
    start.size = 8;
    start.bold = true;
    start.face = QStringLiteral("DejaVu Sans");
    Open(start);
    // Pending layout is processed before the reference size and OK position are measured.
    Flush();
    const QSize size = m_dlg->size();
    const QPoint ok = Ctl<QPushButton>("ok")->mapTo(m_dlg.get(), QPoint(0, 0));
    auto* sample = m_dlg->findChild<CFontSample*>(QStringLiteral("static1138"));
    ASSERT_NE(sample, nullptr);
    for (const QString& text : CFontColorDlg::SizeList()) {
        // Selecting all first makes each typed size replace the previous one.
        Size()->lineEdit()->selectAll();
        QTest::keyClicks(Size()->lineEdit(), text);
        Flush();
        EXPECT_EQ(m_dlg->GetPreviewFont().pixelSize(), text.toInt());
        EXPECT_EQ(m_dlg->size(), size) << text.toStdString();
        EXPECT_EQ(Ctl<QPushButton>("ok")->mapTo(m_dlg.get(), QPoint(0, 0)), ok) << text.toStdString();
        EXPECT_TRUE(QRectF(sample->contentsRect()).contains(sample->SampleRect())) << text.toStdString();
    }
    // A scale below 1 shows that the sample was shrunk to fit its frame at the largest bold size.
    EXPECT_LT(sample->SampleScale(), 1.0) << "50 bold is larger than the frame here";
    SaveShot(m_dlg.get(), QStringLiteral("font-dialog-50-bold"));
}

// Both callers give no caption, and the dialog shows none (not the program's name, which Qt puts in
// place of an empty title).
TEST_F(FontColorDlgTest, AnEmptyCaptionShowsNothing) {
    Open(Start());
    EXPECT_FALSE(m_dlg->windowTitle().isEmpty());
    // The title is made of whitespace: it is not empty, yet it shows no text.
    EXPECT_TRUE(m_dlg->windowTitle().trimmed().isEmpty());
    m_choice = Start();
    m_dlg = std::make_unique<CFontColorDlg>(m_choice, QStringLiteral("Label font"), nullptr);
    m_dlg->Create();
    EXPECT_EQ(m_dlg->windowTitle(), QStringLiteral("Label font"));
}

TEST_F(FontColorDlgTest, OkWritesTheChoiceAndCancelNothing) {
    const FontChoice start = Start();
    // The same changes are made twice, first ending in Cancel and then in OK.
    for (bool ok : {false, true}) {
        Open(start);
        // According to the checks below, these two boxes set italic and strikeout, and bold stays
        // off.
        Ctl<QCheckBox>("chk1128")->click();
        Ctl<QCheckBox>("chk1132")->click();
        Size()->setCurrentIndex(Size()->findText(QStringLiteral("24")));
        Ctl<QPushButton>("btn1136")->click();
        // The QPointer turns null if the popup is deleted, so the check below catches a popup that
        // is already gone.
        QPointer<CColorPopupWnd> popup = m_dlg->GetPopup();
        ASSERT_FALSE(popup.isNull());
        const QRect btn(Ctl<QPushButton>("btn1136")->mapToGlobal(QPoint()),
                        Ctl<QPushButton>("btn1136")->size());
        // The popup opens with its left edge aligned to the colour button.
        EXPECT_EQ(popup->geometry().left(), btn.left());
        QTest::keyClick(popup, Qt::Key_Down); // Black (no text cells without texts)
        QTest::keyClick(popup, Qt::Key_Down); // Dark Red
        // Arrow keys change only the preview; the chosen colour changes only when Return commits
        // it.
        EXPECT_EQ(m_dlg->GetPreviewColour(), RGBColor(139, 0, 0)) << "the preview follows the popup";
        EXPECT_EQ(m_dlg->GetChosenColour(), start.colour);
        QTest::keyClick(popup, Qt::Key_Return);
        EXPECT_EQ(m_dlg->GetChosenColour(), RGBColor(139, 0, 0));
        if (ok) {
            ASSERT_TRUE(Ok());
            EXPECT_EQ(m_choice.size, 24);
            EXPECT_TRUE(m_choice.italic);
            EXPECT_TRUE(m_choice.strikeout);
            EXPECT_FALSE(m_choice.bold);
            EXPECT_EQ(m_choice.colour, RGBColor(139, 0, 0));
            EXPECT_EQ(m_choice.background, start.background);
        } else {
            // Cancel discards even the colour committed in the popup.
            m_dlg->OnCancel();
            EXPECT_EQ(m_dlg->result(), IDCANCEL);
            EXPECT_TRUE(Same(m_choice, start)) << "Cancel leaves the record as it came";
        }
    }
}

TEST_F(FontColorDlgTest, EscapeInThePopupKeepsTheChosenColour) {
    Open(Start());
    Ctl<QPushButton>("btn1136")->click();
    CColorPopupWnd* popup = m_dlg->GetPopup();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Right);
    QTest::keyClick(popup, Qt::Key_Right);
    EXPECT_NE(m_dlg->GetPreviewColour(), Start().colour);
    // Escape puts the preview back to the chosen colour without changing that choice.
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(m_dlg->GetPreviewColour(), Start().colour);
    EXPECT_EQ(m_dlg->GetChosenColour(), Start().colour);
    Flush();
    // The popup is gone once pending events have been processed.
    EXPECT_EQ(m_dlg->GetPopup(), nullptr);
}

TEST_F(FontColorDlgTest, LaidOutInEnglishAndGerman) {
    for (bool german : {false, true}) {
        // LanguageScope switches the program's language for one loop pass, so the texts are
        // fetched in that language.
        LanguageScope lang(german);
        FontDlgTexts texts;
        GetFontDlgTexts(texts);
        m_choice = Start();
        m_dlg = std::make_unique<CFontColorDlg>(m_choice, QString(), &texts);
        m_dlg->Create();
        Flush();
        // Entry 15 of the texts is the label of the chk1132 check box.
        EXPECT_EQ(Ctl<QCheckBox>("chk1132")->text(), texts.text[15]);
        ExpectNoCutText(m_dlg.get());
        SaveShot(m_dlg.get(), german ? QStringLiteral("font-dialog-de") : QStringLiteral("font-dialog-en"));
        Ctl<QPushButton>("btn1136")->click();
        Flush();
        SaveShot(m_dlg->GetPopup(),
                 german ? QStringLiteral("colour-popup-de") : QStringLiteral("colour-popup-en"));
        // The popup is cancelled and the dialog destroyed while this pass's language is still
        // active.
        m_dlg->GetPopup()->Cancel();
        m_dlg.reset();
    }
}
} // namespace
