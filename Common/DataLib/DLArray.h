#pragma once
// The library's sequence: value semantics with copy-on-write storage, so
// passing and returning arrays by value costs no copy until one is changed.
// Arrays of record pointers never own the records.
#include <memory>
#include <vector>

template <class T> class DLArray {
public:
    DLArray() = default;
    DLArray(std::initializer_list<T> items) : m_items(std::make_shared<std::vector<T>>(items)) {}

    int getCount() const { return m_items ? static_cast<int>(m_items->size()) : 0; }
    bool isEmpty() const { return getCount() == 0; }
    const T& operator[](int i) const { return (*m_items)[static_cast<size_t>(i)]; }
    T& operator[](int i) { return own()[static_cast<size_t>(i)]; }
    const T& at(int i) const { return (*m_items)[static_cast<size_t>(i)]; }

    void add(const T& item) { own().push_back(item); }
    void removeAt(int i) {
        auto& v = own();
        v.erase(v.begin() + i);
        if (v.empty())
            m_items.reset();
    }
    void insertAt(int i, const T& item) {
        auto& v = own();
        v.insert(v.begin() + i, item);
    }
    // Drops the contents; n > 0 makes n value-initialised elements.
    void setSize(int n) {
        m_items.reset();
        if (n > 0)
            m_items = std::make_shared<std::vector<T>>(static_cast<size_t>(n));
    }
    void release() { m_items.reset(); }
    int indexOf(const T& item) const {
        for (int i = 0; i < getCount(); ++i) {
            if (at(i) == item)
                return i;
        }
        return -1;
    }

    const T* begin() const { return m_items ? m_items->data() : nullptr; }
    const T* end() const { return m_items ? m_items->data() + m_items->size() : nullptr; }

private:
    std::vector<T>& own() {
        if (!m_items)
            m_items = std::make_shared<std::vector<T>>();
        else if (m_items.use_count() > 1)
            m_items = std::make_shared<std::vector<T>>(*m_items);
        return *m_items;
    }
    std::shared_ptr<std::vector<T>> m_items;
};
