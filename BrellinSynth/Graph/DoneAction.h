#pragma once
// What a generator that ends does to its synthesizer when it has finished.
namespace brellin {

enum class DoneAction {
    /// The synthesizer is left alone.
    nothing,
    /// The engine frees the synthesizer (the generator becomes its autofree probe).
    freeNode,
    /// The generator starts over.
    loop,
};

}  // namespace brellin
