#pragma once
// The loaded receiver data file: data items keyed by identifier, iterated from
// the greatest identifier to the smallest (bytes compared as unsigned values).

#include "DataField.h"

#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

namespace rvf {

class DataDictionary {
    // std::string compares its bytes as unsigned char, which is the order the
    // receiver's tools use; std::greater gives the descending iteration.
    using Map = std::map<std::string, DataField, std::greater<>>;

public:
    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = DataField;
        using difference_type = std::ptrdiff_t;
        using pointer = const DataField *;
        using reference = const DataField &;

        const_iterator() = default;
        explicit const_iterator(Map::const_iterator it) : it_(it) {}
        reference operator*() const { return it_->second; }
        pointer operator->() const { return &it_->second; }
        const_iterator &operator++() { ++it_; return *this; }
        const_iterator operator++(int) { auto old = *this; ++it_; return old; }
        const_iterator &operator--() { --it_; return *this; }
        const_iterator operator--(int) { auto old = *this; --it_; return old; }
        bool operator==(const const_iterator &) const = default;

    private:
        Map::const_iterator it_;
    };

    // Inserts the field unless its identifier is empty or already present
    // (the first one stays). Returns whether it was inserted. Pointers to
    // fields stay valid until the field is removed or the dictionary cleared.
    bool insert(DataField field)
    {
        if (field.identifier.empty())
            return false;
        std::string key = field.identifier;
        // Data files mostly list their items sorted one way or the other, so
        // a new identifier usually belongs before the first or after the last
        // entry: one comparison there saves the descent from the root.
        if (!fields_.empty()) {
            const auto before = fields_.key_comp();
            if (before(key, fields_.begin()->first)) {
                fields_.emplace_hint(fields_.begin(), std::move(key), std::move(field));
                return true;
            }
            if (before(std::prev(fields_.end())->first, key)) {
                fields_.emplace_hint(fields_.end(), std::move(key), std::move(field));
                return true;
            }
        }
        return fields_.try_emplace(std::move(key), std::move(field)).second;
    }

    const DataField *find(std::string_view identifier) const
    {
        auto it = fields_.find(identifier);
        return it == fields_.end() ? nullptr : &it->second;
    }

    bool contains(std::string_view identifier) const { return find(identifier) != nullptr; }
    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    void clear() { fields_.clear(); }

    const_iterator begin() const { return const_iterator(fields_.begin()); }
    const_iterator end() const { return const_iterator(fields_.end()); }

private:
    Map fields_;
};

} // namespace rvf
