#pragma once
// Common base of the archive's records: owner, kind, id, name and dates.
#include "DLErrorHolder.h"
#include "DLString.h"

#include <cstdint>

class DataLib;

class DLObject : public DLErrorHolder {
public:
    // Record kinds; an id's kind is id / kIdBase.
    static constexpr int KIND_NONE = 0;
    static constexpr int KIND_CATEGORY = 1;
    static constexpr int KIND_ITEM = 2;
    static constexpr int KIND_FORM = 3;
    static constexpr int KIND_FIELD = 4;
    static constexpr int KIND_PICTURE = 5; // id kind of an image field's picture record
    static constexpr int KIND_FILE = 6;
    static constexpr int kIdBase = 100000000;

    explicit DLObject(DataLib* owner = nullptr, int kind = KIND_NONE);
    ~DLObject() override;
    DLObject(const DLObject&) = delete;
    DLObject& operator=(const DLObject&) = delete;

    DataLib* getOwner() const { return m_owner; }
    int getKind() const { return m_kind; }

    int getId() const { return m_id; }
    // Below 1: 9 (not recorded), nothing changes. Never marks the archive modified.
    // A category, item or form that the archive holds cannot take an id that
    // another record of its kind has: 11 (not recorded), nothing changes.
    int setId(int id);
    DLString getName() const { return m_name; }
    // The same without a copy, for comparisons.
    const DLString& nameRef() const { return m_name; }
    // Kept as the XML reader will give it back (see normalizeName); empty
    // after that: 10 (not recorded), nothing changes.
    int setName(const DLString& name);
    // setName(other.getName()) without the normalisation: a record's name
    // is normal already.
    int setNameOf(const DLObject& other);
    // A name as an XML attribute value reads back: white space (space, tab,
    // CR, LF) dropped at both ends and each inner run of it made one space.
    static DLString normalizeName(const DLString& name);

    int32_t getDateCreated() const { return m_dateCreated; }
    int32_t getDateLastModified() const { return m_dateLastModified; }
    // Plain stores for the archive and the readers (no modified mark).
    void setDateCreated(int32_t t) { m_dateCreated = t; }
    void setDateLastModified(int32_t t) { m_dateLastModified = t; }
    // The last modification becomes now.
    void touch();

    // Seconds since 1970 as the archive stores them.
    static int32_t currentTime();

protected:
    // Tells the owning archive that something changed (no-op without owner).
    void markModified();
    // Called by markModified before the archive hears of the change.
    virtual void contentChanged() {}
    void setKind(int kind) { m_kind = kind; }

    DataLib* m_owner;
    DLString m_name;
    int m_kind;
    int32_t m_dateCreated = -1;
    int32_t m_dateLastModified = -1;
    int m_id = 0;
};
