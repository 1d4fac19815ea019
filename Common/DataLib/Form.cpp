/*
 * Implements forms and their helpers. FormFields creates its vector only on the first insert, and
 * FormLookRef counts the records sharing one look and copies it before a change. Form edits its
 * ordered fields and its look through these. Each successful change calls markModified, and
 * refusals return or record an error code through fail. Attached-file ids for the sound and the
 * background image are checked and released through the owning archive.
 */
#include "Form.h"

#include "DataLib.h"

#include <algorithm>

namespace {
DLString defaultFace(const DataLib* owner) {
    // With no archive the built-in face is Arial.
    return owner ? owner->defaultFaceName : DLString(u"Arial");
}
} // namespace

FormFields::FormFields() = default;
FormFields::~FormFields() = default;

// Only the growing calls come here; readers test m_list directly so that an empty list stays one
// null pointer.
FormFields::List& FormFields::list() {
    if (!m_list)
        m_list = std::make_unique<List>();
    return *m_list;
}

void FormFields::emplace_back(Field* field) {
    list().emplace_back(field);
}

// The iterator must come from an existing list, so m_list is not null here.
FormFields::List::iterator FormFields::erase(List::iterator at) {
    return m_list->erase(at);
}

FormFields::List::iterator FormFields::insert(List::iterator at, std::unique_ptr<Field> field) {
    if (!m_list) { // no list yet: at cannot point into one
        list().push_back(std::move(field));
        return m_list->begin();
    }
    return m_list->insert(at, std::move(field));
}

FormLookRef::FormLookRef(const DLString& faceName) : m_shared(new Shared{1, {}}) {
    // Both fonts take the given face at size 12; the share count starts at 1 for this holder.
    m_shared->look.nameFont = DLFont(faceName, 12, 0xFF, 0);
    m_shared->look.valueFont = DLFont(faceName, 12, 0xFF00, 1);
}

Form::Form(DataLib* owner)
    : DLObject(owner, KIND_FORM), m_look(owner ? owner->defaultLook : FormLookRef(defaultFace(owner))) {}

Form::~Form() = default;

Field* Form::findField(int id) {
    // Id 0 returns null without recording anything. A form with no fields records the error even
    // for an id that could exist.
    if (id == 0)
        return nullptr;
    if (m_fields.empty()) {
        fail(DL_ERR_NO_FIELDS);
        return nullptr;
    }
    for (const auto& field : m_fields) {
        if (field->getId() == id)
            return field.get();
    }
    return nullptr;
}

bool Form::hasField(int id) const {
    return std::any_of(m_fields.begin(), m_fields.end(), [id](const auto& f) { return f->getId() == id; });
}

DLArray<Field*> Form::getFields() const {
    DLArray<Field*> list;
    for (const auto& field : m_fields)
        list.add(field.get());
    return list;
}

int Form::addField(Field* field) {
    // Checks run in order: owner, id, duplicates in the archive and in this form, then name. On
    // any failure the caller keeps the field.
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    if (!field || field->getId() < 1)
        return fail(DL_ERR_BAD_ID);
    if (m_owner->idExists(KIND_FIELD, field->getId()) || hasField(field->getId()))
        return fail(DL_ERR_DUPLICATE_ID);
    if (field->getName().isEmpty())
        return fail(DL_ERR_EMPTY_NAME); // it would not read back
    m_fields.emplace_back(field);
    markModified();
    return DL_OK;
}

void Form::appendField(Field* field) {
    // A null pointer is ignored, so a failed clone adds nothing.
    if (field)
        m_fields.emplace_back(field);
}

int Form::removeField(int id) {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    if (id < 1)
        return fail(DL_ERR_BAD_ID);
    auto it =
        std::find_if(m_fields.begin(), m_fields.end(), [id](const auto& f) { return f->getId() == id; });
    if (it == m_fields.end())
        return fail(DL_ERR_NOT_FOUND);
    // The unique_ptr destroys the removed field.
    m_fields.erase(it);
    markModified();
    return DL_OK;
}

int Form::moveField(int id, int direction) {
    auto it =
        std::find_if(m_fields.begin(), m_fields.end(), [id](const auto& f) { return f->getId() == id; });
    if (it == m_fields.end())
        return fail(DL_ERR_NOT_FOUND);
    const size_t index = static_cast<size_t>(it - m_fields.begin());
    size_t other;
    // At either end, or for an unknown direction, nothing moves and the call returns 0 without
    // marking the form modified.
    if (direction == MOVE_UP && index > 0)
        other = index - 1;
    else if (direction == MOVE_DOWN && index + 1 < m_fields.size())
        other = index + 1;
    else
        return DL_OK;
    std::swap(m_fields[index], m_fields[other]);
    markModified();
    return DL_OK;
}

