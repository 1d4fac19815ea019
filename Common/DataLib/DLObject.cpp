#include "DLObject.h"

#include "DataLib.h"

#include <ctime>

DLObject::DLObject(DataLib* owner, int kind) : m_owner(owner), m_kind(kind) {}

DLObject::~DLObject() = default;

int DLObject::setId(int id) {
    if (id < 1)
        return DL_ERR_BAD_ID;
    m_id = id;
    return DL_OK;
}

int DLObject::setName(const DLString& name) {
    if (name.isEmpty())
        return DL_ERR_EMPTY_NAME;
    m_name = name;
    markModified();
    return DL_OK;
}

void DLObject::touch() {
    m_dateLastModified = currentTime();
}

int32_t DLObject::currentTime() {
    return static_cast<int32_t>(std::time(nullptr));
}

void DLObject::markModified() {
    if (m_owner)
        m_owner->setModified();
}
