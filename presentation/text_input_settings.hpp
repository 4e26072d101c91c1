// Text-input settings: the stored point size of a text input.
//
// Shell: the geometry blocks only ask for SetPointSize() after resizing a
// text input's rectangle; the rest of the settings belong to the text blocks.
#pragma once

#include "runtime/dna.hpp"

namespace Brelum {

class TextInputSettings : public Function {
public:
    float pointSize = 14;  // the stored point size

    // Re-applies the stored point size to the cell's text input: auto-sized
    // text gets it as its maximum size; otherwise the size shrinks in steps
    // of 0.2 until the text fits its rectangle.
    void SetPointSize();
    void Trig() override { SetPointSize(); }
};

}  // namespace Brelum