int Form::moveFieldTo(int id, int index) {
    auto it =
        std::find_if(m_fields.begin(), m_fields.end(), [id](const auto& f) { return f->getId() == id; });
    if (it == m_fields.end())
        return fail(DL_ERR_NOT_FOUND);
    const int last = static_cast<int>(m_fields.size()) - 1;
    // The id was found, so the list is not empty and last is at least 0. Out-of-range targets
    // clamp to the first or last slot.
    index = std::clamp(index, 0, last);
    // The anchor is kept as a pointer because erasing shifts indexes. Example with A B C D: moving
    // D to index 1 anchors on B, removes D and inserts it before B, giving A D B C.
    Field* anchor = m_fields[static_cast<size_t>(index)].get();
    if (anchor != it->get()) {
        std::unique_ptr<Field> moved = std::move(*it);
        m_fields.erase(it);
        auto at = std::find_if(m_fields.begin(), m_fields.end(),
                               [anchor](const auto& f) { return f.get() == anchor; });
        m_fields.insert(at, std::move(moved));
    }
    markModified();
    return DL_OK;
}

int Form::getSound() {
    if (!m_owner) {
        fail(DL_ERR_NO_OWNER);
        return 0;
    }
    const int sound = getSoundId();
    // A stored id whose record the archive cannot find reads as 0.
    return m_owner->lookupFile(sound) ? sound : 0;
}

int Form::setSound(int id) {
    // set returns early when the value is equal, and copies the look first when other records
    // share it.
    m_look.set(&FormLook::sound, id);
    markModified();
    return DL_OK;
}

DLString Form::getSoundName(int* code) {
    const File* file = m_owner ? m_owner->lookupFile(getSoundId()) : nullptr;
    // code may be null; the name is empty when no record is found.
    if (code)
        *code = file ? DL_OK : DL_ERR_NOT_FOUND;
    return file ? file->getName() : DLString();
}

int Form::releaseFile(int fileId) {
    // Expects an owner, so every caller checks m_owner first. When the record is still used
    // elsewhere it stays and the result is 0; in every other case markFileDeleted gives the code.
    if (m_owner->lookupFile(fileId) && m_owner->isFileReferenced(fileId, this))
        return DL_OK;
    return m_owner->markFileDeleted(fileId);
}

int Form::removeSound() {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    const int code = releaseFile(getSoundId());
    // The id is cleared even when releasing the record returned an error.
    m_look.set(&FormLook::sound, 0);
    markModified();
    return code;
}

int Form::setPlacement(int value) {
    m_look.set(&FormLook::placement, value);
    markModified();
    return DL_OK;
}

int Form::setBackgroundColor(int colorRef) {
    m_look.set(&FormLook::backgroundColor, colorRef);
    markModified();
    return DL_OK;
}

int Form::setBackgroundImage(int id) {
    m_look.set(&FormLook::backgroundImage, id);
    markModified();
    return DL_OK;
}

int Form::removeBackgroundImage() {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    const int code = releaseFile(getBackgroundImage());
    m_look.set(&FormLook::backgroundImage, 0);
    markModified();
    return code;
}

int Form::setIcon(int index) {
    m_icon = index;
    markModified();
    return DL_OK;
}

int Form::setFieldDisplay(int value) {
    m_look.set(&FormLook::fieldDisplay, value);
    markModified();
    return DL_OK;
}

int Form::setNameFont(const DLFont& font) {
    m_look.set(&FormLook::nameFont, font);
    markModified();
    return DL_OK;
}

int Form::setValueFont(const DLFont& font) {
    m_look.set(&FormLook::valueFont, font);
    markModified();
    return DL_OK;
}

int Form::getStatistics(DLStatistics* out) {
    if (!m_owner)
        return fail(DL_ERR_NO_OWNER);
    if (!out)
        return fail(DL_ERR_NULL_OUTPUT);
    int uses = 0;
    int locked = 0;
    // Each item of the archive is read, so the cost grows with the archive, not with this form.
    for (int i = 0; i < m_owner->getItemCount(); ++i) {
        const Item* item = m_owner->getItemAt(i);
        if (item->getFormId() != m_id)
            continue;
        ++uses;
        if (item->getLockState() != Item::LOCK_PLAIN)
            ++locked;
    }
    *out = DLStatistics{-1, -1, -1, uses, locked};
    return DL_OK;
}

Form* Form::clone(int* code) const {
    Form* copy = new Form(m_owner);
    copy->m_id = m_id;
    copy->m_name = m_name;
    copy->m_kind = m_kind;
    copy->m_icon = m_icon;
    // The copy shares the look until one side changes it.
    copy->m_look = m_look;
    for (const auto& field : m_fields) {
        int fieldCode = DL_OK;
        // Fields go through appendField, so no id or name checks run on the copies.
        copy->appendField(field->clone(&fieldCode));
    }
    if (code)
        *code = DL_OK;
    return copy;
}
