// Every window of the program, opened the way a user opens it, in English and
// in German, with no skin and with the dark Graphite skin: the main frame in
// its views, every dialog and property-sheet page, the dialogs opened from
// them, the colour popup, the forms manager's open type list and every
// message box. Each window is checked while it is up:
//  - no label, button or group title has less room than its text asks for;
//  - every control lies inside its window, and a dialog is as wide as its
//    caption needs (the window manager would cut it otherwise);
//  - in German no text the language file translates shows in English;
//  - under a real X server with a window manager (tests/x11/run_x11_tests.sh)
//    the window is mapped and lies on the screen with its frame.
// A picture of each goes to the test artifacts (the whole screen, frames
// included, on a real display).

#include "RecordDialogsFixture.h"

#include "CAppFolders.h"
#include "CColorPopupWnd.h"
#include "CComboEx.h"
#include "CFormManagerDlg.h"
#include "CModalRunner.h"
#include "COptions.h"
#include "CPopupListBox.h"
#include "CWrapCheckBox.h"
#include "CommandIds.h"
#include "DialogChecks.h"
#include "Field.h"
#include "OpenMessageBox.h"
#include "PlatformResources.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <set>

namespace {

struct Look {
    const char* name; // of the test instance and the pictures
    bool german;
    bool graphite;
};

// A text as a user reads it: without its access-key "&", its shortcut, its
// trailing colon or dots and the blanks around it.
QString Bare(const QString& text) {
    QString t = text.section(QLatin1Char('\t'), 0, 0);
    QString out;
    for (int i = 0; i < t.size(); ++i) {
        if (t[i] == QLatin1Char('&') && i + 1 < t.size()) {
            ++i;
        }
        out += t[i];
    }
    out = out.trimmed();
    while (out.endsWith(QLatin1Char(':')) || out.endsWith(QLatin1Char('.')) || out.endsWith(QChar(0x2026))) {
        out.chop(1);
    }
    return out.trimmed();
}

std::map<QString, QString> ReadTable(const unsigned char* bytes, size_t size) {
    DLStringMap map;
    DLLang::parseDocument(bytes, size, map);
    std::map<QString, QString> table;
    for (int i = 0; i < map.getCount(); ++i) {
        table.emplace(CStrConv::ToQ(map.getAt(i).key), CStrConv::ToQ(map.getAt(i).text));
    }
    return table;
}

// The built-in English texts that the German file translates to another
// text, each with its key; texts that German uses too (a "Name" that stays
// "Name" somewhere) and the language names are left out.
const std::map<QString, QString>& EnglishLeftovers() {
    static const std::map<QString, QString> leftovers = [] {
        const unsigned char* data = nullptr;
        size_t size = 0;
        EXPECT_TRUE(PlatformResources::find("LanguageFile", "#136", data, size));
        const std::map<QString, QString> english = ReadTable(data, size);
        QFile file(QStringLiteral(QV_SOURCE_DIR "/runtime/Language/Deutsch.lng"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const std::map<QString, QString> german =
            ReadTable(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()));
        std::set<QString> germanTexts;
        for (const auto& [key, text] : german) {
            germanTexts.insert(Bare(text));
        }
        std::map<QString, QString> found;
        for (const auto& [key, text] : german) {
            const auto e = english.find(key);
            if (e == english.end() || key.startsWith(QLatin1String("LANGUAGE_"))) {
                continue;
            }
            const QString en = Bare(e->second);
            if (en.size() > 1 && en != Bare(text) && germanTexts.count(en) == 0) {
                found.emplace(en, key);
            }
        }
        return found;
    }();
    return leftovers;
}

// A forms box lists the user's form names, each entry with its form's id.
bool ListsForms(const QComboBox* box) {
    const QVariant id = box->itemData(0, Qt::UserRole);
    return id.isValid() && DataLib::getIdType(id.toInt()) == DLObject::KIND_FORM;
}

// Texts of the window a user reads: labels, buttons, group and tab titles,
// the entries of combo boxes and of plain lists, the window's title.
QStringList ShownTexts(QWidget* top) {
    QStringList texts{top->windowTitle()};
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisible()) {
            continue;
        }
        if (auto* l = qobject_cast<QLabel*>(w)) {
            texts << l->text();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            texts << b->text();
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            texts << g->title();
        } else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i) {
                texts << t->tabText(i);
            }
        } else if (auto* c = qobject_cast<QComboBox*>(w); c != nullptr && !ListsForms(c)) {
            for (int i = 0; i < c->count(); ++i) {
                texts << c->itemText(i);
            }
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i) {
                texts << list->item(i)->text();
            }
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            // The column titles; the rows hold the user's records.
            for (int i = 0; i < tree->columnCount(); ++i) {
                texts << tree->headerItem()->text(i);
            }
        }
    }
    return texts;
}

