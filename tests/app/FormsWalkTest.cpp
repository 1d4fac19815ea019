// Seeded walks through the forms manager on an archive with a plain and a
// protected category whose items, of two forms, hold values of their own in a
// text field, a password field, notes of several lines, a field of choices
// and a picture. A step opens the forms manager and adds, deletes, renames,
// retypes or moves fields, edits a field's choices or text lines, adds,
// deletes or renames forms, then ends with OK or Cancel; or edits an item
// (typing, a choice, a picture attached or deleted); or locks or unlocks; or
// saves. A model keeps each form's fields and each item's values and
// pictures; after every save the file is opened again without the program
// and must hold exactly that, with no value of a protected item anywhere in
// the clear and no picture left over from a field or item that went. Cancel
// leaves everything as it was.

#include "CommandsFixture.h"

#include "ArchiveText.h"
#include "CFieldValuesDlg.h"
#include "CFileDialogSeam.h"
#include "CFormManagerDlg.h"
#include "CImageFieldBar.h"
#include "CItemFieldsEditDlg.h"
#include "CLabelEditList.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CStrConv.h"
#include "CTextLinesDlg.h"
#include "CViewItem.h"
#include "CommandIds.h"
#include "LabelEdit.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// The one password of the archive: MakeArchive unlocks with it before the first save, Prompt
// answers the program's password prompt with it, and CheckFile unlocks the file it reads back with
// it.
const QString kPassword = QStringLiteral("forms pw");

// Walk keeps m_model in step with every action it takes in the program. CheckInProgram compares
// the program with the model after each forms manager step, and CheckFile compares a fresh reading
// of the saved file after each save.
class FormsWalkTest : public CommandsTest {
protected:
    // A field as the model expects it in the program and in the file. Its place in
    // FormModel::fields is its place in the form.
    struct FieldModel {
        int id = 0;
        QString name;
        // One of Field::TYPE_*. A type change sets it from 1 + pick(6), and the command at index
        // type - 1 is expected to give exactly that type.
        int type = Field::TYPE_TEXT;
        // In the order the choices panel shows them. The program's list is compared in full, while
        // the file's list is compared only for radio and combobox fields.
        QStringList choices;
        // Compared with getLinesShowRaw in the program, and with getLinesShow in the file only for
        // text and password fields.
        int linesShow = 0; // as stored: a choices list or a picture makes it 0
    };
    // A picture attached to an image field. Once the field is of another
    // type for a while the model no longer says whether it stays linked.
    struct Picture {
        // The PNG file's bytes as read from disk, compared byte for byte with what
        // getFieldFileData returns.
        QByteArray bytes;
        // The file name "picN.png", which is also the text the image field shows once the picture
        // is attached.
        QString name;
        // Set false by LosePictures; ExpectPicture is then skipped for this picture.
        bool sure = true;
    };
    struct FormModel {
        // Checked against the saved form's name in CheckFile.
        QString name;
        std::vector<FieldModel> fields;
    };
    struct ItemModel {
        // The item's form id. When that form goes under OK, FormsManagerStep drops the item from
        // the model.
        int form = 0;
        // Either the plain category or m_safe; IsProtected compares against m_safe.
        int category = 0;
        std::map<int, QString> values;   // by field; a field not here is empty
        std::map<int, Picture> pictures; // by field
        std::set<int> unsure;            // fields whose value the model does not know
    };
    struct Model {
        // Kept in a map by id, so Operate picks among forms in ascending id order.
        std::map<int, FormModel> forms;
        std::map<int, ItemModel> items;
        // Ids of fields deleted in a dialog ended with OK; a Cancel restores the earlier set.
        // CheckFile requires that no saved item has a value for any of them.
        std::set<int> deletedFields;
    };

    // Appended to failure messages, so a failing seed shows every step that led there.
    std::string Trace() const { return "\nsteps:\n" + m_trace.str(); }
    // at() throws for an item the model no longer holds, so callers pass only ids found in
    // m_model.items.
    bool IsProtected(int item) const { return m_model.items.at(item).category == m_safe; }
    // A linear search of the form's fields. It returns nullptr when the form has no such field,
    // and the pointer is good only until that field vector is next inserted into or erased from.
    const FieldModel* ModelField(int form, int field) const {
        for (const FieldModel& f : m_model.forms.at(form).fields) {
            if (f.id == field) {
                return &f;
            }
        }
        return nullptr;
    }

    // An image field's value names its picture's record by number: a text
    // that reads as one is taken for a picture that is not there.
    static bool ReadsAsPicture(const QString& text) { return CStrConv::ToDL(text).toInt(10) != 0; }

