// Tide constants: the angle conversion and the gravity that more than one tidegen part uses.
// Included by the ephemeris, the synthesis and the tide dialog.
#pragma once

namespace tidegen {

// Degrees become radians by division by this number.
inline constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

// Mean gravity at the surface, cm s^-2. It is held in single precision (979.8F) and widened, so
// every quotient by g uses the same binary value, 979.7999877929688.
inline constexpr double GRAVITY = static_cast<double>(979.8F);

}  // namespace tidegen
