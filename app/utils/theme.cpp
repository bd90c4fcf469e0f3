/*
 * Builds fonts on the family list from lookFontFamilies; pixel sizes round to nearest, so 12.5
 * gives 13.
 */
#include "utils/theme.h"

#include "utils/emoji_fonts.h"

#include <cmath>

namespace dovrin {

QFont dovrinFont(double pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setFamilies(lookFontFamilies());
    f.setPixelSize(int(std::lround(pixelSize)));
    f.setWeight(weight);
    return f;
}

} // namespace dovrin
