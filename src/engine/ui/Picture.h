#pragma once

#include <string>

#include "engine/Color.h"
#include "engine/ui/Widget.h"

namespace quillet::ui {

/// A picture filling the widget's rect: `picture` names it, first among the machine's runtime
/// pictures (PictureBank, a downloaded news picture), then as a content picture
/// ("Thumbs/thumb_007_01" is pictures/Thumbs/thumb_007_01.png). `color` tints it (white shows it
/// as it is). `fit` is "cover" (fills the rect, the overflow cut off evenly), "contain" (the
/// whole picture inside the rect, centred) or "stretch". A picture that cannot be found draws as
/// a dim rounded card. `cornerRadius` rounds the corners, in reference pixels.
class Picture : public Widget {
public:
    std::string picture;
    Color color = Color::White();
    std::string fit = "cover";
    float cornerRadius = 0.0f;

    /// A name the painter may look up: path parts of letters, digits, '_', '-', '.' and ' ',
    /// never "." or ".." and never a leading '/'.
    static bool ValidName(const std::string& name);

    static void Describe(Fields<Picture>& f) {
        DescribeLayout(f);
        f.add("picture", &Picture::picture)
            .add("color", &Picture::color)
            .add("fit", &Picture::fit)
            .add("cornerRadius", &Picture::cornerRadius);
    }
};

}  // namespace quillet::ui