void ExpectNoEnglishLeftovers(const QStringList& texts) {
    // Names the program keeps in every language: the choice of no skin (also
    // the stored option's value), the About box's and the font size
    // warning's captions.
    static const QStringList kKept{QStringLiteral("None ..."), QStringLiteral("About Quorvane"),
                                   QStringLiteral("Font")};
    const auto& leftovers = EnglishLeftovers();
    for (const QString& text : texts) {
        if (kKept.contains(text)) {
            continue;
        }
        const auto hit = leftovers.find(Bare(text));
        if (hit != leftovers.end()) {
            ADD_FAILURE() << "English \"" << text.toStdString() << "\" where the language file has "
                          << hit->second.toStdString() << " = \"" << GetLangText(hit->second).toStdString()
                          << "\"";
        }
    }
}

// The scroll area of the window whose scrolled content holds the widget (its
// viewport shows the part in view); nullptr when none does.
QAbstractScrollArea* ScrolledIn(QWidget* w, QWidget* top) {
    for (QWidget* p = w->parentWidget(); p != nullptr && p != top; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget())) {
            if (area->viewport() == p) {
                return area;
            }
        }
    }
    return nullptr;
}

// A pane the user shrank to nothing (a splitter's) hides its controls
// wherever they lie.
bool HiddenByAnEmptyParent(QWidget* w, QWidget* top) {
    for (QWidget* p = w; p != nullptr && p != top; p = p->parentWidget()) {
        if (p->size().isEmpty()) {
            return true;
        }
    }
    return false;
}

// Every shown control of the window lies inside it; one in the scrolled
// content of an area that does not scroll sideways lies between the sides of
// its viewport (not under its vertical scroll bar).
void ExpectInsideItsWindow(QWidget* top) {
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != top || HiddenByAnEmptyParent(w, top)) {
            continue;
        }
        const std::string what =
            std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
        if (QAbstractScrollArea* area = ScrolledIn(w, top)) {
            if (!area->horizontalScrollBar()->isVisible()) {
                const int left = w->mapTo(area->viewport(), QPoint(0, 0)).x();
                EXPECT_TRUE(left >= 0 && left + w->width() <= area->viewport()->width())
                    << what << " from x " << left << " to " << left + w->width() << " in a view of width "
                    << area->viewport()->width();
            }
            continue;
        }
        const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
        EXPECT_TRUE(top->rect().contains(r))
            << what << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << " in "
            << top->width() << "x" << top->height();
    }
}

// The letter after the single "&" of a text, in lower case; a null
// character when it has none.
QChar AccessKey(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&')) {
                return text[i + 1].toLower();
            }
            ++i;
        }
    }
    return {};
}

// No two shown controls of the window answer to the same Alt+letter: the
// buttons, the labels that lead to a control, and the tabs. Qt's own colour
// dialog is left to Qt's translations.
void ExpectUniqueAccessKeys(QWidget* top) {
    if (qobject_cast<QColorDialog*>(top) != nullptr) {
        return;
    }
    std::map<QChar, QString> taken;
    const auto take = [&](const QString& text) {
        const QChar key = AccessKey(text);
        if (key.isNull()) {
            return;
        }
        const auto [at, fresh] = taken.emplace(key, text);
        EXPECT_TRUE(fresh) << "\"" << at->second.toStdString() << "\" and \"" << text.toStdString()
                           << "\" share the access key " << QString(key).toStdString();
    };
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != top) {
            continue;
        }
        if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && l->buddy() != nullptr) {
            take(l->text());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            take(b->text());
        } else if (auto* g = qobject_cast<QGroupBox*>(w); g != nullptr && g->isCheckable()) {
            take(g->title());
        } else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i) {
                take(t->tabText(i));
            }
        }
    }
}

void PrintTo(const Look& look, std::ostream* os) {
    *os << look.name;
}