    // The item values a type change or an unlock fits to the image type, as
    // the program does for the items it holds in the clear.
    void FitToImage(int field, const std::set<int>& items) {
        for (const int id : items) {
            auto& values = m_model.items[id].values;
            const auto v = values.find(field);
            if (v != values.end() && ReadsAsPicture(v->second)) {
                m_trace << "   value of " << id << " in " << field << " emptied\n";
                v->second.clear();
            }
        }
    }
    // A field that stops being an image field: the model no longer knows
    // what its pictures and values become.
    void LosePictures(int form, int field) {
        // Marking the field unsure also stops both checks from comparing its value text, because
        // the type the field ends up with decides what that text becomes.
        for (auto& [id, item] : m_model.items) {
            if (item.form == form && item.pictures.count(field) != 0) {
                item.pictures[field].sure = false;
                item.unsure.insert(field);
            }
        }
    }
    // The choices just stored: a radio field's values held in the clear that
    // are no longer a choice are emptied.
    void FitToChoices(int form, FieldModel& f) {
        f.linesShow = 0;
        if (f.type != Field::TYPE_RADIO) {
            return;
        }
        const std::set<int> locked = LockedItems();
        for (auto& [id, item] : m_model.items) {
            const auto v = item.values.find(f.id);
            if (item.form != form || locked.count(id) != 0 || item.unsure.count(f.id) != 0 ||
                v == item.values.end() || v->second.isEmpty() || f.choices.contains(v->second)) {
                continue;
            }
            m_trace << "   value of " << id << " in " << f.id << " is no choice\n";
            v->second.clear();
        }
    }
    // A small picture of its own, written into the test's folder.
    Picture MakePicture(int n) {
        QImage img(2 + n % 7, 1 + n % 5, QImage::Format_RGB32);
        img.fill(QColor::fromRgb(QRgb(0x10000u * unsigned(n % 251) + 0x100u * unsigned(n % 7) + 99u)));
        const QString name = QStringLiteral("pic%1.png").arg(n);
        const QString path = TempPath(name);
        EXPECT_TRUE(img.save(path, "PNG"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        m_picturePath = path;
        return Picture{file.readAll(), name, true};
    }
    // Copies getSize() bytes from the buffer into a QByteArray so they can be compared with
    // Picture::bytes.
    static QByteArray Bytes(const DLBuffer& data) {
        return QByteArray(reinterpret_cast<const char*>(data.getData()), data.getSize());
    }
    // A picture the model is sure of reads back through its field.
    void ExpectPicture(Item* item, int field, const Picture& picture, const char* where) {
        int code = -1;
        const QByteArray bytes = Bytes(item->getFieldFileData(field, &code));
        EXPECT_EQ(code, 0) << "picture of item " << item->getId() << ", field " << field << where << Trace();
        EXPECT_TRUE(bytes == picture.bytes)
            << "picture of item " << item->getId() << ", field " << field << where << Trace();
    }

    // Only model items that the program still holds and reports as LOCK_LOCKED are counted. An
    // item missing from the program counts as not locked.
    std::set<int> LockedItems() {
        std::set<int> locked;
        for (const auto& [id, item] : m_model.items) {
            if (Lib().findItem(id) != nullptr && Lib().findItem(id)->getLockState() == Item::LOCK_LOCKED) {
                locked.insert(id);
            }
        }
        return locked;
    }
    // Items deciphered since `lockedBefore` was taken: their image fields'
    // values are fitted as they come out of the cipher text.
    void FitUnlocked(const std::set<int>& lockedBefore) {
        const std::set<int> lockedNow = LockedItems();
        for (const int id : lockedBefore) {
            if (lockedNow.count(id) != 0 || m_model.items.count(id) == 0) {
                continue;
            }
            for (const FieldModel& f : m_model.forms[m_model.items[id].form].fields) {
                if (f.type == Field::TYPE_IMAGE) {
                    FitToImage(f.id, {id});
                }
            }
        }
    }

    // The archive's password prompt, answered with the password or Cancel.
    CModalRunner::Script Prompt(bool give) {
        return PasswordPrompt(give ? kPassword : QString(), [this] { m_prompted = true; });
    }
    // Runs a step that may ask for the password; no message box may come.
    template <class F> void MayAsk(bool give, F&& step) {
        m_prompted = false;
        const std::set<int> locked = LockedItems();
        CModalRunner::Queue(Prompt(give));
        step();
        Flush();
        CModalRunner::Reset();
        for (const auto& box : CMessageBox::Log()) {
            ADD_FAILURE() << "a message box: " << box.text.toStdString() << Trace();
        }
        CMessageBox::Reset();
        FitUnlocked(locked);
        m_trace << "   " << (m_prompted ? "asked, " : "") << (Lib().hasLockedItems() ? "locked" : "unlocked")
                << "\n";
    }

    // ----------------------------------------------------------- forms manager

    static int RowOf(QTreeWidget* list, int id) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == id) {
                return i;
            }
        }
        return -1;
    }
    // The text, or nullptr, goes on to EndLabelEdit. Flush then runs the queued events, so the
    // dialog's ids and names are current when the caller reads them.
    static void EndEdit(CLabelEditList* labels, const QString* text) {
        EndLabelEdit(labels, text);
        Flush();
    }

    // One operation of the open dialog on a form picked at random.
    void Operate(CFormManagerDlg* dlg, std::mt19937& random, int step, int op) {
        // random() % n yields a value from 0 to n - 1; every pick here and in the other steps
        // draws from the same seeded generator, so a seed replays the same walk.
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        std::vector<int> formIds;
        for (const auto& entry : m_model.forms) {
            formIds.push_back(entry.first);
        }
        const int form = formIds[size_t(pick(int(formIds.size())))];
        QTreeWidget* forms = dlg->FormsList();
        const int formRow = RowOf(forms, form);
        // An ASSERT here returns only from Operate. FormsManagerStep's loop stops on the fatal
        // failure it leaves.
        ASSERT_GE(formRow, 0) << form << Trace();
        forms->setCurrentItem(forms->topLevelItem(formRow));
        // Processing events lets the dialog's selection handler update m_nCurFormId before it is
        // checked.
        QCoreApplication::processEvents();
        ASSERT_EQ(dlg->m_nCurFormId, form) << Trace();
        FormModel& fm = m_model.forms[form];
        std::vector<FieldModel>& fields = fm.fields;
        int row = -1;
        if (!fields.empty()) {
            row = pick(int(fields.size()));
            QTreeWidget* list = dlg->FieldsList();
            list->setCurrentItem(list->topLevelItem(row));
            QCoreApplication::processEvents();
            ASSERT_EQ(dlg->m_nCurFieldId, fields[size_t(row)].id) << Trace();
        }
        // Unique within a walk, for example "W7-2" for operation 2 of step 7. It serves as a
        // field, form or choice name.
        const QString name = QStringLiteral("W%1-%2").arg(step).arg(op);
        const int what = pick(12);
        if (what == 0 || (row < 0 && what != 8)) { // a form without fields gets one
            // Half the time the dialog's proposed name is kept, and the model then takes it from
            // m_strNewName.
            const bool proposed = pick(2) == 0;
            m_trace << "   add a field to " << form << " below row " << row << "\n";
            dlg->OnAddField();
            EndEdit(dlg->FieldLabels(), proposed ? nullptr : &name);
            const int id = dlg->m_nCurFieldId;
            ASSERT_TRUE(Lib().findForm(form)->hasField(id)) << Trace();
            // The new field goes right after the selected row; with no fields, row is -1 and it
            // goes first. Its linesShow is read from the program, so the model copies whatever
            // default the program gives.
            fields.insert(fields.begin() + (row + 1),
                          FieldModel{id,
                                     proposed ? dlg->m_strNewName : name,
                                     Field::TYPE_TEXT,
                                     {},
                                     Lib().findForm(form)->findField(id)->getLinesShowRaw()});
        } else if (what < 3) {
            // Deleting asks first; a form that locked items use asks for
            // the password before that.
            const int id = fields[size_t(row)].id;
            // The warning is accepted with a chance of 3 in 4, the password given with 3 in 4, and
            // the deletion confirmed with 2 in 3.
            const bool warnYes = pick(4) != 0, give = pick(4) != 0, yes = pick(3) != 0;
            m_trace << "   delete field " << id << " of " << form << (yes ? "" : " (no)") << "\n";
            m_prompted = false;
            CMessageBox::Reset();
            CModalRunner::Queue(Prompt(give));
            // A warning is expected when the form is used by locked items, the program holds no
            // password, and locked items exist. Its answer is queued before the confirmation's,
            // because it comes first.
            const bool warned = [&] {
                DLStatistics stats;
                Lib().findForm(form)->getStatistics(&stats);
                return stats.lockedUses > 0 && !Lib().hasPassword() && Lib().hasLockedItems();
            }();
            if (warned) {
                CMessageBox::QueueAnswer(warnYes ? IDYES : IDNO);
            }
            CMessageBox::QueueAnswer(yes ? IDYES : IDNO);
            const std::set<int> locked = LockedItems();
            dlg->OnDeleteField();
            QCoreApplication::processEvents();
            FitUnlocked(locked);
            // The confirmation appears when there is no warning, or when the warning is accepted
            // and the password given. For example, a warned delete with the prompt cancelled logs
            // one box and keeps the field.
            const bool asked = !warned || (warnYes && give);
            EXPECT_EQ(m_prompted, warned && warnYes) << Trace();
            // The prompt script is used only when the warning was accepted; otherwise it is still
            // queued.
            EXPECT_EQ(CModalRunner::PendingScripts(), warned && warnYes ? 0 : 1) << Trace();
            CModalRunner::Reset();
            const bool deleted = !Lib().findForm(form)->hasField(id);
            EXPECT_EQ(deleted, asked && yes) << Trace();
            // One box for the warning, if any, plus one for the confirmation.
            EXPECT_EQ(CMessageBox::Log().size(), size_t(warned) + size_t(asked)) << Trace();
            CMessageBox::Reset();
            // The deleted field's values stay in the items' maps but are never checked again,
            // because the checks walk only the form's current fields.
            if (deleted) {
                fields.erase(fields.begin() + row);
                m_model.deletedFields.insert(id);
                for (auto& [itemId, item] : m_model.items) {
                    item.pictures.erase(id);
                    item.unsure.erase(id);
                }
            }
        } else if (what < 4) {
            m_trace << "   rename field " << fields[size_t(row)].id << " to " << name.toStdString() << "\n";
            dlg->FieldLabels()->StartEdit(row);
            EndEdit(dlg->FieldLabels(), &name);
            fields[size_t(row)].name = name;
        } else if (what < 6) {
            // Indexed by type - 1, so the command at each place must yield the type numbered one
            // above its index.
            static const int commands[6] = {
                CFormManagerDlg::ID_TYPE_TEXTBOX,  CFormManagerDlg::ID_TYPE_PASSWORD,
                CFormManagerDlg::ID_TYPE_CHECKBOX, CFormManagerDlg::ID_TYPE_COMBOBOX,
                CFormManagerDlg::ID_TYPE_IMAGE,    CFormManagerDlg::ID_TYPE_RADIOBUTTON};
            const int type = 1 + pick(6);
            FieldModel& f = fields[size_t(row)];
            m_trace << "   type of field " << f.id << " from " << f.type << " to " << type << "\n";
            dlg->OnMenuCommand(commands[type - 1]);
            EXPECT_EQ(Lib().findForm(form)->findField(f.id)->getType(), type) << Trace();
            if (type == Field::TYPE_IMAGE && f.type != Field::TYPE_IMAGE) {
                // Values held in the clear are fitted now, a locked item's when
                // it is deciphered.
                const std::set<int> locked = LockedItems();
                std::set<int> plain;
                for (const auto& [id, item] : m_model.items) {
                    if (item.form == form && locked.count(id) == 0) {
                        plain.insert(id);
                    }
                }
                FitToImage(f.id, plain);
            }
            if (type != Field::TYPE_IMAGE && f.type == Field::TYPE_IMAGE) {
                LosePictures(form, f.id);
            }
            // Set only after both branches, because they compare the new type with the old one.
            f.type = type;
        } else if (what < 8) {
            // A move past either end leaves the model unchanged. For example, row 0 moved up gives
            // other = -1, so nothing is swapped.
            const bool up = pick(2) == 0;
            const int other = row + (up ? -1 : 1);
            m_trace << "   move field " << fields[size_t(row)].id << (up ? " up" : " down") << "\n";
            if (up) {
                dlg->OnFieldUp();
            } else {
                dlg->OnFieldDown();
            }
            if (other >= 0 && other < int(fields.size())) {
                std::swap(fields[size_t(row)], fields[size_t(other)]);
            }
        } else if (what < 9) {
            // 0 adds a form, 1 renames the picked form, and 2 deletes it.
            const int kind = pick(3);
            if (kind == 0) {
                const bool proposed = pick(2) == 0;
                m_trace << "   add a form\n";
                dlg->OnAddForm();
                EndEdit(dlg->FormLabels(), proposed ? nullptr : &name);
                const int id = dlg->m_nCurFormId;
                ASSERT_NE(Lib().findForm(id), nullptr) << Trace();
                // The new form has no fields, so the next operation that picks it adds one.
                m_model.forms[id] = FormModel{proposed ? dlg->m_strNewName : name, {}};
            } else if (kind == 1) {
                m_trace << "   rename form " << form << " to " << name.toStdString() << "\n";
                dlg->FormLabels()->StartEdit(formRow);
                EndEdit(dlg->FormLabels(), &name);
                fm.name = name;
            } else {
                // Here the deletion is confirmed with a chance of 1 in 2.
                const bool warnYes = pick(4) != 0, give = pick(4) != 0, yes = pick(2) != 0;
                m_trace << "   delete form " << form << (yes ? "" : " (no)") << "\n";
                m_prompted = false;
                CMessageBox::Reset();
                DLStatistics stats;
                Lib().findForm(form)->getStatistics(&stats);
                const bool warned = stats.lockedUses > 0 && !Lib().hasPassword() && Lib().hasLockedItems();
                if (warned) {
                    CMessageBox::QueueAnswer(warnYes ? IDYES : IDNO);
                }
                CMessageBox::QueueAnswer(yes ? IDYES : IDNO);
                // Queued always; any answers left unused are cleared at the next Reset.
                CMessageBox::QueueAnswer(IDOK); // the refusal of the last form
                CModalRunner::Queue(Prompt(give));
                const std::set<int> locked = LockedItems();
                dlg->OnDeleteForm();
                QCoreApplication::processEvents();
                FitUnlocked(locked);
                CModalRunner::Reset();
                const bool asked = !warned || (warnYes && give);
                // The form counts as deleted only when it was asked about, confirmed, and not the
                // last form of the model.
                const bool deleted = Lib().getFormCount() == 0 || Lib().findForm(form) == nullptr;
                EXPECT_EQ(deleted, asked && yes && m_model.forms.size() > 1) << Trace();
                CMessageBox::Reset();
                if (deleted) {
                    // Its items stay in the model until OK. FormsManagerStep drops them then, and
                    // a Cancel restores both the form and the items.
                    m_model.forms.erase(form);
                    m_deletedForms.insert(form);
                }
            }
        } else if (what >= 10 && (fields[size_t(row)].type == Field::TYPE_RADIO ||
                                  fields[size_t(row)].type == Field::TYPE_COMBOBOX)) {
            EditChoices(dlg, random, fields[size_t(row)], form, name);
        } else if (what >= 10 && (fields[size_t(row)].type == Field::TYPE_TEXT ||
                                  fields[size_t(row)].type == Field::TYPE_PASSWORD)) {
            // For a text or password field the property panel is expected to be the text-lines
            // panel.
            auto* lines = dynamic_cast<CTextLinesDlg*>(dlg->m_pPropertyPanel);
            ASSERT_NE(lines, nullptr) << Trace();
            FieldModel& f = fields[size_t(row)];
            // The count goes up with a chance of 2 in 3.
            const bool up = pick(3) != 0;
            m_trace << "   text lines of field " << f.id << (up ? " up" : " down") << "\n";
            const int shown = lines->Spin()->value();
            if (up) {
                lines->Spin()->stepUp();
            } else {
                lines->Spin()->stepDown();
            }
            // A step past either end changes nothing (a field of 0 lines shows 1).
            if (lines->Spin()->value() != shown) {
                f.linesShow = lines->Spin()->value();
            }
            // The program must hold the raw count the model now expects, whether the spin changed
            // or not.
            EXPECT_EQ(Lib().findForm(form)->findField(f.id)->getLinesShowRaw(), f.linesShow) << Trace();
        } else {
            // Nothing is named, so the model keeps the field as it was.
            m_trace << "   field " << fields[size_t(row)].id << " renamed and cancelled\n";
            dlg->FieldLabels()->StartEdit(row);
            EndEdit(dlg->FieldLabels(), nullptr);
        }
    }

    // One change in the choices panel of the current field: a choice added
    // (its proposed text or a new one), renamed, deleted (or not) or moved.
    void EditChoices(CFormManagerDlg* dlg, std::mt19937& random, FieldModel& f, int form,
                     const QString& name) {
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        // The choices panel of the field selected in Operate; its rows must match the model's
        // choices before any change.
        auto* panel = dynamic_cast<CFieldValuesDlg*>(dlg->m_pPropertyPanel);
        ASSERT_NE(panel, nullptr) << Trace();
        QTreeWidget* list = panel->List();
        const int count = list->topLevelItemCount();
        ASSERT_EQ(count, int(f.choices.size())) << Trace();
        // An empty list can only be added to, so kind and row are drawn only when there are
        // choices.
        const int kind = count == 0 ? 0 : pick(4);
        const int row = count == 0 ? -1 : pick(count);
        if (row >= 0) {
            list->setCurrentItem(list->topLevelItem(row));
            QCoreApplication::processEvents();
        }
        // For example "W7-2c": the name of the operation with "c" appended.
        const QString text = name + QStringLiteral("c");
        // Stays true when the program stores a new list, so FitToChoices runs. It becomes false
        // for a declined delete or a move past either end.
        bool stored = true;
        if (kind == 0) {
            const bool proposed = pick(2) == 0;
            m_trace << "   add a choice to field " << f.id << "\n";
            panel->OnAdd();
            EndEdit(panel->Labels(), proposed ? nullptr : &text);
        } else if (kind == 1) {
            m_trace << "   rename choice " << f.choices[row].toStdString() << " of field " << f.id << "\n";
            panel->Labels()->StartEdit(row);
            EndEdit(panel->Labels(), &text);
        } else if (kind == 2) {
            // The deletion is confirmed with a chance of 2 in 3, and exactly one box must come.
            stored = pick(3) != 0;
            m_trace << "   delete choice " << f.choices[row].toStdString() << " of field " << f.id
                    << (stored ? "" : " (no)") << "\n";
            CMessageBox::QueueAnswer(stored ? IDYES : IDNO);
            panel->OnDelete();
            EXPECT_EQ(CMessageBox::Log().size(), 1u) << Trace();
            CMessageBox::Reset();
        } else {
            const bool up = pick(2) == 0;
            // The move is possible only away from the ends. With 2 choices, row 1 moved down gives
            // 2 < 2, so nothing is clicked.
            stored = up ? row > 0 : row + 1 < count;
            m_trace << "   move choice " << f.choices[row].toStdString() << (up ? " up" : " down") << "\n";
            if (stored) {
                if (up) {
                    panel->OnUp();
                } else {
                    panel->OnDown();
                }
            }
        }
        QStringList shown;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            shown << list->topLevelItem(i)->text(0);
        }
        // The model takes the panel's list as it stands, and the program's stored list must then
        // equal it.
        f.choices = shown;
        QStringList inProgram;
        for (const DLString& choice : Lib().findForm(form)->findField(f.id)->getPredefinedValues()) {
            inProgram << CStrConv::ToQ(choice);
        }
        EXPECT_EQ(inProgram, f.choices) << Trace();
        if (stored) {
            FitToChoices(form, f);
        }
    }

    void FormsManagerStep(std::mt19937& random, int step) {
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        // The whole model and the deleted forms are kept, so a Cancel can restore them after the
        // dialog has changed the model.
        const Model before = m_model;
        const std::set<int> deletedBefore = m_deletedForms;
        // One to three operations per dialog; it ends with OK with a chance of 2 in 3.
        const int ops = 1 + pick(3);
        const bool ok = pick(3) != 0;
        m_trace << step << ": forms manager, " << ops << " operations, " << (ok ? "OK" : "Cancel") << "\n";
        bool ran = false;
        // The script runs when the command opens its modal dialog. Its return value, the dialog's
        // result, ends the dialog.
        CModalRunner::Queue([&](QDialog* d) {
            ran = true;
            auto* dlg = dynamic_cast<CFormManagerDlg*>(d);
            if (dlg == nullptr) {
                ADD_FAILURE() << "not the forms manager" << Trace();
                return int(IDCANCEL);
            }
            // A fatal failure in Operate ends the loop, but the dialog is still closed.
            for (int op = 0; op < ops && !testing::Test::HasFatalFailure(); ++op) {
                Operate(dlg, random, step, op);
            }
            if (ok) {
                dlg->OnOK();
            } else {
                dlg->OnCancel();
            }
            return d->result();
        });
        Frame().RunCommand(ID_MENU_TOOLS_FORMMANAGER);
        Flush();
        CModalRunner::Reset();
        CMessageBox::Reset();
        // Fails when the command never opened a dialog for the script.
        ASSERT_TRUE(ran) << Trace();
        if (!ok) {
            m_model = before;
            m_deletedForms = deletedBefore;
            // Items deciphered in the dialog keep what the cancelled types left them.
            return;
        }
        // Items of forms deleted under OK leave the model, since the program's item count must
        // then match it.
        for (auto it = m_model.items.begin(); it != m_model.items.end();) {
            if (m_model.forms.count(it->second.form) == 0) {
                m_trace << "   item " << it->first << " went with its form\n";
                it = m_model.items.erase(it);
            } else {
                ++it;
            }
        }
        EXPECT_EQ(Lib().getItemCount(), int(m_model.items.size())) << Trace();
    }

    // Cancel leaves every form, field and value as it was.
    void CheckInProgram() {
        ASSERT_EQ(Lib().getFormCount(), int(m_model.forms.size())) << Trace();
        for (const auto& [id, fm] : m_model.forms) {
            const Form* form = Lib().findForm(id);
            ASSERT_NE(form, nullptr) << id << Trace();
            ASSERT_EQ(form->getFieldCount(), int(fm.fields.size())) << id << Trace();
            for (size_t i = 0; i < fm.fields.size(); ++i) {
                const Field* field = form->getFieldAt(int(i));
                EXPECT_EQ(field->getId(), fm.fields[i].id) << Trace();
                EXPECT_EQ(field->getType(), fm.fields[i].type) << Trace();
                EXPECT_EQ(Choices(*field), fm.fields[i].choices) << "field " << field->getId() << Trace();
                EXPECT_EQ(field->getLinesShowRaw(), fm.fields[i].linesShow)
                    << "field " << field->getId() << Trace();
            }
        }
        for (const auto& [id, im] : m_model.items) {
            Item* item = Lib().findItem(id);
            ASSERT_NE(item, nullptr) << id << Trace();
            if (item->getLockState() == Item::LOCK_LOCKED) {
                continue;
            }
            for (const FieldModel& f : m_model.forms[im.form].fields) {
                if (im.unsure.count(f.id) != 0) {
                    continue;
                }
                const auto v = im.values.find(f.id);
                // A field missing from the values map is expected to be empty.
                const QString want = v != im.values.end() ? v->second : QString();
                EXPECT_EQ(CStrConv::ToQ(item->getFieldText(f.id)), want)
                    << "item " << id << ", field " << f.id << " in the program" << Trace();
                const auto p = im.pictures.find(f.id);
                if (p != im.pictures.end() && p->second.sure) {
                    ExpectPicture(item, f.id, p->second, " in the program");
                }
            }
        }
    }

    // The program's stored choices, in their order.
    static QStringList Choices(const Field& field) {
        QStringList list;
        for (const DLString& choice : field.getPredefinedValues()) {
            list << CStrConv::ToQ(choice);
        }
        return list;
    }

    // ------------------------------------------------------------------- saves

    void CheckFile() {
        // Adds the steps to every failure in this check.
        SCOPED_TRACE(Trace());
        DataLib saved;
        ASSERT_EQ(saved.open(CStrConv::ToDL(m_path)), 0);
        ASSERT_EQ(saved.getFormCount(), int(m_model.forms.size()));
        for (const auto& [id, fm] : m_model.forms) {
            const Form* form = saved.findForm(id);
            ASSERT_NE(form, nullptr) << "form " << id;
            EXPECT_EQ(CStrConv::ToQ(form->getName()), fm.name) << "form " << id;
            ASSERT_EQ(form->getFieldCount(), int(fm.fields.size())) << "form " << id;
            for (size_t i = 0; i < fm.fields.size(); ++i) {
                const Field* f = form->getFieldAt(int(i));
                EXPECT_EQ(f->getId(), fm.fields[i].id) << "form " << id << ", place " << i;
                EXPECT_EQ(CStrConv::ToQ(f->getName()), fm.fields[i].name) << "field " << f->getId();
                EXPECT_EQ(f->getType(), fm.fields[i].type) << "field " << f->getId();
                if (f->getType() == Field::TYPE_RADIO || f->getType() == Field::TYPE_COMBOBOX) {
                    EXPECT_EQ(Choices(*f), fm.fields[i].choices) << "field " << f->getId();
                }
                if (f->getType() == Field::TYPE_TEXT || f->getType() == Field::TYPE_PASSWORD) {
                    EXPECT_EQ(f->getLinesShow(), fm.fields[i].linesShow) << "field " << f->getId();
                }
            }
        }
        EXPECT_EQ(saved.getItemCount(), int(m_model.items.size()));
        // The saved data as XML text, in which protected items must hold no value in the clear.
        const std::string xml = DataXmlOf(m_path);
        ASSERT_FALSE(xml.empty());
        for (const auto& [id, im] : m_model.items) {
            Item* item = saved.findItem(id);
            ASSERT_NE(item, nullptr) << id;
            if (!IsProtected(id)) {
                continue;
            }
            // A protected item must be saved locked.
            EXPECT_EQ(item->getLockState(), Item::LOCK_LOCKED) << id;
            const std::string tag = "<item id=\"" + std::to_string(id) + "\"";
            // The element runs from the item's tag to the next "</item>". With no closing tag,
            // substr runs to the end of the text.
            const size_t begin = xml.find(tag), end = xml.find("</item>", begin);
            ASSERT_NE(begin, std::string::npos) << id;
            const std::string element = xml.substr(begin, end - begin);
            // Every value the item ever held, those of deleted fields too.
            for (const QString& value : m_everHeld[id]) {
                // Only the text before the first '\r' is searched. For example, notes reading
                // "Fw-12-Notes-\r\nline two" are searched for as "Fw-12-Notes-".
                EXPECT_EQ(element.find(value.section(QLatin1Char('\r'), 0, 0).toStdString()),
                          std::string::npos)
                    << "a value of protected item " << id << " is in the clear";
            }
        }
        // After unlock and decryptItems, every item can be read, including the protected ones.
        ASSERT_EQ(saved.unlock(CStrConv::ToDL(kPassword)), 0);
        ASSERT_EQ(saved.decryptItems(), 0);
        for (const auto& [id, im] : m_model.items) {
            Item* item = saved.findItem(id);
            EXPECT_EQ(item->getFormId(), im.form) << id;
            for (const FieldModel& f : m_model.forms[im.form].fields) {
                if (im.unsure.count(f.id) != 0) {
                    continue;
                }
                const auto v = im.values.find(f.id);
                QString want = v != im.values.end() ? v->second : QString();
                if (f.type == Field::TYPE_IMAGE && ReadsAsPicture(want)) {
                    want.clear(); // no such picture: the reading empties it
                }
                EXPECT_EQ(CStrConv::ToQ(item->getFieldText(f.id)), want)
                    << "item " << id << ", field " << f.id << " of type " << f.type;
                const auto p = im.pictures.find(f.id);
                if (p != im.pictures.end() && p->second.sure) {
                    ExpectPicture(item, f.id, p->second, " in the file");
                }
            }
            // A deleted field's value must have gone from every item, including items that were
            // locked when the field was deleted.
            for (const int field : m_model.deletedFields) {
                EXPECT_EQ(item->findFieldValue(field), nullptr)
                    << "item " << id << ", deleted field " << field;
            }
        }
        // A picture whose item or field went is not kept, unless the save
        // could not read its locked item.
        for (int i = 0; i < saved.getFileCount(); ++i) {
            const File* file = saved.getFileAt(i);
            if (file->type != File::TYPE_PICTURE) {
                continue;
            }
            const auto item = m_model.items.find(file->itemID);
            if (item != m_model.items.end() && item->second.pictures.count(file->itemFieldID) != 0) {
                continue;
            }
            EXPECT_TRUE(!m_keyHeldAtSave && m_protectedItems.count(file->itemID) != 0)
                << "picture " << file->getId() << " of item " << file->itemID << ", field "
                << file->itemFieldID << " left over";
        }
        saved.clear();
    }

    // ------------------------------------------------------------------- walk

    // The Save command, which writes a new file only when something changed.
    void Save() {
        const auto fileId = [this] {
            struct stat st {};
            return ::stat(QFile::encodeName(m_path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        const ino_t before = fileId();
        MayAsk(true, [&] { Frame().RunCommand(ID_MENU_FILE_SAVE); });
        if (fileId() != before) {
            m_keyHeldAtSave = Lib().hasPassword();
        }
    }

    // Returns the current item's id only while the item view has its edit dialog open on an item;
    // otherwise it returns 0.
    int EditedItem() {
        CViewItem* view = Doc().m_pViewItem;
        if (view == nullptr || view->EditDlg() == nullptr || Doc().m_nCurrentType != kObjItem) {
            return 0;
        }
        return Doc().m_nCurrentId;
    }

    // Out of 20, a step is a forms manager step with 8 chances, an item edit with 6, lock or
    // unlock with 3, and a save with 3. The password is given with 3 chances in 4. The walk stops
    // at the first failure, and it ends with a save that is checked.
    void Walk(unsigned seed, int steps) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        for (int step = 1; step <= steps && !HasFailure(); ++step) {
            std::vector<int> items;
            for (const auto& entry : m_model.items) {
                items.push_back(entry.first);
            }
            const int what = pick(20);
            const bool give = pick(4) != 0;
            if (what < 8) {
                FormsManagerStep(random, step);
                if (HasFatalFailure()) {
                    return;
                }
                CheckInProgram();
            } else if (what < 14) {
                // A step with no items to pick does nothing but still uses its number.
                if (items.empty()) {
                    continue;
                }
                const int item = items[size_t(pick(int(items.size())))];
                m_trace << step << ": show " << item << " to edit it" << (give ? "" : " (cancel)") << "\n";
                MayAsk(give, [&] { Select(item); });
                // If showing the item did not open its editor and the item is not locked, the Edit
                // Item command is tried.
                if (EditedItem() == 0 && !CViewItem::IsItemLocked(item)) {
                    MayAsk(give, [&] { Frame().RunCommand(ID_MENU_EDIT_EDITITEM); });
                }
                // The item may not be in edit, for example when its prompt was cancelled; the step
                // then ends.
                if (EditedItem() != item) {
                    continue;
                }
                // A field of the item's form that takes a value from the user.
                std::vector<FieldModel> editable;
                // Checkboxes, and radio or combobox fields with no choices, take nothing the user
                // can set here.
                for (const FieldModel& f : m_model.forms[m_model.items[item].form].fields) {
                    if (f.type != Field::TYPE_CHECKBOX &&
                        (f.choices.size() > 0 ||
                         (f.type != Field::TYPE_RADIO && f.type != Field::TYPE_COMBOBOX))) {
                        editable.push_back(f);
                    }
                }
                if (editable.empty()) {
                    continue;
                }
                const FieldModel& f = editable[size_t(pick(int(editable.size())))];
                const int field = f.id;
                ItemModel& im = m_model.items[item];
                std::vector<const CItemFieldsEditDlg::RowControls*> rows;
                for (const auto& c : Doc().m_pViewItem->EditDlg()->Controls()) {
                    if (c.fieldId == field) {
                        rows.push_back(&c);
                    }
                }
                if (rows.empty()) {
                    ADD_FAILURE() << "field " << field << " has no control" << Trace();
                    return;
                }
                // The model knows the field's value again once the user sets it.
                im.unsure.erase(field);
                if (f.type == Field::TYPE_IMAGE) {
                    CImageFieldBar* bar = rows.front()->bar;
                    ASSERT_NE(bar, nullptr) << Trace();
                    // A picture is deleted only when the field still shows that picture's name,
                    // and then with a chance of 1 in 3.
                    if (im.pictures.count(field) != 0 && im.values[field] == im.pictures[field].name &&
                        pick(3) == 0) {
                        m_trace << step << ": delete the picture of field " << field << "\n";
                        // Confirms the deletion.
                        CMessageBox::QueueAnswer(IDYES);
                        bar->OnDelete();
                        CMessageBox::Reset();
                        im.pictures.erase(field);
                        im.values[field].clear();
                    } else {
                        // For example, seed 2 at step 7 gives picture 2007, named "pic2007.png".
                        const Picture picture = MakePicture(int(seed) * 1000 + step);
                        m_trace << step << ": attach " << picture.name.toStdString() << " to field " << field
                                << "\n";
                        // The file dialog opened by OnAdd is answered with the new picture's path.
                        CFileDialogSeam::QueueAnswer(m_picturePath);
                        bar->OnAdd();
                        CFileDialogSeam::Reset();
                        im.pictures[field] = picture;
                        im.values[field] = picture.name;
                        // The picture's field shows it on its own lines.
                        for (FieldModel& fm : m_model.forms[im.form].fields) {
                            if (fm.id == field) {
                                fm.linesShow = 0;
                            }
                        }
                    }
                    continue;
                }
                if (f.type == Field::TYPE_RADIO || f.type == Field::TYPE_COMBOBOX) {
                    // A combobox has one control row, and a radio field one row per choice; so the
                    // choice picks an index in the combobox, or the row whose button is clicked.
                    const int choice = pick(int(f.choices.size()));
                    m_trace << step << ": choose " << f.choices[choice].toStdString() << " in field " << field
                            << "\n";
                    if (auto* combo = qobject_cast<QComboBox*>(rows.front()->value)) {
                        combo->setCurrentIndex(choice);
                    } else if (auto* radio = qobject_cast<QRadioButton*>(rows[size_t(choice)]->value)) {
                        radio->click();
                    } else {
                        ADD_FAILURE() << "field " << field << " has no control of choices" << Trace();
                        return;
                    }
                    im.values[field] = f.choices[choice];
                    continue;
                }
                QWidget* control = rows.front()->value;
                // Pins are numbers: a text that the image type would not keep.
                QString typed = pick(2) == 0 ? QStringLiteral("%1%2%3").arg(seed).arg(step).arg(item % 1000)
                                             : QStringLiteral("Fw-%1-%2-").arg(seed).arg(step);
                m_trace << step << ": type " << typed.toStdString() << " into field " << field << "\n";
                if (!TypeInto(control, typed)) {
                    ADD_FAILURE() << "field " << field << " has no text control" << Trace();
                    return;
                }
                im.values[field] = typed;
                // Recorded so that CheckFile searches a protected item's saved text for it.
                m_everHeld[item].push_back(typed);
            } else if (what < 17) {
                m_trace << step << ": lock or unlock" << (give ? "" : " (cancel)") << "\n";
                // The command either locks or unlocks; MayAsk fits the values of items it
                // deciphers.
                MayAsk(give, [&] { Frame().RunCommand(ID_MENU_VIEW_LOCKUNLOCKARCHIVE); });
            } else {
                m_trace << step << ": save\n";
                Save();
                // A save must leave the archive unmodified before the file is checked.
                ASSERT_FALSE(Lib().isModified()) << Trace();
                CheckFile();
            }
        }
        m_trace << "final save\n";
        Save();
        CheckFile();
    }

    // Two forms of a text field, a password field, notes, a radio field and
    // a picture; a plain and a protected category with two items of each
    // form, every value a marker of its own (a pin that reads as a number),
    // every picture one of its own.
    void MakeArchive() {
        m_path = TempPath(QStringLiteral("forms-walk.arch"));
        ASSERT_EQ(Lib().beginFormsEdit(), 0);
        while (Lib().getFormCount() > 0) {
            ASSERT_EQ(Lib().deleteForm(Lib().getFormAt(0)->getId()), 0);
        }
        int err = 0;
        Lib().commitFormsEdit(&err);
        m_model = {};
        m_everHeld.clear();
        m_deletedForms.clear();
        m_protectedItems.clear();
        for (const char16_t* formName : {u"Card", u"Login"}) {
            auto* form = new Form(&Lib());
            const int formId = Lib().newId(DLObject::KIND_FORM);
            form->setId(formId);
            form->setName(DLString(formName));
            ASSERT_EQ(Lib().addObject(form), 0);
            FormModel& fm = m_model.forms[formId];
            fm.name = CStrConv::ToQ(DLString(formName));
            const struct {
                const char16_t* name;
                int type, lines;
            } fields[] = {{u"Name", Field::TYPE_TEXT, 1},
                          {u"Pin", Field::TYPE_PASSWORD, 1},
                          {u"Notes", Field::TYPE_TEXT, 3},
                          {u"Kind", Field::TYPE_RADIO, 0},
                          {u"Photo", Field::TYPE_IMAGE, 0}};
            for (const auto& f : fields) {
                auto* field = new Field(&Lib());
                const int id = Lib().newId(DLObject::KIND_FIELD);
                field->setId(id);
                field->setName(DLString(f.name));
                field->setType(f.type);
                // At least one line for editing; lines shown are taken from the table, 0 for the
                // radio and image fields.
                field->setLinesEdit(std::max(f.lines, 1));
                field->setLinesShow(f.lines);
                QStringList choices;
                if (f.type == Field::TYPE_RADIO) {
                    choices = {QStringLiteral("Gold"), QStringLiteral("Silver")};
                    for (const QString& choice : choices) {
                        ASSERT_EQ(field->addPredefinedValue(CStrConv::ToDL(choice)), 0);
                    }
                }
                ASSERT_EQ(form->addField(field), 0);
                fm.fields.push_back({id, CStrConv::ToQ(DLString(f.name)), f.type, choices, f.lines});
            }
        }
        const int plain = TestRecords::AddCategory(Lib(), u"Plain", 0, m_model.forms.begin()->first);
        m_safe = TestRecords::AddCategory(Lib(), u"Safe", 0, m_model.forms.begin()->first, 1);
        for (const int category : {plain, m_safe}) {
            for (const auto& [formId, fm] : m_model.forms) {
                for (int n = 0; n < 2; ++n) {
                    const int id = TestRecords::AddItem(Lib(), u"item", category, formId);
                    Item* item = Lib().findItem(id);
                    ItemModel& im = m_model.items[id];
                    // The item's form and category, with no values yet.
                    im = {formId, category, {}};
                    if (category == m_safe) {
                        m_protectedItems.insert(id);
                    }
                    for (const FieldModel& f : fm.fields) {
                        if (f.type == Field::TYPE_RADIO) {
                            // The first item of each form and category gets "Gold", the second
                            // "Silver".
                            im.values[f.id] = f.choices[n];
                            ASSERT_EQ(item->setFieldValue(f.id, CStrConv::ToDL(im.values[f.id])), 0);
                            continue;
                        }
                        if (f.type == Field::TYPE_IMAGE) {
                            // Each item gets its own picture, numbered by its id, and the field
                            // shows the picture's name.
                            const Picture picture = MakePicture(id % 100000);
                            ASSERT_EQ(item->attachFieldFile(f.id, File::TYPE_PICTURE,
                                                            CStrConv::ToDL(m_picturePath)),
                                      0);
                            im.pictures[f.id] = picture;
                            im.values[f.id] = picture.name;
                            continue;
                        }
                        // For example, item 57 gets the pin "457", which reads as a number, and a
                        // name value "Fw-57-Name-".
                        QString value = f.type == Field::TYPE_PASSWORD
                                            ? QStringLiteral("4%1").arg(id)
                                            : QStringLiteral("Fw-%1-%2-").arg(id).arg(f.name);
                        if (f.name == QLatin1String("Notes")) {
                            value += QStringLiteral("\r\nline two");
                        }
                        ASSERT_EQ(item->setFieldValue(f.id, CStrConv::ToDL(value)), 0);
                        im.values[f.id] = value;
                        // Only text and password values are recorded here; the choices and picture
                        // names are not searched for in the file.
                        m_everHeld[id].push_back(value);
                    }
                }
            }
        }
        m_trace << "plain " << plain << ", safe " << m_safe << "\n";
        // Holding the password when Save As writes lets the first file check expect every item
        // readable, as m_keyHeldAtSave says.
        ASSERT_EQ(Lib().unlock(CStrConv::ToDL(kPassword)), 0);
        Refill();
        // The Save As dialog is answered with m_path.
        CFileDialogSeam::QueueAnswer(m_path);
        ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVEAS));
        CFileDialogSeam::Reset();
        ASSERT_FALSE(Lib().isModified());
        m_keyHeldAtSave = true;
        CheckFile();
    }

    // The archive file that Save writes and CheckFile reads back.
    QString m_path;
    // The id of the protected category, which IsProtected compares against.
    int m_safe = 0;
    Model m_model;
    std::map<int, std::vector<QString>> m_everHeld; // every value an item held
    // Form ids deleted in dialogs ended with OK; a Cancel restores the earlier set.
    std::set<int> m_deletedForms;
    std::set<int> m_protectedItems; // ever, also those gone with their form
    bool m_keyHeldAtSave = true;    // whether the save that wrote the file could read every item
    QString m_picturePath;          // of the last picture made
    // Cleared for each seed before the archive is built.
    std::ostringstream m_trace;
    // Set by the prompt's callback, and cleared before each step that may prompt.
    bool m_prompted = false;
};

// Three seeds are given to WalkEachSeed. The setup lambda clears the trace and builds a new
// archive, and the walk lambda runs 50 steps for the seed it is passed.
TEST_F(FormsWalkTest, FormsEditsKeepEveryValueWhereItBelongsAndNothingProtectedInTheClear) {
    WalkEachSeed(
        {1u, 2u, 3u},
        [this] {
            m_trace.str({});
            MakeArchive();
        },
        [this](unsigned seed) { Walk(seed, 50); });
}

} // namespace
