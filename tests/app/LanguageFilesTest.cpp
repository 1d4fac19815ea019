// The shipped language files in the program's menus and Qt's own texts:
// every menu gives its entries unique access keys in every language, and
// the standard buttons of message boxes follow the chosen language.

#include "CommandsFixture.h"

#include "CGeneralPropertiesSheet.h"
#include "CMessageBox.h"
#include "CStrConv.h"
#include "CommandText.h"
#include "LangText.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <set>
#include <vector>

namespace {

// The letter after the single "&" of a menu text (before its shortcut), in
// lower case; a null character when the text has none.
QChar AccessKey(const QString& text) {
    const QString label = text.section(QLatin1Char('\t'), 0, 0);
    for (int i = 0; i + 1 < label.size(); ++i) {
        if (label[i] == QLatin1Char('&')) {
            if (label[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            return label[i + 1].toLower();
        }
    }
    return {};
}

// The tables a test can load: the built-in one alone (empty path) and each
// shipped language file over it.
std::vector<QString> ShippedLanguages() {
    std::vector<QString> paths{QString()};
    const QDir dir(QStringLiteral(QV_SOURCE_DIR "/runtime/Language"));
    for (const QString& f : dir.entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name)) {
        paths.push_back(dir.filePath(f));
    }
    return paths;
}

void LoadLanguage(const QString& path) {
    DLLang lang;
    lang.loadBuiltIn(DLString(u"LanguageFile"), kBuiltInLanguageId);
    if (!path.isEmpty()) {
        ASSERT_EQ(lang.loadFile(CStrConv::ToDL(path), DLString(u"x")), 0) << path.toStdString();
    }
    g_Lang() = lang;
}

class LanguageFilesTest : public CommandsTest {
protected:
    void TearDown() override {
        g_Lang() = DLLang();
        ApplyQtTranslations();
        CommandsTest::TearDown();
    }

    // Every text an entry of the menu can show: the one its update pass sets
    // now, and those of the other states of its command (the lock, password
    // and properties entries change their text with the program's state).
    std::vector<QString> TextsOf(QAction* a) {
        std::vector<QString> texts{a->text()};
        const int id = CFrameWnd::CommandIdOf(a);
        for (const CommandTextRow& row : CommandText::Rows()) {
            if (row.id == id) {
                texts.push_back(GetMenuText(QString::fromUtf16(row.key)));
            }
        }
        for (int s = 0; s < 16; ++s) {
            const CommandTextState state{(s & 1) != 0, (s & 2) != 0, (s & 4) != 0, (s & 8) != 0};
            const QString key = CommandText::KeyFor(id, state);
            if (!key.isEmpty()) {
                texts.push_back(GetMenuText(key));
            }
        }
        return texts;
    }

    void ExpectUniqueAccessKeys(QMenu* menu, const std::string& where) {
        Frame().UpdateMenu(menu);
        std::vector<std::pair<QString, std::set<QChar>>> entries;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) {
                continue;
            }
            std::set<QChar> keys;
            for (const QString& t : a->menu() != nullptr ? std::vector<QString>{a->text()} : TextsOf(a)) {
                if (!AccessKey(t).isNull()) {
                    keys.insert(AccessKey(t));
                }
            }
            entries.emplace_back(a->text(), keys);
            if (a->menu() != nullptr) {
                ExpectUniqueAccessKeys(a->menu(), where + " > " + a->text().toStdString());
            }
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            for (size_t j = i + 1; j < entries.size(); ++j) {
                for (QChar k : entries[i].second) {
                    EXPECT_EQ(entries[j].second.count(k), 0u)
                        << where << ": \"" << entries[i].first.toStdString() << "\" and \""
                        << entries[j].first.toStdString() << "\" share the access key "
                        << QString(k).toStdString();
                }
            }
        }
    }
};

TEST_F(LanguageFilesTest, EveryMenuHasUniqueAccessKeysInEveryShippedLanguage) {
    for (const QString& path : ShippedLanguages()) {
        SCOPED_TRACE(path.isEmpty() ? std::string("built-in") : path.toStdString());
        LoadLanguage(path);
        Frame().TranslateMainMenu();
        auto* bar = new QMenu;
        for (QAction* a : Frame().menuBar()->actions()) {
            bar->addAction(a);
        }
        ExpectUniqueAccessKeys(bar, "menu bar");
        delete bar;
        for (int i = 0; i < 5; ++i) {
            QMenu* menu = Frame().CreateContextMenu(CMainFrame::kContextMenus, i);
            ExpectUniqueAccessKeys(menu, "context menu " + std::to_string(i));
            delete menu;
        }
        for (int i = 0; i < 2; ++i) {
            QMenu* menu = Frame().CreateContextMenu(CMainFrame::kDropDownMenus, i);
            ExpectUniqueAccessKeys(menu, "drop-down menu " + std::to_string(i));
            delete menu;
        }
    }
}

// The buttons of a shown box, in the order of the box's button list.
QStringList ShownButtonTexts(unsigned type, int answerIndex, int* answer) {
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        const QList<QAbstractButton*> buttons = box->buttons();
        for (QAbstractButton* b : buttons) {
            texts << b->text();
        }
        buttons.at(answerIndex)->click();
    });
    *answer = CMessageBox::Show(nullptr, QStringLiteral("x"), CMessageBox::AppTitle(), type);
    return texts;
}

TEST_F(LanguageFilesTest, StandardButtonsFollowTheChosenLanguage) {
    CMessageBox::SetScripted(false);
    struct Case {
        const char* file;
        QStringList yesNoCancel;
        QString apply;
    } cases[] = {
        {"", {"&Yes", "&No", "Cancel"}, "Appl&y"},
        {"Deutsch.lng", {"&Ja", "&Nein", "Abbrechen"}, QString::fromUtf8("Ü&bernehmen")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LoadLanguage(*c.file != 0 ? QStringLiteral(QV_SOURCE_DIR "/runtime/Language/") + QLatin1String(c.file)
                                  : QString());
        Doc().m_lang = g_Lang();
        Doc().CopyLanguageToGlobal();
        int answer = 0;
        QStringList texts = ShownButtonTexts(MB_YESNOCANCEL, 0, &answer);
        texts.sort();
        QStringList expected = c.yesNoCancel;
        expected.sort();
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(ShownButtonTexts(MB_OK, 0, &answer), QStringList{"OK"});
        EXPECT_EQ(answer, IDOK);
        // The property sheets' Apply has a text of the language.
        CGeneralPropertiesSheet sheet(GetLangText(u"STR_CAPTION_OPTIONS"), nullptr, 0);
        sheet.Create();
        EXPECT_EQ(sheet.ApplyButton()->text(), c.apply);
    }
}

} // namespace