// A control the user reads or clicks, not a part of another one (the line
// edit of a combo box, the scroll bars of a list).
bool IsControl(QWidget* w, QWidget* top) {
    for (QWidget* p = w->parentWidget(); p != nullptr && p != top; p = p->parentWidget()) {
        if (qobject_cast<QComboBox*>(p) != nullptr || qobject_cast<QAbstractSpinBox*>(p) != nullptr ||
            qobject_cast<QAbstractScrollArea*>(p) != nullptr || qobject_cast<QLineEdit*>(p) != nullptr ||
            qobject_cast<QTabBar*>(p) != nullptr || qobject_cast<QToolBar*>(p) != nullptr) {
            return false;
        }
    }
    return qobject_cast<QAbstractButton*>(w) != nullptr || qobject_cast<QLineEdit*>(w) != nullptr ||
           qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QAbstractSpinBox*>(w) != nullptr ||
           (qobject_cast<QAbstractScrollArea*>(w) != nullptr && qobject_cast<QScrollArea*>(w) == nullptr) ||
           (qobject_cast<QLabel*>(w) != nullptr && !static_cast<QLabel*>(w)->text().isEmpty());
}

// No control is covered by another one drawn over it (a later one in the
// order the window paints them).
void ExpectNoControlUnderAnother(QWidget* top) {
    std::vector<std::pair<QWidget*, QRect>> controls;
    for (QWidget* w : top->findChildren<QWidget*>()) { // parents before children, in stacking order
        if (w->isVisible() && w->window() == top && !HiddenByAnEmptyParent(w, top) && IsControl(w, top)) {
            controls.emplace_back(w, QRect(w->mapTo(top, QPoint(0, 0)), w->size()));
        }
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const auto& [under, r] = controls[i];
            const auto& [over, s] = controls[j];
            if (under->isAncestorOf(over) || !r.intersects(s)) {
                continue;
            }
            const QRect both = r.intersected(s);
            ADD_FAILURE() << under->metaObject()->className() << " " << under->objectName().toStdString()
                          << " under " << over->metaObject()->className() << " "
                          << over->objectName().toStdString() << ": " << both.width() << "x" << both.height()
                          << " at " << both.x() << "," << both.y();
        }
    }
}

class WindowShotsTest : public RecordDialogsTest, public ::testing::WithParamInterface<Look> {
protected:
    void SetUp() override {
        RecordDialogsTest::SetUp();
        // The shipped language files and skins, where the program looks for them.
        const struct {
            const char* from;
            QString to;
            const char* pattern;
        } copies[] = {
            {QV_SOURCE_DIR "/runtime/Language", CAppFolders::AppDir() + QStringLiteral("Language/"), "*.lng"},
            {QV_SOURCE_DIR "/runtime/Skins", CAppFolders::Skins(), "*.skf"},
        };
        for (const auto& c : copies) {
            QDir().mkpath(c.to);
            const QDir from(QString::fromLatin1(c.from));
            for (const QString& f : from.entryList({QString::fromLatin1(c.pattern)}, QDir::Files)) {
                ASSERT_TRUE(QFile::copy(from.filePath(f), c.to + f));
            }
        }
        // A long form (the item view scrolls) with a field of each kind that
        // has a panel or a look of its own.
        const struct {
            const char16_t* name;
            int type;
        } fields[] = {{u"Nummer", Field::TYPE_TEXT},    {u"Art", Field::TYPE_RADIO},
                      {u"Foto", Field::TYPE_IMAGE},     {u"Notiz", Field::TYPE_TEXT},
                      {u"PIN", Field::TYPE_PASSWORD},   {u"Aktiv", Field::TYPE_CHECKBOX},
                      {u"Bank", Field::TYPE_COMBOBOX},  {u"Ort", Field::TYPE_TEXT},
                      {u"Land", Field::TYPE_TEXT},      {u"Telefon", Field::TYPE_TEXT},
                      {u"Gültig bis", Field::TYPE_TEXT}};
        for (const auto& f : fields) {
            auto* field = new Field(&Lib());
            field->setId(Lib().newId(DLObject::KIND_FIELD));
            field->setName(DLString(f.name));
            field->setType(f.type);
            if (f.type == Field::TYPE_RADIO || f.type == Field::TYPE_COMBOBOX) {
                field->addPredefinedValue(DLString(u"Gold"));
                field->addPredefinedValue(DLString(u"Silber"));
            }
            m_form->appendField(field);
            m_fields.push_back(field->getId());
        }
        m_form->findField(m_fields[3])->setLinesShow(3);
        m_cat = AddCategory(u"Karten", 0, 0);
        m_item = AddItem(u"Reisepass", m_cat);
        Lib().findItem(m_item)->setFieldValue(m_fields[0], DLString(u"C01X00T47"));

        const Look& look = GetParam();
        Doc().m_strLanguageName = look.german ? QStringLiteral("Deutsch") : COptions::DefaultLanguageName();
        Doc().LoadLanguage();
        Doc().ApplyLanguage();
        Doc().m_strSkinName = look.graphite ? QStringLiteral("Graphite") : COptions::NoSkinName();
        Doc().ApplySkin();
        Lib().modified = false;
        CMessageBox::Reset();
    }
    void TearDown() override {
        Doc().m_strSkinName = COptions::NoSkinName();
        Doc().ApplySkin();
        Doc().m_strLanguageName = COptions::DefaultLanguageName();
        Doc().LoadLanguage();
        RecordDialogsTest::TearDown();
    }

