#pragma once
// Collects elements, parts or sections from plain C++ statements: an `if`
// without `else`, a loop and a block are ordinary code around add/addIf.
#include <concepts>
#include <initializer_list>
#include <type_traits>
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

/// A list, or a callable returning one, called once, right where it is
/// handed over.
template <class T>
class ListOrBlock {
public:
    ListOrBlock() = default;
    ListOrBlock(std::vector<T> items) : _items(std::move(items)) {}
    ListOrBlock(std::initializer_list<T> items) : _items(items) {}
    template <class Block>
        requires std::invocable<Block&> && std::convertible_to<std::invoke_result_t<Block&>, std::vector<T>>
    ListOrBlock(Block&& block) : _items(block()) {}

    std::vector<T> take() && { return std::move(_items); }

private:
    std::vector<T> _items;
};

}  // namespace brellin
