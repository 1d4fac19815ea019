// Seeded walks through what a user does with records in the program:
// showing items, making new ones, typing into the edit form, attaching
// files, moving and copying items and a category into and out of a protected
// category, protecting an item or not through its properties, deleting,
// locking, unlocking, changing the password, saving, saving as and opening
// the archive again (saving first or not), by command and by the auto-lock
// and auto-save timers, in random order. A model keeps what each item should
// hold and where; after every save the file is opened again without the
// program and must hold exactly that, with no value or attached file of a
// protected item anywhere in the clear, and a file left behind by Save as
// stays as it was.

#include "CommandsFixture.h"

#include "ArchiveText.h"
#include "CFileDialogSeam.h"
#include "CItemFieldsEditDlg.h"
#include "CItemPropertiesSheet.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CNewItemDlg.h"
#include "CStrConv.h"
#include "CViewItem.h"
#include "CWrapCheckBox.h"
#include "CommandIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("walk pw");

class ModelWalkTest : public CommandsTest {
protected:
    struct Expected {
        int category = 0;
        std::map<int, QString> values; // by field; a field not here is empty
        std::vector<int> files;        // attached, in the order added
    };

    // The archive's password prompt, answered with the password or Cancel.
    CModalRunner::Script Prompt(bool give) {
        return PasswordPrompt(give ? m_password : QString(), [this] { m_prompted = true; });
    }

    std::string Trace() const { return "\nsteps:\n" + m_trace.str(); }

    // Runs a step that may ask for the password; a prompt nobody raised is
    // dropped afterwards, and no message box may have come up.
    template <class F> void MayAsk(bool give, F&& step) {
        MayAskAllowingBoxes(step, give);
        for (const auto& box : CMessageBox::Log()) {
            ADD_FAILURE() << "a message box: " << box.text.toStdString() << Trace();
        }
        CMessageBox::Reset();
    }
    // The same, leaving the message boxes that came in the log.
    template <class F> void MayAskAllowingBoxes(F&& step, bool give = true) {
        m_prompted = false;
        CModalRunner::Queue(Prompt(give));
        step();
        Flush();
        CModalRunner::Reset();
        m_trace << "   " << (m_prompted ? "asked, " : "") << (Lib().hasLockedItems() ? "locked" : "unlocked")
                << "\n";
    }

    // How the program holds an item, for the message of a failed check.
    std::string InProgram(int id) {
        const Item* item = Lib().findItem(id);
        if (item == nullptr) {
            return "; the program has no such item";
        }
        const Category* category = Lib().findCategory(item->getCategoryId());
        return "; in the program its lock state is " + std::to_string(item->getLockState()) +
               (category != nullptr ? ", its category's " + std::to_string(category->getEncrypted()) : "");
    }
    bool IsProtected(int category) const { return m_protected.count(category) != 0; }
    // An item is protected in a protected category, and stays protected when
    // it leaves one, until the user unticks Protect in its properties.
    bool IsProtectedItem(int id) const {
        return m_protectedItems.count(id) != 0 || IsProtected(m_model.at(id).category);
    }

    // The item whose edit form is up, or 0.
    int EditedItem() {
        CViewItem* view = Doc().m_pViewItem;
        if (view == nullptr || view->EditDlg() == nullptr || Doc().m_nCurrentType != kObjItem) {
            return 0;
        }
        return Doc().m_nCurrentId;
    }
    QWidget* ControlOf(int field) {
        for (const auto& c : Doc().m_pViewItem->EditDlg()->Controls()) {
            if (c.fieldId == field) {
                return c.value;
            }
        }
        return nullptr;
    }