    // Checks a window that is up and keeps its picture as
    // windows-<name>-<look>.
    void Check(QWidget* top, const QString& name) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(top->isVisible());
        if (OnRealDisplay()) {
            EXPECT_TRUE(Exposed(top)) << "never mapped";
        }
        EXPECT_TRUE(Settles()) << "the window keeps resizing itself";
        ExpectNoCutTextAtThisSize(top);
        ExpectInsideItsWindow(top);
        ExpectNoControlUnderAnother(top);
        ExpectUniqueAccessKeys(top);
        if (auto* dlg = dynamic_cast<CDialog*>(top)) {
            EXPECT_GE(dlg->width(), dlg->CaptionWidth()) << dlg->windowTitle().toStdString();
        } else if (top->isWindow() && (top->windowFlags() & Qt::Popup) != Qt::Popup) {
            EXPECT_GE(top->width(), CDialog::CaptionWidthFor(top->font(), top->windowTitle()))
                << top->windowTitle().toStdString();
        }
        if (GetParam().german) {
            ExpectNoEnglishLeftovers(ShownTexts(top));
        }
        if (OnRealDisplay()) {
            const QRect screen = top->screen()->geometry();
            const QRect frame = top->frameGeometry();
            EXPECT_TRUE(screen.contains(frame))
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
            // The whole screen: the window's frame as the window manager
            // drew it (Qt's idea of it can lag behind), over the windows
            // it came from.
            KeepScreen(top->screen(), Shot(name));
        } else {
            SaveShot(top, Shot(name));
        }
    }
    static QString Shot(const QString& name) {
        return QStringLiteral("windows-%1-%2").arg(name, QLatin1String(GetParam().name));
    }

    // A script that checks the dialog it gets (after `before`, which may
    // open more windows from it) and cancels it.
    CModalRunner::Script Checked(const QString& name, bool* seen,
                                 const std::function<void(QDialog*)>& before = {}) {
        return [this, name, seen, before](QDialog* dlg) {
            *seen = true;
            Check(dlg, name);
            if (before) {
                before(dlg);
            }
            return int(IDCANCEL);
        };
    }
    // Runs the command and checks the dialog it opens.
    void RunChecked(int command, const QString& name, const std::function<void(QDialog*)>& inside = {}) {
        bool seen = false;
        CModalRunner::Queue(Checked(name, &seen, inside));
        Frame().RunCommand(command);
        EXPECT_TRUE(seen) << name.toStdString() << " came up";
        EXPECT_EQ(CModalRunner::PendingScripts(), 0) << name.toStdString();
        EXPECT_EQ(CModalRunner::UnexpectedCount(), 0) << name.toStdString();
        CModalRunner::Reset();
    }
    // From inside a dialog: `open` opens another one, which is checked.
    void OpenChecked(const QString& name, const std::function<void()>& open,
                     const std::function<void(QDialog*)>& inside = {}) {
        bool seen = false;
        CModalRunner::Queue(Checked(name, &seen, inside));
        open();
        EXPECT_TRUE(seen) << name.toStdString() << " came up";
    }
    static void Click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, w->height() / 2));
    }
    static void ShowPage(QDialog* sheet, int index) {
        Ctl<QTabWidget>(sheet, "tabs")->setCurrentIndex(index);
        QApplication::processEvents();
    }
    // The font dialog's colour button opens the colour popup; its custom
    // cell opens the colour dialog.
    void CheckColourPopup(QDialog* font) {
        Ctl<QPushButton>(font, "btn1136")->click();
        auto* popup = qobject_cast<CColorPopupWnd*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        Check(popup, QStringLiteral("colour-popup"));
        OpenChecked(QStringLiteral("colour-dialog"), [popup] {
            QTest::keyClick(popup, Qt::Key_Down); // the custom cell
            QTest::keyClick(popup, Qt::Key_Space);
        });
    }
    // The forms manager: the panel of each kind of field, and the type list
    // opened from the type cell of the last row, where it opens above.
    void CheckFormsManager(QDialog* d) {
        auto* dlg = static_cast<CFormManagerDlg*>(d);
        QTreeWidget* fields = dlg->FieldsList();
        ASSERT_EQ(fields->topLevelItemCount(), int(m_fields.size()));
        fields->setCurrentItem(fields->topLevelItem(1));
        Check(dlg, QStringLiteral("forms-manager-choices"));
        const int last = fields->topLevelItemCount() - 1;
        fields->setCurrentItem(fields->topLevelItem(last));
        Check(dlg, QStringLiteral("forms-manager-lines"));
        const QRect row = fields->visualItemRect(fields->topLevelItem(last));
        dlg->OnClickFields(QPoint(fields->header()->sectionViewportPosition(1) + 5, row.center().y()));
        CComboEx* combo = dlg->TypeCombo();
        ASSERT_TRUE(combo->isVisible());
        QTest::mouseClick(combo, Qt::LeftButton, {}, combo->GetButtonRect().center());
        ASSERT_TRUE(combo->IsListShown());
        CPopupListBox* list = combo->GetList();
        EXPECT_FALSE(list->verticalScrollBar()->isVisible());
        EXPECT_GE(list->viewport()->height(),
                  list->visualItemRect(list->item(list->count() - 1)).bottom() + 1);
        Check(dlg, QStringLiteral("forms-manager-type-list"));
        QTest::keyClick(list, Qt::Key_Escape);
        EXPECT_FALSE(combo->IsListShown());
    }

    std::vector<int> m_fields;
    int m_cat = 0;
    int m_item = 0;
};

