/*
 * Converts a page's paper size to tenths and hashes the layout values. Both dimensions go through
 * one helper, so width and height agree on the orientation.
 */
#include "BrellinSynth/Score/Values/PageLayout.h"

#include <utility>

namespace brellin {

namespace {

PageLayout::PageSize::Millimeters orientedPage(const PageLayout& layout) {
    // A copy, so the swap leaves the layout's own size in portrait.
    PageLayout::PageSize::Millimeters page = layout.size.millimeters();
    if (layout.orientation == PageLayout::Orientation::landscape) std::swap(page.width, page.height);
    return page;
}

}  // namespace

double PageLayout::pageWidthTenths() const noexcept {
    // A4 in landscape at the standard scaling: 297 × (40 / 7), about 1697.14 tenths.
    return orientedPage(*this).width * (scaling.tenths / scaling.millimeters);
}

double PageLayout::pageHeightTenths() const noexcept {
    return orientedPage(*this).height * (scaling.tenths / scaling.millimeters);
}

std::size_t PageLayout::PageSize::hashValue() const noexcept {
    // letter 0 ... a3 4; custom 5 and its two reals.
    if (_kind != Kind::custom) return ValueHasher().add(static_cast<int>(_kind) - 1).value();
    // The dimensions are hashed only for custom sizes, matching equality, which ignores them for
    // named ones.
    return ValueHasher().add(5).add(_width).add(_height).value();
}

std::size_t PageLayout::hashValue() const noexcept {
    return ValueHasher()
        .add(size.hashValue())
        .add(static_cast<int>(orientation.value()))
        .add(oddMargins.hashValue())
        .add(evenMargins.hashValue())
        .add(scaling.hashValue())
        .value();
}

}  // namespace brellin
