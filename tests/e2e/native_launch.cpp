// The practice game and the autopilot as this build makes them, for the end-to-end programs
// that run them natively (the Windows tier's program launches them under Wine instead).
#include "e2e_support.h"

namespace e2e {

Launch demo_game_launch() {
    Launch l;
    l.program = QStringLiteral(MORVANE_DEMO_GAME_PATH);
    return l;
}

Launch autopilot_launch() {
    Launch l;
    l.program = QStringLiteral(MORVANE_AUTOPILOT_PATH);
    return l;
}

}  // namespace e2e