TEST_P(WindowShotsTest, MainFrame) {
    QWidget* frame = &Frame();
    if (GetParam().german) {
        // The menus as their update pass labels them, and the toolbar.
        QStringList texts;
        std::function<void(QMenu*)> collect = [&](QMenu* menu) {
            Frame().UpdateMenu(menu);
            for (QAction* a : menu->actions()) {
                texts << a->text();
                if (a->menu() != nullptr) {
                    collect(a->menu());
                }
            }
        };
        for (QAction* a : Frame().menuBar()->actions()) {
            texts << a->text();
            if (a->menu() != nullptr) {
                collect(a->menu());
            }
        }
        for (int i = 0; i < 12; ++i) {
            if (QAction* a = Frame().ToolBarButton(i)) {
                texts << a->text();
            }
        }
        ExpectNoEnglishLeftovers(texts);
    }
    Select(m_cat);
    Check(frame, QStringLiteral("frame-list"));
    Select(m_item);
    Check(frame, QStringLiteral("frame-item"));
    Frame().RunCommand(ID_MENU_EDIT_EDITITEM);
    Flush();
    Check(frame, QStringLiteral("frame-item-edit"));
    // Choices and check boxes stand on the item's background: their texts
    // keep the item's value colour under any skin.
    const COLORREF ref = Doc().m_clrItemValue;
    const QColor value(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
    for (const char* name : {"radio32837", "check32835"}) {
        const QList<QAbstractButton*> buttons = frame->findChildren<QAbstractButton*>(QLatin1String(name));
        ASSERT_FALSE(buttons.isEmpty()) << name;
        for (QAbstractButton* b : buttons) {
            b->ensurePolished();
            EXPECT_EQ(b->palette().color(QPalette::WindowText), value)
                << name << " " << b->text().toStdString();
        }
    }
}

TEST_P(WindowShotsTest, DialogsAndPages) {
    struct Case {
        const char* name;
        int select; // 1: the category, 2: the item
        int command;
        std::function<void(QDialog*)> inside;
    };
    const Case cases[] = {
        {"about", 2, ID_MENU_HELP_APPABOUT, {}},
        {"find", 2, ID_MENU_EDIT_FIND, {}},
        {"new-item", 1, ID_MENU_FILE_NEWITEM, {}},
        {"new-wallet", 2, ID_MENU_FILE_NEWWALLET, {}},
        {"new-category", 1, ID_MENU_FILE_NEWCATEGORY,
         [this](QDialog* d) {
             OpenChecked(QStringLiteral("icons"), [d] { Click(Ctl<QWidget>(d, "icon1008")); });
             OpenChecked(QStringLiteral("set-password"),
                         [d] { Click(Ctl<CWrapCheckBox>(d, "chk1006")->Box()); });
         }},
        {"category-properties", 1, ID_MENU_VIEW_PROPERTIES, {}},
        {"item-properties", 2, ID_MENU_VIEW_PROPERTIES,
         [this](QDialog* d) {
             OpenChecked(
                 QStringLiteral("item-properties-font"), [d] { Ctl<QPushButton>(d, "btn1072")->click(); },
                 [this](QDialog* font) { CheckColourPopup(font); });
             ShowPage(d, 1);
             Check(d, QStringLiteral("item-properties-sound"));
         }},
        {"options", 2, ID_MENU_TOOLS_OPTIONS,
         [this](QDialog* d) {
             ShowPage(d, 1);
             Check(d, QStringLiteral("options-colours"));
             auto* list = Ctl<QListWidget>(d, "list1025");
             const auto rows = list->findItems(GetLangText(u"STR_COLORFONT_ITEMVALUE"), Qt::MatchExactly);
             ASSERT_EQ(rows.size(), 1);
             list->setCurrentItem(rows.front());
             OpenChecked(QStringLiteral("options-font"), [d] { Ctl<QPushButton>(d, "btn1045")->click(); });
         }},
        {"forms-manager", 2, ID_MENU_TOOLS_FORMMANAGER, [this](QDialog* d) { CheckFormsManager(d); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.select == 1 ? m_cat : m_item);
        RunChecked(c.command, QString::fromLatin1(c.name), c.inside);
    }
    // With something protected the password can be changed; without the
    // password a locked archive asks for it.
    const int vault = AddCategory(u"Tresor", 0, 1);
    AddItem(u"Geheim", vault, Item::LOCK_LOCKED);
    Select(m_item);
    RunChecked(ID_MENU_TOOLS_CHANGEPASSWORD, QStringLiteral("change-password"));
    Lib().password = DLString();
    Select(m_item);
    RunChecked(ID_MENU_VIEW_LOCKUNLOCKARCHIVE, QStringLiteral("password"));
    EXPECT_TRUE(Lib().hasLockedItems());
}

TEST_P(WindowShotsTest, MessageBoxes) {
    const auto lang = [](const char* key) { return GetLangText(QString::fromLatin1(key)); };
    const auto dl = [](const QString& text) { return CStrConv::ToDL(text); };
    const struct {
        const char* name;
        QString text;
        QString caption;
        unsigned type;
    } boxes[] = {
        {"new-wallet-save", lang("STR_NEWWALLET_WARNING"), {}, MB_YESNOCANCEL | MB_ICONEXCLAMATION},
        {"open-wallet-save",
         QStringLiteral(
             "Changes are not saved into archive.\n\nDo you want to save before opening new wallet ?"),
         {},
         MB_YESNOCANCEL | MB_ICONEXCLAMATION},
        {"exit-save", lang("STR_MESSAGE_APPEXIT_DATANOTSAVE"), {}, MB_YESNOCANCEL | MB_ICONEXCLAMATION},
        {"delete-record",
         QStringLiteral(
             "Warning, by deleting items you will loose all data belonging to this item!\n\nReally "
             "delete ?"),
         {},
         MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING},
        {"confirm-wrong", lang("STR_CONFIRMPASSWORD_WRONG"), {}, MB_OK | MB_ICONEXCLAMATION},
        {"password-change-wrong", lang("STR_PASSWORDCHANGE_WRONG"), {}, MB_OK | MB_ICONEXCLAMATION},
        {"password-wrong", lang("STR_PASSWORD_WRONG"), {}, MB_OK | MB_ICONEXCLAMATION},
        {"item-name-empty", lang("STR_ITEMPROPERTIES_WARNING_ITEMNAME"), {}, MB_OK | MB_ICONEXCLAMATION},
        {"minutes-empty",
         lang("STR_ERROR_NOFILL") + QLatin1Char(' ') + lang("STR_AUTOSAVE"),
         {},
         MB_OK | MB_ICONEXCLAMATION},
        {"sound-error", lang("STR_ERROR_INSWAV"), {}, MB_OK},
        {"open-file-error", lang("STR_ERROR_OPEN_FILE"), {}, MB_OK},
        {"save-as-error", lang("STR_ERROR_SAVEAS"), {}, MB_OK | MB_ICONEXCLAMATION},
        {"save-error", QStringLiteral("Error during save"), {}, MB_OK | MB_ICONERROR},
        {"file-changed-on-disk",
         GetLangFormat(QStringLiteral("STR_FILE_CHANGED_ON_DISK"), DLString(u"/home/user/Brieftasche.arch")),
         {},
         MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING},
        {"value-empty", lang("STR_NOT_EMPTY"), {}, MB_OK},
        {"value-exists", lang("STR_TEXT_EXIST"), {}, MB_OK},
        {"delete-value", lang("STR_QUESTION_DELETE"), {}, MB_YESNO | MB_ICONQUESTION},
        {"delete-picture", lang("STR_QUESTION_DEL_FILE"), {}, MB_YESNO | MB_ICONQUESTION},
        {"delete-file", lang("STR_QUESTION_DEL_FILEVIEW"), {}, MB_YESNO | MB_ICONQUESTION},
        {"form-in-locked-item", lang("STR_WARNING_ITEMUSEINENCRYPT"), {}, MB_YESNO | MB_ICONQUESTION},
        {"delete-form",
         GetLangFormat(QStringLiteral("STR_QUESTION_DEL_FORM_DEFINITION"), dl(lang("STR_QUESTION_DEL_FORM1")),
                       m_form->getName(), dl(lang("STR_QUESTION_DEL_FORM2")), 1,
                       dl(lang("STR_QUESTION_DEL_FORM3"))),
         {},
         MB_YESNO | MB_ICONQUESTION},
        {"delete-field",
         GetLangFormat(QStringLiteral("STR_QUESTION_DEL_FIELD_DEFINTION"),
                       dl(lang("STR_QUESTION_DEL_FIELD1")), dl(lang("STR_QUESTION_DEL_FIELD2")),
                       DLString(u"Nummer"), dl(lang("STR_QUESTION_DEL_FIELD3")), 1,
                       dl(lang("STR_QUESTION_DEL_FIELD4"))),
         {},
         MB_YESNO | MB_ICONQUESTION},
        {"last-form", lang("STR_ERROR_DELETE_FORM"), {}, MB_OK | MB_ICONEXCLAMATION},
        {"add-file-error",
         GetLangFormat(QStringLiteral("STR_ERROR_ADDFILE_DEFINTION"), dl(lang("STR_ERROR_ADDFILE1")),
                       DLString(u"/home/user/Dokument.pdf"), dl(lang("STR_ERROR_ADDFILE2"))),
         {},
         MB_ICONEXCLAMATION},
        {"guide-missing",
         GetLangFormat(QStringLiteral("STR_ERROR_USERSGUIDE_MISSING"),
                       DLString(u"/opt/quorvane/Help/guide.pdf")),
         {},
         MB_ICONEXCLAMATION},
        {"font-size",
         [] {
             FontDlgTexts texts;
             GetFontDlgTexts(texts);
             return texts.text[0];
         }(),
         QStringLiteral("Font"), MB_OK | MB_ICONEXCLAMATION},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.name);
        EXPECT_FALSE(b.text.contains(QLatin1String("-undefined-"))) << b.text.toStdString();
        OpenMessageBox open(
            [&](QMessageBox* box) { Check(box, QStringLiteral("box-") + QLatin1String(b.name)); });
        CMessageBox::Show(&Frame(), b.text, b.caption.isEmpty() ? CMessageBox::AppTitle() : b.caption,
                          b.type);
        EXPECT_TRUE(open.Seen());
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, WindowShotsTest,
                         ::testing::Values(Look{"en", false, false}, Look{"de", true, false},
                                           Look{"en_Graphite", false, true}, Look{"de_Graphite", true, true}),
                         [](const ::testing::TestParamInfo<Look>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
