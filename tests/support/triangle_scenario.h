#pragma once
// A user's work that the pointer tests of the engine and of the real view both replay: a right
// triangle and its circumcircle (centred on the hypotenuse's midpoint) built with the toolbox's
// tools, the point tool already chosen. It ends with the translate arrow chosen.
#include "engine/interaction/tools/toolbox.h"

namespace testsupport {

template <class Choose, class Move, class Click>
void BuildTriangleWithCircumcircle(Choose&& choose, Move&& move, Click&& click) {
    click(100, 100);
    move(200, 100);
    click(300, 100);
    move(200, 200);
    click(100, 300);
    choose(ToolSegment);
    const int corners[4][2] = {{100, 100}, {300, 100}, {100, 300}, {100, 100}};
    for (int i = 0; i < 3; ++i) {
        move(corners[i][0] + 20, corners[i][1] + 20);
        click(corners[i][0], corners[i][1]);
        move(corners[i + 1][0] + 20, corners[i + 1][1] + 20);
        click(corners[i + 1][0], corners[i + 1][1]);
    }
    choose(ToolCompass);
    move(220, 220);
    click(200, 200); // on the hypotenuse: its midpoint
    move(280, 120);
    click(300, 100);
    choose(ToolTranslateArrow);
}

} // namespace testsupport