    // After a save: the file opens without the program, every protected item
    // is locked with none of its values in the clear, and with the password
    // every item is where the model says and holds what was typed last.
    void CheckFile() {
        SCOPED_TRACE(Trace());
        DataLib saved;
        ASSERT_EQ(saved.open(CStrConv::ToDL(m_path)), 0);
        EXPECT_EQ(saved.getItemCount(), int(m_model.size()));
        const std::string xml = DataXmlOf(m_path);
        ASSERT_FALSE(xml.empty());
        for (const auto& [id, want] : m_model) {
            Item* item = saved.findItem(id);
            ASSERT_NE(item, nullptr) << id;
            EXPECT_EQ(item->getCategoryId(), want.category) << id;
            EXPECT_EQ(item->getLockState(), IsProtectedItem(id) ? Item::LOCK_LOCKED : Item::LOCK_PLAIN) << id;
            if (IsProtectedItem(id)) {
                // Copies share values, and a plain copy may show the same
                // text: only this item's own element is searched.
                const std::string tag = "<item id=\"" + std::to_string(id) + "\"";
                const size_t begin = xml.find(tag), end = xml.find("</item>", begin);
                ASSERT_NE(begin, std::string::npos) << id;
                const std::string element = xml.substr(begin, end - begin);
                for (const auto& [field, value] : want.values) {
                    // Lines are stored apart: the first one holds the marker.
                    EXPECT_EQ(element.find(value.section(QLatin1Char('\r'), 0, 0).toStdString()),
                              std::string::npos)
                        << "the value of protected item " << id << " is in the clear" << InProgram(id);
                }
            }
        }
        // An attached file is in the clear only where a plain item refers
        // to it: a record shared with a plain copy is readable through it.
        QFile archive(m_path);
        ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
        const QByteArray raw = archive.readAll();
        std::map<int, bool> plainReferrer;
        for (const auto& [id, want] : m_model) {
            for (const int file : want.files) {
                plainReferrer[file] = plainReferrer[file] || !IsProtectedItem(id);
            }
        }
        for (const auto& [file, plain] : plainReferrer) {
            if (!plain) {
                EXPECT_FALSE(raw.contains(m_files[file].right(16)))
                    << "attached file " << file << " of protected items only is in the clear";
            }
        }
        if (!m_formerPassword.isEmpty() && m_formerPassword != m_password && saved.isAnythingEncrypted()) {
            EXPECT_NE(saved.unlock(CStrConv::ToDL(m_formerPassword)), 0) << "the password before the change";
        }
        ASSERT_EQ(saved.unlock(CStrConv::ToDL(m_password)), 0);
        ASSERT_EQ(saved.decryptItems(), 0);
        for (const auto& [id, want] : m_model) {
            for (const int field : m_fields) {
                const auto value = want.values.find(field);
                EXPECT_EQ(saved.findItem(id)->getFieldText(field).toUtf8(),
                          value != want.values.end() ? value->second.toStdString() : std::string())
                    << "item " << id << ", field " << field;
            }
            for (const int file : want.files) {
                int code = 0;
                const DLBuffer data = saved.getFileData(file, &code);
                EXPECT_EQ(code, 0) << "file " << file << " of item " << id;
                EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data.getData()), data.getSize()),
                          m_files[file])
                    << "file " << file << " of item " << id;
            }
        }
        saved.clear();
        m_savedBytes[m_path] = raw;
        m_saved = {m_model, m_protected, m_protectedItems, m_files, m_made, m_password};
    }

    // Queues a script for each dialog that showing the properties of
    // something and protecting it may bring, in any order: the password
    // prompt of a locked archive, answered; where nothing was protected the
    // one that asks for a first password, giving `first` (`asked` tells);
    // and the properties, which `properties` answers.
    void QueueProtecting(const QString& first, bool& asked, const CModalRunner::Script& properties) {
        const CModalRunner::Script any = [this, first, &asked, properties](QDialog* d) {
            if (d->findChild<QLineEdit*>("edit1015") != nullptr) {
                return Prompt(true)(d);
            }
            auto* edit = d->findChild<QLineEdit*>("edit1118");
            auto* confirm = d->findChild<QLineEdit*>("edit1038");
            if (edit == nullptr || confirm == nullptr) {
                return properties(d);
            }
            asked = true;
            edit->setText(first);
            confirm->setText(first);
            d->findChild<QPushButton*>("ok")->click();
            return d->result();
        };
        for (int i = 0; i < 3; ++i) {
            CModalRunner::Queue(any);
        }
    }
    // The selection's properties with Protect (the check box `box`) ticked
    // or unticked where it can be, `more` to set the rest, and OK; the
    // password dialogs that protecting may bring are answered. Whether
    // Protect ended ticked; nothing when the properties did not come.
    std::optional<bool> ToggleProtect(int step, const char* box,
                                      const std::function<void(QDialog*)>& more = {}) {
        const QString first = QStringLiteral("walk first %1").arg(step);
        bool ran = false, firstAsked = false, ticked = false;
        QueueProtecting(first, firstAsked, [&](QDialog* d) {
            ran = true;
            auto* protect = d->findChild<CWrapCheckBox*>(box);
            if (protect == nullptr) {
                ADD_FAILURE() << "not the properties but " << d->metaObject()->className() << " "
                              << d->windowTitle().toStdString() << Trace();
                return int(IDCANCEL);
            }
            if (protect->Box()->isEnabled()) {
                protect->Box()->click();
            }
            if (more) {
                more(d);
            }
            ticked = protect->Box()->isChecked();
            d->findChild<QPushButton*>("ok")->click();
            return d->result();
        });
        Frame().RunCommand(ID_MENU_VIEW_PROPERTIES);
        Flush();
        CModalRunner::Reset();
        TookFirstPassword(firstAsked, first);
        return ran ? std::optional<bool>(ticked) : std::nullopt;
    }
    void TookFirstPassword(bool asked, const QString& first) {
        if (asked) {
            m_trace << "   first password " << first.toStdString() << "\n";
            m_formerPassword = m_password;
            m_password = first;
        }
    }
    // Whether anything is protected: the password means something then.
    bool AnyProtected() const {
        return !m_protected.empty() || std::any_of(m_model.begin(), m_model.end(), [this](const auto& e) {
            return IsProtectedItem(e.first);
        });
    }

    // Protect ticked or unticked in a category's properties, on the archive
    // unlocked first. Ticked, the category and what is in it are protected,
    // with a first password when nothing was; unticked with its items, they
    // and its subcategories are plain again; without, they stay protected.
    void CategoryProtection(int step, bool withItems, int category) {
        if (IsProtected(ParentOf(category))) {
            return; // it stays protected while its parent is
        }
        if (Doc().IsArchiveLocked()) {
            MayAsk(true, [&] { Frame().RunCommand(ID_MENU_VIEW_LOCKUNLOCKARCHIVE); });
        }
        m_trace << step << ": protection of category " << category << (withItems ? "" : " without its items")
                << "\n";
        Select(category);
        const std::optional<bool> protect = ToggleProtect(step, "chk1006", [&](QDialog* d) {
            // With its items, or not.
            auto* apply = d->findChild<CWrapCheckBox*>("chk1007");
            if (apply != nullptr && apply->isEnabled() && apply->Box()->isChecked() != withItems) {
                apply->Box()->click();
            }
        });
        ASSERT_TRUE(protect.has_value()) << Trace();
        const bool ticked = *protect;
        for (const auto& box : CMessageBox::Log()) {
            ADD_FAILURE() << "a message box: " << box.text.toStdString() << Trace();
        }
        CMessageBox::Reset();
        m_trace << "   " << (ticked ? "protected" : "plain") << "\n";
        // The category and, with its items, the one under it.
        std::set<int> switched = {category};
        if ((ticked || withItems) && category == m_safe && ParentOf(m_movable) == m_safe) {
            switched.insert(m_movable);
        }
        if (ticked) {
            m_protected.insert(switched.begin(), switched.end());
            return;
        }
        if (!IsProtected(category)) {
            return;
        }
        for (const auto& [id, want] : m_model) {
            if (switched.count(want.category) != 0) {
                if (withItems) {
                    m_protectedItems.erase(id);
                } else {
                    m_protectedItems.insert(id);
                }
            }
        }
        for (const int c : switched) {
            m_protected.erase(c);
        }
    }

    // Back to what the model held at the last save.
    void Revert() {
        m_model = m_saved.items;
        m_protected = m_saved.protectedCategories;
        m_protectedItems = m_saved.protectedItems;
        m_files = m_saved.files;
        m_made = m_saved.made;
        m_password = m_saved.password;
        m_formerPassword.clear();
    }

    // Runs a command that may bring up a question (answered as given), the
    // password prompt and a file dialog (the path); returns the texts of the
    // message boxes that came.
    std::vector<QString> RunAnswering(int command, int answer, const QString& path = {}) {
        if (answer != 0) {
            CMessageBox::QueueAnswer(answer);
        }
        if (!path.isEmpty()) {
            CFileDialogSeam::QueueAnswer(path);
        }
        MayAskAllowingBoxes([&] { Frame().RunCommand(command); });
        std::vector<QString> texts;
        for (const auto& box : CMessageBox::Log()) {
            texts.push_back(box.text);
        }
        CMessageBox::Reset();
        CFileDialogSeam::Reset();
        return texts;
    }

    void Walk(unsigned seed, int steps) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        // Items are picked in the order they were made, not by their ids,
        // which are random: a seed always walks the same way.
        auto anyItem = [&] { return m_made[size_t(pick(int(m_made.size())))]; };
        for (int step = 1; step <= steps; ++step) {
            const int what = pick(130);
            const int item = anyItem();
            // Items go into categories, never to the root.
            const int target = m_categories[size_t(1 + pick(int(m_categories.size()) - 1))];
            const bool give = pick(4) != 0;
            if (what < 18) {
                m_trace << step << ": show " << item << (give ? "" : " (cancel)") << "\n";
                MayAsk(give, [&] { Select(item); });
            } else if (what < 22) {
                // A file attached to the shown item: random bytes, which
                // deflate leaves as they are, around a marker of its own.
                m_trace << step << ": attach a file to " << item << (give ? "" : " (cancel)") << "\n";
                MayAsk(give, [&] { Select(item); });
                if (CViewItem::IsItemLocked(item)) {
                    continue;
                }
                QByteArray bytes;
                for (int i = 0; i < 3000; ++i) {
                    bytes += char(random());
                }
                bytes += QStringLiteral("QvFile-%1-%2-").arg(seed).arg(step).toLatin1();
                const QString path = TempPath(QStringLiteral("attached-%1.bin").arg(step));
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
                file.close();
                const DLArray<int> before = Lib().findItem(item)->getFiles();
                CFileDialogSeam::QueueAnswer(path);
                MayAsk(give, [&] { Frame().RunCommand(ID_MENU_VIEW_ADDFILE); });
                for (const int id : Lib().findItem(item)->getFiles()) {
                    if (before.indexOf(id) < 0) {
                        m_files[id] = bytes;
                        m_model[item].files.push_back(id);
                        m_trace << "   file " << id << "\n";
                    }
                }
            } else if (what < 42) {
                // Typing into the shown item's edit form; without one, an
                // item is shown and its edit form opened first.
                if (EditedItem() == 0) {
                    m_trace << step << ": show " << item << " to edit it" << (give ? "" : " (cancel)")
                            << "\n";
                    MayAsk(give, [&] { Select(item); });
                    if (EditedItem() == 0 && !CViewItem::IsItemLocked(item)) {
                        MayAsk(give, [&] { Frame().RunCommand(ID_MENU_EDIT_EDITITEM); });
                    }
                }
                // A text field, the password field or the notes, which
                // take a second line (stored with CR LF between the lines).
                const int edited = EditedItem();
                const int field = m_fields[size_t(pick(int(m_fields.size())))];
                QWidget* control = edited != 0 ? ControlOf(field) : nullptr;
                if (control == nullptr) {
                    continue;
                }
                QString typed = QStringLiteral("Qv-%1-%2-").arg(seed).arg(step);
                m_trace << step << ": type " << typed.toStdString() << " into field " << field << " of "
                        << edited << "\n";
                if (!TypeInto(control, typed)) {
                    ADD_FAILURE() << "field " << field << " has no text control" << Trace();
                    return;
                }
                m_model[edited].values[field] = typed;
            } else if (what < 50) {
                m_trace << step << ": leave or enter edit mode\n";
                MayAsk(give, [&] { Frame().RunCommand(ID_MENU_EDIT_EDITITEM); });
            } else if (what < 63) {
                const bool drop = pick(2) != 0;
                m_trace << step << ": " << (drop ? "drop " : "cut and paste ") << item << " into " << target
                        << (give ? "" : " (cancel)") << "\n";
                // Protected where it was or where it goes, it is protected.
                const bool wasProtected = IsProtectedItem(item);
                MayAsk(give, [&] { Doc().DoPaste(item, target, drop ? 1 : 3, drop); });
                m_model[item].category = Lib().findItem(item)->getCategoryId();
                if (wasProtected || IsProtected(m_model[item].category)) {
                    m_protectedItems.insert(item);
                }
                if (!m_prompted || give) {
                    EXPECT_EQ(m_model[item].category, target) << Trace();
                }
            } else if (what < 68) {
                if (EditedItem() == item) {
                    continue; // what a copy takes of text still being typed is not the question here
                }
                std::set<int> before;
                for (const auto& entry : m_model) {
                    before.insert(entry.first);
                }
                m_trace << step << ": copy " << item << " into " << target << (give ? "" : " (cancel)")
                        << "\n";
                MayAsk(give, [&] { Doc().DoPaste(item, target, 4, false); });
                for (int i = 0; i < Lib().getItemCount(); ++i) {
                    const Item* copy = Lib().getItemAt(i);
                    if (before.count(copy->getId()) == 0) {
                        m_model[copy->getId()] = {copy->getCategoryId(), m_model[item].values, {}};
                        // The copy's files hold the same bytes as the
                        // source's, in the same order (whether it shares
                        // their records or has records of its own).
                        const DLArray<int> files = copy->getFiles();
                        const std::vector<int>& sourceFiles = m_model[item].files;
                        EXPECT_EQ(files.getCount(), int(sourceFiles.size())) << Trace();
                        for (int f = 0; f < files.getCount() && f < int(sourceFiles.size()); ++f) {
                            m_files[files[f]] = m_files[sourceFiles[size_t(f)]];
                            m_model[copy->getId()].files.push_back(files[f]);
                        }
                        m_made.push_back(copy->getId());
                        if (IsProtectedItem(item)) {
                            m_protectedItems.insert(copy->getId());
                        }
                        m_trace << "   the copy is " << copy->getId() << " in " << copy->getCategoryId()
                                << ", lock state " << copy->getLockState() << "\n";
                    }
                }
            } else if (what < 72) {
                // The movable category goes under the protected one or back
                // to the root; once protected it stays so, with its items.
                const int parent = ParentOf(m_movable) == m_safe ? 0 : m_safe;
                m_trace << step << ": move the category under " << parent << (give ? "" : " (cancel)")
                        << "\n";
                MayAsk(give, [&] { Doc().DoPaste(m_movable, parent, pick(2) != 0 ? 1 : 3, false); });
                if (ParentOf(m_movable) == m_safe && IsProtected(m_safe)) {
                    m_protected.insert(m_movable);
                    for (const auto& [id, want] : m_model) {
                        if (want.category == m_movable) {
                            m_protectedItems.insert(id);
                        }
                    }
                }
            } else if (what < 77) {
                // Protect ticked or unticked in the item's properties, where
                // its category leaves the choice to the user.
                m_trace << step << ": properties of " << item << (give ? "" : " (cancel)") << "\n";
                MayAsk(give, [&] { Select(item); });
                if (CViewItem::IsItemLocked(item)) {
                    continue; // the password was not given: nothing to change
                }
                const std::optional<bool> protect = ToggleProtect(step, "chk1071");
                ASSERT_TRUE(protect.has_value()) << Trace();
                const bool ticked = *protect;
                m_trace << "   protect " << (ticked ? "ticked" : "unticked") << "\n";
                if (ticked) {
                    m_protectedItems.insert(item);
                } else {
                    EXPECT_FALSE(IsProtected(m_model[item].category)) << Trace();
                    m_protectedItems.erase(item);
                }
            } else if (what < 80) {
                m_trace << step << ": delete " << item << (give ? "" : " (cancel)") << "\n";
                MayAsk(give, [&] { Select(item); });
                // Deleting a locked item asks for the password first; the
                // warning comes after it, and Yes deletes.
                m_prompted = false;
                CModalRunner::Queue(Prompt(give));
                CMessageBox::QueueAnswer(IDYES);
                Frame().RunCommand(ID_MENU_EDIT_CLEAR);
                Flush();
                CModalRunner::Reset();
                for (const auto& box : CMessageBox::Log()) {
                    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Warning, by deleting items")))
                        << box.text.toStdString() << Trace();
                }
                EXPECT_EQ(Lib().findItem(item) == nullptr, CMessageBox::Log().size() == 1) << Trace();
                CMessageBox::Reset();
                if (Lib().findItem(item) == nullptr) {
                    m_model.erase(item);
                    m_made.erase(std::find(m_made.begin(), m_made.end(), item));
                    m_protectedItems.erase(item);
                }
                if (m_model.empty()) {
                    break;
                }
            } else if (what < 86) {
                m_trace << step << ": lock or unlock" << (give ? "" : " (cancel)") << "\n";
                MayAsk(give, [&] { Frame().RunCommand(ID_MENU_VIEW_LOCKUNLOCKARCHIVE); });
            } else if (what < 90) {
                m_trace << step << ": the auto-lock's time is up\n";
                MayAsk(give, [&] { Frame().OnTimer(kAutoLockTimer); });
            } else if (what < 95) {
                // A new item in a category through the new-item dialog; a
                // locked protected category asks for the password first.
                m_trace << step << ": new item in " << target << (give ? "" : " (cancel)") << "\n";
                MayAsk(give, [&] { Select(target); });
                int made = 0;
                const CModalRunner::Script prompt = Prompt(give);
                const CModalRunner::Script script = [&](QDialog* d) {
                    auto* dlg = dynamic_cast<CNewItemDlg*>(d);
                    if (dlg == nullptr) {
                        return prompt(d);
                    }
                    d->findChild<QLineEdit*>("edit1002")->setText(QStringLiteral("new %1").arg(step));
                    auto* form = d->findChild<QComboBox*>("combo1001");
                    if (form->currentIndex() < 0) {
                        form->setCurrentIndex(0);
                        emit form->activated(0);
                    }
                    d->findChild<QPushButton*>("ok")->click();
                    made = dlg->m_nItemId;
                    return d->result();
                };
                CModalRunner::Queue(script);
                CModalRunner::Queue(script);
                Frame().RunCommand(ID_MENU_FILE_NEWITEM);
                Flush();
                CModalRunner::Reset();
                EXPECT_TRUE(CMessageBox::Log().empty()) << Trace();
                CMessageBox::Reset();
                const Item* item = made != 0 ? Lib().findItem(made) : nullptr;
                if (item == nullptr) {
                    EXPECT_TRUE(m_prompted && !give) << "no new item" << Trace();
                    continue;
                }
                EXPECT_EQ(item->getCategoryId(), target) << Trace();
                EXPECT_EQ(item->getFormId(), m_nForm) << Trace();
                m_trace << "   made " << made << "\n";
                m_model[made] = {target, {}, {}};
                m_made.push_back(made);
                if (IsProtected(target)) {
                    m_protectedItems.insert(made);
                }
            } else if (what < 99) {
                // A new password; now and then the current one is mistyped,
                // which the dialog reports and the user then cancels.
                const bool mistyped = pick(4) == 0;
                const QString next = QStringLiteral("walk pw %1").arg(step);
                m_trace << step << ": change the password to " << next.toStdString()
                        << (mistyped ? " (the current one mistyped)" : "") << "\n";
                bool ran = false;
                CModalRunner::Queue([&](QDialog* d) {
                    ran = true;
                    d->findChild<QLineEdit*>("edit1000")
                        ->setText(mistyped ? QStringLiteral("not it") : m_password);
                    d->findChild<QLineEdit*>("edit1118")->setText(next);
                    d->findChild<QLineEdit*>("edit1120")->setText(next);
                    d->findChild<QPushButton*>("ok")->click();
                    if (d->result() != IDOK) {
                        d->findChild<QPushButton*>("cancel")->click();
                    }
                    return d->result();
                });
                const bool any = AnyProtected();
                Frame().RunCommand(ID_MENU_TOOLS_CHANGEPASSWORD);
                Flush();
                CModalRunner::Reset();
                EXPECT_EQ(ran, any) << "the command is there while anything is protected" << Trace();
                if (!ran) {
                    continue;
                }
                EXPECT_EQ(CMessageBox::Log().size(), mistyped ? 1u : 0u) << Trace();
                CMessageBox::Reset();
                if (!mistyped) {
                    m_formerPassword = m_password;
                    m_password = next;
                }
            } else if (what < 103) {
                // Save as to a new file: the walk goes on there, and the
                // file it leaves stays as its last save wrote it.
                const QString left = m_path;
                const QString next = TempPath(QStringLiteral("walk-%1.arch").arg(++m_saveAs));
                m_trace << step << ": save as " << next.toStdString() << "\n";
                CFileDialogSeam::QueueAnswer(next);
                MayAsk(true, [&] { Frame().RunCommand(ID_MENU_FILE_SAVEAS); });
                CFileDialogSeam::Reset();
                m_path = next;
                ASSERT_FALSE(Lib().isModified()) << Trace();
                CheckFile();
                QFile file(left);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_TRUE(file.readAll() == m_savedBytes[left])
                    << "Save as changed the file it left" << Trace();
                if (HasFailure()) {
                    return;
                }
            } else if (what < 109) {
                // The archive opened again. With unsaved changes (the edit
                // form's too) the program asks first: Yes saves them, No
                // drops them, Cancel stays. Without, nothing may be lost.
                const bool unsaved = Lib().isModified() || Doc().m_bItemFieldsEdited;
                static const int answers[] = {IDYES, IDNO, IDCANCEL};
                const int answer = answers[pick(3)];
                m_trace << step << ": open the archive again"
                        << (!unsaved          ? ""
                            : answer == IDYES ? ", saving first"
                            : answer == IDNO  ? ", not saving"
                                              : ", cancelled")
                        << "\n";
                const std::vector<QString> boxes =
                    RunAnswering(ID_MENU_FILE_OPENWALLET, unsaved ? answer : 0, m_path);
                ASSERT_EQ(boxes.size(), unsaved ? 1u : 0u) << Trace();
                if (unsaved) {
                    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Changes are not saved"))) << Trace();
                }
                if (unsaved && answer == IDCANCEL) {
                    continue;
                }
                if (unsaved && answer == IDNO) {
                    Revert();
                } else {
                    QFile file(m_path);
                    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                    EXPECT_TRUE(unsaved || file.readAll() == m_savedBytes[m_path])
                        << "written without a save" << Trace();
                    CheckFile();
                }
                EXPECT_FALSE(Lib().isModified()) << Trace();
                EXPECT_EQ(Lib().getItemCount(), int(m_model.size())) << Trace();
                if (HasFailure()) {
                    return;
                }
            } else if (what < 115) {
                CategoryProtection(step, pick(3) != 0, m_categories[size_t(1 + pick(3))]);
                if (HasFailure()) {
                    return;
                }
            } else {
                const bool timer = pick(3) == 0;
                if (timer) {
                    // The auto-save saves a modified archive only: what is
                    // still in the edit form alone waits for the next save.
                    // One that needs the password, which a lock took, reports
                    // the failed save (Save would ask for it).
                    const bool modified = Lib().isModified();
                    Frame().OnTimer(kAutoSaveTimer);
                    Flush();
                    const bool waits = modified && Lib().isModified() && !Lib().hasPassword();
                    m_trace << step << ": the auto-save's time is up"
                            << (!modified ? ", nothing to save"
                                : waits   ? ", the password is not held"
                                          : "")
                            << "\n";
                    EXPECT_EQ(CMessageBox::Log().size(), waits ? 1u : 0u) << Trace();
                    CMessageBox::Reset();
                    if (!modified || waits) {
                        continue;
                    }
                } else {
                    m_trace << step << ": save\n";
                    MayAsk(true, [&] { Frame().RunCommand(ID_MENU_FILE_SAVE); });
                }
                ASSERT_FALSE(Lib().isModified()) << Trace();
                CheckFile();
                if (HasFailure()) {
                    return;
                }
            }
        }
        m_trace << "final save\n";
        MayAsk(true, [&] { Frame().RunCommand(ID_MENU_FILE_SAVE); });
        CheckFile();
    }

    // A new archive: a plain category, a protected one and a plain one that
    // the walk moves, each with items holding a value of their own; saved,
    // so that Save writes it again.
    void MakeArchive() {
        m_path = TempPath(QStringLiteral("walk.arch"));
        m_field = TextField();
        ASSERT_NE(m_field, 0);
        // The first text field, the password field and a field of several
        // lines of the form.
        m_fields = {m_field};
        const Form* form = Lib().findForm(m_nForm);
        for (int i = 0; i < form->getFieldCount(); ++i) {
            const Field* f = form->getFieldAt(i);
            if (f->getType() == Field::TYPE_PASSWORD ||
                (f->getType() == Field::TYPE_TEXT && f->getLinesEdit() > 1)) {
                m_fields.push_back(f->getId());
            }
        }
        ASSERT_EQ(m_fields.size(), 3u) << "the walk's form has a password field and notes";
        const int plain = AddCategory(u"Plain", 0);
        m_safe = AddCategory(u"Safe", 0, 1);
        m_movable = AddCategory(u"Movable", 0);
        m_categories = {0, plain, m_safe, m_movable};
        m_protected = {m_safe};
        m_protectedItems.clear();
        m_trace << "plain " << plain << ", safe " << m_safe << ", movable " << m_movable << "\n";
        for (const int category : m_categories) {
            for (int n = 0; n < 2; ++n) {
                const QString value = QStringLiteral("Qv-start-%1-%2-").arg(category).arg(n);
                const int id =
                    TestRecords::AddItem(Lib(), u"item", category, m_nForm, Item::LOCK_PLAIN, m_field,
                                         reinterpret_cast<const char16_t*>(value.utf16()));
                m_model[id] = {category, {{m_field, value}}, {}};
                m_made.push_back(id);
            }
        }
        m_password = kPassword;
        m_formerPassword.clear();
        ASSERT_EQ(Lib().unlock(CStrConv::ToDL(m_password)), 0);
        Refill();
        CFileDialogSeam::QueueAnswer(m_path);
        ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVEAS));
        ASSERT_FALSE(Lib().isModified());
        CheckFile();
    }

    QString m_path;
    int m_field = 0, m_safe = 0, m_movable = 0;
    std::vector<int> m_fields; // the fields typed into
    std::vector<int> m_categories;
    std::set<int> m_protected, m_protectedItems;
    std::map<int, Expected> m_model;
    std::map<int, QByteArray> m_files; // what each attached file holds
    std::vector<int> m_made;
    std::ostringstream m_trace;
    bool m_prompted = false;
    QString m_password, m_formerPassword;
    std::map<QString, QByteArray> m_savedBytes; // each file as its last save left it
    struct {
        std::map<int, Expected> items;
        std::set<int> protectedCategories, protectedItems;
        std::map<int, QByteArray> files;
        std::vector<int> made;
        QString password;
    } m_saved; // the model at the last save
    int m_saveAs = 0;
};

TEST_F(ModelWalkTest, EverySaveHoldsWhatWasTypedWhereItWasPutAndNothingProtectedInTheClear) {
    WalkEachSeed(
        {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u},
        [this] {
            m_nForm = Lib().getFormAt(0)->getId();
            m_model.clear();
            m_files.clear();
            m_made.clear();
            m_savedBytes.clear();
            m_trace.str({});
            MakeArchive();
        },
        [this](unsigned seed) { Walk(seed, 80); });
}

} // namespace
