#pragma once
// Collects elements, parts or sections from plain C++ statements: an `if`
// without `else`, a loop and a block are ordinary code around add/addIf.
#include <utility>
#include <vector>

namespace brellin {

template <class T>
class BuilderList {
public:
    BuilderList& add(T item) {
        _items.push_back(std::move(item));
        return *this;
    }
    BuilderList& addAll(std::vector<T> items) {
        _items.insert(_items.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        return *this;
    }
    /// Nothing when the condition is false.
    BuilderList& addIf(bool condition, std::vector<T> items) {
        if (condition) addAll(std::move(items));
        return *this;
    }

    std::vector<T> build() && { return std::move(_items); }
    operator std::vector<T>() && { return std::move(_items); }

private:
    std::vector<T> _items;
};

}  // namespace brellin
