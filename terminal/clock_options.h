#pragma once

namespace terminal {

// How a load watches the terminal's clock (settings file, section [Terminal]).
struct ClockOptions {
    // The terminal's clock may be off from the computer's by this many minutes without a
    // warning; a record dated this far past the computer's clock is dated in the future.
    int maxSkewMinutes = 5;
    // The terminal's clock is set from the computer's after a committed load.
    bool setClock = false;
};

} // namespace terminal
